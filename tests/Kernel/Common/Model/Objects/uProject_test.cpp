/*
 * Exercises a project that keeps running totals of the pieces, areas, lengths and materials of the
 * formats attached to it. Formats are attached and detached through their own SetProject, and
 * later setter calls on a format must reach the project's totals without further help. Stats
 * gathers the seven totals into one value, so an expectation also catches a total that should have
 * stayed still. Change counters are created after the setup of a test, so that they count just the
 * step under test. Further tests cover the loading phase, in which totals wait for UpdateStats,
 * and formats released during the teardown of the kernel module.
 */
#include "Model/Objects/uProject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Model/Lists/uFormats.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// The kind decides where a piece is counted: the expectations below put mk2D pieces into the field
// totals, and mk1D pieces into the length totals.
std::shared_ptr<TMaterial> Material(TMaterialKind aKind) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aKind);
  return lMaterial;
}

// A plain piece of total field 1000 (40 x 25) and total length 40.
std::shared_ptr<TFormat> Piece(const std::shared_ptr<IMaterial>& aMaterial, uint32_t aQuantity,
                               uint32_t aProcessed = 0) {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(40);
  lFormat->SetWidth(25);
  lFormat->SetQuantity(aQuantity);
  lFormat->SetProcessedQuantity(aProcessed);
  return lFormat;
}

