// The saved state of a task: a finished task saved and read back is the same task (in the current layout and in
// the older ones it still reads), unknown versions and missing ids are refused, and no short or crafted stream
// is trusted beyond what it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Driver/uProjectFile.h"
#include "Driver/uTask.h"
#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uUsedSheets.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uSheet.h"
#include "support/KvModelTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrBinaryStream.h"

namespace {

using KvModelTest::Outcome;

// The saw kerf is 0, so pieces can be placed edge to edge in the layouts built below.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}],
  "veneers": [{"id": 501, "title": "ABS", "width": 23, "thickness": 2}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0,
                 "canRotate": true, "canBeVeneered": true}],
  "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 3},
            {"id": 101, "materialId": 10, "length": 1200, "width": 800, "quantity": 1}],
  "pieces": [{"id": 1001, "materialId": 10, "length": 720, "width": 560, "quantity": 4,
              "veneers": {"topVeneerId": 501}},
             {"id": 1002, "materialId": 10, "length": 764, "width": 560, "quantity": 2}]
})";

// A cut to 32 bits would turn this id into 705032704. It is used only with the current layout,
// because OldLayout writes start ids as 32-bit integers.
constexpr std::int64_t cWideSheetId = 5000000000;  // beyond 32 bits

template <typename TWrite>
std::string Bytes(TWrite&& aWrite) {
  std::ostringstream lOut;
  TZrBinaryStream lStream(static_cast<std::ostream&>(lOut));
  aWrite(lStream);
  return lOut.str();
}

// What the tests put into a task, and how an older layout writes it.
struct TContent {
  std::int32_t theDepth = 2;
  // Sheet 100 is listed twice on purpose: the list keeps order and repeats, so it has to come back
  // as the same sequence and not as a set of ids.
  std::vector<std::int64_t> theStartSheets{100, 100, 101};
  TKvPieceConfigList theStartFormats;
  // 1e-300 would become zero in a 32-bit float, so it shows that modifiers are stored at a wider
  // range.
  std::map<std::int64_t, double> theWeightModifiers{{1001, 1.5}, {1002, 1e-300}};
  std::map<std::int64_t, std::int32_t> theLimits{{10, 3}};
};

class TaskStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // The first entry sets every optional field to something other than its default, so a field
    // that is dropped or read from the wrong place becomes visible; the second leaves them at
    // their defaults.
    theContent.theStartFormats.Add(1001, 4, 900, true, 7, 3);
    theContent.theStartFormats.Add(1002, 2);
    // These maps stand for the model at load time: the stream stores ids, and the loader looks the
    // objects up here. The project map stays empty because the pieces have no project.
    for (const std::int64_t lId : {100, 101}) theSheetMap[lId] = theFixture.Sheet(lId);
    for (const std::int64_t lId : {1001, 1002}) theFormatMap[lId] = theFixture.Piece(lId);
    theMaterialMap[10] = theFixture.Module().Materials()->GetById(10);
    theBandMap[501] = theFixture.Module().Bands()->GetById(501);
  }

  // Builds a task that already has its result, with two used sheets plus one rest format and one
  // rest sheet, so every part of the stream has content. Without limits the task gets a null
  // pointer and not an empty map.
  std::unique_ptr<TTask> FinishedTask(const TContent& aContent, bool aWithLimits = true) {
    TUsedSheets lUsed;
    // Positions are in hundredths of a millimetre: piece 1001 is 720 mm long, so piece 1002 starts
    // at 72000, exactly where the first one ends.
    theFixture.Add(lUsed, 100, 2).Piece(1001, 0, 0).Piece(1002, 72000, 0);
    theFixture.Add(lUsed, 101).Piece(1001, 0, 0);
    auto lTask = std::make_unique<TTask>(aContent.theDepth, nullptr, &theTry, lUsed, &aContent.theStartSheets,
                                         &aContent.theStartFormats, &aContent.theWeightModifiers,
                                         aWithLimits ? &aContent.theLimits : nullptr, true);
    // The rest lists get copies, so they do not share objects with the fixture's model. The copies
    // carry the ids of their originals, which the comparison after loading checks.
    auto lFormat = std::make_shared<TFormat>(*theFixture.Piece(1001));
    lFormat->SetId(1001);
    lTask->GetRestFormats()->Add(lFormat);
    auto lSheet = std::make_shared<TSheet>(*theFixture.Sheet(101));
    lSheet->SetId(101);
    lTask->GetRestSheets()->Add(lSheet);
    return lTask;
  }

  // The state as a layout older than the current one stores it.
  std::string OldLayout(TTask& aTask, std::uint16_t aVersion, const TContent& aContent) {
    // Fields go out in the order the loader expects, and the version decides which exist: 43 adds
    // the rest formats and sheets, 44 the extra start format fields, 55 the wide modifier ids and
    // the limits. Version 54, for instance, writes rotations and rest lists but no limits.
    return Bytes([&](TZrBinaryStream& aS) {
      aS.WriteWord(aVersion);
      aS.WriteInteger(aContent.theDepth);
      aS.WriteInteger(static_cast<std::int32_t>(aContent.theStartSheets.size()));
      for (const std::int64_t lId : aContent.theStartSheets) aS.WriteInteger(static_cast<std::int32_t>(lId));
      aS.WriteInteger(aContent.theStartFormats.Count());
      for (const TKvPieceConfig& lItem : aContent.theStartFormats.Items()) {
        aS.WriteInteger(static_cast<std::int32_t>(lItem.Id));
        aS.WriteInteger(lItem.Count);
        // Before version 44 an entry is only id and count, 8 bytes. From 44 on it takes 4 + 4 + 2
        // + 1 + 8 + 4 = 23 bytes.
        if (aVersion < 44) continue;
        aS.WriteWord(lItem.Rotation);
        aS.WriteBoolean(lItem.Mirrored);
        aS.WriteInt64(lItem.Weight);
        aS.WriteInteger(lItem.Order);
      }
      aS.WriteInteger(static_cast<std::int32_t>(aContent.theWeightModifiers.size()));
      for (const auto& [lId, lValue] : aContent.theWeightModifiers) {
        if (aVersion >= 55)
          aS.WriteInt64(lId);
        else
          aS.WriteInteger(static_cast<std::int32_t>(lId));
        aS.WriteExtended(lValue);
      }
      // Older layouts have no count here at all, not even a zero; writing one would shift
      // everything after it by four bytes.
      if (aVersion >= 55) {
        aS.WriteInteger(static_cast<std::int32_t>(aContent.theLimits.size()));
        for (const auto& [lId, lLimit] : aContent.theLimits) {
          aS.WriteInt64(lId);
          aS.WriteInteger(lLimit);
        }
      }
      if (aVersion >= 43) {
        // These sections carry their own version word and are written by the current writer, so
        // only the task's own fields take the old form.
        TProjectFile::SaveFormats(aS, *aTask.GetRestFormats());
        TProjectFile::SaveSheets(aS, *aTask.GetRestSheets());
      }
      aTask.GetUsedSheets().Save(aS);
    });
  }

  std::unique_ptr<TTask> Load(const std::string& aData) {
    std::istringstream lIn(aData);
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    auto lTask = TTask::CreateFromStream(nullptr, &theTry, lStream, theSheetMap, theFormatMap, theProjectMap,
                                         theMaterialMap, theBandMap, nullptr);
    // Catches a layout whose field widths were misjudged but which still loaded. It is a non-fatal
    // check because fatal ones do not compile in a function that returns a value.
    EXPECT_EQ(lIn.peek(), std::char_traits<char>::eof()) << "the whole state is read";
    return lTask;
  }

  // "ok" when a fresh task reads aData, else the outcome of the refusal.
  std::string LoadOutcome(const std::string& aData) {
    // A new task for each call, so a refused load cannot influence the next outcome.
    TTask lTask(0, nullptr, &theTry, nullptr, nullptr, nullptr, nullptr);
    std::istringstream lIn(aData);
    TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
    return Outcome([&] {
      // Load can also report failure by returning false. Raising here keeps that apart from
      // success, so "ok" means that Load returned true.
      if (!lTask.Load(lStream, theSheetMap, theFormatMap, theProjectMap, theMaterialMap, theBandMap, nullptr))
        throw Exception("not loaded");
    });
  }

  static void ExpectSameTask(const TTask& aA, const TTask& aB) {
    EXPECT_EQ(aA.GetDepth(), aB.GetDepth());
    EXPECT_EQ(aA.GetStartSheets(), aB.GetStartSheets());
    ASSERT_EQ(aA.GetStartFormats().Count(), aB.GetStartFormats().Count());
    for (std::int32_t i = 0; i < aA.GetStartFormats().Count(); ++i) {
      const TKvPieceConfig& lA = aA.GetStartFormats()[i];
      const TKvPieceConfig& lB = aB.GetStartFormats()[i];
      // Ties all six fields together, so one comparison covers the whole entry.
      EXPECT_EQ(std::tie(lA.Id, lA.Count, lA.Rotation, lA.Mirrored, lA.Weight, lA.Order),
                std::tie(lB.Id, lB.Count, lB.Rotation, lB.Mirrored, lB.Weight, lB.Order));
    }
    EXPECT_EQ(aA.GetWeightModifiers(), aB.GetWeightModifiers());
    // A missing limit map and an empty one are different states, so both tasks must have a map or
    // neither; only then may the pointers be followed.
    ASSERT_EQ(aA.GetCutShiftTotalLimitPerMaterial() == nullptr, aB.GetCutShiftTotalLimitPerMaterial() == nullptr);
    if (aA.GetCutShiftTotalLimitPerMaterial()) {
      EXPECT_EQ(*aA.GetCutShiftTotalLimitPerMaterial(), *aB.GetCutShiftTotalLimitPerMaterial());
    }
    ASSERT_EQ(aA.GetUsedSheets().Count(), aB.GetUsedSheets().Count());
    for (std::int32_t i = 0; i < aA.GetUsedSheets().Count(); ++i)
      EXPECT_TRUE(aA.GetUsedSheets()[i]->Compare(*aB.GetUsedSheets()[i])) << "used sheet " << i;
    ASSERT_EQ(aA.GetRestFormats()->GetCount(), aB.GetRestFormats()->GetCount());
    // Reads the first item without checking for an empty list, so this helper suits only tasks
    // with a rest format and a rest sheet, as FinishedTask makes them. Layouts below 43 load with
    // empty rest lists and are checked field by field instead.
    EXPECT_EQ(aA.GetRestFormats()->GetItems(0)->GetId(), aB.GetRestFormats()->GetItems(0)->GetId());
    EXPECT_EQ(aA.GetRestFormats()->GetItems(0)->GetLength(), aB.GetRestFormats()->GetItems(0)->GetLength());
    ASSERT_EQ(aA.GetRestSheets()->GetCount(), aB.GetRestSheets()->GetCount());
    EXPECT_EQ(aA.GetRestSheets()->GetItems(0)->GetId(), aB.GetRestSheets()->GetItems(0)->GetId());
    // OldLayout writes no state, score or hash, yet all three must be right after loading, so the
    // loader has to set them from what it has read.
    EXPECT_EQ(aB.GetState(), tsFinished);
    EXPECT_EQ(aA.GetScore(), aB.GetScore());
    EXPECT_EQ(aA.GetConfigHash(), aB.GetConfigHash());
  }

  TLayoutFixture theFixture{cInput};
  TTryConfig theTry{"stream-test"};
  TContent theContent;
  TTask::TStreamSheetMap theSheetMap;
  TTask::TStreamFormatMap theFormatMap;
  TTask::TStreamProjectMap theProjectMap;
  TTask::TStreamMaterialMap theMaterialMap;
  TTask::TStreamBandMap theBandMap;
};

