// The stock sheet repositories: the base with its events, update bracket, totals and the search for the same
// stock item, and the in-memory repository that numbers, copies and sorts its sheets.
#pragma once

#include <functional>
#include <memory>

#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uISheet.h"
#include "Model/Events/uSheetChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

struct TSheetsTraits {
  using TInterface = ISheets;
  using TItem = ISheet;
  using TItemEvent = TSheetChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  static constexpr bool HasBracket = true;
  static constexpr std::string_view TakenIdMessage = "Sheet already exists!";
};

class TSheetsBase : public TKvRepository<TSheetsTraits> {
 public:
  using TKvRepository<TSheetsTraits>::IndexOf;

  std::shared_ptr<ISheet> CreateSheet() override;
  std::shared_ptr<ISheetDefect> CreateDefect() override;

  INotifyEvent& GetOnChange() override { return BracketOnChange(); }
  void BeginUpdate() override { BracketBegin(); }
  void EndUpdate() override { BracketEnd(); }
  bool IsUpdating() const override { return BracketOpen(); }

  int32_t CalcMaxLength() const override;
  int32_t TotalQuantity() const override;
  int64_t TotalArea() const override;

  int32_t IndexOf(const std::shared_ptr<ISheet>& aSheet, int64_t aExcludeId, bool& aRotated) const override;
};

class TSheetsMemory : public TKvMemoryRepository<TSheetsBase> {
 public:
  using TComparer = std::function<bool(const std::shared_ptr<ISheet>&, const std::shared_ptr<ISheet>&)>;

  TSheetsMemory() = default;
  // Holds copies of aOther's sheets with the same ids, in the same order (what a sheet's Assign leaves out, the
  // cut-shift limits and the custom data, is not copied).
  explicit TSheetsMemory(const ISheets& aOther);
  TSheetsMemory(const TSheetsMemory& aOther) : TSheetsMemory(static_cast<const ISheets&>(aOther)) {}
  TSheetsMemory& operator=(const TSheetsMemory&) = delete;

  // Orders the sheets by aLess (a strict weak ordering); ids, look-up by id and events are untouched and no
  // event fires. Sheets that aLess finds equal keep no particular order.
  void Sort(const TComparer& aLess) { SortList(aLess); }
};