// Expected values are written in braces by position: pieces, processed pieces, field, processed
// field, length, processed length, materials. The defaulted comparison covers all seven, so {3, 1,
// 3000, 1000, 0, 0, 1} also states that no length was booked.
struct TStats {
  int32_t thePieces, theProcessed;
  int64_t theField, theProcessedField, theLength, theProcessedLength;
  int32_t theMaterials;
  bool operator==(const TStats&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print both sides
// of a failed EXPECT_EQ. Without it the failure would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& aStream, const TStats& aStats) {
  return aStream << "{pieces " << aStats.thePieces << ", processed " << aStats.theProcessed << ", field "
                 << aStats.theField << "/" << aStats.theProcessedField << ", length " << aStats.theLength << "/"
                 << aStats.theProcessedLength << ", materials " << aStats.theMaterials << "}";
}

// The getters must follow the member order of TStats. Neighbours share a type, so two swapped
// getters would still compile and would compare the wrong totals.
TStats Stats(const IProject& aProject) {
  return {aProject.GetPieceCount(),        aProject.GetProcessedCount(), aProject.GetPieceField2D(),
          aProject.GetProcessedField2D(),  aProject.GetPieceLength1D(),  aProject.GetProcessedLength1D(),
          aProject.GetMaterialGroupCount()};
}

// A clone takes over the descriptive values, but gets its own id and starts without statistics,
// without the Loaded flag and without subscribers.
TEST(TProjectTest, NewProjectAndItsCopy) {
  // SetProject takes a shared pointer, so the project has to be owned by one; the reference just
  // shortens the calls.
  const auto lShared = std::make_shared<TProject>();
  TProject& lProject = *lShared;
  EXPECT_LT(lProject.GetId(), 0);
  EXPECT_EQ(lProject.GetPriority(), prpDefault);
  EXPECT_EQ(lProject.GetState(), prsNew);
  EXPECT_EQ(lProject.GetCreateDate(), 0);
  EXPECT_EQ(Stats(lProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(lProject.GetLoading());
  EXPECT_FALSE(lProject.GetLoaded());

  lProject.SetTitle("kitchen");
  lProject.SetDescription("two cabinets");
  lProject.SetPriority(prpHigh);
  lProject.SetCreateDate(45000.25);
  lProject.SetTargetDate(45010.5);
  lProject.SetState(prsPending);
  lProject.SetLoaded(true);
  // Gives the source three pieces, so that the zero totals of the clone show that statistics are
  // left out and not merely that there were none.
  const auto lFormat = Piece(Material(mk2D), 3);
  lFormat->SetProject(lShared);
  TChangeCounter lChanges(lProject.GetOnChange());

  const std::shared_ptr<IProject> lClone = lProject.Clone();
  // Temporary ids are negative and count down, so the project created later has the lower one.
  EXPECT_LT(lClone->GetId(), lProject.GetId());
  EXPECT_EQ(lClone->GetTitle(), "kitchen");
  EXPECT_EQ(lClone->GetDescription(), "two cabinets");
  EXPECT_EQ(lClone->GetPriority(), prpHigh);
  EXPECT_EQ(lClone->GetCreateDate(), 45000.25);
  EXPECT_EQ(lClone->GetTargetDate(), 45010.5);
  EXPECT_EQ(lClone->GetState(), prsPending);
  EXPECT_EQ(Stats(*lClone), (TStats{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(lClone->GetLoaded());
  lClone->SetTitle("other");
  EXPECT_EQ(lChanges.Count(), 0) << "no subscriber is carried over";
  lFormat->SetProject(nullptr);
}

// Follows which setters notify, what Assign leaves alone and how nested update locks merge
// notifications.
TEST(TProjectTest, SettersAssignAndTheUpdateLock) {
  TProject lProject;
  TChangeCounter lChanges(lProject.GetOnChange());
  TIdChangeRecorder lIds(lProject.GetOnIdChange());
  lProject.SetTitle("a");
  // The same title again is no change, so these four calls add up to a single notification.
  lProject.SetTitle("a");
  lProject.SetLoading(true);
  lProject.SetLoaded(true);
  EXPECT_EQ(lChanges.Take(), 1) << "Loading and Loaded fire nothing";
  const int64_t lOld = lProject.GetId();
  // Setting the current id reports nothing. The one record expected below comes from the call with
  // 42 and holds the sender, the new id and the old id, while OnChange stays silent for both
  // calls.
  lProject.SetId(lOld);
  lProject.SetId(42);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lProject, 42, lOld}}));
  EXPECT_EQ(lChanges.Take(), 0);

  TProject lOther;
  lOther.SetTitle("b");
  lOther.SetPriority(prpCritical);
  lOther.SetState(prsDone);
  // Plants a count that no format stands behind. If Assign copied statistics, the target would
  // show 99 instead of 0.
  lOther.SetPieceCount(99);
  lProject.Assign(lOther);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lProject.GetTitle(), "b");
  EXPECT_EQ(lProject.GetState(), prsDone);
  EXPECT_EQ(lProject.GetPieceCount(), 0) << "statistics are not assigned";
  // All values are equal by now, so a second Assign has nothing to report.
  lProject.Assign(lOther);
  EXPECT_EQ(lChanges.Take(), 0);

  // An EndUpdate without its BeginUpdate throws. The bracket that follows also shows that the
  // failed call did not disturb the lock count.
  EXPECT_EQ(Outcome([&] { lProject.EndUpdate(); }), "Exception: Something is very wrong!");
  // Two levels are opened, so the first EndUpdate must stay silent and the second reports both
  // setter calls as one change.
  lProject.BeginUpdate();
  lProject.BeginUpdate();
  lProject.SetTitle("c");
  lProject.SetDescription("d");
  lProject.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lProject.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
}

// GoogleTest builds a new fixture for each test, so totals never carry over. The two materials are
// shared by the pieces of a test, which lets the material count tell another piece of a known
// material from a piece that brings a new one.
class TProjectStatsTest : public ::testing::Test {
 protected:
  const std::shared_ptr<TMaterial> theSheet = Material(mk2D);
  const std::shared_ptr<TMaterial> theBar = Material(mk1D);
  const std::shared_ptr<TProject> theProject = std::make_shared<TProject>();
};

// Each piece of 40 x 25 adds 1000 to the field. Quantity 3 with 1 processed thus gives 3000 and
// 1000, and the second format raises the field to 5000 without raising the material count.
TEST_F(TProjectStatsTest, FormatsAddTheirQuantitiesAreasAndMaterials) {
  const auto lFirst = Piece(theSheet, 3, 1);
  lFirst->SetProject(theProject);
  EXPECT_EQ(Stats(*theProject), (TStats{3, 1, 3000, 1000, 0, 0, 1}));
  const auto lSecond = Piece(theSheet, 2);
  lSecond->SetProject(theProject);
  EXPECT_EQ(Stats(*theProject), (TStats{5, 1, 5000, 1000, 0, 0, 1}));
  // Four bar pieces of length 40 give 160, the two processed ones 80. The field totals must not
  // move, while the material count goes to 2.
  const auto lThird = Piece(theBar, 4, 2);
  lThird->SetProject(theProject);
  EXPECT_EQ(Stats(*theProject), (TStats{9, 3, 5000, 1000, 160, 80, 2}));

  lThird->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{5, 1, 5000, 1000, 0, 0, 1}));
  // The sheet material stays counted because the second format still uses it; the count reaches 0
  // when the last user leaves.
  lFirst->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{2, 0, 2000, 0, 0, 0, 1}));
  lSecond->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
}