TEST_F(TaskStreamTest, FinishedTaskSavedAndLoadedBackIsTheSameTask) {
  TContent lContent = theContent;
  // The wide id is in neither the sheet map nor the format map, and the load still succeeds: start
  // ids are plain numbers that are not looked up.
  lContent.theStartSheets.push_back(cWideSheetId);
  lContent.theStartFormats.Add(cWideSheetId, 1);
  std::unique_ptr<TTask> lTask = FinishedTask(lContent);
  lTask->CalcConfigHash();
  const std::string lSaved = Bytes([&](TZrBinaryStream& aS) { EXPECT_TRUE(lTask->Save(aS)); });
  ASSERT_EQ(lSaved.substr(0, 2), std::string("\x42\x00", 2));  // module version 66

  std::unique_ptr<TTask> lLoaded = Load(lSaved);
  ExpectSameTask(*lTask, *lLoaded);
  EXPECT_EQ(lLoaded->GetStartSheets().back(), cWideSheetId);
  // The band has to be the very object from the map, which shows that the links given to the task
  // also reach its nested formats section.
  EXPECT_EQ(lLoaded->GetRestFormats()->GetItems(0)->GetBanding()->GetNorth(), theBandMap[501]);
  // Saving the loaded task gives the same bytes.
  EXPECT_EQ(Bytes([&](TZrBinaryStream& aS) { lLoaded->Save(aS); }), lSaved);
}

