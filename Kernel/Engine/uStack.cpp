#include "uStack.h"

#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Engine/uStack";

}  // namespace

TPieceStackItem TPieceStack::Pop() {
  if (theItems.empty()) throw EInvalidOpException("The piece stack is empty!");
  const TPieceStackItem lResult = theItems.back();
  theItems.pop_back();
  return lResult;
}

const TPieceStackItem& TPieceStack::GetItem(std::int32_t aIdx) const {
  ZrAssert(aIdx >= 0 && aIdx < Count(), cUnit);
  return theItems[static_cast<size_t>(aIdx)];
}

void TPieceStack::SetItem(std::int32_t aIdx, const TPieceStackItem& aItem) {
  ZrAssert(aIdx >= 0 && aIdx < Count(), cUnit);
  theItems[static_cast<size_t>(aIdx)] = aItem;
}
