// The kernel data module's algorithm registry and its choice of algorithm for materials and stock sheets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithm.h"
#include "Layout/uCuts.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

// An algorithm that only tells which class built it.
class TProbeAlgorithm : public TKvAlgorithm {
 public:
  using TKvAlgorithm::TKvAlgorithm;
  virtual int Kind() const { return 1; }
  // Leaves an empty cut list whatever the sheet or direction; these tests look at which class was
  // built, not at its cuts.
  void CalculateCuts(TUsedSheet&, TCuts& aCuts, TCutDirection) override { aCuts.Clear(); }
};

// Derives from the first probe, so the one cast in KindOf recognizes both and the virtual Kind
// tells them apart.
class TOtherProbeAlgorithm : public TProbeAlgorithm {
 public:
  using TProbeAlgorithm::TProbeAlgorithm;
  int Kind() const override { return 2; }
};

// Gives 1 or 2 for the probes and 0 for an empty pointer or a foreign class, since dynamic_cast
// yields null in both of those cases.
int KindOf(const std::unique_ptr<TKvAlgorithm>& aAlgorithm) {
  const auto* lProbe = dynamic_cast<const TProbeAlgorithm*>(aAlgorithm.get());
  return lProbe ? lProbe->Kind() : 0;
}

// Side distances in the order West, East, North, South.
using TSides = std::array<int32_t, 4>;
// A side of -1 leaves the decision to the next source, whereas 0 is a real distance that ends the
// search.
constexpr TSides Absent{-1, -1, -1, -1};

void SetSides(IRectangle& aRectangle, const TSides& aSides) {
  aRectangle.SetWest(aSides[0]);
  aRectangle.SetEast(aSides[1]);
  aRectangle.SetNorth(aSides[2]);
  aRectangle.SetSouth(aSides[3]);
}

// What the choice reads of a device and a material.
struct TMaterialSetup {
  // The defaults describe a plain sheet material without constraints, which the choice answers
  // with "rectangles". A table row therefore names just the fields in which it differs.
  TMaterialKind theKind = mk2D;
  const char* theAlgorithm = "";
  bool theSlants = false;
  bool theAnyShapes = false;
  TStripCutting theStrips = scNone;
  uint32_t theMinCutDistance = 0;
  TSides theMaterialSides = Absent;
  TSides theDeviceSides = Absent;
};

// Builds a new device and material on each call, so no table row sees the settings of another.
std::shared_ptr<TMaterial> NewMaterial(const TMaterialSetup& aSetup) {
  auto lDevice = std::make_shared<TDevice>();
  lDevice->SetCanCutSlants(aSetup.theSlants);
  lDevice->SetCanCutAnyShapes(aSetup.theAnyShapes);
  lDevice->SetStripCuts(aSetup.theStrips);
  lDevice->SetMinCutDistance(aSetup.theMinCutDistance);
  SetSides(*lDevice->GetMinEdgeDistance(), aSetup.theDeviceSides);
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aSetup.theKind);
  lMaterial->SetAlgorithm(aSetup.theAlgorithm);
  lMaterial->SetDevice(lDevice);
  SetSides(*lMaterial->GetMinEdgeDistance(), aSetup.theMaterialSides);
  return lMaterial;
}

std::shared_ptr<TSheet> NewSheet(const std::shared_ptr<IMaterial>& aMaterial, int64_t aId, int aDefects,
                                 const TSides& aSides) {
  auto lSheet = std::make_shared<TSheet>();
  lSheet->SetId(aId);
  lSheet->SetMaterial(aMaterial);
  lSheet->SetLength(2800);
  lSheet->SetWidth(2070);
  SetSides(*lSheet->GetMinEdgeDistance(), aSides);
  // Defects are 50 by 50 and start 100 apart along X, so three of them begin at 0, 100 and 200 and
  // do not overlap. The choice depends on whether there are any, not on where they lie.
  for (int lIndex = 0; lIndex < aDefects; ++lIndex) {
    auto lDefect = std::make_shared<TSheetDefect>();
    lDefect->SetPosX(100 * lIndex);
    lDefect->SetLength(50);
    lDefect->SetWidth(50);
    lSheet->GetDefects()->Add(lDefect);
  }
  return lSheet;
}