TEST_F(TaskStreamTest, OlderLayoutsLoadAsTheyStoredTheirFields) {
  std::unique_ptr<TTask> lTask = FinishedTask(theContent);
  // The hash has to be calculated on the source before it is compared; the loaded task has its own
  // without a call from the test.
  lTask->CalcConfigHash();
  // 65 and 55: 32-bit start ids, everything else as now.
  for (const std::uint16_t lVersion : {65, 55}) {
    std::unique_ptr<TTask> lLoaded = Load(OldLayout(*lTask, lVersion, theContent));
    ExpectSameTask(*lTask, *lLoaded);
  }

  // 54: 32-bit modifier ids and no cut-shift limits (none, not an empty set).
  std::unique_ptr<TTask> lLoaded = Load(OldLayout(*lTask, 54, theContent));
  EXPECT_EQ(lLoaded->GetWeightModifiers(), theContent.theWeightModifiers);
  EXPECT_EQ(lLoaded->GetCutShiftTotalLimitPerMaterial(), nullptr);
  EXPECT_EQ(lLoaded->GetStartFormats()[0].Rotation, 900);

  // 43: start formats of id and count only, own formats and sheets still stored; 42 and below without them.
  lLoaded = Load(OldLayout(*lTask, 43, theContent));
  EXPECT_EQ(lLoaded->GetStartFormats()[0].Count, 4);
  // The content says 900, but version 43 has no room for a rotation, so the loaded entry keeps the
  // default.
  EXPECT_EQ(lLoaded->GetStartFormats()[0].Rotation, 0);
  EXPECT_EQ(lLoaded->GetRestFormats()->GetCount(), 1);
  // Version 20 is the oldest one still read; 19 is refused in a later test. The used sheets still
  // come back.
  lLoaded = Load(OldLayout(*lTask, 20, theContent));
  EXPECT_EQ(lLoaded->GetStartSheets(), theContent.theStartSheets);
  EXPECT_EQ(lLoaded->GetRestFormats()->GetCount(), 0);
  EXPECT_EQ(lLoaded->GetUsedSheets().Count(), 2);
  EXPECT_EQ(lLoaded->GetState(), tsFinished);
}

TEST_F(TaskStreamTest, NoCutShiftLimitsSaveACountOfZeroAndLoadBackAsNone) {
  // A null limit map is written as a count of zero, and the loader turns a zero count back into
  // null.
  std::unique_ptr<TTask> lTask = FinishedTask(theContent, false);
  const std::string lSaved = Bytes([&](TZrBinaryStream& aS) { lTask->Save(aS); });
  EXPECT_EQ(Load(lSaved)->GetCutShiftTotalLimitPerMaterial(), nullptr);
}

