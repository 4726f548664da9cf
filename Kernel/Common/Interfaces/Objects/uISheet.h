// A stock sheet: one stock item of a material that can be cut (a board, panel, bar or roll), with its size,
// quantity, grain, edging, edge distances, priority, cut-shift limits, costs, defects and holes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"
#include "Interfaces/Lists/uISheetDefects.h"

class IMaterial;
class IRectangle;
class IKvAlgorithmData;

class ISheet : public virtual IKvObject {
 public:
  // A changed id fires OnIdChange (sheet, new id, old id) and no OnChange.
  virtual int64_t GetId() const = 0;
  virtual void SetId(int64_t aValue) = 0;
  // For a linear material (mk1D) the material's width; else the stored width.
  virtual uint32_t GetWidth() const = 0;
  virtual void SetWidth(uint32_t aValue) = 0;
  virtual uint32_t GetLength() const = 0;
  virtual void SetLength(uint32_t aValue) = 0;
  // As stored (may be negative); see GetAvailableQuantity.
  virtual int32_t GetQuantity() const = 0;
  virtual void SetQuantity(int32_t aValue) = 0;
  virtual uint32_t GetStackSize() const = 0;
  virtual void SetStackSize(uint32_t aValue) = 0;
  // For a linear material oByLength; else the stored grain.
  virtual TOrnament GetOrnament() const = 0;
  virtual void SetOrnament(TOrnament aValue) = 0;
  virtual std::string GetIdentifier() const = 0;
  virtual void SetIdentifier(const std::string& aValue) = 0;
  virtual std::string GetDescription() const = 0;
  virtual void SetDescription(const std::string& aValue) = 0;
  // Shared with the material repository; the sheet reports a change of it as its own change.
  virtual std::shared_ptr<IMaterial> GetMaterial() const = 0;
  virtual void SetMaterial(const std::shared_ptr<IMaterial>& aValue) = 0;
  // The owned trim margins. For a linear material reading it first sets North and South to 0.
  virtual std::shared_ptr<IRectangle> GetEdging() const = 0;
  // The owned minimum distances of cuts from each side; -1 on a side means not set.
  virtual std::shared_ptr<IRectangle> GetMinEdgeDistance() const = 0;
  // 0 to 100, 10 neutral; outside raises EArgumentOutOfRangeException
  // "Stock priority must be within [0, 100], got <value>.".
  virtual int32_t GetPriority() const = 0;
  virtual void SetPriority(int32_t aValue) = 0;
  // Negative: use the material's limit.
  virtual int32_t GetCutShiftHorzLimit() const = 0;
  virtual void SetCutShiftHorzLimit(int32_t aValue) = 0;
  virtual int32_t GetCutShiftVertLimit() const = 0;
  virtual void SetCutShiftVertLimit(int32_t aValue) = 0;
  // The own limit when it is 0 or more, else the material's (a material is then required).
  virtual int32_t GetEffectiveCutShiftHorzLimit() const = 0;
  virtual int32_t GetEffectiveCutShiftVertLimit() const = 0;
  virtual double GetExtractionCost() const = 0;
  virtual void SetExtractionCost(double aValue) = 0;
  // The client's free data (JSON text), kept and passed on.
  virtual std::string GetCustomData() const = 0;
  virtual void SetCustomData(const std::string& aValue) = 0;
  virtual std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const = 0;
  // Regions that may lie in waste but not in a piece; the sheet relays their changes (OnDefect...).
  virtual std::shared_ptr<ISheetDefects> GetDefects() const = 0;
  // Regions without material.
  virtual std::shared_ptr<ISheetDefects> GetHoles() const = 0;
  // max(0, Quantity).
  virtual int32_t GetAvailableQuantity() const = 0;
  // Length x Width (the width as reported).
  virtual int64_t GetField() const = 0;
  // Quantity x Length x Width when Quantity is 1 or more, else 0.
  virtual int64_t GetTotalField() const = 0;
  // True when the material's standard sheets hold an entry of the stored size and edging (and grain, for a
  // sheet material); a material is required.
  virtual bool IsStandard() const = 0;
  // Takes over the other sheet's settings through the setters inside one update lock; not the id, the
  // cut-shift limits or the custom data. Defects and holes become copies of the other's.
  virtual void Assign(const ISheet& aOther) = 0;

  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;
  // (sheet, defect, position) for the entries of Defects; holes have no events of their own.
  virtual ISheetDefectChangeEvent& GetOnDefectAdded() = 0;
  virtual ISheetDefectChangeEvent& GetOnDefectRemoved() = 0;
  virtual ISheetDefectChangeEvent& GetOnDefectChanged() = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;

  // -1 means: take the material's price; else a finite value >= 0, otherwise EArgumentOutOfRangeException
  // "stock <id>: pricePerSqM must be a finite nonnegative price.".
  virtual double GetPricePerSqM() const = 0;
  virtual void SetPricePerSqM(double aValue) = 0;

  // A copy of this sheet (new temporary id, copied defects and holes, the same material).
  virtual std::shared_ptr<ISheet> Clone() const = 0;
};
