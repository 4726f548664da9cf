// A result: the summary record of one optimisation run - when it ran, what happened to the stock and the waste,
// and how many sheets, pieces and cuts it produced with their areas and lengths, for sheet (2D) and bar (1D)
// material apart.
#pragma once

#include <cstdint>
#include <string>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

// Areas in square hundredths of a millimetre, lengths in hundredths; the date in days since 30 December 1899.
// Every setter of an equal value does nothing (doubles by value); a change fires OnChange at once (a result has
// no update lock); a changed id fires OnIdChange instead.
class IResult : public virtual IKvObject {
 public:
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual double GetDate() const = 0;
  virtual void SetDate(double aValue) = 0;
  // The used pieces were marked as processed.
  virtual bool GetWasUsedElementsMarked() const = 0;
  virtual void SetWasUsedElementsMarked(bool aValue) = 0;
  virtual bool GetWasStockUpdated() const = 0;
  virtual void SetWasStockUpdated(bool aValue) = 0;
  virtual bool GetWasReusableWasteAddedToStocks() const = 0;
  virtual void SetWasReusableWasteAddedToStocks(bool aValue) = 0;
  virtual bool GetCancelled() const = 0;
  virtual void SetCancelled(bool aValue) = 0;
  virtual std::uint32_t GetSheetCount() const = 0;
  virtual void SetSheetCount(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetPieceCount() const = 0;
  virtual void SetPieceCount(std::uint32_t aValue) = 0;
  virtual std::int64_t GetSheetField2d() const = 0;
  virtual void SetSheetField2d(std::int64_t aValue) = 0;
  virtual std::int64_t GetPieceField2d() const = 0;
  virtual void SetPieceField2d(std::int64_t aValue) = 0;
  virtual std::int64_t GetWasteField2d() const = 0;
  virtual void SetWasteField2d(std::int64_t aValue) = 0;
  // Area of the reusable offcuts.
  virtual std::int64_t GetRecycledField2d() const = 0;
  virtual void SetRecycledField2d(std::int64_t aValue) = 0;
  virtual std::int32_t GetCutCount2d() const = 0;
  virtual void SetCutCount2d(std::int32_t aValue) = 0;
  virtual double GetCutLength2d() const = 0;
  virtual void SetCutLength2d(double aValue) = 0;
  virtual std::int64_t GetSheetLength1d() const = 0;
  virtual void SetSheetLength1d(std::int64_t aValue) = 0;
  virtual std::int64_t GetPieceLength1d() const = 0;
  virtual void SetPieceLength1d(std::int64_t aValue) = 0;
  virtual std::int64_t GetWasteLength1d() const = 0;
  virtual void SetWasteLength1d(std::int64_t aValue) = 0;
  virtual std::int64_t GetRecycledLength1d() const = 0;
  virtual void SetRecycledLength1d(std::int64_t aValue) = 0;
  virtual std::int32_t GetCutCount1d() const = 0;
  virtual void SetCutCount1d(std::int32_t aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;
};