TEST_F(TaskStreamTest, UnknownVersionsAndIdsMissingFromTheMapsAreRefused) {
  std::unique_ptr<TTask> lTask = FinishedTask(theContent);
  const std::string lSaved = Bytes([&](TZrBinaryStream& aS) { lTask->Save(aS); });
  std::string lV19 = lSaved, lV67 = lSaved;
  // The version word has its low byte first and its high byte is zero, so changing one byte is
  // enough. 19 and 67 lie just outside the accepted range of 20 to 66.
  lV19[0] = 19;
  lV67[0] = 67;
  EXPECT_EQ(LoadOutcome(lV19), "Exception: Wrong module version!");
  EXPECT_EQ(LoadOutcome(lV67), "Exception: Wrong module version!");
  theFormatMap.erase(1001);
  EXPECT_EQ(LoadOutcome(lSaved), "Exception: It should never happen!");
  // The format has to be put back before the sheet is removed: both failures give the same
  // message, so the second check would otherwise pass because of the format.
  theFormatMap[1001] = theFixture.Piece(1001);
  theSheetMap.erase(101);
  EXPECT_EQ(LoadOutcome(lSaved), "Exception: It should never happen!");
}

TEST_F(TaskStreamTest, TruncatedOrCraftedStatesAreRefusedWithoutTrustingTheirCounts) {
  std::unique_ptr<TTask> lTask = FinishedTask(theContent);
  const std::string lSaved = Bytes([&](TZrBinaryStream& aS) { lTask->Save(aS); });
  // Shows that the untouched state loads, so each refusal below is due to the change made to it.
  ASSERT_EQ(LoadOutcome(lSaved), "ok");
  const auto lWithCount = [&](std::size_t aAt, std::int32_t aCount) {
    std::string lData = lSaved;
    std::memcpy(lData.data() + aAt, &aCount, 4);
    return lData;
  };
  // The first count follows the 2-byte version and the 4-byte depth, at 6. Three start ids of 8
  // bytes put the next count at 6 + 4 + 24 = 34, two start formats of 27 bytes the next at 92, and
  // two modifiers of 18 bytes (id 8, value 10) the limits count at 132.
  const std::size_t lSheetsAt = 2 + 4;
  const std::size_t lFormatsAt = lSheetsAt + 4 + 8 * theContent.theStartSheets.size();
  const std::size_t lModifiersAt = lFormatsAt + 4 + 27 * theContent.theStartFormats.Count();
  const std::size_t lLimitsAt = lModifiersAt + 4 + 18 * theContent.theWeightModifiers.size();
  struct TCase {
    const char* theName;
    std::string theData;
    const char* theOutcome;
  };
  // The last case skips the limits count (4), its single entry (12) and the version word of the
  // formats section (2), so it overwrites the rest format count at 150.
  const TCase lCases[] = {
      {"empty", "", "EZrBinaryStream: Error reading file!"},
      {"one byte", lSaved.substr(0, 1), "EZrBinaryStream: Error reading file!"},
      {"start sheets beyond the stream", lWithCount(lSheetsAt, 0x7fffffff), "EZrBinaryStream: Error reading file!"},
      {"negative start sheets", lWithCount(lSheetsAt, -5), "EZrBinaryStream: Error reading file!"},
      {"start formats beyond the stream", lWithCount(lFormatsAt, 1 << 28), "EZrBinaryStream: Error reading file!"},
      {"modifiers beyond the stream", lWithCount(lModifiersAt, 1 << 30), "EZrBinaryStream: Error reading file!"},
      {"limits beyond the stream", lWithCount(lLimitsAt, 1 << 29), "EZrBinaryStream: Error reading file!"},
      {"formats beyond the stream", lWithCount(lLimitsAt + 4 + 12 + 2, 1 << 24),
       "EZrBinaryStream: Error reading file!"},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(LoadOutcome(lCase.theData), lCase.theOutcome) << lCase.theName;

  // Every cut short of the whole is refused.
  for (std::size_t lSize = 0; lSize < lSaved.size(); ++lSize)
    EXPECT_NE(LoadOutcome(lSaved.substr(0, lSize)), "ok") << lSize;
}

}  // namespace