// The choice's answer, or the error it raised.
std::string MaterialChoice(const std::shared_ptr<IMaterial>& aMaterial) {
  // The name is filled inside the lambda and stays empty when the call throws. The error text is
  // then returned in its place, so a table can hold names and errors in one column.
  std::string lName;
  const std::string lOutcome = Outcome([&] { lName = TdmCommonBase::GetAlgorithmName(aMaterial); });
  return lOutcome == "ok" ? lName : lOutcome;
}

std::string SheetChoice(const std::shared_ptr<ISheet>& aSheet) {
  std::string lName;
  const std::string lOutcome = Outcome([&] { lName = TdmCommonBase::GetSheetAlgorithmName(aSheet); });
  return lOutcome == "ok" ? lName : lOutcome;
}

const std::string BadDistance =
    "EArgumentException: Minimum edge distance must be -1 (absent) or greater than or equal to zero.";

TEST(AlgorithmChoiceTest, MaterialChoiceTable) {
  struct TRow {
    const char* theCase;
    TMaterialSetup theSetup;
    std::string theExpected;
  };
  // The rows fix the order of the rules. A text other than empty or "default" wins outright, even
  // over a clearance. Then come slants for bars, free shapes for sheets, and strips for either
  // kind. What is left falls to the rectangle methods, where a positive cut or edge distance turns
  // "rectangles" into "guillotine2D". The texts are compared exactly, so "Default" counts as a
  // name.
  const std::vector<TRow> lRows = {
      {"plain sheet material", {}, "rectangles"},
      {"default text is no choice", {.theAlgorithm = "default"}, "rectangles"},
      {"default on a strip device", {.theAlgorithm = "default", .theStrips = scByLength}, "stripes"},
      {"strips by width", {.theStrips = scByWidth}, "stripes"},
      {"own text wins over the device",
       {.theAlgorithm = "ostra", .theAnyShapes = true, .theStrips = scByLength},
       "ostra"},
      {"own text is taken as it is", {.theAlgorithm = "Default"}, "Default"},
      {"unregistered name is still a choice", {.theAlgorithm = "nowhere"}, "nowhere"},
      {"bars on a slant cutter", {.theKind = mk1D, .theSlants = true, .theStrips = scByLength}, "linear"},
      {"sheets on a slant cutter", {.theKind = mk2D, .theSlants = true}, "rectangles"},
      {"sheets on a shape cutter", {.theKind = mk2D, .theAnyShapes = true, .theStrips = scByLength}, "any-shapes"},
      {"bars on a shape cutter", {.theKind = mk1D, .theAnyShapes = true}, "rectangles"},
      {"bars without slants or strips", {.theKind = mk1D}, "rectangles"},
      {"bars without slants on a strip device", {.theKind = mk1D, .theStrips = scByLength}, "stripes"},
      {"cut clearance", {.theMinCutDistance = 3}, "guillotine2D"},
      {"material edge distance", {.theMaterialSides = {-1, -1, 5, -1}}, "guillotine2D"},
      {"device edge distance", {.theDeviceSides = {-1, 5, -1, -1}}, "guillotine2D"},
      {"material zero beats device", {.theMaterialSides = {0, 0, 0, 0}, .theDeviceSides = {5, 5, 5, 5}}, "rectangles"},
      {"zero distances everywhere", {.theMaterialSides = {0, 0, 0, 0}, .theDeviceSides = {0, 0, 0, 0}}, "rectangles"},
      {"explicit rectangles with clearance", {.theAlgorithm = "rectangles", .theMinCutDistance = 3}, "rectangles"},
      {"below -1 on the material", {.theMaterialSides = {-1, -1, -1, -2}}, BadDistance},
      {"below -1 on the device", {.theDeviceSides = {-7, -1, -1, -1}}, BadDistance},
  };
  for (const TRow& lRow : lRows)
    EXPECT_EQ(MaterialChoice(NewMaterial(lRow.theSetup)), lRow.theExpected) << lRow.theCase;

  // The explicit choice alone says whether there is one.
  std::string lName = "stale";
  // A clearance steers the choice between the rectangle methods but is not an explicit choice. The
  // answer is false and the old content of the name is wiped, so a caller can't go on with a stale
  // one.
  EXPECT_FALSE(TdmCommonBase::GetExplicitAlgorithmName(NewMaterial({.theMinCutDistance = 3}), lName));
  EXPECT_EQ(lName, "");
  // A strip device counts as an explicit choice although the material itself carries no text.
  EXPECT_TRUE(TdmCommonBase::GetExplicitAlgorithmName(NewMaterial({.theStrips = scByLength}), lName));
  EXPECT_EQ(lName, "stripes");

  EXPECT_EQ(MaterialChoice(nullptr), "EArgumentNilException: Material");
  // The material names its algorithm, which would settle the choice without the device. The
  // missing device is still an error, so it is checked before the name is used.
  auto lNoDevice = NewMaterial({.theAlgorithm = "ostra"});
  lNoDevice->SetDevice(nullptr);
  EXPECT_EQ(MaterialChoice(lNoDevice), "EArgumentNilException: Material device");
}

