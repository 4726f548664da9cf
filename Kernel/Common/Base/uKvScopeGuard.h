// A callable run when a scope ends, by return or by exception, unless the guard was dismissed first: the undo of
// a change that only a completed step keeps.
#pragma once

#include <type_traits>
#include <utility>

template <typename TAction>
class TKvScopeGuard {
 public:
  explicit TKvScopeGuard(TAction aAction) noexcept(std::is_nothrow_move_constructible_v<TAction>)
      : theAction(std::move(aAction)) {}
  TKvScopeGuard(const TKvScopeGuard&) = delete;
  TKvScopeGuard& operator=(const TKvScopeGuard&) = delete;
  TKvScopeGuard(TKvScopeGuard&& aOther) noexcept(std::is_nothrow_move_constructible_v<TAction>)
      : theAction(std::move(aOther.theAction)), theActive(std::exchange(aOther.theActive, false)) {}
  TKvScopeGuard& operator=(TKvScopeGuard&&) = delete;
  ~TKvScopeGuard() {
    if (theActive) theAction();
  }

  // The action will not run.
  void Dismiss() noexcept { theActive = false; }

 private:
  TAction theAction;
  bool theActive = true;
};

template <typename TAction>
[[nodiscard]] TKvScopeGuard<std::decay_t<TAction>> MakeScopeGuard(TAction&& aAction) {
  return TKvScopeGuard<std::decay_t<TAction>>(std::forward<TAction>(aAction));
}
