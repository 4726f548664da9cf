// The format (piece) repositories: the base with its events, update bracket, totals, project helpers and the
// searches by content and size, and the in-memory repository that numbers, copies, assigns and sorts its
// formats.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Model/Events/uFormatChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

struct TFormatsTraits {
  using TInterface = IFormats;
  using TItem = IFormat;
  using TItemEvent = TFormatChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  static constexpr bool HasBracket = true;
  static constexpr std::string_view TakenIdMessage = "Format already exists!";
};

class TFormatsBase : public TKvRepository<TFormatsTraits> {
 public:
  using TKvRepository<TFormatsTraits>::IndexOf;

  std::shared_ptr<IFormat> CreateFormat() override;

  INotifyEvent& GetOnChange() override { return BracketOnChange(); }
  void BeginUpdate() override { BracketBegin(); }
  void EndUpdate() override { BracketEnd(); }
  bool IsUpdating() const override { return BracketOpen(); }

  int32_t CalcMaxLength() const override;
  int32_t TotalQuantity() const override;
  int64_t TotalArea() const override;

  bool GetLoading() const override { return theLoading; }
  void SetLoading(bool aValue) override { theLoading = aValue; }

  std::shared_ptr<IFormats> GetByProject(const std::shared_ptr<IProject>& aProject) override;
  void UnloadByProject(const std::shared_ptr<IProject>& aProject) override;
  void UnloadFormat(const std::shared_ptr<IFormat>& aFormat) override;

  int32_t IndexOf(const std::shared_ptr<IFormat>& aFormat, int64_t aExcludeId, bool& aRotated) const override;
  int32_t IndexOf(std::span<const int64_t> aIds, const std::shared_ptr<IMaterial>& aMaterial, int32_t aLength,
                  int32_t aWidth, TOrnament aOrnament, bool& aRotated, int32_t& aPosition) const override;
  std::shared_ptr<IFormat> Find(int32_t aLength, int32_t aWidth, bool& aRotated) const override;

 private:
  bool theLoading = false;
};

class TFormatsMemory : public TKvMemoryRepository<TFormatsBase> {
 public:
  using TComparer = std::function<bool(const std::shared_ptr<IFormat>&, const std::shared_ptr<IFormat>&)>;

  TFormatsMemory() = default;
  // Holds copies of aOther's formats with the same ids, in the same order, without project (what a format's
  // Assign leaves out, the identifier and the processed quantity, is not copied).
  explicit TFormatsMemory(const IFormats& aOther);
  TFormatsMemory(const TFormatsMemory& aOther) : TFormatsMemory(static_cast<const IFormats&>(aOther)) {}
  TFormatsMemory& operator=(const TFormatsMemory&) = delete;

  // An in-memory repository has nothing to read: both fail with "Does not make sense!".
  void LoadByProject(const std::shared_ptr<IProject>& aProject, const std::shared_ptr<IFormats>& aTarget) override;
  void LoadByProject(const std::shared_ptr<IProject>& aProject) override;
  void Assign(const IFormats& aOther) override;
  void Clear() override;

  // Orders the formats by aLess (a strict weak ordering); ids, look-up by id and events are untouched and no
  // event fires. Formats that aLess finds equal keep no particular order.
  void Sort(const TComparer& aLess) { SortList(aLess); }
};