TEST(AlgorithmChoiceTest, SheetChoiceTable) {
  struct TRow {
    const char* theCase;
    TMaterialSetup theSetup;
    int theDefects;
    TSides theSheetSides;
    std::string theExpected;
  };
  const std::string lForced =
      "EArgumentException: Sheet 4294967301 requires Guillotine2D because it has defects or positive "
      "cut-clearance constraints, but its material forces Rectangles. Set material.algorithm to \"default\" or "
      "remove those constraints.";
  // Constraints affect a sheet in three ways. If nothing explicit was chosen, they lead to
  // "guillotine2D"; if the material forces "rectangles", they raise an error; any other explicit
  // choice is kept. Distances are settled side by side, from sheet to material to device. In the
  // row where the others are absent, North is -1 on sheet and material, so the device's 5 applies,
  // while the other three sides stay at 0.
  const std::vector<TRow> lRows = {
      {"plain sheet", {.theAlgorithm = "default"}, 0, Absent, "rectangles"},
      {"one defect", {.theAlgorithm = "default"}, 1, Absent, "guillotine2D"},
      {"defects without material text", {}, 3, Absent, "guillotine2D"},
      {"defect under forced rectangles", {.theAlgorithm = "rectangles"}, 1, Absent, lForced},
      {"clearance under forced rectangles", {.theAlgorithm = "rectangles", .theMinCutDistance = 2}, 0, Absent, lForced},
      {"sheet distance under forced rectangles", {.theAlgorithm = "rectangles"}, 0, {0, 4, 0, 0}, lForced},
      {"forced rectangles without constraints", {.theAlgorithm = "rectangles"}, 0, {0, 0, 0, 0}, "rectangles"},
      {"forced rectangles, sheet zero beats device",
       {.theAlgorithm = "rectangles", .theDeviceSides = {9, 9, 9, 9}},
       0,
       {0, 0, 0, 0},
       "rectangles"},
      {"other explicit name keeps defects", {.theAlgorithm = "stripes"}, 2, Absent, "stripes"},
      // The belt roll refuses defects itself, with its own message, rather than leaving them to another method.
      {"belt roll keeps defects", {.theAlgorithm = "velmar"}, 2, {0, 5, 0, 5}, "velmar"},
      {"strip device keeps defects", {.theStrips = scByWidth, .theMinCutDistance = 5}, 2, Absent, "stripes"},
      {"shape cutter keeps defects", {.theAnyShapes = true}, 1, Absent, "any-shapes"},
      {"clearance", {.theMinCutDistance = 1}, 0, Absent, "guillotine2D"},
      {"material zero beats device five",
       {.theMaterialSides = {0, 0, 0, 0}, .theDeviceSides = {5, 5, 5, 5}},
       0,
       Absent,
       "rectangles"},
      {"sheet zero beats material five", {.theMaterialSides = {5, 5, 5, 5}}, 0, {0, 0, 0, 0}, "rectangles"},
      {"sheet distance on one side", {}, 0, {-1, -1, -1, 3}, "guillotine2D"},
      {"device distance where the others are absent",
       {.theMaterialSides = {0, 0, -1, 0}, .theDeviceSides = {5, 5, 5, 5}},
       0,
       {0, 0, -1, 0},
       "guillotine2D"},
      {"below -1 on the sheet", {}, 0, {-2, -1, -1, -1}, BadDistance},
      {"below -1 on the device behind a set sheet side",
       {.theDeviceSides = {-1, -1, -1, -2}},
       0,
       {0, 0, 0, 0},
       BadDistance},
  };
  for (const TRow& lRow : lRows) {
    // The id is 2^32 + 5 = 4294967301, which needs more than 32 bits. Cut down to 32 bits, it
    // would appear as 5 in the error text.
    const auto lSheet =
        NewSheet(NewMaterial(lRow.theSetup), (int64_t{1} << 32) + 5, lRow.theDefects, lRow.theSheetSides);
    EXPECT_EQ(SheetChoice(lSheet), lRow.theExpected) << lRow.theCase;
  }

  EXPECT_EQ(SheetChoice(nullptr), "EArgumentNilException: Sheet");
  EXPECT_EQ(SheetChoice(NewSheet(nullptr, 1, 0, Absent)), "EArgumentNilException: Material");
}

