/*
 * Creates, copies and renumbers result records. A new result is stamped with the current local
 * time, while a copy keeps the date of its source; both draw a fresh id from the counter in this
 * file. Copying values goes around the setters, so that listeners are called once at most.
 */
#include "Model/Objects/uResult.h"

#include <chrono>
#include <ctime>

#include "Base/uKvModelObject.h"
#include "uZrBinaryStream.h"

namespace {

TKvTemporaryIds theTemporaryIds;

// The current local date and time as days since 30 December 1899.
double LocalNow() {
  // The time point keeps its fraction of a second; the conversion to time_t only serves to find
  // the zone offset.
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  // Shifting by the seconds east of UTC turns the instant into local clock time: an offset of 3600
  // makes 08:30 UTC count as 09:30.
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

}  // namespace

TResult::TResult() : theId(theTemporaryIds.Next()), theDate(LocalNow()) {}

TResult::TResult(const IResult& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theDate(aOther.GetDate()),
      theWasUsedElementsMarked(aOther.GetWasUsedElementsMarked()),
      theWasStockUpdated(aOther.GetWasStockUpdated()),
      theWasReusableWasteAddedToStocks(aOther.GetWasReusableWasteAddedToStocks()),
      theCancelled(aOther.GetCancelled()),
      theSheetCount(aOther.GetSheetCount()),
      thePieceCount(aOther.GetPieceCount()),
      theSheetField2d(aOther.GetSheetField2d()),
      thePieceField2d(aOther.GetPieceField2d()),
      theWasteField2d(aOther.GetWasteField2d()),
      theRecycledField2d(aOther.GetRecycledField2d()),
      theCutCount2d(aOther.GetCutCount2d()),
      theCutLength2d(aOther.GetCutLength2d()),
      theSheetLength1d(aOther.GetSheetLength1d()),
      thePieceLength1d(aOther.GetPieceLength1d()),
      theWasteLength1d(aOther.GetWasteLength1d()),
      theRecycledLength1d(aOther.GetRecycledLength1d()),
      theCutCount1d(aOther.GetCutCount1d()) {}

void TResult::SetId(std::int64_t aValue) {
  if (aValue == theId) return;
  const std::int64_t lOldId = theId;
  // Set before the event, so handlers read the new id from the object and get the old one as an
  // argument. OnChange does not fire for a new id.
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

void TResult::Assign(const IResult& aOther) {
  // Written straight to the fields, since each setter with a differing value would fire its own
  // event and show listeners a half-copied result.
  theTitle = aOther.GetTitle();
  theDate = aOther.GetDate();
  theWasUsedElementsMarked = aOther.GetWasUsedElementsMarked();
  theWasStockUpdated = aOther.GetWasStockUpdated();
  theWasReusableWasteAddedToStocks = aOther.GetWasReusableWasteAddedToStocks();
  theCancelled = aOther.GetCancelled();
  theSheetCount = aOther.GetSheetCount();
  thePieceCount = aOther.GetPieceCount();
  theSheetField2d = aOther.GetSheetField2d();
  thePieceField2d = aOther.GetPieceField2d();
  theWasteField2d = aOther.GetWasteField2d();
  theRecycledField2d = aOther.GetRecycledField2d();
  theCutCount2d = aOther.GetCutCount2d();
  theCutLength2d = aOther.GetCutLength2d();
  theSheetLength1d = aOther.GetSheetLength1d();
  thePieceLength1d = aOther.GetPieceLength1d();
  theWasteLength1d = aOther.GetWasteLength1d();
  theRecycledLength1d = aOther.GetRecycledLength1d();
  theCutCount1d = aOther.GetCutCount1d();
  // Comes last, so handlers see the complete set of values.
  theOnChange.Invoke(this);
}
