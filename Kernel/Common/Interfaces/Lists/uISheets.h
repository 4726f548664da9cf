// The stock sheet repository, by id, with the totals of the stock.
#pragma once

#include <cstdint>
#include <memory>

#include "Interfaces/Events/uISheetChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class ISheet;
class ISheetDefect;

class ISheets : public IKvRepository<ISheet, ISheetChangeEvent>, public IKvUpdateBracket {
 public:
  using IKvRepository<ISheet, ISheetChangeEvent>::IndexOf;

  // A new, empty sheet with a temporary id; not added.
  virtual std::shared_ptr<ISheet> CreateSheet() = 0;
  // A new sheet defect, not added anywhere.
  virtual std::shared_ptr<ISheetDefect> CreateDefect() = 0;

  // The largest sheet length, 0 when empty.
  virtual int32_t CalcMaxLength() const = 0;
  // The sum of the quantities, negative ones counted as 0.
  virtual int32_t TotalQuantity() const = 0;
  // The sum of quantity (negative as 0) x length x width.
  virtual int64_t TotalArea() const = 0;

  // The position of the first held sheet (other than the one with id aExcludeId) that is the same stock item as
  // aSheet, as it lies (aRotated false) or turned by 90 degrees (aRotated true); -1 when none. Sheets with defects
  // or holes never match. aRotated is written only on a match.
  virtual int32_t IndexOf(const std::shared_ptr<ISheet>& aSheet, int64_t aExcludeId, bool& aRotated) const = 0;
};