TEST(AlgorithmChoiceTest, EdgeDistanceAndRectangleSelection) {
  // The candidates run from strongest to weakest, and the first one that is not -1 wins: (-1, 0,
  // 5) gives 0, not 5. When all three are absent the distance is 0.
  EXPECT_EQ(TdmCommonBase::ResolveMinEdgeDistance(-1, 0, 5), 0);
  EXPECT_EQ(TdmCommonBase::ResolveMinEdgeDistance(-1, -1, -1), 0);
  EXPECT_EQ(TdmCommonBase::ResolveMinEdgeDistance(-1, -1, 7), 7);
  EXPECT_EQ(TdmCommonBase::ResolveMinEdgeDistance(3, 0, 5), 3);
  // A value below -1 is refused in any position, even behind a winner: in {4, -2, 0} the 4 would
  // already decide, yet the -2 still raises the error.
  for (const auto& lCandidates : std::vector<std::array<int32_t, 3>>{{-2, 0, 0}, {4, -2, 0}, {4, 0, INT32_MIN}})
    EXPECT_EQ(
        Outcome([&] { (void)TdmCommonBase::ResolveMinEdgeDistance(lCandidates[0], lCandidates[1], lCandidates[2]); }),
        BadDistance)
        << lCandidates[0] << " " << lCandidates[1] << " " << lCandidates[2];

  using TDm = TdmCommonBase;
  // Takes whether there are defects, the cut clearance and the four settled side distances. Any
  // one of them is enough for the guillotine, as the next three calls show one at a time.
  EXPECT_EQ(TDm::SelectRectangleAlgorithm(false, 0, {0, 0, 0, 0}), TDm::rasRectangles);
  EXPECT_EQ(TDm::SelectRectangleAlgorithm(true, 0, {0, 0, 0, 0}), TDm::rasGuillotine);
  EXPECT_EQ(TDm::SelectRectangleAlgorithm(false, 1, {0, 0, 0, 0}), TDm::rasGuillotine);
  EXPECT_EQ(TDm::SelectRectangleAlgorithm(false, 0, {0, 0, 0, 1}), TDm::rasGuillotine);
  // The sides must be settled before this call, so -1 no longer means absent here but is an error.
  // The defects, which would decide for the guillotine anyway, do not skip that check.
  EXPECT_EQ(Outcome([] {
              (void)TDm::SelectRectangleAlgorithm(true, 0, {0, -1, 0, 0});
            }),
            "EArgumentException: Effective minimum edge distance must be greater than or equal to zero.");

  EXPECT_EQ(TDm::RectangleAlgorithmName(TDm::rasRectangles), "rectangles");
  EXPECT_EQ(TDm::RectangleAlgorithmName(TDm::rasGuillotine), "guillotine2D");
  // The cast makes a value that matches no known selection; it must raise an error rather than
  // pass for one of the two names.
  EXPECT_EQ(Outcome([] { (void)TDm::RectangleAlgorithmName(static_cast<TDm::TRectangleAlgorithmSelection>(2)); }),
            "Exception: Unknown rectangle algorithm selection");
}