// The old contribution has to be taken off and the new one added within one notification, so that
// subscribers never see totals halfway between.
TEST_F(TProjectStatsTest, AChangedFormatReplacesItsContributionWithOneNotification) {
  const auto lFormat = Piece(theSheet, 3);
  lFormat->SetProject(theProject);
  TChangeCounter lChanges(theProject->GetOnChange());
  lFormat->SetQuantity(5);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Stats(*theProject), (TStats{5, 0, 5000, 0, 0, 0, 1}));
  // The new length applies to the whole quantity: 80 x 25 x 5 = 10000.
  lFormat->SetLength(80);
  EXPECT_EQ(Stats(*theProject), (TStats{5, 0, 10000, 0, 0, 0, 1}));
}

// The format that stays behind keeps the sheet material in use, so the count of materials shows
// whether the moved format is booked on the right one.
TEST_F(TProjectStatsTest, MovingAFormatToBarMaterialMovesItsAreaToLength) {
  const auto lStays = Piece(theSheet, 1);
  lStays->SetProject(theProject);
  const auto lMoves = Piece(theSheet, 3, 1);
  lMoves->SetProject(theProject);
  ASSERT_EQ(Stats(*theProject), (TStats{4, 1, 4000, 1000, 0, 0, 1}));
  // The moved format takes its 3000 field and 1000 processed field away and brings 3 x 40 = 120
  // length, 40 of it processed. The piece counts do not depend on the material.
  lMoves->SetMaterial(theBar);
  EXPECT_EQ(Stats(*theProject), (TStats{4, 1, 1000, 0, 120, 40, 2}));
  // Without a material the pieces still count, but they add neither field nor length and no
  // material.
  lMoves->SetMaterial(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{4, 1, 1000, 0, 0, 0, 1}));
  lMoves->SetMaterial(theSheet);
  EXPECT_EQ(Stats(*theProject), (TStats{4, 1, 4000, 1000, 0, 0, 1}));
  lStays->SetProject(nullptr);
  lMoves->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
}

// A material whose kind is not set yet is counted like bar material, and taken off the same way.
TEST_F(TProjectStatsTest, AFormatOnMaterialOfUnknownKindLeavesNothingBehind) {
  const auto lFormat = Piece(Material(mkUnknown), 2);
  lFormat->SetProject(theProject);
  EXPECT_EQ(Stats(*theProject), (TStats{2, 0, 0, 0, 80, 0, 1}));
  // The earlier 80 must be taken off by the same rule that added it. Then 3 x 40 = 120 remains
  // here, and removal brings every total back to 0.
  lFormat->SetQuantity(3);
  EXPECT_EQ(Stats(*theProject), (TStats{3, 0, 0, 0, 120, 0, 1}));
  lFormat->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
}

