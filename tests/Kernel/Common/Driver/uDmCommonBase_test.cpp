/*
 * Exercises a TdmCommonBase subclass whose repositories the test supplies, then the static helpers
 * and free check functions that go with it. Constructing the module runs Open, which fetches the
 * repositories, settles material kinds, devices and projects and writes into the lists the test
 * still holds, so tests fill those lists first and look at them afterwards. The remaining tests
 * need no module: they feed dates, angles, path texts, stock or pieces to single functions.
 * Refusals are compared as text through Outcome, which gives "ok" when nothing is thrown and
 * otherwise the exception class, a colon and the message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "Driver/uDmCommonBase.h"
#include "Input/uFormatsJson.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Model/Lists/uBands.h"
#include "Model/Lists/uDevices.h"
#include "Model/Lists/uMaterials.h"
#include "Model/Lists/uProjects.h"
#include "Model/Lists/uResults.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Lists/uSheets.h"
#include "Model/Lists/uTemplates.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uProject.h"
#include "Model/Objects/uRectangle.h"
#include "Model/Objects/uSheetDefect.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"
#include "uZrPathData.h"

using KvModelTest::Outcome;

namespace {

// ---- A module over repositories the test fills -----------------------------------------------------------------

// Formats of the input kind that remember which projects they were asked to load.
class TRecordingFormats : public TFormatsJson {
 public:
  // Nothing is loaded; the title is recorded so that a test can compare which projects were asked
  // for and in what order. A null project is a valid request here and is recorded as "(none)".
  void LoadByProject(const std::shared_ptr<IProject>& aProject) override {
    theLoaded.push_back(aProject ? aProject->GetTitle() : "(none)");
  }
  std::vector<std::string> theLoaded;
};

// Copying this struct copies the pointers, not the lists, so a module built from it and the test
// that filled it work on the same objects. Each default-constructed instance makes its own lists,
// which keeps the tests independent of each other.
struct TRepositories {
  std::shared_ptr<TDevicesMemory> theDevices = std::make_shared<TDevicesMemory>();
  std::shared_ptr<TMaterialsMemory> theMaterials = std::make_shared<TMaterialsMemory>();
  std::shared_ptr<TBandsMemory> theBands = std::make_shared<TBandsMemory>();
  std::shared_ptr<TResultsMemory> theResults = std::make_shared<TResultsMemory>();
  std::shared_ptr<TSheetsMemory> theSheets = std::make_shared<TSheetsMemory>();
  std::shared_ptr<TRecordingFormats> theFormats = std::make_shared<TRecordingFormats>();
  std::shared_ptr<TProjectsMemory> theProjects = std::make_shared<TProjectsMemory>();
  std::shared_ptr<TTemplatesMemory> theTemplates = std::make_shared<TTemplatesMemory>();
};

// Supplies the virtual hooks that TdmCommonBase calls while opening. Each repository getter and
// each transaction step adds a word to theCalls, so the log shows their relative order.
class TTestModule : public TdmCommonBase {
 public:
  TTestModule(const TRepositories& aRepositories, bool aFailFlatProject)
      : theRepositories(aRepositories), theFailFlatProject(aFailFlatProject) {
    // When the body runs, the base and the members are ready: virtual calls from Open reach the
    // overrides below and find theRepositories, theFailFlatProject and theCalls initialised. An
    // exception from Open leaves the constructor, so no module comes into being.
    Open();
  }

  using TdmCommonBase::CreateDefaultProject;
  // Declaring this override alone would hide the inherited overloads that take arguments; the
  // using declaration keeps them callable. The project is only created here, adding it to the list
  // is a separate step.
  std::shared_ptr<IProject> CreateDefaultProject() override { return Projects()->CreateProject(); }
  std::shared_ptr<IProject> CreateFlatProject() override {
    // Makes Open fail partway: the repositories have been fetched and a format without a project
    // is about to get one.
    if (theFailFlatProject) throw Exception("No project today!");
    return TdmCommonBase::CreateFlatProject();
  }
  void ForceTaskWorkersUpdate() override {}

  std::vector<std::string> theCalls;

 protected:
  std::shared_ptr<IDevices> GetDevices() override { return Log("devices", theRepositories.theDevices); }
  std::shared_ptr<IMaterials> GetMaterials() override { return Log("materials", theRepositories.theMaterials); }
  std::shared_ptr<IBands> GetBands() override { return Log("bands", theRepositories.theBands); }
  std::shared_ptr<IResults> GetResults() override { return Log("results", theRepositories.theResults); }
  std::shared_ptr<ISheets> GetSheets() override { return Log("sheets", theRepositories.theSheets); }
  std::shared_ptr<IFormats> GetFormats() override { return Log("formats", theRepositories.theFormats); }
  std::shared_ptr<IProjects> GetProjects() override { return Log("projects", theRepositories.theProjects); }
  std::shared_ptr<ITemplates> GetTemplates() override { return Log("templates", theRepositories.theTemplates); }
  void StartTransaction() override { theCalls.push_back("start"); }
  void CommitTransaction() override { theCalls.push_back("commit"); }
  void RollbackTransaction() override { theCalls.push_back("rollback"); }

 private:
  // T is deduced as the concrete list pointer; the conversion to the interface pointer happens in
  // the getter's return.
  template <typename T>
  T Log(const char* aName, T aRepository) {
    theCalls.push_back(aName);
    return aRepository;
  }

  TRepositories theRepositories;
  bool theFailFlatProject;
};

// aDevice may be null, which gives a material without a device.
std::shared_ptr<IMaterial> NewMaterial(TMaterialKind aKind, const std::shared_ptr<IDevice>& aDevice) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aKind);
  lMaterial->SetDevice(aDevice);
  return lMaterial;
}

std::shared_ptr<IDevice> NewDevice(TMaterialKind aKind) {
  auto lDevice = std::make_shared<TDevice>();
  lDevice->SetMaterialKind(aKind);
  return lDevice;
}

TEST(DmCommonBaseTest, TakesTheRepositoriesInOrderAndCleansUpInOneTransaction) {
  TRepositories lRepositories;
  // Open is expected to ask for the formats of the new and the pending project and to pass over
  // the done and the cancelled one, though all four stay in the list.
  for (const auto& [lTitle, lState] : std::vector<std::pair<std::string, TProjectState>>{
           {"new", prsNew}, {"done", prsDone}, {"pending", prsPending}, {"cancelled", prsCanceled}}) {
    auto lProject = lRepositories.theProjects->CreateProject();
    lProject->SetTitle(lTitle);
    lProject->SetState(lState);
    lRepositories.theProjects->Add(lProject);
  }
  const auto lOrphan = std::make_shared<TFormat>();
  lRepositories.theFormats->Add(lOrphan);

  // Three devices for three rules: lBarSaw has a kind that must survive, lUnknown learns mk1D from
  // lBelt, and lIdle, which no material uses, falls back to mk2D.
  const auto lBarSaw = NewDevice(mk1D);
  const auto lUnknown = NewDevice(mkUnknown);
  const auto lIdle = NewDevice(mkUnknown);
  for (const auto& lDevice : {lBarSaw, lUnknown, lIdle}) lRepositories.theDevices->Add(lDevice);
  const auto lBar = NewMaterial(mkUnknown, lBarSaw);     // takes the device's kind
  const auto lBoard = NewMaterial(mk2D, lBarSaw);        // needs a sheet copy of the bar saw
  const auto lSecondBoard = NewMaterial(mk2D, lBarSaw);  // shares that copy
  const auto lLoose = NewMaterial(mkUnknown, nullptr);   // a sheet material
  const auto lBelt = NewMaterial(mk1D, lUnknown);        // gives the unknown device its kind
  for (const auto& lMaterial : {lBar, lBoard, lSecondBoard, lLoose, lBelt}) lRepositories.theMaterials->Add(lMaterial);

  TTestModule lModule(lRepositories, false);
  // Comparing the whole log also rules out a second fetch, a second transaction and a rollback.
  EXPECT_EQ(lModule.theCalls, (std::vector<std::string>{"devices", "materials", "bands", "results", "sheets",
                                                        "projects", "formats", "templates", "start", "commit"}));
  EXPECT_EQ(lModule.Formats(), lRepositories.theFormats);
  EXPECT_EQ(lModule.Templates(), lRepositories.theTemplates);
  EXPECT_FALSE(lModule.IsDestroying());
  // Requests follow the order of the projects list and end with one for no project at all.
  EXPECT_EQ(lRepositories.theFormats->theLoaded, (std::vector<std::string>{"new", "pending", "(none)"}));

  // The format without project gets the first held project; no project is created while one is held.
  EXPECT_EQ(lOrphan->GetProject(), lRepositories.theProjects->GetItems(0));
  EXPECT_EQ(lRepositories.theProjects->GetCount(), 4);

  EXPECT_EQ(lBar->GetKind(), mk1D);
  EXPECT_EQ(lLoose->GetKind(), mk2D);
  EXPECT_EQ(lBar->GetDevice(), lBarSaw);
  EXPECT_EQ(lUnknown->GetMaterialKind(), mk1D);
  EXPECT_EQ(lIdle->GetMaterialKind(), mk2D);
  // Three devices went in and the two boards share one copy, so the count is 4 and the copy sits
  // at index 3. A copy per board would give 5.
  ASSERT_EQ(lRepositories.theDevices->GetCount(), 4);
  const auto lCopy = lRepositories.theDevices->GetItems(3);
  EXPECT_EQ(lCopy->GetMaterialKind(), mk2D);
  EXPECT_EQ(lBoard->GetDevice(), lCopy);
  EXPECT_EQ(lSecondBoard->GetDevice(), lCopy);
  // The bar saw itself is left alone: changing its kind to suit the boards would contradict lBar,
  // which takes mk1D from it.
  EXPECT_EQ(lBarSaw->GetMaterialKind(), mk1D);
}

TEST(DmCommonBaseTest, CreatesAFlatProjectForFormatsWithoutOneAndRollsBackOnFailure) {
  {
    TRepositories lRepositories;
    const auto lOrphan = std::make_shared<TFormat>();
    lRepositories.theFormats->Add(lOrphan);
    TTestModule lModule(lRepositories, false);
    // With no project held, one is created and also stored, and it then has a positive id.
    ASSERT_EQ(lRepositories.theProjects->GetCount(), 1);
    const auto lProject = lRepositories.theProjects->GetItems(0);
    EXPECT_EQ(lOrphan->GetProject(), lProject);
    EXPECT_EQ(lProject->GetPriority(), prpNormal);
    EXPECT_EQ(lProject->GetState(), prsReady);
    EXPECT_GT(lProject->GetId(), 0);
  }
  TRepositories lRepositories;
  lRepositories.theFormats->Add(std::make_shared<TFormat>());
  // The exception leaves the constructor, so there is no module left to ask. What can be checked
  // is the message and the projects list the test still shares, which must not keep a half-made
  // project.
  EXPECT_EQ(Outcome([&] { TTestModule lModule(lRepositories, true); }), "Exception: No project today!");
  EXPECT_EQ(lRepositories.theProjects->GetCount(), 0);
}

TEST(DmCommonBaseTest, ReleasesEveryRepositoryWhenDestroyed) {
  std::weak_ptr<IDevices> lDevices;
  std::weak_ptr<IFormats> lFormats;
  std::weak_ptr<ITemplates> lTemplates;
  {
    // The temporary TRepositories is gone after this statement, so only the module keeps the lists
    // alive. The weak pointers add no owner and expire only if destruction drops each reference
    // the module and its base hold.
    TTestModule lModule(TRepositories{}, false);
    lDevices = lModule.Devices();
    lFormats = lModule.Formats();
    lTemplates = lModule.Templates();
    // Both overloads with arguments throw in the base; a module that wants to offer them has to
    // override them.
    EXPECT_EQ(Outcome([&] { lModule.CreateDefaultProject("x", 0.0, prsNew); }), "EAbstractError: Abstract Error");
    EXPECT_EQ(Outcome([&] { lModule.CreateDefaultProject(nullptr, "x", 0.0, prsNew); }),
              "EAbstractError: Abstract Error");
  }
  EXPECT_TRUE(lDevices.expired());
  EXPECT_TRUE(lFormats.expired());
  EXPECT_TRUE(lTemplates.expired());
}

// ---- Project priority ------------------------------------------------------------------------------------------

double LocalNow() {
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

TEST(DmCommonBaseTest, ProjectPriorityByDaysLeft) {
  const TConfig lDefaults;
  // The thresholds come from the global configuration if there is one and from a default TConfig
  // otherwise, so the cases are placed relative to them and not at fixed days.
  const TConfig& lConfig = KvGlobalConfig() ? *KvGlobalConfig()->GetConfig() : lDefaults;
  const double lHigh = lConfig.HighPriorityWhenDaysLeft;
  const double lCritical = lConfig.CriticalPriorityWhenDaysLeft;
  // The cases sit 0.1 day on either side of each threshold, so the thresholds must lie well apart.
  // Were they closer than that, critical + 0.1 would no longer fall in the high range.
  ASSERT_LT(lCritical + 0.2, lHigh - 0.2);

  EXPECT_EQ(TdmCommonBase::CalcEffectiveProjectPriority(nullptr), prpNormal);
  struct TCase {
    TProjectPriority theOwn;
    double theDaysLeft;
    TProjectPriority theExpected;
  };
  // Only prpDefault is worked out from the days left. A priority that was set stays, be it
  // prpNormal 10 days overdue or prpHigh with 100 days to go. The margin of 0.1 day, 2.4 hours,
  // also absorbs the time that passes between setting the target date and the calculation.
  const std::vector<TCase> lCases = {
      {prpDefault, lHigh + 0.1, prpNormal},   {prpDefault, lHigh - 0.1, prpHigh},
      {prpDefault, lCritical + 0.1, prpHigh}, {prpDefault, lCritical - 0.1, prpCritical},
      {prpDefault, -10.0, prpCritical},       {prpHigh, 100.0, prpHigh},
      {prpNormal, -10.0, prpNormal},          {prpCritical, 100.0, prpCritical},
  };
  for (const TCase& lCase : lCases) {
    auto lProject = std::make_shared<TProject>();
    lProject->SetPriority(lCase.theOwn);
    lProject->SetTargetDate(LocalNow() + lCase.theDaysLeft);
    EXPECT_EQ(TdmCommonBase::CalcEffectiveProjectPriority(lProject), lCase.theExpected)
        << lCase.theOwn << " " << lCase.theDaysLeft;
  }
}

// ---- Outlines --------------------------------------------------------------------------------------------------

TEST(DmCommonBaseTest, BarOutlinesTakeTheSlantsOffTheTopEdge) {
  // At 45 degrees the tangent is 1, so a slant across the width of 50 shifts an end by 50. The
  // path runs along the top edge, down the right end, back along the bottom, and z closes the left
  // end.
  const double lQuarter = std::numbers::pi / 4;
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, 0, 0, 0, false), "M0,0 h1000.00 l0.00,50.00 h-1000.00 z");
  // Traced: right to (950,0), down to (950,50), back 1000 to (-50,50), and z draws the left slant
  // up to the origin. The path starts at the top left corner, so a left slant reaches into
  // negative x.
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, lQuarter, 0, 0, false), "M0,0 h950.00 l0.00,50.00 h-1000.00 z");
  // The same slant at the right end: the top stops at 950, the end runs out to (1000,50), and the
  // left end closes straight.
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, 0, lQuarter, 0, false), "M0,0 h950.00 l50.00,50.00 h-1000.00 z");
  // A negative angle leaves the top edge whole and leans the other way.
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, 0, -lQuarter, 0, false), "M0,0 h1000.00 l-50.00,50.00 h-950.00 z");
  // A mirror or a half turn turns the bar end for end; both together do not.
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, lQuarter, 0, 0, true), "M0,0 h950.00 l50.00,50.00 h-1000.00 z");
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, lQuarter, 0, std::numbers::pi, false),
            "M0,0 h950.00 l50.00,50.00 h-1000.00 z");
  EXPECT_EQ(TdmCommonBase::Build1DShape(1000, 50, lQuarter, 0, std::numbers::pi, true),
            "M0,0 h950.00 l0.00,50.00 h-1000.00 z");
  // A trapezoid: (950 + 1000) / 2 * 50 = 48750.
  EXPECT_EQ(TdmCommonBase::CalcPathField(TdmCommonBase::Build1DShape(1000, 50, lQuarter, 0, 0, false)), 48750);
}

TEST(DmCommonBaseTest, OutlinesTurnThenMirrorAndMeasureTheFirstContourLessTheOthers) {
  // Relative commands come out as absolute lines, and a blank follows each command, the last one
  // included.
  EXPECT_EQ(TdmCommonBase::Build2DShape("M0,0 h10 v5 z", false, 0), "M0,0 L10,0 L10,5 Z ");
  // The mirror negates x and does not shift the shape back, so the result lies left of the origin.
  EXPECT_EQ(TdmCommonBase::Build2DShape("M0,0 L10,0 L10,5 Z", true, 0), "M0,0 L-10,0 L-10,5 Z ");
  // A quarter turn takes (10, 5) to (-5, 10); the mirror then to (5, 10).
  const TZrPathData lTurned(TdmCommonBase::Build2DShape("M0,0 L10,0 L10,5 Z", true, std::numbers::pi / 2));
  // The move, two lines and the close make four entries; index 2 is the corner that was (10,5).
  // The tolerance is needed because a turn by pi / 2 is not exact in floating point.
  ASSERT_EQ(lTurned.Count(), 4u);
  EXPECT_NEAR(lTurned[2].Point.X, 5.0f, 1e-5f);
  EXPECT_NEAR(lTurned[2].Point.Y, 10.0f, 1e-5f);
  // rfind with start 0 matches only at the beginning, so the exception class is checked and the
  // message left open. The Q command lacks its points.
  EXPECT_EQ(Outcome([] { TdmCommonBase::Build2DShape("M0,0 Q", false, 0); }).rfind("EConvertError: ", 0), 0u);

  EXPECT_EQ(TdmCommonBase::CalcPathField(""), 0);
  EXPECT_EQ(TdmCommonBase::CalcPathField("M0,0 H100 V50 H0 Z"), 5000);
  EXPECT_EQ(TdmCommonBase::CalcPathField("M0,0 H0 V50 H100 V0 Z"), 5000);  // either winding
  // The inner 10 by 10 square runs the same way round as the outer rectangle and is still taken
  // off: 5000 - 100. Adding signed areas would give 5100.
  EXPECT_EQ(TdmCommonBase::CalcPathField("M0,0 H100 V50 H0 Z M10,10 H20 V20 H10 Z"), 4900);
  EXPECT_EQ(TdmCommonBase::CalcPathField("M0,0 H3 V0.5 H0 Z"), 2);  // 1.5 to the even neighbour
}

// ---- Input checks ----------------------------------------------------------------------------------------------

std::shared_ptr<IRectangle> Sides(int32_t aWest, int32_t aEast, int32_t aNorth, int32_t aSouth) {
  auto lRectangle = std::make_shared<TRectangle>();
  lRectangle->SetWest(aWest);
  lRectangle->SetEast(aEast);
  lRectangle->SetNorth(aNorth);
  lRectangle->SetSouth(aSouth);
  return lRectangle;
}

TEST(DmCommonBaseTest, StockGeometryChecks) {
  const auto lDevice = std::make_shared<TDevice>();
  lDevice->SetMinCutSize(500);
  lDevice->GetMinEdgeDistance()->SetNorth(5);
  const auto lBoard = NewMaterial(mk2D, lDevice);
  // lBoard thus has a material distance on the west and takes the device's on the north, which
  // lets the table tell the two sources apart.
  lBoard->GetMinEdgeDistance()->SetWest(5);
  const auto lBar = NewMaterial(mk1D, lDevice);
  auto lKerfed = NewMaterial(mk2D, lDevice);
  // With a kerf of 10 the largest accepted dimension is 2147483637: adding 10 gives 2147483647,
  // the top of a signed 32-bit integer, and one more is refused.
  lKerfed->SetKerf(10);
  // A material distance of 0 is set: the device's distance on that side does not apply.
  const auto lFreeTop = NewMaterial(mk2D, lDevice);
  lFreeTop->GetMinEdgeDistance()->SetNorth(0);

  const std::string lRange = "EArgumentException: stock 7: dimension plus kerf exceeds the supported range.";
  const std::string lPositive = "EArgumentException: stock 7: dimensions must be positive.";
  const std::string lMinimum = "EArgumentException: stock 7: dimensions must be at least device.minCutSize.";
  const std::string lNegative = "EArgumentException: stock 7: edging must not be negative.";
  const std::string lSmall = "EArgumentException: stock 7: positive edging must be at least device.minCutSize.";
  // The effective distance comes from the stock itself first, then the material, then the device,
  // and a 0 at a nearer level ends the search. The row "own zero wins" has edging of 600 on the
  // west and north, where the 5 of the material and the 5 of the device would otherwise clash with
  // it.
  const std::string lBoth =
      "EArgumentException: stock 7: edging and effective minEdgeDistance cannot both be positive on the same side.";
  // 1400 + 1400 uses up a length of 2800, and 1000 + 1070 a width of 2070. Two edgings of
  // 2147483647 add up to 4294967294, which as a signed 32-bit value would be -2 and seem to leave
  // room.
  const std::string lNoStock = "EArgumentException: stock 7: edging leaves no usable stock.";
  const auto lNone = Sides(0, 0, 0, 0);
  // A length of 0 is also below the minimum of 500 but must be reported as not positive, so that
  // check goes first. The rows about leftover stock set the own distances to 0 or use lFreeTop,
  // since a clash of edging and distance could be reported otherwise. A bar's width must be
  // positive, but neither the minimum nor the crosswise edging applies to it.
  const std::vector<std::tuple<const char*, std::shared_ptr<IMaterial>, uint32_t, uint32_t, std::shared_ptr<IRectangle>,
                               std::shared_ptr<IRectangle>, std::string>>
      lCases = {
          {"plain", lBoard, 2800, 2070, nullptr, lNone, "ok"},
          {"at the limit", lKerfed, 2147483638, 2070, nullptr, lNone, lRange},
          {"just below", lKerfed, 2147483637, 2070, nullptr, lNone, "ok"},
          {"no length", lBoard, 0, 2070, nullptr, lNone, lPositive},
          {"no width", lBar, 2800, 0, nullptr, lNone, lPositive},
          {"short", lBoard, 400, 2070, nullptr, lNone, lMinimum},
          {"narrow board", lBoard, 2800, 400, nullptr, lNone, lMinimum},
          {"narrow bar", lBar, 2800, 400, nullptr, lNone, "ok"},
          {"negative edging", lBoard, 2800, 2070, nullptr, Sides(0, 0, 0, -1), lNegative},
          {"small edging", lBoard, 2800, 2070, nullptr, Sides(0, 200, 0, 0), lSmall},
          {"own distance", lBoard, 2800, 2070, Sides(-1, 10, -1, -1), Sides(0, 600, 0, 0), lBoth},
          {"material distance", lBoard, 2800, 2070, nullptr, Sides(600, 0, 0, 0), lBoth},
          {"own zero wins", lBoard, 2800, 2070, Sides(0, -1, 0, -1), Sides(600, 0, 600, 0), "ok"},
          {"device distance", lBoard, 2800, 2070, nullptr, Sides(0, 0, 600, 0), lBoth},
          {"material zero wins", lFreeTop, 2800, 2070, nullptr, Sides(0, 0, 600, 0), "ok"},
          {"width plus kerf", lKerfed, 2070, 2147483638, nullptr, lNone, lRange},
          {"huge edgings do not wrap", lFreeTop, 2800, 2070, nullptr, Sides(2147483647, 2147483647, 0, 0), lNoStock},
          {"nothing left lengthwise", lBoard, 2800, 2070, Sides(0, 0, 0, 0), Sides(1400, 1400, 0, 0), lNoStock},
          {"nothing left crosswise", lBoard, 2800, 2070, Sides(0, 0, 0, 0), Sides(0, 0, 1000, 1070), lNoStock},
          {"bar ignores crosswise", lBar, 2800, 2070, Sides(0, 0, 0, 0), Sides(0, 0, 1000, 1070), "ok"},
      };
  // The bindings are captured by name with initialisers because a bare & does not capture
  // structured bindings before C++20.
  for (const auto& [lName, lMaterial, lLength, lWidth, lDistance, lEdging, lExpected] : lCases)
    EXPECT_EQ(Outcome([&, &lMaterial = lMaterial, lLength = lLength, lWidth = lWidth, &lDistance = lDistance,
                       &lEdging = lEdging] {
                ValidateStockGeometry(lMaterial, lLength, lWidth, "stock 7", lDistance, lEdging);
              }),
              lExpected)
        << lName;
}

TEST(DmCommonBaseTest, StockRectanglesMustLieInside) {
  auto lRects = std::make_shared<TSheetDefects>();
  auto lAdd = [&](uint32_t aX, uint32_t aY, uint32_t aLength, uint32_t aWidth) {
    auto lDefect = std::make_shared<TSheetDefect>();
    lDefect->SetPosX(aX);
    lDefect->SetPosY(aY);
    lDefect->SetLength(aLength);
    lDefect->SetWidth(aWidth);
    lRects->Add(lDefect);
  };
  // Fills the stock exactly: touching the edges counts as inside.
  lAdd(0, 0, 1000, 500);
  EXPECT_EQ(Outcome([&] { ValidateStockRects(lRects, 1000, 500, "stock 3: defects"); }), "ok");
  EXPECT_EQ(Outcome([&] { ValidateStockRects(nullptr, 1000, 500, "stock 3: defects"); }), "ok");
  // 4294967000 + 1000 is 4294968000; less 2^32 that leaves 704, which would pass as inside a
  // length of 1000.
  lAdd(4294967000u, 0, 1000, 10);  // would wrap around in 32 bits
  EXPECT_EQ(Outcome([&] { ValidateStockRects(lRects, 1000, 500, "stock 3: defects"); }),
            "EArgumentException: stock 3: defects[1]: rectangle is outside stock bounds.");
  // Removing the bad rectangle lets the next one take index 1 again. That one reaches 1 + 500 =
  // 501 on a width of 500.
  lRects->Delete(1);
  lAdd(0, 1, 10, 500);
  EXPECT_EQ(Outcome([&] { ValidateStockRects(lRects, 1000, 500, "holes"); }),
            "EArgumentException: holes[1]: rectangle is outside stock bounds.");
}

TEST(DmCommonBaseTest, PieceDimensionsMustStayPositive) {
  const auto lNet = NewMaterial(mk2D, std::make_shared<TDevice>());
  auto lGross = NewMaterial(mk2D, std::make_shared<TDevice>());
  lGross->SetCuttingDimensions(cdGross);
  lGross->SetBandable(true);
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(200);

  auto lPiece = [](const std::shared_ptr<IMaterial>& aMaterial, uint32_t aLength, uint32_t aWidth) {
    auto lFormat = std::make_shared<TFormat>();
    lFormat->SetId(42);
    lFormat->SetMaterial(aMaterial);
    lFormat->SetLength(aLength);
    lFormat->SetWidth(aWidth);
    return lFormat;
  };
  const std::string lEffective =
      "EArgumentException: piece 42: effective dimensions are outside the positive supported range.";
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lPiece(lNet, 1000, 500)); }), "ok");
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lPiece(lNet, 0, 500)); }), lEffective);
  auto lMargined = lPiece(lNet, 1000, 500);
  // The margin comes off both sides: 500 - 2 * 250 = 0, which is refused. A surplus of 1 is then
  // enough to make the width positive again.
  lMargined->SetMargin(250);
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lMargined); }), lEffective);
  lMargined->SetSurplus(1);
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lMargined); }), "ok");
  // By gross dimensions the bands count.
  auto lBanded = lPiece(lGross, 0, 500);
  // The west band of 200 adds to the length, so a length of 0 becomes positive; the same piece
  // without a band is refused.
  lBanded->GetBanding()->SetWest(lBand);
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lBanded); }), "ok");
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lPiece(lGross, 0, 500)); }), lEffective);
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lPiece(lNet, 2147483647, 500)); }), "ok");
  auto lHuge = lPiece(lNet, 2147483647, 500);
  // 2147483647 alone is accepted, and a surplus of 1 takes it past the signed 32-bit maximum. The
  // sum must not wrap before it is checked.
  lHuge->SetSurplus(1);
  EXPECT_EQ(Outcome([&] { ValidatePieceDimensions(lHuge); }), lEffective);
}

}  // namespace