// Names of their own, so that the built-in algorithms stay as the test main registered them.
class AlgorithmRegistryTest : public testing::Test {
 protected:
  // The registry is static and outlives a test, so entries left behind would show up in the next
  // one. Removing a name that is not there does nothing, so the whole list can be cleared
  // whichever test ran and wherever it stopped.
  void TearDown() override {
    for (const char* lName : {"probe", "Probe", "probe-null", "thread-probe"})
      TdmCommonBase::UnregisterAlgorithm(lName);
    // The sixteen names match the "% 16" in the threaded test; a larger range there needs a larger
    // one here.
    for (int lIndex = 0; lIndex < 16; ++lIndex) TdmCommonBase::UnregisterAlgorithm("churn-" + std::to_string(lIndex));
  }
};

TEST_F(AlgorithmRegistryTest, RegistersCreatesReplacesAndUnregistersByExactName) {
  EXPECT_EQ(Outcome([] { TdmCommonBase::RegisterAlgorithm("", TdmCommonBase::AlgorithmClass<TProbeAlgorithm>()); }),
            "EArgumentException: Algorithm name cannot be empty");
  EXPECT_EQ(Outcome([] { TdmCommonBase::RegisterAlgorithm("probe", nullptr); }), "EArgumentNilException: aClass");
  // The refused registration must not leave a half-made entry under the name.
  EXPECT_FALSE(TdmCommonBase::IsAlgorithmRegistered("probe"));
  EXPECT_FALSE(TdmCommonBase::IsAlgorithmRegistered(""));
  // Fetching the class names the missing algorithm in its error, while creating one gives a
  // general text. Both throw instead of returning something empty.
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::GetAlgorithmClass("probe"); }),
            "Exception: Algorithm \"probe\" is not registered");
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateAlgorithm("probe", nullptr); }),
            "Exception: Unknown algorithm type!");

  TdmCommonBase::RegisterAlgorithm("probe", TdmCommonBase::AlgorithmClass<TProbeAlgorithm>());
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered("probe"));
  // Exact names: no trimming, no case folding.
  for (const char* lOther : {"Probe", " probe", "probe ", "PROBE"}) {
    EXPECT_FALSE(TdmCommonBase::IsAlgorithmRegistered(lOther)) << lOther;
    EXPECT_EQ(Outcome([&] { (void)TdmCommonBase::CreateAlgorithm(lOther, nullptr); }),
              "Exception: Unknown algorithm type!")
        << lOther;
  }

  // Each call builds a new instance for the thread handed in; the class itself can be fetched and used.
  auto* lThread = reinterpret_cast<TKvWorkerThread*>(0x1000);
  const auto lFirst = TdmCommonBase::CreateAlgorithm("probe", lThread);
  const auto lSecond = TdmCommonBase::CreateAlgorithm("probe", nullptr);
  EXPECT_EQ(KindOf(lFirst), 1);
  // The thread is a made-up address that must not be dereferenced. It serves to show that the
  // pointer reaches the new object unchanged.
  EXPECT_EQ(lFirst->GetThread(), lThread);
  EXPECT_EQ(lSecond->GetThread(), nullptr);
  // Both objects are still alive here, so different addresses do prove two instances; after a
  // release the same address could be used again.
  EXPECT_NE(lFirst.get(), lSecond.get());
  // The fetched class is a callable that takes the thread and returns the owning pointer, so it
  // builds an algorithm without another lookup by name.
  EXPECT_EQ(KindOf(TdmCommonBase::GetAlgorithmClass("probe")(nullptr)), 1);

  // A second class under the same name replaces the first; another spelling is another entry.
  TdmCommonBase::RegisterAlgorithm("probe", TdmCommonBase::AlgorithmClass<TOtherProbeAlgorithm>());
  // Register the other probe under the old name and the first probe under the new spelling, so
  // that the kinds 2 and 1 below show both the replacement and the separate entry.
  TdmCommonBase::RegisterAlgorithm("Probe", TdmCommonBase::AlgorithmClass<TProbeAlgorithm>());
  EXPECT_EQ(KindOf(TdmCommonBase::CreateAlgorithm("probe", nullptr)), 2);
  EXPECT_EQ(KindOf(TdmCommonBase::CreateAlgorithm("Probe", nullptr)), 1);

  // A class that builds nothing is no algorithm.
  TdmCommonBase::RegisterAlgorithm("probe-null", [](TKvWorkerThread*) { return std::unique_ptr<TKvAlgorithm>(); });
  // The entry exists, but its empty result is reported like an unknown name, so the caller gets an
  // exception and not a null pointer.
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateAlgorithm("probe-null", nullptr); }),
            "Exception: Unknown algorithm type!");

  TdmCommonBase::UnregisterAlgorithm("probe");
  // Removing an unknown name is silently accepted, which TearDown relies on.
  TdmCommonBase::UnregisterAlgorithm("never-registered");
  EXPECT_FALSE(TdmCommonBase::IsAlgorithmRegistered("probe"));
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered("Probe"));
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateAlgorithm("probe", nullptr); }),
            "Exception: Unknown algorithm type!");
}

