/*
 * Tests the in-memory format list: its totals, copying, unloading, the formats of a project, and
 * the searches by piece and by size. Formats in one test mostly share a material, because two
 * separately made materials do not match in a search. TFormatEvents listens to a list while a test
 * changes it and so shows the position at which an element left. The searches answer through their
 * result and also through a flag that tells whether the piece had to be turned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Input/uFormatsJson.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Model/Lists/uFormats.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uProject.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

// The id the counter gives to the first format added without one.
constexpr int64_t kFirstId = 10000000000;

// Each call makes a new material, which the searches take for a different one even though kind and
// device are set alike.
std::shared_ptr<IMaterial> SheetMaterial() {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  lMaterial->SetDevice(std::make_shared<TDevice>());
  return lMaterial;
}

// A negative aId leaves the id unset, and Add then takes one from the list's counter; an id from 0
// up is kept.
std::shared_ptr<IFormat> NewFormat(uint32_t aLength, uint32_t aWidth, const std::shared_ptr<IMaterial>& aMaterial,
                                   int64_t aId = -1) {
  auto lFormat = std::make_shared<TFormat>();
  if (aId >= 0) lFormat->SetId(aId);
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(aLength);
  lFormat->SetWidth(aWidth);
  lFormat->SetQuantity(1);
  lFormat->SetPriority(FormatPriorityNormal);
  return lFormat;
}

std::vector<int64_t> Ids(const IFormats& aFormats) {
  std::vector<int64_t> lIds;
  for (int32_t lIndex = 0; lIndex < aFormats.GetCount(); ++lIndex) lIds.push_back(aFormats.GetItems(lIndex)->GetId());
  return lIds;
}

// Records (index, id) of an item event.
class TFormatEvents {
 public:
  // The handler holds a bare pointer to the recorder, so the recorder has to be declared after the
  // list it watches: it is then destroyed first and can still take the handler off the event.
  explicit TFormatEvents(IFormatChangeEvent& aEvent)
      : theEvent(aEvent),
        theHandler(std::make_shared<TFormatChangeEventHandler>(
            [this](IKvObject*, const std::shared_ptr<IFormat>& aFormat, int32_t aIndex) {
              theCalls.emplace_back(aIndex, aFormat->GetId());
            })) {
    theEvent.Add(theHandler);
  }
  ~TFormatEvents() { theEvent.Remove(theHandler); }
  const std::vector<std::pair<int32_t, int64_t>>& Calls() const { return theCalls; }

 private:
  IFormatChangeEvent& theEvent;
  std::shared_ptr<TFormatChangeEventHandler> theHandler;
  std::vector<std::pair<int32_t, int64_t>> theCalls;
};

TEST(FormatsTest, TotalsOverTheHeldFormats) {
  auto lFormats = std::make_shared<TFormatsMemory>();
  EXPECT_EQ(lFormats->CalcMaxLength(), 0);
  EXPECT_EQ(lFormats->TotalQuantity(), 0);
  EXPECT_EQ(lFormats->TotalArea(), 0);
  const auto lMaterial = SheetMaterial();
  auto lLong = NewFormat(1000, 500, lMaterial);
  lLong->SetQuantity(3);
  auto lShort = NewFormat(400, 300, lMaterial);
  lShort->SetQuantity(2);
  lFormats->Add(lLong);
  lFormats->Add(lShort);
  EXPECT_EQ(lFormats->CalcMaxLength(), 1000);
  EXPECT_EQ(lFormats->TotalQuantity(), 5);
  // Quantity multiplies the area: 3 x 500000 plus 2 x 120000 makes 1740000. The longest length
  // does not depend on quantities.
  EXPECT_EQ(lFormats->TotalArea(), 3 * 1000 * 500 + 2 * 400 * 300);
}

TEST(FormatsTest, CopyKeepsTheIdsAndAssignNumbersFromTheTargetsCounter) {
  const auto lMaterial = SheetMaterial();
  const auto lProject = std::make_shared<TProject>();
  auto lSource = std::make_shared<TFormatsMemory>();
  // The lengths follow the ids, 500 and 600, so a copy can be recognised by its length once its id
  // has changed.
  for (int64_t lId : {5, 6}) {
    auto lFormat = NewFormat(100 * lId, 50, lMaterial, lId);
    lFormat->SetProject(lProject);
    lSource->Add(lFormat);
  }

  auto lCopy = std::make_shared<TFormatsMemory>(*lSource);
  EXPECT_EQ(Ids(*lCopy), (std::vector<int64_t>{5, 6}));
  EXPECT_NE(lCopy->GetById(5), lSource->GetById(5));
  EXPECT_EQ(lCopy->GetById(6)->GetLength(), 600u);
  EXPECT_EQ(lCopy->GetById(5)->GetProject(), nullptr);

  // The target holds one format; Assign takes it out (one remove event) and adds two copies with new ids.
  auto lTarget = std::make_shared<TFormatsMemory>();
  // This format uses up kFirstId, so the copies get the next two numbers instead of 5 and 6.
  lTarget->Add(NewFormat(10, 10, lMaterial));
  TFormatEvents lRemoved(lTarget->GetOnRemove());
  TFormatEvents lAdded(lTarget->GetOnAdd());
  lTarget->Assign(*lCopy);
  EXPECT_EQ(lRemoved.Calls(), (std::vector<std::pair<int32_t, int64_t>>{{0, kFirstId}}));
  EXPECT_EQ(Ids(*lTarget), (std::vector<int64_t>{kFirstId + 1, kFirstId + 2}));
  EXPECT_EQ(lAdded.Calls().size(), 2u);
  EXPECT_EQ(lTarget->GetItems(0)->GetProject(), nullptr);
  EXPECT_EQ(lTarget->GetItems(1)->GetLength(), 600u);

  // Assigning a repository to itself keeps its formats (as new copies).
  lTarget->Assign(*lTarget);
  // Assign takes out what the target holds, and here that is also the source; the formats have to
  // be copied before the removal or nothing would be left to add.
  EXPECT_EQ(lTarget->GetCount(), 2);
  EXPECT_EQ(lTarget->GetItems(1)->GetLength(), 600u);

  lTarget->Clear();
  EXPECT_EQ(lTarget->GetCount(), 0);
}

TEST(FormatsTest, UnloadByProjectRemovesItsFormatsFromTheLastDown) {
  const auto lMaterial = SheetMaterial();
  const auto lMine = std::make_shared<TProject>();
  const auto lOther = std::make_shared<TProject>();
  auto lFormats = std::make_shared<TFormatsMemory>();
  int64_t lId = 1;
  for (const auto& lProject : {lMine, lOther, lMine, lMine}) {
    auto lFormat = NewFormat(100, 100, lMaterial, lId++);
    lFormat->SetProject(lProject);
    lFormats->Add(lFormat);
  }
  TFormatEvents lRemoved(lFormats->GetOnRemove());
  lFormats->UnloadByProject(lMine);
  // Going down keeps the positions still to be visited unchanged. Upwards, removing ids 1 and 3
  // would shift id 4 to index 1, behind a loop that goes on at 2.
  EXPECT_EQ(lRemoved.Calls(), (std::vector<std::pair<int32_t, int64_t>>{{3, 4}, {2, 3}, {0, 1}}));
  EXPECT_EQ(Ids(*lFormats), (std::vector<int64_t>{2}));

  lFormats->UnloadFormat(lFormats->GetItems(0));
  EXPECT_EQ(lFormats->GetCount(), 0);
  // A format that is not held has index -1, and the bounds check of the list refuses it.
  EXPECT_EQ(Outcome([&] { lFormats->UnloadFormat(NewFormat(1, 1, lMaterial)); }),
            "EArgumentOutOfRangeException: List index out of bounds (-1)");
}

TEST(FormatsTest, FormatsOfAProject) {
  const auto lMaterial = SheetMaterial();
  const auto lProject = std::make_shared<TProject>();
  auto lFormats = std::make_shared<TFormatsMemory>();
  auto lFirst = NewFormat(100, 100, lMaterial, 1);
  auto lSecond = NewFormat(200, 100, lMaterial, 2);
  lFormats->Add(lFirst);
  lFormats->Add(NewFormat(300, 100, lMaterial, 3));
  lFormats->Add(lSecond);
  lFirst->SetProject(lProject);
  lSecond->SetProject(lProject);

  // In memory there is nothing to read for a project that is not loaded.
  EXPECT_EQ(Outcome([&] { lFormats->GetByProject(lProject); }), "Exception: Does not make sense!");
  EXPECT_EQ(Outcome([&] { lFormats->LoadByProject(lProject); }), "Exception: Does not make sense!");
  EXPECT_EQ(Outcome([&] { lFormats->LoadByProject(nullptr, lFormats); }), "Exception: Does not make sense!");

  // A loaded project collects the formats it records from the repository.
  lProject->SetLoaded(true);
  const auto lMine = lFormats->GetByProject(lProject);
  ASSERT_EQ(lMine->GetCount(), 2);
  EXPECT_EQ(lMine->GetById(1), lFirst);
  EXPECT_EQ(lMine->GetById(2), lSecond);
  EXPECT_EQ(lFormats->GetCount(), 3);

  // The input's repository reads nothing for a project.
  auto lInput = std::make_shared<TFormatsJson>();
  EXPECT_EQ(lInput->GetByProject(std::make_shared<TProject>())->GetCount(), 0);
  // A null project is accepted here; an exception would fail the test.
  lInput->LoadByProject(nullptr);
}

// The held format 600 x 400 with a band on its West side only, and the formats a search is given.
struct SamePieceTest : ::testing::Test {
  // Piece allows the grain none or lengthwise and sets no band, so a test picks the side itself.
  std::shared_ptr<IFormat> Piece(uint32_t aLength, uint32_t aWidth) {
    auto lFormat = NewFormat(aLength, aWidth, theMaterial);
    lFormat->SetDescription("door");
    lFormat->SetOrnament(OrnamentBit(oNone) | OrnamentBit(oByLength));
    return lFormat;
  }

  void SetUp() override {
    theHeld = Piece(600, 400);
    theHeld->GetBanding()->SetWest(theBand);
    theFormats->Add(theHeld);
  }

  int32_t Search(const std::shared_ptr<IFormat>& aGiven, bool& aRotated, int64_t aExcludeId = -1) {
    return theFormats->IndexOf(aGiven, aExcludeId, aRotated);
  }

  std::shared_ptr<IMaterial> theMaterial = SheetMaterial();
  std::shared_ptr<IBand> theBand = std::make_shared<TBand>();
  std::shared_ptr<TFormatsMemory> theFormats = std::make_shared<TFormatsMemory>();
  std::shared_ptr<IFormat> theHeld;
};

TEST_F(SamePieceTest, MatchesBandsSideBySideHalfTurnedOrQuarterTurned) {
  struct TCase {
    const char* theName;
    uint32_t theLength, theWidth;
    // A pointer to the setter of one side lets the table choose where the band goes.
    void (IBanding::*theSide)(const std::shared_ptr<IBand>&);
    TOrnaments theOrnament;
    int32_t theIndex;
    bool theRotated;
  };
  const TOrnaments lLengthwise = OrnamentBit(oNone) | OrnamentBit(oByLength);
  const TOrnaments lCrosswise = OrnamentBit(oNone) | OrnamentBit(oByWidth);
  // A half turn brings West to East, and a quarter turn brings it to North or South, depending on
  // the direction. So a single West band also fits those sides if the measures fit the turn. The
  // grain must turn along: 400 x 600 crosswise is the held 600 x 400 lengthwise, while 400 x 600
  // lengthwise is a different piece. Only the quarter turn counts as rotated.
  const std::vector<TCase> lCases = {
      {"as it lies, west", 600, 400, &IBanding::SetWest, lLengthwise, 0, false},
      {"half turn, east", 600, 400, &IBanding::SetEast, lLengthwise, 0, false},
      {"as it lies, north", 600, 400, &IBanding::SetNorth, lLengthwise, -1, false},
      {"quarter turn, north", 400, 600, &IBanding::SetNorth, lCrosswise, 0, true},
      {"quarter turn, south", 400, 600, &IBanding::SetSouth, lCrosswise, 0, true},
      {"quarter turn, west", 400, 600, &IBanding::SetWest, lCrosswise, -1, false},
      {"quarter turn, grain not turned", 400, 600, &IBanding::SetNorth, lLengthwise, -1, false},
  };
  for (const TCase& lCase : lCases) {
    auto lGiven = Piece(lCase.theLength, lCase.theWidth);
    lGiven->SetOrnament(lCase.theOrnament);
    (lGiven->GetBanding().get()->*lCase.theSide)(theBand);
    // The flag starts with the wrong value, so a hit passes only if the search writes it; after a
    // miss it is not checked.
    bool lRotated = !lCase.theRotated;
    EXPECT_EQ(Search(lGiven, lRotated), lCase.theIndex) << lCase.theName;
    if (lCase.theIndex >= 0) {
      EXPECT_EQ(lRotated, lCase.theRotated) << lCase.theName;
    }
  }
}

TEST_F(SamePieceTest, ComparesTheDescriptionOfThePieceButNotItsQuantity) {
  auto lGiven = Piece(600, 400);
  lGiven->GetBanding()->SetWest(theBand);
  lGiven->SetQuantity(7);
  lGiven->SetProcessedQuantity(2);
  bool lRotated = true;
  EXPECT_EQ(Search(lGiven, lRotated), 0);
  EXPECT_FALSE(lRotated);
  EXPECT_EQ(Search(lGiven, lRotated, theHeld->GetId()), -1);

  const std::vector<std::pair<const char*, std::function<void(IFormat&)>>> lChanges = {
      {"description", [](IFormat& aFormat) { aFormat.SetDescription("drawer"); }},
      {"identifier", [](IFormat& aFormat) { aFormat.SetIdentifier("A1"); }},
      {"priority", [](IFormat& aFormat) { aFormat.SetPriority(FormatPriorityHigh); }},
      {"group", [](IFormat& aFormat) { aFormat.SetGroup(2); }},
      {"selling price", [](IFormat& aFormat) { aFormat.SetSellingPrice(9.5); }},
      {"project", [](IFormat& aFormat) { aFormat.SetProject(std::make_shared<TProject>()); }},
      {"material", [](IFormat& aFormat) { aFormat.SetMaterial(SheetMaterial()); }},
  };
  // One field differs per case, so the miss is due to that field. The material case shows that a
  // second material built the same way is not enough.
  for (const auto& [lName, lChange] : lChanges) {
    auto lOther = Piece(600, 400);
    lOther->GetBanding()->SetWest(theBand);
    lChange(*lOther);
    EXPECT_EQ(Search(lOther, lRotated), -1) << lName;
  }
}

TEST(FormatsTest, SizeSearchPrefersTheHigherPriorityAndTellsThePositionOfTheId) {
  const auto lMaterial = SheetMaterial();
  auto lFormats = std::make_shared<TFormatsMemory>();
  auto lNormal = NewFormat(500, 300, lMaterial, 10);
  auto lHighTurned = NewFormat(300, 500, lMaterial, 20);
  lHighTurned->SetPriority(FormatPriorityHigh);
  auto lOtherMaterial = NewFormat(500, 300, SheetMaterial(), 30);
  lOtherMaterial->SetPriority(FormatPriorityCritical);
  auto lUnlisted = NewFormat(500, 300, lMaterial, 40);
  lUnlisted->SetPriority(FormatPriorityCritical);
  for (const auto& lFormat : {lNormal, lHighTurned, lOtherMaterial, lUnlisted}) lFormats->Add(lFormat);

  const std::vector<int64_t> lIds = {5, 10, 20, 30};
  bool lRotated = false;
  int32_t lPosition = -1;
  // Two better priorities are out of the race: id 30 has another material and id 40 is not among
  // the given ids. Of 10 and 20 the high priority wins, although it must be turned. Its index in
  // the repository is 1, while lPosition is its place in lIds, 2. Id 5 belongs to no held format
  // and does no harm.
  EXPECT_EQ(lFormats->IndexOf(lIds, lMaterial, 500, 300, oByLength, lRotated, lPosition), 1);
  EXPECT_TRUE(lRotated);
  EXPECT_EQ(lPosition, 2);

  // Without the high one, the normal one as it lies; a grain the piece does not allow finds nothing.
  const std::vector<int64_t> lFewer = {10};
  EXPECT_EQ(lFormats->IndexOf(lFewer, lMaterial, 500, 300, oByLength, lRotated, lPosition), 0);
  EXPECT_FALSE(lRotated);
  EXPECT_EQ(lPosition, 0);
  // From here the piece allows the crosswise grain only. The lengthwise request for 300 x 500 fits
  // once it is turned to 500 x 300, which makes its grain crosswise.
  lNormal->SetOrnament(OrnamentBit(oByWidth));
  EXPECT_EQ(lFormats->IndexOf(lFewer, lMaterial, 500, 300, oByLength, lRotated, lPosition), -1);
  // Turned, the asked grain turns too.
  EXPECT_EQ(lFormats->IndexOf(lFewer, lMaterial, 300, 500, oByLength, lRotated, lPosition), 0);
  EXPECT_TRUE(lRotated);
}

TEST(FormatsTest, FindBySizeTriesEachFormatAsItLiesFirst) {
  const auto lMaterial = SheetMaterial();
  auto lFormats = std::make_shared<TFormatsMemory>();
  auto lTurned = NewFormat(700, 500, lMaterial);
  auto lSquare = NewFormat(500, 500, lMaterial);
  lFormats->Add(lTurned);
  lFormats->Add(lSquare);
  bool lRotated = true;
  EXPECT_EQ(lFormats->Find(500, 500, lRotated), lSquare);
  EXPECT_FALSE(lRotated);
  EXPECT_EQ(lFormats->Find(500, 700, lRotated), lTurned);
  EXPECT_TRUE(lRotated);
  // 500 x 600 would lie within the turned 700 x 500, but only equal measures count.
  EXPECT_EQ(lFormats->Find(500, 600, lRotated), nullptr);
}

}  // namespace