// The project finds its record of a format by id, so a renumbered format must take its record
// along.
TEST_F(TProjectStatsTest, ARenumberedFormatIsFollowedUnderItsNewId) {
  const auto lFormat = Piece(theSheet, 3);
  lFormat->SetProject(theProject);
  lFormat->SetId(17);
  // This change is looked up under 17. A record still filed under the old id would not be found.
  lFormat->SetQuantity(4);
  EXPECT_EQ(theProject->GetPieceCount(), 4);
  // No record is held under 18, so there is nothing to move to 99.
  EXPECT_EQ(Outcome([&] { theProject->FormatIdChanged(*lFormat, 18, 99); }), "EListError: Item not found");

  const auto lOther = Piece(theSheet, 1);
  lOther->SetProject(theProject);
  const int64_t lOtherId = lOther->GetId();
  // Id 17 is already taken in this project. The error reaches the caller of SetId, and the format
  // keeps its former id.
  EXPECT_EQ(Outcome([&] { lOther->SetId(17); }), "EListError: Duplicates not allowed");
  EXPECT_EQ(lOther->GetId(), lOtherId) << "a refused id is taken back";
  // The refused format is still followed under its old id: 4 pieces of the first and 2 of this one
  // make 6.
  lOther->SetQuantity(2);
  EXPECT_EQ(theProject->GetPieceCount(), 6);
}

TEST_F(TProjectStatsTest, AFormatWithAnIdAlreadyCountedIsRefusedBeforeAnythingChanges) {
  const auto lFirst = Piece(theSheet, 3);
  lFirst->SetId(5);
  lFirst->SetProject(theProject);
  // The twin differs in material and quantity, so even a partly booked contribution would show in
  // the pieces, the length or the materials.
  const auto lTwin = Piece(theBar, 7);
  lTwin->SetId(5);
  TChangeCounter lChanges(theProject->GetOnChange());
  EXPECT_EQ(Outcome([&] { lTwin->SetProject(theProject); }), "EListError: Duplicates not allowed");
  EXPECT_EQ(Stats(*theProject), (TStats{3, 0, 3000, 0, 0, 0, 1}));
  EXPECT_EQ(lChanges.Count(), 0);
  EXPECT_EQ(lTwin->GetProject(), nullptr);
  // Removing the first format still works, so the refused twin has not replaced or spoiled the
  // record kept under id 5.
  lFirst->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
}

// A format that was never attached has no record, and both calls report that instead of changing
// the totals.
TEST_F(TProjectStatsTest, UnrecordedFormatsAreRefused) {
  const auto lStranger = Piece(theSheet, 1);
  EXPECT_EQ(Outcome([&] { theProject->FormatRemoved(*lStranger); }), "EListError: Item not found");
  EXPECT_EQ(Outcome([&] { theProject->FormatChanged(*lStranger); }), "EListError: Item not found");
}

