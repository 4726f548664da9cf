/*
 * Checks how TStandardSheet hands out ids, reports changes and copies itself. The tests drive a
 * sheet through its setters, its edging and its update bracket, then compare the state and the
 * events collected by recorders hooked to the sheet. Those recorders are declared after the sheet
 * they listen to, so they are destroyed before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Interfaces/Objects/uIRectangle.h"
#include "Model/Objects/uStandardSheet.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

TEST(TStandardSheetTest, NewSheetsCopiesAndClonesTakeTheNextTemporaryId) {
  TStandardSheet lFirst;
  TStandardSheet lSecond;
  EXPECT_LT(lFirst.GetId(), 0);
  // Temporary ids count downwards: if lFirst got -7, lSecond gets -8, the copy -9 and the clone
  // -10. Comparing neighbours keeps the test independent of ids used up earlier, but no other
  // sheet may be created in between.
  EXPECT_EQ(lSecond.GetId(), lFirst.GetId() - 1);
  TStandardSheet lCopy(lSecond);
  EXPECT_EQ(lCopy.GetId(), lSecond.GetId() - 1);
  EXPECT_EQ(lSecond.Clone()->GetId(), lCopy.GetId() - 1);

  EXPECT_EQ(lFirst.GetTitle(), "");
  EXPECT_EQ(lFirst.GetLength(), 0u);
  EXPECT_EQ(lFirst.GetWidth(), 0u);
  EXPECT_EQ(lFirst.GetOrnament(), oNone);
  const auto lEdging = lFirst.GetEdging();
  // The OR is 0 only if all four sides are 0.
  EXPECT_EQ(lEdging->GetNorth() | lEdging->GetSouth() | lEdging->GetWest() | lEdging->GetEast(), 0);
}

TEST(TStandardSheetTest, IdChangeFiresOnIdChangeOnlyAndIgnoresTheLock) {
  TStandardSheet lSheet;
  const int64_t lOldId = lSheet.GetId();
  TChangeCounter lChanges(lSheet.GetOnChange());
  TIdChangeRecorder lIds(lSheet.GetOnIdChange());
  lSheet.BeginUpdate();
  lSheet.SetId(5);
  lSheet.SetId(5);
  // Checked while the bracket is still open, so an id event held back until EndUpdate would be
  // missing here. The entry holds sender, new id and old id.
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lSheet, 5, lOldId}}));
  lSheet.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TStandardSheetTest, ChangesFireOncePerBracketAndEdgingCountsAsTheSheet) {
  TStandardSheet lSheet;
  TChangeCounter lChanges(lSheet.GetOnChange());
  lSheet.SetTitle("2800x2070");
  lSheet.SetTitle("2800x2070");
  lSheet.GetEdging()->SetWest(1000);
  // Three calls give two events: the repeated title is silent, and the edging change arrives with
  // the sheet as sender.
  EXPECT_EQ(lChanges.Take(), 2);
  EXPECT_EQ(lChanges.Sender(), &lSheet);

  lSheet.BeginUpdate();
  lSheet.BeginUpdate();
  lSheet.SetLength(280000);
  lSheet.SetWidth(207000);
  lSheet.SetOrnament(oByLength);
  lSheet.GetEdging()->SetNorth(500);
  // Brackets nest, so this inner EndUpdate only lowers the depth from 2 to 1; the outer one
  // reports all four changes as a single event.
  lSheet.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lSheet.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Outcome([&] { lSheet.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TStandardSheetTest, CopyIsDeepWithoutSubscribersAndAssignKeepsTheId) {
  TStandardSheet lSource;
  lSource.SetId(4);
  lSource.SetTitle("A");
  lSource.SetLength(300000);
  lSource.SetWidth(200000);
  lSource.SetOrnament(oByWidth);
  lSource.GetEdging()->SetEast(700);
  TChangeCounter lSourceChanges(lSource.GetOnChange());

  TStandardSheet lCopy(lSource);
  EXPECT_LT(lCopy.GetId(), 0);
  EXPECT_EQ(lCopy.GetTitle(), "A");
  EXPECT_EQ(lCopy.GetLength(), 300000u);
  EXPECT_EQ(lCopy.GetWidth(), 200000u);
  EXPECT_EQ(lCopy.GetOrnament(), oByWidth);
  EXPECT_EQ(lCopy.GetEdging()->GetEast(), 700);
  EXPECT_NE(lCopy.GetEdging(), lSource.GetEdging());
  lCopy.GetEdging()->SetEast(1);
  lCopy.SetTitle("B");
  EXPECT_EQ(lSource.GetEdging()->GetEast(), 700);
  // Stays 0 although the copy has just changed twice, so the copy did not take over the source's
  // handler.
  EXPECT_EQ(lSourceChanges.Count(), 0);

  TStandardSheet lTarget;
  const int64_t lTargetId = lTarget.GetId();
  TChangeCounter lTargetChanges(lTarget.GetOnChange());
  lTarget.Assign(lSource);
  EXPECT_EQ(lTargetChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetId(), lTargetId);
  EXPECT_EQ(lTarget.GetTitle(), "A");
  EXPECT_EQ(lTarget.GetEdging()->GetEast(), 700);
  // All values already match now, edging included, so a second Assign fires nothing.
  lTarget.Assign(lSource);
  EXPECT_EQ(lTargetChanges.Count(), 0);
}

}  // namespace