TEST_F(AlgorithmRegistryTest, CreatesTheChosenAlgorithmForMaterialsAndSheets) {
  TdmCommonBase::RegisterAlgorithm("probe", TdmCommonBase::AlgorithmClass<TOtherProbeAlgorithm>());
  const auto lMaterial = NewMaterial({.theAlgorithm = "probe"});
  EXPECT_EQ(KindOf(TdmCommonBase::CreateAlgorithm(lMaterial, nullptr)), 2);
  // The sheet has two defects, yet the probe is built: an explicit name other than "rectangles" is
  // kept for sheets too.
  EXPECT_EQ(KindOf(TdmCommonBase::CreateSheetAlgorithm(NewSheet(lMaterial, 8, 2, Absent), nullptr)), 2);

  // A name nobody registered is chosen without complaint and fails only here.
  const auto lUnknown = NewMaterial({.theAlgorithm = "nowhere"});
  EXPECT_EQ(TdmCommonBase::GetAlgorithmName(lUnknown), "nowhere");
  EXPECT_EQ(Outcome([&] { (void)TdmCommonBase::CreateAlgorithm(lUnknown, nullptr); }),
            "Exception: Unknown algorithm type!");
  EXPECT_EQ(Outcome([&] { (void)TdmCommonBase::CreateSheetAlgorithm(NewSheet(lUnknown, 8, 0, Absent), nullptr); }),
            "Exception: Unknown algorithm type!");

  // Errors of the choice come before any lookup.
  const auto lForced = NewSheet(NewMaterial({.theAlgorithm = "rectangles"}), 12, 1, Absent);
  // Checks just the start of the message, up to the sheet's id; SheetChoiceTable compares the full
  // text.
  EXPECT_NE(Outcome([&] {
              (void)TdmCommonBase::CreateSheetAlgorithm(lForced, nullptr);
            }).find("EArgumentException: Sheet 12 requires Guillotine2D"),
            std::string::npos);
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateSheetAlgorithm(nullptr, nullptr); }),
            "EArgumentNilException: Sheet");
  // The typed empty pointer picks the overload for a material, as CreateAlgorithm also takes a
  // name as its first argument.
  EXPECT_EQ(Outcome([] { (void)TdmCommonBase::CreateAlgorithm(std::shared_ptr<IMaterial>(), nullptr); }),
            "EArgumentNilException: Material");
}