// During loading the project notes its formats but neither adds up totals nor notifies.
TEST_F(TProjectStatsTest, WhileLoadingOnlyRecordsAreKeptUntilUpdateStats) {
  const auto lRepository = std::make_shared<TFormatsMemory>();
  theProject->SetLoading(true);
  TChangeCounter lChanges(theProject->GetOnChange());
  const auto lFirst = Piece(theSheet, 3, 1);
  const auto lSecond = Piece(theBar, 2);
  for (const auto& lFormat : {lFirst, lSecond}) {
    lRepository->Add(lFormat);
    lFormat->SetProject(theProject);
  }
  // The record must follow this change even while the totals stand still, as the length expected
  // after UpdateStats is 4 x 40 = 160 and not 80.
  lSecond->SetQuantity(4);
  EXPECT_EQ(Stats(*theProject), (TStats{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lChanges.Count(), 0);
  theProject->SetLoading(false);
  // Called after loading has been switched off. It builds all totals in one go, 3 + 4 = 7 pieces
  // among them, and notifies once.
  theProject->UpdateStats(*lRepository);
  EXPECT_EQ(Stats(*theProject), (TStats{7, 1, 3000, 1000, 160, 0, 2}));
  EXPECT_EQ(lChanges.Take(), 1);
  // The records kept while loading carry on.
  lSecond->SetProject(nullptr);
  EXPECT_EQ(Stats(*theProject), (TStats{3, 1, 3000, 1000, 0, 0, 1}));

  // The project still holds a record whose format is not in this list. The lookup fails, and the
  // totals must stay as they were.
  TFormatsMemory lEmpty;
  EXPECT_EQ(Outcome([&] { theProject->UpdateStats(lEmpty); }), "EListError: Item not found");
  EXPECT_EQ(Stats(*theProject), (TStats{3, 1, 3000, 1000, 0, 0, 1}));
}

// Both ways must return the project's own formats and leave out the foreign one that sits between
// them in the source.
TEST_F(TProjectStatsTest, GetFormatsByRecordsOrByScan) {
  const auto lSource = std::make_shared<TFormatsMemory>();
  const auto lMine = Piece(theSheet, 1);
  const auto lForeign = Piece(theSheet, 1);
  lForeign->SetProject(std::make_shared<TProject>());
  const auto lAlsoMine = Piece(theBar, 1);
  for (const auto& lFormat : {lMine, lForeign, lAlsoMine}) lSource->Add(lFormat);
  lMine->SetProject(theProject);
  lAlsoMine->SetProject(theProject);

  TFormatsMemory lByScan;
  // With true the result keeps the order of the source list, so the items are checked by position.
  theProject->GetFormats(lByScan, *lSource, true);
  ASSERT_EQ(lByScan.GetCount(), 2);
  EXPECT_EQ(lByScan.GetItems(0), lMine);
  EXPECT_EQ(lByScan.GetItems(1), lAlsoMine);

  TFormatsMemory lByRecords;
  // With false no order is expected, so the formats are looked up by id.
  theProject->GetFormats(lByRecords, *lSource, false);
  EXPECT_EQ(lByRecords.GetCount(), 2);
  EXPECT_EQ(lByRecords.GetById(lMine->GetId()), lMine);
  EXPECT_EQ(lByRecords.GetById(lAlsoMine->GetId()), lAlsoMine);
  lForeign->SetProject(nullptr);
}

// While the process's kernel data module is destroyed, the formats it releases only drop their records: no
// statistics work and no notifications.
TEST(TProjectTest, FormatsReleasedByTheGoingKernelModuleOnlyDropTheirRecords) {
  const auto lProject = std::make_shared<TProject>();
  const auto lMaterial = Material(mk2D);
  int64_t lFormatId = 0;
  {
    auto lModule = std::make_unique<TdmNxCommon>();
    // The global pointer names the module for as long as it exists, also while its destructor
    // runs. It is cleared afterwards, so that later code does not follow a pointer to a destroyed
    // module.
    dmNxCommon = lModule.get();
    auto lFormat = Piece(lMaterial, 3);
    lModule->Formats()->Add(lFormat);
    lFormat->SetProject(lProject);
    lFormatId = lFormat->GetId();
    // Gives up the test's own reference, so that the format is released when the module goes and
    // not at the end of the block.
    lFormat.reset();
    TChangeCounter lChanges(lProject->GetOnChange());
    lModule.reset();
    dmNxCommon = nullptr;
    EXPECT_EQ(lChanges.Count(), 0);
  }
  // The total still shows the 3 pieces of the released format, because no statistics work was done
  // for it.
  EXPECT_EQ(lProject->GetPieceCount(), 3);
  // The successor takes the id of the released format. A record left behind would make SetProject
  // fail with the duplicate error.
  const auto lSuccessor = Piece(lMaterial, 1);
  lSuccessor->SetId(lFormatId);
  EXPECT_EQ(Outcome([&] { lSuccessor->SetProject(lProject); }), "ok") << "the record is gone";
}

}  // namespace
