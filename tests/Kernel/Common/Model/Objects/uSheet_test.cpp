/*
 * Exercises a stock sheet together with the parts it owns (edging, minimum edge distance,
 * algorithm data, defects and holes) and the material it shares with others. A change in any of
 * these must surface as a change of the sheet, so most tests attach a TSheetJournal after their
 * setup and compare the exact order of the events it collects. Defects also have events of their
 * own, which come before OnChange and are not held back by the update lock. Copying and Assign are
 * checked apart, as they take over different sets of values. The last tests cover the free
 * functions that resolve, check, compare and read stock prices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Json/uKvJsonText.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Lists/uStandardSheets.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uRectangle.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"
#include "Model/Objects/uStandardSheet.h"
#include "Settings/uKvAlgorithmData.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::HandlerCount;
using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// Arguments are position first, then size, in the same order in which Values prints them.
std::shared_ptr<ISheetDefect> NewDefect(uint32_t aPosX, uint32_t aPosY, uint32_t aLength, uint32_t aWidth) {
  auto lDefect = std::make_shared<TSheetDefect>();
  lDefect->SetPosX(aPosX);
  lDefect->SetPosY(aPosY);
  lDefect->SetLength(aLength);
  lDefect->SetWidth(aWidth);
  return lDefect;
}

// Turns each entry into "x,y,length,width", so NewDefect(1, 2, 3, 4) reads "1,2,3,4". Lists are
// thus compared by content and order, while the tests check separately that the entries are
// different objects.
std::vector<std::string> Values(const ISheetDefects& aList) {
  std::vector<std::string> lValues;
  for (int32_t i = 0; i < aList.GetCount(); ++i) {
    const auto lDefect = aList.GetItems(i);
    lValues.push_back(std::to_string(lDefect->GetPosX()) + "," + std::to_string(lDefect->GetPosY()) + "," +
                      std::to_string(lDefect->GetLength()) + "," + std::to_string(lDefect->GetWidth()));
  }
  return lValues;
}

// The width matters for mk1D, where a sheet reports the width of its material instead of its own.
std::shared_ptr<TMaterial> NewMaterial(TMaterialKind aKind, uint32_t aWidth = 0) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aKind);
  lMaterial->SetWidth(aWidth);
  return lMaterial;
}

std::shared_ptr<IStandardSheet> NewStandardSheet(uint32_t aLength, uint32_t aWidth, TOrnament aOrnament) {
  auto lStandard = std::make_shared<TStandardSheet>();
  lStandard->SetLength(aLength);
  lStandard->SetWidth(aWidth);
  lStandard->SetOrnament(aOrnament);
  return lStandard;
}

// One journal for everything a sheet reports, in the order it happens: "change", "id", and
// "added"/"removed"/"changed <position>" for the defect events. Declare it after the sheet.
class TSheetJournal {
 public:
  // The handlers capture this, so the journal must stay where it is and must not be copied while
  // they are subscribed. Whatever happens to the sheet before this point is not recorded, which is
  // why tests create the journal after their setup.
  explicit TSheetJournal(ISheet& aSheet) : theSheet(aSheet) {
    theOnChange = std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) {
      theSenders.push_back(aSender);
      theEvents.push_back("change");
    });
    // The callback without arguments notes just that the id changed and when. The values are
    // checked with a TIdChangeRecorder, and no sender is stored for this event.
    theOnIdChange =
        std::make_shared<TIdChangeEventHandler>(std::function<void()>([this] { theEvents.push_back("id"); }));
    theOnAdded = Handler("added");
    theOnRemoved = Handler("removed");
    theOnChanged = Handler("changed");
    theSheet.GetOnChange().Add(theOnChange);
    theSheet.GetOnIdChange().Add(theOnIdChange);
    theSheet.GetOnDefectAdded().Add(theOnAdded);
    theSheet.GetOnDefectRemoved().Add(theOnRemoved);
    theSheet.GetOnDefectChanged().Add(theOnChanged);
  }
  // Takes back the same handler objects that were added, as they must not be called once the
  // journal is gone. It uses the sheet, so the sheet has to outlive the journal.
  ~TSheetJournal() {
    theSheet.GetOnChange().Remove(theOnChange);
    theSheet.GetOnIdChange().Remove(theOnIdChange);
    theSheet.GetOnDefectAdded().Remove(theOnAdded);
    theSheet.GetOnDefectRemoved().Remove(theOnRemoved);
    theSheet.GetOnDefectChanged().Remove(theOnChanged);
  }

  // Hands over the events collected so far and starts a new list, so each expectation covers just
  // the steps since the last call. Senders and defects are not cleared, which is why tests look at
  // their front or back.
  std::vector<std::string> Take() {
    std::vector<std::string> lEvents;
    lEvents.swap(theEvents);
    return lEvents;
  }
  // One entry for each event except "id", so positions here do not always match positions in the
  // event list.
  std::vector<IKvObject*> theSenders;
  // Filled by the three defect events only. The shared pointers keep a removed defect alive for
  // later checks.
  std::vector<std::shared_ptr<ISheetDefect>> theDefects;

 private:
  // One handler type serves added, removed and changed. The kind is captured by value because the
  // handler lives on after this call, when the argument no longer exists.
  std::shared_ptr<TSheetDefectChangeEventHandler> Handler(const std::string& aKind) {
    return std::make_shared<TSheetDefectChangeEventHandler>(
        [this, aKind](IKvObject* aSender, const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex) {
          theSenders.push_back(aSender);
          theDefects.push_back(aDefect);
          theEvents.push_back(aKind + " " + std::to_string(aIndex));
        });
  }

  ISheet& theSheet;
  std::vector<std::string> theEvents;
  std::shared_ptr<INotifyEventHandler> theOnChange;
  std::shared_ptr<IIdChangeEventHandler> theOnIdChange;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnAdded;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnRemoved;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnChanged;
};

using TStrings = std::vector<std::string>;

// Several defaults are -1 and not 0, because 0 is a usable value for them: a cut shift limit of 0
// is a real limit, and a price of 0 is a real price.
TEST(TSheetTest, ANewSheetHasTheDocumentedDefaults) {
  TSheet lSheet;
  EXPECT_LT(lSheet.GetId(), 0);
  EXPECT_EQ(lSheet.GetQuantity(), 0);
  EXPECT_EQ(lSheet.GetStackSize(), 1u);
  EXPECT_EQ(lSheet.GetWidth(), 0u);
  EXPECT_EQ(lSheet.GetLength(), 0u);
  EXPECT_EQ(lSheet.GetOrnament(), oNone);
  EXPECT_EQ(lSheet.GetMaterial(), nullptr);
  EXPECT_EQ(lSheet.GetPriority(), 10);
  EXPECT_EQ(lSheet.GetCutShiftHorzLimit(), -1);
  EXPECT_EQ(lSheet.GetCutShiftVertLimit(), -1);
  EXPECT_EQ(lSheet.GetExtractionCost(), 0.0);
  EXPECT_EQ(lSheet.GetPricePerSqM(), -1.0);
  EXPECT_TRUE(lSheet.GetCustomData().empty());
  EXPECT_TRUE(lSheet.GetAlgorithmData()->GetData().empty());
  const auto lEdging = lSheet.GetEdging();
  const auto lDistance = lSheet.GetMinEdgeDistance();
  for (const auto& lRect : {lEdging, lDistance}) {
    // Both rectangles are the same type but start differently: edging at 0 on each side, minimum
    // edge distance at -1.
    const int32_t lExpected = lRect == lEdging ? 0 : -1;
    EXPECT_EQ(lRect->GetNorth(), lExpected);
    EXPECT_EQ(lRect->GetSouth(), lExpected);
    EXPECT_EQ(lRect->GetWest(), lExpected);
    EXPECT_EQ(lRect->GetEast(), lExpected);
  }
  EXPECT_EQ(lSheet.GetDefects()->GetCount(), 0);
  EXPECT_EQ(lSheet.GetHoles()->GetCount(), 0);
  // Defects and holes share a list type, so this makes sure that the sheet does not hand out one
  // list for both.
  EXPECT_NE(lSheet.GetDefects(), lSheet.GetHoles());
}

// With a first id of -5 the next sheet gets -6, the copy -7 and the clone -8. Copying therefore
// uses up an id in the same way as creating a new sheet.
TEST(TSheetTest, TemporaryIdsCountDownAndACopyTakesTheNextOne) {
  TSheet lFirst;
  TSheet lSecond;
  EXPECT_EQ(lSecond.GetId(), lFirst.GetId() - 1);
  TSheet lCopy(static_cast<const ISheet&>(lFirst));
  EXPECT_EQ(lCopy.GetId(), lFirst.GetId() - 2);
  EXPECT_EQ(lFirst.Clone()->GetId(), lFirst.GetId() - 3);
}

// Sheets may be created on several threads at once, so drawing a temporary id must not give the
// same number twice.
TEST(TSheetTest, TemporaryIdsAreUniqueAcrossThreads) {
  constexpr int cThreads = 8, cPerThread = 200;
  // Each thread writes to its own inner list and the outer one is sized beforehand, so the threads
  // need no lock among themselves.
  std::vector<std::vector<int64_t>> lIds(cThreads);
  std::vector<std::thread> lThreads;
  for (int t = 0; t < cThreads; ++t)
    lThreads.emplace_back([&lIds, t] {
      for (int i = 0; i < cPerThread; ++i) lIds[t].push_back(TSheet().GetId());
    });
  for (auto& lThread : lThreads) lThread.join();
  std::set<int64_t> lAll;
  for (const auto& lList : lIds) lAll.insert(lList.begin(), lList.end());
  // The set drops duplicates, so 8 x 200 = 1600 entries remain only if no id was given out twice.
  EXPECT_EQ(lAll.size(), static_cast<size_t>(cThreads * cPerThread));
}

TEST(TSheetTest, IdChangeFiresOnIdChangeOnlyAndOnlyForANewValue) {
  TSheet lSheet;
  const int64_t lOld = lSheet.GetId();
  TSheetJournal lJournal(lSheet);
  TIdChangeRecorder lIds(lSheet.GetOnIdChange());
  lSheet.SetId(lOld);
  // The value does not fit into 32 bits, so a narrowed id would show up here.
  lSheet.SetId(10000000000);
  lSheet.SetId(10000000000);
  EXPECT_EQ(lSheet.GetId(), 10000000000);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lSheet, 10000000000, lOld}}));
  EXPECT_EQ(lJournal.Take(), TStrings{"id"});
}

// Each plain setter: a new value fires OnChange once with the sheet as sender, the same value nothing.
TEST(TSheetTest, PlainSettersFireOnceForANewValueAndNeverForTheSame) {
  // Pairs a setter with the check that its value has arrived, so one loop can treat setters of
  // different types alike. Each value must differ from the default, or the first call would fire
  // nothing: quantity -3 against 0, priority 0 against 10, price 0.0 against -1.
  struct TCase {
    const char* theName;
    std::function<void(ISheet&)> theSet;
    std::function<bool(const ISheet&)> theIsSet;
  };
  // Created once, outside the table, because setting the same material twice must count as no
  // change.
  const auto lMaterial = NewMaterial(mk2D);
  const TCase lCases[] = {
      {"Width", [](ISheet& s) { s.SetWidth(500); }, [](const ISheet& s) { return s.GetWidth() == 500; }},
      {"Length", [](ISheet& s) { s.SetLength(900); }, [](const ISheet& s) { return s.GetLength() == 900; }},
      {"Quantity", [](ISheet& s) { s.SetQuantity(-3); }, [](const ISheet& s) { return s.GetQuantity() == -3; }},
      {"StackSize", [](ISheet& s) { s.SetStackSize(4); }, [](const ISheet& s) { return s.GetStackSize() == 4; }},
      {"Ornament", [](ISheet& s) { s.SetOrnament(oByWidth); },
       [](const ISheet& s) { return s.GetOrnament() == oByWidth; }},
      {"Identifier", [](ISheet& s) { s.SetIdentifier("A-1"); },
       [](const ISheet& s) { return s.GetIdentifier() == "A-1"; }},
      {"Description", [](ISheet& s) { s.SetDescription("oak"); },
       [](const ISheet& s) { return s.GetDescription() == "oak"; }},
      {"Priority", [](ISheet& s) { s.SetPriority(0); }, [](const ISheet& s) { return s.GetPriority() == 0; }},
      {"CutShiftHorzLimit", [](ISheet& s) { s.SetCutShiftHorzLimit(0); },
       [](const ISheet& s) { return s.GetCutShiftHorzLimit() == 0; }},
      {"CutShiftVertLimit", [](ISheet& s) { s.SetCutShiftVertLimit(3); },
       [](const ISheet& s) { return s.GetCutShiftVertLimit() == 3; }},
      {"ExtractionCost", [](ISheet& s) { s.SetExtractionCost(0.5); },
       [](const ISheet& s) { return s.GetExtractionCost() == 0.5; }},
      {"CustomData", [](ISheet& s) { s.SetCustomData("{\"a\":1}"); },
       [](const ISheet& s) { return s.GetCustomData() == "{\"a\":1}"; }},
      {"PricePerSqM", [](ISheet& s) { s.SetPricePerSqM(0.0); },
       [](const ISheet& s) { return s.GetPricePerSqM() == 0.0; }},
      {"Material", [&](ISheet& s) { s.SetMaterial(lMaterial); },
       [&](const ISheet& s) { return s.GetMaterial() == lMaterial; }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TSheet lSheet;
    TSheetJournal lJournal(lSheet);
    lCase.theSet(lSheet);
    EXPECT_TRUE(lCase.theIsSet(lSheet));
    EXPECT_EQ(lJournal.Take(), TStrings{"change"});
    EXPECT_EQ(lJournal.theSenders.back(), static_cast<IKvObject*>(&lSheet));
    // Repeats the call with the value already held, which must leave the journal empty.
    lCase.theSet(lSheet);
    EXPECT_TRUE(lJournal.Take().empty());
  }
}

// A refused value throws with an exact message, leaves the old value in place and fires nothing.
// The limits themselves are included as accepted cases.
TEST(TSheetTest, SetterChecksRefuseWithTheirMessageAndKeepTheValue) {
  struct TCase {
    const char* theName;
    std::function<void(ISheet&)> theSet;
    std::string theOutcome;
  };
  // NaN needs its own case because each ordered comparison with it is false, so a mere test for
  // "below 0" would let it through.
  const double lNaN = std::numeric_limits<double>::quiet_NaN();
  const double lInf = std::numeric_limits<double>::infinity();
  TSheet lSheet;
  // The price message names the sheet by its id, so a fixed id makes the text predictable.
  lSheet.SetId(42);
  const std::string lBadPrice =
      "EArgumentOutOfRangeException: stock 42: pricePerSqM must be a finite nonnegative price.";
  const TCase lCases[] = {
      {"priority -1", [](ISheet& s) { s.SetPriority(-1); },
       "EArgumentOutOfRangeException: Stock priority must be within [0, 100], got -1."},
      {"priority 101", [](ISheet& s) { s.SetPriority(101); },
       "EArgumentOutOfRangeException: Stock priority must be within [0, 100], got 101."},
      {"priority 0", [](ISheet& s) { s.SetPriority(0); }, "ok"},
      {"priority 100", [](ISheet& s) { s.SetPriority(100); }, "ok"},
      {"price NaN", [&](ISheet& s) { s.SetPricePerSqM(lNaN); }, lBadPrice},
      {"price +inf", [&](ISheet& s) { s.SetPricePerSqM(lInf); }, lBadPrice},
      {"price -inf", [&](ISheet& s) { s.SetPricePerSqM(-lInf); }, lBadPrice},
      {"price -0.5", [](ISheet& s) { s.SetPricePerSqM(-0.5); }, lBadPrice},
      {"price -1", [](ISheet& s) { s.SetPricePerSqM(-1.0); }, "ok"},
      {"price 0", [](ISheet& s) { s.SetPricePerSqM(0.0); }, "ok"},
      {"price 12.5", [](ISheet& s) { s.SetPricePerSqM(12.5); }, "ok"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Puts known values in place before each case, since an accepted case changes them. This
    // happens before the journal subscribes, so it leaves no events behind.
    lSheet.SetPriority(50);
    lSheet.SetPricePerSqM(7.0);
    TSheetJournal lJournal(lSheet);
    EXPECT_EQ(Outcome([&] { lCase.theSet(lSheet); }), lCase.theOutcome);
    if (lCase.theOutcome != "ok") {
      EXPECT_EQ(lSheet.GetPriority(), 50);
      EXPECT_EQ(lSheet.GetPricePerSqM(), 7.0);
      EXPECT_TRUE(lJournal.Take().empty());
    }
  }
}

// Direct setters and changes of the owned parts share one lock, so all six changes below end in
// one notification.
TEST(TSheetTest, ChangesInsideABracketFireOnceAtTheOutermostEnd) {
  auto lMaterial = NewMaterial(mk2D);
  TSheet lSheet;
  TSheetJournal lJournal(lSheet);
  lSheet.BeginUpdate();
  lSheet.BeginUpdate();
  lSheet.SetLength(2800);
  lSheet.SetWidth(2070);
  lSheet.SetQuantity(5);
  lSheet.SetMaterial(lMaterial);
  // Edging and algorithm data report to the sheet by their own events. The lock of the sheet must
  // hold these back too.
  lSheet.GetEdging()->SetWest(10);
  lSheet.GetAlgorithmData()->SetData("{\"ostra\":{}}");
  lSheet.EndUpdate();
  EXPECT_TRUE(lJournal.Take().empty());
  lSheet.EndUpdate();
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  // The bracket is already closed, so one more EndUpdate is refused and must not push the count
  // below 0.
  EXPECT_EQ(Outcome([&] { lSheet.EndUpdate(); }), "Exception: Something is very wrong!");
  lSheet.SetLength(1);  // the lock stayed at 0
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
}

// The sheet subscribes to its parts and its material, and passes each of their changes on as its
// own.
TEST(TSheetTest, ChangesOfTheOwnedPartsAndOfTheMaterialAreChangesOfTheSheet) {
  auto lMaterial = NewMaterial(mk2D);
  TSheet lSheet;
  lSheet.SetMaterial(lMaterial);
  TSheetJournal lJournal(lSheet);
  lSheet.GetEdging()->SetEast(3);
  lSheet.GetMinEdgeDistance()->SetNorth(8);
  lSheet.GetAlgorithmData()->SetData("{\"velmar\":{\"a\":1}}");
  lMaterial->SetTitle("Oak");
  EXPECT_EQ(lJournal.Take(), (TStrings{"change", "change", "change", "change"}));

  // Another material: the old one is no longer followed.
  auto lOther = NewMaterial(mk2D);
  // The subscription has to move along with the material. If the old one were kept, the title
  // "Beech" would still reach the sheet.
  lSheet.SetMaterial(lOther);
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  lMaterial->SetTitle("Beech");
  EXPECT_TRUE(lJournal.Take().empty());
  lOther->SetTitle("Ash");
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  lSheet.SetMaterial(nullptr);
  lOther->SetTitle("Elm");
  // The single change comes from taking the material off. The new title "Elm" adds none, as the
  // sheet has already unsubscribed, and the handler count below confirms it.
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lOther->GetOnChange()), 0u);
}

// Adding, changing and removing a defect first fires the matching defect event with its position,
// then OnChange. A subscriber can thus handle the single defect before it hears of the general
// change.
TEST(TSheetTest, DefectsFireTheSheetsDefectEventsBeforeOnChange) {
  TSheet lSheet;
  TSheetJournal lJournal(lSheet);
  const auto lFirst = NewDefect(0, 0, 10, 10);
  const auto lSecond = NewDefect(50, 50, 10, 10);
  lSheet.GetDefects()->Add(lFirst);
  lSheet.GetDefects()->Add(lSecond);
  EXPECT_EQ(lJournal.Take(), (TStrings{"added 0", "change", "added 1", "change"}));
  EXPECT_EQ(lJournal.theDefects.back(), lSecond);
  EXPECT_EQ(lJournal.theSenders.front(), static_cast<IKvObject*>(&lSheet));

  lSecond->SetLength(20);
  EXPECT_EQ(lJournal.Take(), (TStrings{"changed 1", "change"}));
  EXPECT_EQ(lJournal.theDefects.back(), lSecond);

  // The position reported is the one the defect had before it was removed, here 0.
  lSheet.GetDefects()->Remove(lFirst);
  EXPECT_EQ(lJournal.Take(), (TStrings{"removed 0", "change"}));
  EXPECT_EQ(lJournal.theDefects.back(), lFirst);
  lFirst->SetLength(30);  // no longer on the sheet
  EXPECT_TRUE(lJournal.Take().empty());
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lFirst->GetOnChange()), 0u);
  // The position is worked out when the event fires. This defect was at 1 when added and is at 0
  // since the first one left, so "changed 0" is expected.
  lSecond->SetLength(25);  // moved up
  EXPECT_EQ(lJournal.Take(), (TStrings{"changed 0", "change"}));

  lSheet.BeginUpdate();  // the defect events are not held back by the lock, OnChange is
  lSheet.GetDefects()->Add(NewDefect(1, 1, 1, 1));
  lSecond->SetWidth(1);
  // Releases the one held change. Both defect events went out while the lock was closed, so they
  // stand before it in the journal.
  lSheet.EndUpdate();
  EXPECT_EQ(lJournal.Take(), (TStrings{"added 1", "changed 0", "change"}));
}

// Holes are followed like defects but have no events of their own, so adding, moving and deleting
// one each give a plain "change".
TEST(TSheetTest, HolesFireOnlyOnChange) {
  TSheet lSheet;
  TSheetJournal lJournal(lSheet);
  const auto lHole = NewDefect(5, 5, 10, 10);
  lSheet.GetHoles()->Add(lHole);
  lHole->SetPosX(6);
  // Deleting by position must also end the subscription, so moving the hole afterwards stays
  // silent.
  lSheet.GetHoles()->Delete(0);
  EXPECT_EQ(lJournal.Take(), (TStrings{"change", "change", "change"}));
  lHole->SetPosX(7);
  EXPECT_TRUE(lJournal.Take().empty());
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lHole->GetOnChange()), 0u);
}

// For mk1D the sheet reports the width of the material and a grain along the length, while its own
// width and ornament stay stored underneath and come back when the kind changes.
TEST(TSheetTest, ALinearMaterialChangesWhatIsReportedButNotWhatIsStored) {
  auto lMaterial = NewMaterial(mk1D, 60);
  // Matches the stored size of the sheet, 3000 x 500, but not its grain. This tells apart whether
  // IsStandard looks at the grain.
  lMaterial->GetStandardSheets()->Add(NewStandardSheet(3000, 500, oByWidth));
  TSheet lSheet;
  lSheet.SetLength(3000);
  lSheet.SetWidth(500);
  lSheet.SetOrnament(oNone);
  lSheet.SetMaterial(lMaterial);
  // The stored width is 500, but the bar material supplies 60. The field follows the reported
  // width: 3000 x 60 = 180000.
  EXPECT_EQ(lSheet.GetWidth(), 60u);
  EXPECT_EQ(lSheet.GetOrnament(), oByLength);
  EXPECT_EQ(lSheet.GetField(), 3000 * 60);
  EXPECT_TRUE(lSheet.IsStandard());  // the stored width 500, any grain

  // Nothing is set on the sheet itself here. The switch of kind alone brings the stored 500 and
  // oNone back into view.
  lMaterial->SetKind(mk2D);
  EXPECT_EQ(lSheet.GetWidth(), 500u);
  EXPECT_EQ(lSheet.GetOrnament(), oNone);
  EXPECT_FALSE(lSheet.IsStandard());  // the grain counts for a sheet material
  lSheet.SetOrnament(oByWidth);
  EXPECT_TRUE(lSheet.IsStandard());
  // Size and grain still match, but a sheet with a trimmed side no longer counts as standard.
  lSheet.GetEdging()->SetWest(1);
  EXPECT_FALSE(lSheet.IsStandard());
}

// GetEdging is not a plain read for a bar: it sets north and south to 0 through the rectangle's
// setters, which notify. Code that reads the edging of a bar can thus trigger OnChange.
TEST(TSheetTest, ReadingTheEdgingOfABarClearsTopAndBottomOneChangeEach) {
  auto lMaterial = NewMaterial(mk1D, 60);
  TSheet lSheet;
  // These are set before the bar material, so that there is something for the first read to clear.
  lSheet.GetEdging()->SetNorth(5);
  lSheet.GetEdging()->SetSouth(5);
  lSheet.GetEdging()->SetWest(7);
  lSheet.SetMaterial(lMaterial);
  TSheetJournal lJournal(lSheet);
  const auto lEdging = lSheet.GetEdging();
  EXPECT_EQ(lJournal.Take(), (TStrings{"change", "change"}));
  EXPECT_EQ(lEdging->GetNorth(), 0);
  EXPECT_EQ(lEdging->GetSouth(), 0);
  EXPECT_EQ(lEdging->GetWest(), 7);
  // North and south are already 0, so a second read changes nothing and fires nothing.
  lSheet.GetEdging();
  EXPECT_TRUE(lJournal.Take().empty());
}

TEST(TSheetTest, QuantitiesAndFields) {
  TSheet lSheet;
  lSheet.SetLength(2000);
  lSheet.SetWidth(1000);
  // A negative quantity is kept as it is but counts as 0 available, so the total field is 0 and
  // not negative. The field of a single sheet, 2000 x 1000 = 2000000, does not depend on the
  // quantity.
  lSheet.SetQuantity(-3);
  EXPECT_EQ(lSheet.GetAvailableQuantity(), 0);
  EXPECT_EQ(lSheet.GetTotalField(), 0);
  EXPECT_EQ(lSheet.GetField(), 2000000);
  lSheet.SetQuantity(3);
  EXPECT_EQ(lSheet.GetAvailableQuantity(), 3);
  EXPECT_EQ(lSheet.GetTotalField(), 6000000);
  // 4000000000 x 1000 = 4000000000000 is far beyond 32 bits, so the factors must be widened before
  // they are multiplied.
  lSheet.SetLength(4000000000u);  // 64-bit fields
  EXPECT_EQ(lSheet.GetField(), 4000000000000);
  EXPECT_EQ(lSheet.GetTotalField(), 12000000000000);
}

// A limit of -1 on the sheet means that the material decides; any limit set on the sheet wins over
// it.
TEST(TSheetTest, EffectiveCutShiftLimitsFallBackToTheMaterial) {
  auto lMaterial = NewMaterial(mk2D);
  lMaterial->SetCutShiftHorzLimit(4);
  lMaterial->SetCutShiftVertLimit(6);
  TSheet lSheet;
  lSheet.SetMaterial(lMaterial);
  EXPECT_EQ(lSheet.GetEffectiveCutShiftHorzLimit(), 4);
  EXPECT_EQ(lSheet.GetEffectiveCutShiftVertLimit(), 6);
  // 0 is a limit in its own right and overrides the 4 of the material. A test for "greater than 0"
  // would wrongly fall back here.
  lSheet.SetCutShiftHorzLimit(0);
  lSheet.SetCutShiftVertLimit(2);
  EXPECT_EQ(lSheet.GetEffectiveCutShiftHorzLimit(), 0);
  EXPECT_EQ(lSheet.GetEffectiveCutShiftVertLimit(), 2);

  // With neither a limit of its own nor a material there is nothing to fall back to, so the calls
  // fail with an assertion. IsStandard needs a material as well.
  TSheet lWithout;
  const std::string lAssert = "EAssertionFailed: Assertion failure (Kernel/Common/uSheet)";
  EXPECT_EQ(Outcome([&] { lWithout.GetEffectiveCutShiftHorzLimit(); }), lAssert);
  EXPECT_EQ(Outcome([&] { lWithout.GetEffectiveCutShiftVertLimit(); }), lAssert);
  EXPECT_EQ(Outcome([&] { lWithout.IsStandard(); }), lAssert);
  // With its own limit set, the sheet answers without looking at a material.
  lWithout.SetCutShiftHorzLimit(1);
  EXPECT_EQ(lWithout.GetEffectiveCutShiftHorzLimit(), 1);
}

// A clone has the values of the source, new objects for each owned part, and the same material
// object. Sharing an owned part by mistake would let changes to one sheet show up in the other.
TEST(TSheetTest, CopyTakesTheReportedValuesWithNewOwnedPartsAndTheSameMaterial) {
  auto lMaterial = NewMaterial(mk2D);
  auto lSource = std::make_shared<TSheet>();
  lSource->SetId(77);
  lSource->SetQuantity(4);
  lSource->SetStackSize(2);
  lSource->SetLength(2800);
  lSource->SetWidth(2070);
  lSource->SetIdentifier("P1");
  lSource->SetDescription("board");
  lSource->SetOrnament(oByLength);
  lSource->SetMaterial(lMaterial);
  lSource->GetEdging()->SetWest(10);
  lSource->GetMinEdgeDistance()->SetEast(20);
  lSource->SetPriority(30);
  lSource->SetCutShiftHorzLimit(1);
  lSource->SetCutShiftVertLimit(2);
  lSource->SetExtractionCost(1.5);
  lSource->SetPricePerSqM(9.25);
  lSource->SetCustomData("{\"x\":1}");
  // Sets units along with the data, so that the IsSame check below covers more than the text.
  lSource->GetAlgorithmData()->SetDataAndUnits("{\"ostra\":{\"m\":12}}", TDefaultUnits{.Length = luCentimeters});
  lSource->GetDefects()->Add(NewDefect(1, 2, 3, 4));
  lSource->GetHoles()->Add(NewDefect(5, 6, 7, 8));
  // Watches the source while it is cloned and while the clone is changed. Neither may fire
  // anything on the source.
  TSheetJournal lSourceJournal(*lSource);

  const std::shared_ptr<ISheet> lCopy = lSource->Clone();
  EXPECT_LT(lCopy->GetId(), 0);
  EXPECT_EQ(lCopy->GetQuantity(), 4);
  EXPECT_EQ(lCopy->GetStackSize(), 2u);
  EXPECT_EQ(lCopy->GetLength(), 2800u);
  EXPECT_EQ(lCopy->GetWidth(), 2070u);
  EXPECT_EQ(lCopy->GetIdentifier(), "P1");
  EXPECT_EQ(lCopy->GetDescription(), "board");
  EXPECT_EQ(lCopy->GetOrnament(), oByLength);
  EXPECT_EQ(lCopy->GetMaterial(), lMaterial);
  // Compares pointers: the copy needs a rectangle of its own, with equal values in it.
  EXPECT_NE(lCopy->GetEdging(), lSource->GetEdging());
  EXPECT_EQ(lCopy->GetEdging()->GetWest(), 10);
  EXPECT_NE(lCopy->GetMinEdgeDistance(), lSource->GetMinEdgeDistance());
  EXPECT_EQ(lCopy->GetMinEdgeDistance()->GetEast(), 20);
  EXPECT_EQ(lCopy->GetMinEdgeDistance()->GetWest(), -1);
  EXPECT_EQ(lCopy->GetPriority(), 30);
  EXPECT_EQ(lCopy->GetCutShiftHorzLimit(), 1);
  EXPECT_EQ(lCopy->GetCutShiftVertLimit(), 2);
  EXPECT_EQ(lCopy->GetExtractionCost(), 1.5);
  EXPECT_EQ(lCopy->GetPricePerSqM(), 9.25);
  EXPECT_EQ(lCopy->GetCustomData(), "{\"x\":1}");
  EXPECT_NE(lCopy->GetAlgorithmData(), lSource->GetAlgorithmData());
  EXPECT_TRUE(lCopy->GetAlgorithmData()->IsSame(lSource->GetAlgorithmData()));
  EXPECT_EQ(Values(*lCopy->GetDefects()), TStrings{"1,2,3,4"});
  EXPECT_EQ(Values(*lCopy->GetHoles()), TStrings{"5,6,7,8"});
  // The lists are separate and so are their entries. A shared defect would report to both sheets
  // when changed.
  EXPECT_NE(lCopy->GetDefects()->GetItems(0), lSource->GetDefects()->GetItems(0));
  EXPECT_NE(lCopy->GetHoles()->GetItems(0), lSource->GetHoles()->GetItems(0));
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lCopy->GetOnChange()), 0u);
  EXPECT_TRUE(lSourceJournal.Take().empty());

  // The copy follows its own parts, the source stays untouched.
  TSheetJournal lCopyJournal(*lCopy);
  // Four edits give five entries, because the defect fires its own event besides OnChange while
  // hole, edging and algorithm data fire just OnChange.
  lCopy->GetDefects()->GetItems(0)->SetPosX(100);
  lCopy->GetHoles()->GetItems(0)->SetPosX(100);
  lCopy->GetEdging()->SetWest(11);
  lCopy->GetAlgorithmData()->SetData("");
  EXPECT_EQ(lCopyJournal.Take(), (TStrings{"changed 0", "change", "change", "change", "change"}));
  EXPECT_TRUE(lSourceJournal.Take().empty());
  EXPECT_EQ(Values(*lSource->GetDefects()), TStrings{"1,2,3,4"});
  // The material is the one part both sheets share, so a single title change reaches each of them
  // once.
  lMaterial->SetTitle("both follow the shared material");
  EXPECT_EQ(lCopyJournal.Take(), TStrings{"change"});
  EXPECT_EQ(lSourceJournal.Take(), TStrings{"change"});
}

// Copying reads through the getters, so what a bar reports becomes what its copy stores.
TEST(TSheetTest, CopyOfABarStoresTheBarsReadings) {
  auto lMaterial = NewMaterial(mk1D, 60);
  TSheet lSource;
  // The source stores 500 but reads 60 once the bar material is set, and its north and south
  // edging of 5 read 0. The copy is expected to hold the second set of values.
  lSource.SetWidth(500);
  lSource.GetEdging()->SetNorth(5);
  lSource.GetEdging()->SetSouth(5);
  lSource.SetMaterial(lMaterial);
  TSheet lCopy(static_cast<const ISheet&>(lSource));
  // A material of kind mk2D no longer hides the stored width and ornament. Both sheets share it,
  // so the one switch shows 60 in the copy and still 500 in the source.
  lMaterial->SetKind(mk2D);  // now the stored values show
  EXPECT_EQ(lCopy.GetWidth(), 60u);
  EXPECT_EQ(lCopy.GetOrnament(), oByLength);
  EXPECT_EQ(lCopy.GetEdging()->GetNorth(), 0);
  EXPECT_EQ(lCopy.GetEdging()->GetSouth(), 0);
  EXPECT_EQ(lSource.GetWidth(), 500u);
}

// A sheet whose price is broken behind the setter's back.
class TBrokenPriceSheet : public TSheet {
 public:
  // SetPricePerSqM would refuse this value. Overriding the getter is how the tests hand a bad
  // price to the copy constructor and to Assign, which read it from their source.
  double GetPricePerSqM() const override { return -0.5; }
};

TEST(TSheetTest, CopyOfABadPriceFailsBeforeTakingAnId) {
  TBrokenPriceSheet lBroken;
  lBroken.SetId(9);
  // The message carries the source's id 9, as this is the sheet whose price was rejected.
  EXPECT_EQ(Outcome([&] { TSheet lCopy(static_cast<const ISheet&>(lBroken)); }),
            "EArgumentOutOfRangeException: stock 9: pricePerSqM must be a finite nonnegative price.");
  TSheet lBefore;
  TSheet lAfter;
  EXPECT_EQ(lAfter.GetId(), lBefore.GetId() - 1);
}

// Assign takes less than a copy does: id, cut shift limits and custom data of the target stay as
// they were.
TEST(TSheetTest, AssignTakesTheSettingsInOneChangeButNotIdLimitsOrCustomData) {
  auto lMaterial = NewMaterial(mk2D);
  TSheet lSource;
  lSource.SetQuantity(4);
  lSource.SetStackSize(2);
  lSource.SetLength(2800);
  lSource.SetWidth(2070);
  lSource.SetIdentifier("P1");
  lSource.SetDescription("board");
  lSource.SetOrnament(oByWidth);
  lSource.SetMaterial(lMaterial);
  lSource.GetEdging()->SetWest(10);
  lSource.GetMinEdgeDistance()->SetEast(20);
  lSource.SetPriority(30);
  lSource.SetCutShiftHorzLimit(1);
  lSource.SetCutShiftVertLimit(2);
  lSource.SetExtractionCost(1.5);
  lSource.SetPricePerSqM(9.25);
  lSource.SetCustomData("{\"x\":1}");
  lSource.GetAlgorithmData()->SetData("{\"ostra\":{}}");
  lSource.GetDefects()->Add(NewDefect(1, 2, 3, 4));
  lSource.GetDefects()->Add(NewDefect(5, 6, 7, 8));
  lSource.GetHoles()->Add(NewDefect(9, 9, 9, 9));

  TSheet lTarget;
  const int64_t lId = lTarget.GetId();
  // The target starts with entries of its own, to show that Assign replaces lists and does not
  // append to them.
  lTarget.GetDefects()->Add(NewDefect(0, 0, 1, 1));
  lTarget.GetHoles()->Add(NewDefect(0, 0, 2, 2));
  // Keeps the replaced defect alive, so that it can be changed later to show that the target no
  // longer follows it.
  const auto lOldDefect = lTarget.GetDefects()->GetItems(0);
  TSheetJournal lJournal(lTarget);
  lTarget.Assign(lSource);
  // The old defect leaves from position 0 before the two new ones arrive at 0 and 1. These events
  // pass the lock at once, while all other changes, holes included, are merged into the closing
  // "change".
  EXPECT_EQ(lJournal.Take(), (TStrings{"removed 0", "added 0", "added 1", "change"}));
  EXPECT_EQ(lTarget.GetId(), lId);
  EXPECT_EQ(lTarget.GetQuantity(), 4);
  EXPECT_EQ(lTarget.GetStackSize(), 2u);
  EXPECT_EQ(lTarget.GetLength(), 2800u);
  EXPECT_EQ(lTarget.GetWidth(), 2070u);
  EXPECT_EQ(lTarget.GetIdentifier(), "P1");
  EXPECT_EQ(lTarget.GetDescription(), "board");
  EXPECT_EQ(lTarget.GetOrnament(), oByWidth);
  EXPECT_EQ(lTarget.GetMaterial(), lMaterial);
  EXPECT_EQ(lTarget.GetEdging()->GetWest(), 10);
  EXPECT_EQ(lTarget.GetMinEdgeDistance()->GetEast(), 20);
  EXPECT_EQ(lTarget.GetPriority(), 30);
  EXPECT_EQ(lTarget.GetExtractionCost(), 1.5);
  EXPECT_EQ(lTarget.GetPricePerSqM(), 9.25);
  EXPECT_EQ(lTarget.GetAlgorithmData()->GetData(), "{\"ostra\":{}}");
  // The source has limits 1 and 2 and some custom data, so -1 and an empty text show that these
  // were not taken over.
  EXPECT_EQ(lTarget.GetCutShiftHorzLimit(), -1);
  EXPECT_EQ(lTarget.GetCutShiftVertLimit(), -1);
  EXPECT_TRUE(lTarget.GetCustomData().empty());
  EXPECT_EQ(Values(*lTarget.GetDefects()), Values(*lSource.GetDefects()));
  EXPECT_EQ(Values(*lTarget.GetHoles()), TStrings{"9,9,9,9"});
  // The entries are copied, so a later edit on one sheet does not reach the other.
  EXPECT_NE(lTarget.GetDefects()->GetItems(0), lSource.GetDefects()->GetItems(0));

  // Every entry held now is followed exactly once, the ones let go not at all.
  lTarget.GetDefects()->GetItems(1)->SetPosX(50);
  EXPECT_EQ(lJournal.Take(), (TStrings{"changed 1", "change"}));
  lTarget.GetHoles()->GetItems(0)->SetPosX(50);
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  lOldDefect->SetPosX(50);
  EXPECT_TRUE(lJournal.Take().empty());
  // One handler, that of the owning sheet. Two would mean a double subscription and every edit
  // would be reported twice.
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lTarget.GetDefects()->GetItems(0)->GetOnChange()), 1u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lSource.GetDefects()->GetItems(0)->GetOnChange()), 1u);
}

// Emptying the target's lists before reading the source would lose the entries when both are the
// same sheet.
TEST(TSheetTest, AssignFromItselfKeepsDefectsAndHoles) {
  TSheet lSheet;
  lSheet.GetDefects()->Add(NewDefect(1, 2, 3, 4));
  lSheet.GetHoles()->Add(NewDefect(5, 6, 7, 8));
  lSheet.SetCustomData("kept");
  lSheet.Assign(lSheet);
  EXPECT_EQ(Values(*lSheet.GetDefects()), TStrings{"1,2,3,4"});
  EXPECT_EQ(Values(*lSheet.GetHoles()), TStrings{"5,6,7,8"});
  EXPECT_EQ(lSheet.GetCustomData(), "kept");
}

// The source reports a price of -0.5, which the target's setter refuses partway through Assign.
// The exception must reach the caller with the update bracket closed again.
TEST(TSheetTest, AssignOfABadPriorityEndsTheBracketAndReportsWhatChanged) {
  TBrokenPriceSheet lSource;
  lSource.SetLength(1234);
  TSheet lTarget;
  lTarget.SetPricePerSqM(3.0);
  TSheetJournal lJournal(lTarget);
  // The message names the target's id, because the refusal comes from the target's own setter.
  EXPECT_EQ(Outcome([&] { lTarget.Assign(lSource); }), "EArgumentOutOfRangeException: stock " +
                                                           std::to_string(lTarget.GetId()) +
                                                           ": pricePerSqM must be a finite nonnegative price.");
  // The length had already been taken when the price failed, and it is not rolled back. The price
  // keeps its old 3.0.
  EXPECT_EQ(lTarget.GetLength(), 1234u);
  EXPECT_EQ(lTarget.GetPricePerSqM(), 3.0);
  // The part that did change is still reported, once, although Assign ended with an exception.
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
  lTarget.SetLength(1);  // the lock is open again
  EXPECT_EQ(lJournal.Take(), TStrings{"change"});
}

// The sheet subscribes to its parts and they may live longer than it does. Its handlers must
// neither keep it alive nor remain behind when it goes.
TEST(TSheetTest, ASheetWithItsSubscriptionsIsFreedWithItsLastReference) {
  auto lMaterial = NewMaterial(mk2D);
  const auto lDefect = NewDefect(1, 1, 1, 1);
  const auto lHole = NewDefect(2, 2, 2, 2);
  // These pointers are declared outside the block, so the parts survive the sheet while the weak
  // ones show whether the sheet and its clone were freed.
  std::weak_ptr<ISheet> lWeak;
  std::weak_ptr<ISheet> lWeakCopy;
  std::shared_ptr<IRectangle> lEdging;
  std::shared_ptr<ISheetDefects> lDefects;
  std::shared_ptr<IKvAlgorithmData> lData;
  {
    auto lSheet = std::make_shared<TSheet>();
    lSheet->SetMaterial(lMaterial);
    lSheet->GetDefects()->Add(lDefect);
    lSheet->GetHoles()->Add(lHole);
    const std::shared_ptr<ISheet> lCopy = lSheet->Clone();
    lEdging = lSheet->GetEdging();
    lDefects = lSheet->GetDefects();
    lData = lSheet->GetAlgorithmData();
    lWeak = lSheet;
    lWeakCopy = lCopy;
    // One handler from the sheet and one from its clone, as both follow the same material.
    EXPECT_EQ(HandlerCount<TNotifyEvent>(lMaterial->GetOnChange()), 2u);
  }
  EXPECT_TRUE(lWeak.expired());
  EXPECT_TRUE(lWeakCopy.expired());
  // Parts that outlive the sheet carry none of its handlers and can still be changed.
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lMaterial->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lDefect->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lHole->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lEdging->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lData->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TSheetDefectChangeEvent>(lDefects->GetOnAdd()), 0u);
  EXPECT_EQ(HandlerCount<TSheetDefectChangeEvent>(lDefects->GetOnRemove()), 0u);
  // A handler left on one of these parts would now call into a sheet that no longer exists, so
  // changing them all is part of the test.
  lMaterial->SetTitle("x");
  lEdging->SetWest(1);
  lDefect->SetPosX(5);
  lDefects->Add(NewDefect(0, 0, 1, 1));
  lDefects->Clear();
}

// The price of the sheet comes first, and the material supplies it only while the sheet's own is
// unset. The flag tells the caller which of the two was used.
TEST(TSheetTest, StockPriceComesFromTheSheetOrItsMaterial) {
  auto lMaterial = NewMaterial(mk2D);
  lMaterial->SetPricePerSqM(12.5);
  auto lSheet = std::make_shared<TSheet>();
  lSheet->SetId(31);
  bool lFromMaterial = false;
  // Neither the sheet nor a material can give a price here, so the call throws and does not return
  // a made-up value.
  EXPECT_EQ(Outcome([&] { ResolveStockPricePerSqM(lSheet, lFromMaterial); }),
            "EArgumentException: stock 31: no costs.pricePerSqM and no material to take the price from.");
  EXPECT_EQ(Outcome([&] { GetStockPricePerSqM(nullptr); }),
            "EArgumentNilException: ResolveStockPricePerSqM: sheet is nil.");
  lSheet->SetMaterial(lMaterial);
  EXPECT_EQ(ResolveStockPricePerSqM(lSheet, lFromMaterial), 12.5);
  EXPECT_TRUE(lFromMaterial);
  // 0 is a valid price, so it replaces the 12.5 of the material and the flag goes back to false.
  lSheet->SetPricePerSqM(0.0);
  EXPECT_EQ(ResolveStockPricePerSqM(lSheet, lFromMaterial), 0.0);
  EXPECT_FALSE(lFromMaterial);
  EXPECT_EQ(GetStockPricePerSqM(lSheet), 0.0);
}

// IsValidPrice accepts finite values from 0 upwards. IsValidPriceOrUnset accepts -1 as well, which
// marks a price that was not set.
TEST(TSheetTest, PriceValidity) {
  const double lNaN = std::numeric_limits<double>::quiet_NaN();
  const double lInf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(IsValidPrice(0.0));
  EXPECT_TRUE(IsValidPrice(3.5));
  EXPECT_FALSE(IsValidPrice(-1.0));
  EXPECT_FALSE(IsValidPrice(lNaN));
  EXPECT_FALSE(IsValidPrice(lInf));
  EXPECT_TRUE(IsValidPriceOrUnset(-1.0));
  // Just beside the marker: -1 has to match exactly, and no tolerance applies around it.
  EXPECT_FALSE(IsValidPriceOrUnset(-1.0000001));
  EXPECT_FALSE(IsValidPriceOrUnset(-lInf));
}

// Costs are compared without tolerance. As doubles 0.1 + 0.2 gives 0.30000000000000004, which is
// not the nearest double to 0.3, so the two sheets differ.
TEST(TSheetTest, SameStockCostsComparesExactly) {
  auto lA = std::make_shared<TSheet>();
  auto lB = std::make_shared<TSheet>();
  EXPECT_TRUE(SameStockCosts(lA, lB));
  lA->SetExtractionCost(0.1 + 0.2);
  lB->SetExtractionCost(0.3);
  EXPECT_FALSE(SameStockCosts(lA, lB));
  lB->SetExtractionCost(0.1 + 0.2);
  // The extraction costs agree again, so the difference now lies in the price alone: unset on one
  // sheet and 0 on the other. Free and unset are not the same.
  lB->SetPricePerSqM(0.0);
  EXPECT_FALSE(SameStockCosts(lA, lB));
  lA->SetPricePerSqM(0.0);
  EXPECT_TRUE(SameStockCosts(lA, lB));
}

// Both costs are optional. A missing one leaves the sheet at its default, 0 for extraction and -1
// for the price.
TEST(TSheetTest, ReadStockCostsTakesTheCostsObject) {
  struct TCase {
    const char* theJson;
    std::string theOutcome;
    double theExtraction;
    double thePrice;
  };
  // In the JSON a price of -1 is refused although the setter takes it, so the unset state is
  // expressed by leaving the key out.
  const std::string lBad = "EArgumentException: stock 5: costs.pricePerSqM must be a finite nonnegative price.";
  const TCase lCases[] = {
      {R"({})", "ok", 0.0, -1.0},
      {R"({"costs":{}})", "ok", 0.0, -1.0},
      {R"({"costs":{"extractionCost":2.5,"pricePerSqM":0}})", "ok", 2.5, 0.0},
      {R"({"costs":{"pricePerSqM":14.75}})", "ok", 0.0, 14.75},
      {R"({"costs":{"extractionCost":2.5,"pricePerSqM":-1}})", lBad, 2.5, -1.0},
      {R"({"costs":{"pricePerSqM":-0.01}})", lBad, 0.0, -1.0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theJson);
    auto lSheet = std::make_shared<TSheet>();
    lSheet->SetId(5);
    const TKvJson lJson = TKvJson::parse(lCase.theJson);
    EXPECT_EQ(Outcome([&] { ReadStockCosts(lSheet, lJson, KvDefaultUnits); }), lCase.theOutcome);
    // Checked after failures as well: with a bad price the extraction cost of 2.5 has already been
    // stored, while the price stays at -1.
    EXPECT_EQ(lSheet->GetExtractionCost(), lCase.theExtraction);
    EXPECT_EQ(lSheet->GetPricePerSqM(), lCase.thePrice);
  }
}

}  // namespace
