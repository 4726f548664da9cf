/*
 * Exercises a result record made of plain values, among them counts, areas, lengths and flags.
 * Fill and ExpectFilled work as a pair: one sets each value to something a new result does not
 * have, the other reads them all back after setting, copying or assigning. The tests also cover
 * the creation date, the temporary ids and the number of notifications.
 */
#include "Model/Objects/uResult.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"

using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// Adds the zone's offset from UTC to the clock time, for example 7200 seconds at UTC+2, to get
// local time as a date number. The offset is the one in force at this moment, daylight saving
// included.
double LocalNow() {
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

// Makes 19 setter calls, each with a value that differs from that of a new result, so a first run
// fires 19 times and a second run not at all. A setter added here changes that count and needs its
// line in ExpectFilled.
void Fill(TResult& aResult) {
  aResult.SetTitle("run 7");
  aResult.SetDate(45000.5);
  aResult.SetWasUsedElementsMarked(true);
  aResult.SetWasStockUpdated(true);
  aResult.SetWasReusableWasteAddedToStocks(true);
  aResult.SetCancelled(true);
  aResult.SetSheetCount(3);
  aResult.SetPieceCount(40);
  aResult.SetSheetField2d(1000);
  aResult.SetPieceField2d(800);
  aResult.SetWasteField2d(150);
  aResult.SetRecycledField2d(50);
  aResult.SetCutCount2d(12);
  aResult.SetCutLength2d(3456.5);
  aResult.SetSheetLength1d(6000);
  aResult.SetPieceLength1d(5000);
  aResult.SetWasteLength1d(700);
  aResult.SetRecycledLength1d(300);
  aResult.SetCutCount1d(9);
}

void ExpectFilled(const IResult& aResult) {
  EXPECT_EQ(aResult.GetTitle(), "run 7");
  EXPECT_EQ(aResult.GetDate(), 45000.5);
  EXPECT_TRUE(aResult.GetWasUsedElementsMarked());
  EXPECT_TRUE(aResult.GetWasStockUpdated());
  EXPECT_TRUE(aResult.GetWasReusableWasteAddedToStocks());
  EXPECT_TRUE(aResult.GetCancelled());
  EXPECT_EQ(aResult.GetSheetCount(), 3u);
  EXPECT_EQ(aResult.GetPieceCount(), 40u);
  EXPECT_EQ(aResult.GetSheetField2d(), 1000);
  EXPECT_EQ(aResult.GetPieceField2d(), 800);
  EXPECT_EQ(aResult.GetWasteField2d(), 150);
  EXPECT_EQ(aResult.GetRecycledField2d(), 50);
  EXPECT_EQ(aResult.GetCutCount2d(), 12);
  EXPECT_EQ(aResult.GetCutLength2d(), 3456.5);
  EXPECT_EQ(aResult.GetSheetLength1d(), 6000);
  EXPECT_EQ(aResult.GetPieceLength1d(), 5000);
  EXPECT_EQ(aResult.GetWasteLength1d(), 700);
  EXPECT_EQ(aResult.GetRecycledLength1d(), 300);
  EXPECT_EQ(aResult.GetCutCount1d(), 9);
}

TEST(TResultTest, NewResultCarriesTheCurrentDateAndNothingElse) {
  // The creation date must lie between two clock readings. The allowance of 1.0 / 86400000 is one
  // millisecond as a fraction of a day, and absorbs rounding in the date number.
  const double lBefore = LocalNow();
  TResult lFirst;
  const double lAfter = LocalNow();
  TResult lSecond;
  EXPECT_LT(lFirst.GetId(), 0);
  // Temporary ids count down by one, so after -4 comes -5.
  EXPECT_EQ(lSecond.GetId(), lFirst.GetId() - 1);
  EXPECT_GE(lFirst.GetDate(), lBefore - 1.0 / 86400000);
  EXPECT_LE(lFirst.GetDate(), lAfter + 1.0 / 86400000);
  EXPECT_EQ(lFirst.GetTitle(), "");
  EXPECT_FALSE(lFirst.GetCancelled());
  EXPECT_EQ(lFirst.GetSheetCount(), 0u);
  EXPECT_EQ(lFirst.GetCutLength2d(), 0.0);
}

TEST(TResultTest, EverySetterFiresOnChangeOnlyForANewValue) {
  TResult lResult;
  TChangeCounter lChanges(lResult.GetOnChange());
  Fill(lResult);
  EXPECT_EQ(lChanges.Take(), 19);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lResult));
  Fill(lResult);
  EXPECT_EQ(lChanges.Take(), 0);
  ExpectFilled(lResult);

  TIdChangeRecorder lIds(lResult.GetOnIdChange());
  const int64_t lOld = lResult.GetId();
  // The current id is no change, so only the call with 12 is recorded, and OnChange does not fire
  // for ids.
  lResult.SetId(lOld);
  lResult.SetId(12);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lResult, 12, lOld}}));
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TResultTest, CopyTakesTheValuesQuietlyAndAssignNotifiesOnceEvenWithoutADifference) {
  TResult lSource;
  Fill(lSource);
  TChangeCounter lSourceChanges(lSource.GetOnChange());
  TResult lCopy(lSource);
  // The copy draws a new temporary id, which is lower than that of the source created before it.
  EXPECT_LT(lCopy.GetId(), lSource.GetId());
  ExpectFilled(lCopy);
  lCopy.SetSheetCount(4);
  EXPECT_EQ(lSourceChanges.Count(), 0);

  TResult lTarget;
  const int64_t lId = lTarget.GetId();
  TChangeCounter lChanges(lTarget.GetOnChange());
  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetId(), lId);
  ExpectFilled(lTarget);
  // Nothing differs any more, but Assign still notifies once. It does not compare values the way
  // the single setters do.
  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
}

}  // namespace
