// The result model object: the summary record of one optimisation run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uNotifyEvent.h"
#include "Interfaces/Objects/uIResult.h"
#include "Model/Events/uIdChangeEvent.h"

// Purely a record: the totals are stored as given, and none is derived from another, so setting
// the piece field leaves the waste field alone. There is no update bracket here; each setter that
// changes something fires OnChange by itself, which makes Assign the way to replace many values
// with one event.
class TResult : public IResult {
 public:
  // Next temporary id, the current local date and time, everything else 0, false or empty.
  TResult();
  // The nineteen values of aOther other than its id, with a new temporary id and events without subscribers;
  // fires nothing.
  explicit TResult(const IResult& aOther);
  // Delegates to the interface constructor, because a memberwise copy would duplicate the id and
  // involve the event members.
  TResult(const TResult& aOther) : TResult(static_cast<const IResult&>(aOther)) {}
  // Assign takes the place of assignment and leaves the id and the subscribers of the target as
  // they are.
  TResult& operator=(const TResult&) = delete;

  // Copies the values other than the id without comparing them, then fires OnChange once.
  void Assign(const IResult& aOther);

  std::int64_t GetId() const override { return theId; }
  // Fires OnIdChange with the new and old id, and nothing if the id stays the same.
  void SetId(std::int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override { Store(theTitle, aValue); }
  double GetDate() const override { return theDate; }
  // Compared exactly, so even a tiny difference in the day fraction counts as a change.
  void SetDate(double aValue) override { Store(theDate, aValue); }
  bool GetWasUsedElementsMarked() const override { return theWasUsedElementsMarked; }
  // This flag and the three that follow only note a state. Setting one stores it and fires
  // OnChange; no stock or element is touched from here.
  void SetWasUsedElementsMarked(bool aValue) override { Store(theWasUsedElementsMarked, aValue); }
  bool GetWasStockUpdated() const override { return theWasStockUpdated; }
  void SetWasStockUpdated(bool aValue) override { Store(theWasStockUpdated, aValue); }
  bool GetWasReusableWasteAddedToStocks() const override { return theWasReusableWasteAddedToStocks; }
  void SetWasReusableWasteAddedToStocks(bool aValue) override { Store(theWasReusableWasteAddedToStocks, aValue); }
  bool GetCancelled() const override { return theCancelled; }
  void SetCancelled(bool aValue) override { Store(theCancelled, aValue); }
  std::uint32_t GetSheetCount() const override { return theSheetCount; }
  void SetSheetCount(std::uint32_t aValue) override { Store(theSheetCount, aValue); }
  std::uint32_t GetPieceCount() const override { return thePieceCount; }
  void SetPieceCount(std::uint32_t aValue) override { Store(thePieceCount, aValue); }
  std::int64_t GetSheetField2d() const override { return theSheetField2d; }
  void SetSheetField2d(std::int64_t aValue) override { Store(theSheetField2d, aValue); }
  std::int64_t GetPieceField2d() const override { return thePieceField2d; }
  void SetPieceField2d(std::int64_t aValue) override { Store(thePieceField2d, aValue); }
  std::int64_t GetWasteField2d() const override { return theWasteField2d; }
  void SetWasteField2d(std::int64_t aValue) override { Store(theWasteField2d, aValue); }
  std::int64_t GetRecycledField2d() const override { return theRecycledField2d; }
  void SetRecycledField2d(std::int64_t aValue) override { Store(theRecycledField2d, aValue); }
  std::int32_t GetCutCount2d() const override { return theCutCount2d; }
  void SetCutCount2d(std::int32_t aValue) override { Store(theCutCount2d, aValue); }
  double GetCutLength2d() const override { return theCutLength2d; }
  // A NaN is unequal to itself, so storing one fires OnChange each time.
  void SetCutLength2d(double aValue) override { Store(theCutLength2d, aValue); }
  std::int64_t GetSheetLength1d() const override { return theSheetLength1d; }
  void SetSheetLength1d(std::int64_t aValue) override { Store(theSheetLength1d, aValue); }
  std::int64_t GetPieceLength1d() const override { return thePieceLength1d; }
  void SetPieceLength1d(std::int64_t aValue) override { Store(thePieceLength1d, aValue); }
  std::int64_t GetWasteLength1d() const override { return theWasteLength1d; }
  void SetWasteLength1d(std::int64_t aValue) override { Store(theWasteLength1d, aValue); }
  std::int64_t GetRecycledLength1d() const override { return theRecycledLength1d; }
  void SetRecycledLength1d(std::int64_t aValue) override { Store(theRecycledLength1d, aValue); }
  std::int32_t GetCutCount1d() const override { return theCutCount1d; }
  void SetCutCount1d(std::int32_t aValue) override { Store(theCutCount1d, aValue); }

  // Hands out the result's own event object, so the reference is valid only as long as the result
  // lives.
  INotifyEvent& GetOnChange() override { return theOnChange; }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }

 private:
  // Both arguments must have the same type T, since it is deduced from each. A sheet count of 3
  // set to 3 again fires nothing; set to 4 it is stored first and then reported, so a handler
  // already reads 4.
  template <typename T>
  void Store(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    theOnChange.Invoke(this);
  }

  // Has no default value here, so each constructor has to supply one, directly or by delegating.
  std::int64_t theId;
  std::string theTitle;
  // Like theId, left to the constructors: the current time for a new result, the source's date for
  // a copy.
  double theDate;
  bool theWasUsedElementsMarked = false;
  bool theWasStockUpdated = false;
  bool theWasReusableWasteAddedToStocks = false;
  bool theCancelled = false;
  std::uint32_t theSheetCount = 0;
  std::uint32_t thePieceCount = 0;
  // The values ending in 2d and those ending in 1d are kept apart and never added together in this
  // class.
  std::int64_t theSheetField2d = 0;
  std::int64_t thePieceField2d = 0;
  std::int64_t theWasteField2d = 0;
  std::int64_t theRecycledField2d = 0;
  std::int32_t theCutCount2d = 0;
  double theCutLength2d = 0;
  std::int64_t theSheetLength1d = 0;
  std::int64_t thePieceLength1d = 0;
  std::int64_t theWasteLength1d = 0;
  std::int64_t theRecycledLength1d = 0;
  std::int32_t theCutCount1d = 0;
  // Neither event is copied by a constructor, so subscribers stay with the object they registered
  // on.
  TNotifyEvent theOnChange;
  TIdChangeEvent theOnIdChange;
};