// Workers create their algorithms while a late registration (a test's, say) changes other entries.
TEST_F(AlgorithmRegistryTest, ThreadedLookupsAndCreationWhileRegistering) {
  // Registered before any worker starts and afterwards replaced but not removed, so a worker that
  // fails to find this name has hit a real failure.
  TdmCommonBase::RegisterAlgorithm("thread-probe", TdmCommonBase::AlgorithmClass<TProbeAlgorithm>());
  // The defect does not matter for the explicit name, while the clearance of 2 on the second sheet
  // makes its choice "guillotine2D". The workers share both sheets and just read them.
  const auto lSheet = NewSheet(NewMaterial({.theAlgorithm = "thread-probe"}), 3, 1, Absent);
  const auto lPlain = NewSheet(NewMaterial({.theMinCutDistance = 2}), 4, 0, Absent);

  constexpr int lWorkers = 8;
  constexpr int lRounds = 2000;
  // Holds the workers back until all of them have been started, so that their lookups overlap with
  // the registrations below.
  std::atomic<bool> lGo{false};
  std::atomic<int> lFailures{0};
  std::vector<std::thread> lThreads;
  for (int lWorker = 0; lWorker < lWorkers; ++lWorker)
    lThreads.emplace_back([&] {
      while (!lGo.load()) std::this_thread::yield();
      for (int lRound = 0; lRound < lRounds; ++lRound) {
        const auto lAlgorithm = TdmCommonBase::CreateSheetAlgorithm(lSheet, nullptr);
        const int lKind = KindOf(lAlgorithm);
        // Either kind is right, because the main thread keeps switching the class under this name;
        // 0 would mean that no probe came back. Failures are counted here and checked once after
        // the join.
        if ((lKind != 1 && lKind != 2) || !TdmCommonBase::IsAlgorithmRegistered("thread-probe") ||
            TdmCommonBase::GetSheetAlgorithmName(lPlain) != "guillotine2D")
          ++lFailures;
        (void)TdmCommonBase::IsAlgorithmRegistered("churn-" + std::to_string(lRound % 16));
      }
    });
  lGo = true;
  for (int lRound = 0; lRound < lRounds; ++lRound) {
    const std::string lName = "churn-" + std::to_string(lRound % 16);
    TdmCommonBase::RegisterAlgorithm(lName, TdmCommonBase::AlgorithmClass<TProbeAlgorithm>());
    // Every third round takes its name out again. As 3 and 16 share no factor, the removals move
    // through all sixteen names: round 0 removes "churn-0", round 3 "churn-3" and round 18
    // "churn-2".
    if (lRound % 3 == 0) TdmCommonBase::UnregisterAlgorithm(lName);
    // Twenty times in 2000 rounds the class in use is replaced: rounds 0, 200, 400 and so on put
    // in the other probe, rounds 100, 300 and so on the first one.
    if (lRound % 100 == 0)
      TdmCommonBase::RegisterAlgorithm("thread-probe", lRound % 200 == 0
                                                           ? TdmCommonBase::AlgorithmClass<TOtherProbeAlgorithm>()
                                                           : TdmCommonBase::AlgorithmClass<TProbeAlgorithm>());
  }
  // The workers use the sheets, the flag and the counter by reference, so they must end before the
  // count is read and these locals go out of scope.
  for (auto& lThread : lThreads) lThread.join();
  EXPECT_EQ(lFailures.load(), 0);
}

}  // namespace
