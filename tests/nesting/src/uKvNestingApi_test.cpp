/*
 * Calls the C interface of the nesting library with bad handles, records, indices and lists, and
 * checks that a refused call reports the expected text and leaves the state as it was. Tables of
 * cases are joined into one list, and one loop runs them, with a new pair of groups and an
 * instance for each. The return value and the error text are compared before the state check,
 * because that check may call the interface itself and replace the text. Further tests cover the
 * output records, the error text per thread, calls from inside a running callback, the largest
 * number of orientations and shapes without contours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orlent_nesting.h"
#include "uKvNestingGroup.h"
#include "uKvNestingInstance.h"

namespace {

const TGroupParams theParams{3.0, 4.0, 100.0, 200.0, 300.0, 400.0, 1};
// Id 5, offset 0, rotation step 0 and no mirroring; the cases below with an offset of NAN and a
// step of -15 show which position holds which value.
const TShapeRec theShape{5, 0.0, 1, 0.0, 0, {0, 0, 0}};
const TKvAPIPoint theSquare[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const TOptions theOptions{1, 1, 250, 250};
const TCallbacks theNoCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// The defect list is null, which goes with the count of 0 at the end. The null defect list case
// changes nothing but that count to provoke its error.
const TSheetRec theSheet{1, 2070.0, 2800.0, 10.0, 10.0, 10.0, 10.0, 4, nullptr, 0};

// Two groups with shape 5 and its square, one still open for shapes and one initialised, and an instance of the
// second with one piece.
struct Fixture {
  // The error text is not looked at here. AddPiece is the last call, so the text a test reads
  // right after the construction is the one AddPiece left.
  Fixture() {
    // The loop runs over the addresses of both members, so the two groups get identical content
    // and differ just in the initialisation that follows.
    for (TNestingGroup** lGroup : {&Open, &Ready}) {
      *lGroup = CreateNestingGroup(&theParams);
      AddShape(*lGroup, &theShape);
      AddShapePathFromVertexPoints(*lGroup, 5, theSquare, 4, 0);
    }
    // This has to stand between the two kinds of calls: an initialised group refuses further
    // shapes and contours, and an open one refuses to create an instance.
    InitializeNestingGroup(Ready);
    Instance = CreateNestingInstance(Ready, &theOptions, &theNoCallbacks, &theSheet);
    AddPiece(Instance, 5, 1);
  }
  // The instance goes first, since a group that still has instances refuses to be destroyed.
  ~Fixture() {
    DestroyNestingInstance(Instance);
    DestroyNestingGroup(Ready);
    DestroyNestingGroup(Open);
  }
  // A copy would hold the same three handles and destroy them a second time.
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // The casts rely on a handle being the address of the KvNestingGroup object. Reading the object
  // directly makes no interface call, so the stored error text stays as it is.
  const KvNestingGroup& OpenGroup() const { return *reinterpret_cast<const KvNestingGroup*>(Open); }
  const KvNestingGroup& ReadyGroup() const { return *reinterpret_cast<const KvNestingGroup*>(Ready); }
  size_t ContourCount() const { return OpenGroup().Shape(5).Contours.size(); }
  // Shape throws for an id it does not know, and the exception is turned into the answer false.
  bool Registered(int64_t aId) const {
    try {
      OpenGroup().Shape(aId);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // The pieces of the instance, counted by a run.
  uint32_t PieceCount() {
    // Start returns after the run has ended, so the progress read next is the final one. Both
    // calls replace the error text, so a test must compare that text before it asks for the count.
    Start(Instance);
    // Starts at 0 so that a failing GetProgress, which leaves its output alone, gives a count of 0
    // and not a random one.
    uint64_t lProgress = 0;
    GetProgress(Instance, &lProgress);
    return static_cast<uint32_t>(lProgress);
  }

  TNestingGroup* Open = nullptr;
  TNestingGroup* Ready = nullptr;
  TNestingInstance* Instance = nullptr;
};

// Works on a copy of the valid parameters, so a case names just the field it spoils and the error
// can come from nothing else.
TGroupParams Params(std::function<void(TGroupParams&)> aChange) {
  TGroupParams lParams = theParams;
  aChange(lParams);
  return lParams;
}

TSheetRec Sheet(std::function<void(TSheetRec&)> aChange) {
  TSheetRec lSheet = theSheet;
  aChange(lSheet);
  return lSheet;
}

// Returns 1 when a group was created, where the cases expect 0. The group is destroyed at once, so
// an unexpected success leaves nothing behind for the cases that follow.
int64_t NewGroup(const TGroupParams& aParams) {
  TNestingGroup* lGroup = CreateNestingGroup(&aParams);
  if (!lGroup) return 0;
  DestroyNestingGroup(lGroup);
  return 1;
}

// The handle is not kept. An instance created against expectation stays with its group, and
// OneInstance then sees a count of 2 instead of 1.
int64_t NewInstance(TNestingGroup* aGroup, const TSheetRec& aSheet) {
  return CreateNestingInstance(aGroup, &theOptions, &theNoCallbacks, &aSheet) ? 1 : 0;
}

// Gives calls without a result the signature that theCall needs. The 0 says nothing about success,
// so such cases rest on the error text and the state check.
int64_t Void(std::function<void()> aCall) {
  aCall();
  return 0;
}

// One row of the tables: a call, what it must return, the text it must leave and a check that the
// fixture is as before.
struct BadInput {
  std::string theName;
  std::function<int64_t(Fixture&)> theCall;
  int64_t theResult;  // 0 for void calls and NULL handles, -1 for counts
  std::string theText;
  // Evaluated last, because a check such as OnePiece starts a run and so replaces the error text.
  std::function<bool(Fixture&)> theUnchanged;
};

// For cases that have no fixture state worth checking, such as a group that was not created.
bool Nothing(Fixture&) { return true; }
// Looks in the open group for id 6, the id that the shape cases try to add and that the fixture
// itself does not use.
bool NoShape(Fixture& aFixture) { return !aFixture.Registered(6); }
bool OneContour(Fixture& aFixture) { return aFixture.ContourCount() == 1; }
// The one instance is the fixture's own; a refused creation must not raise the count, and a
// refused destruction must not lower it.
bool OneInstance(Fixture& aFixture) { return aFixture.ReadyGroup().InstanceCount() == 1; }
// Shows more than a stored count would: the instance must still be able to run after the refused
// call.
bool OnePiece(Fixture& aFixture) { return aFixture.PieceCount() == 1; }
// Valid in itself and with an id that neither group holds, so a refusal can only stem from the
// handle or from the state of the group.
const TShapeRec theShape6{6, 0.0, 1, 0.0, 0, {0, 0, 0}};

// The texts show numbers in the short %g form, so -3 appears without decimals and 1e11 as 1e+11.
// The value 1e11 is finite and not negative, so it passes the first check and is stopped by the
// coordinate range instead.
std::vector<BadInput> GroupCases() {
  return {
      {"null group parameters", [](Fixture&) { return CreateNestingGroup(nullptr) ? 1 : 0; }, 0,
       "Group parameters are null", Nothing},
      {"kerf not finite", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theKerf = NAN; })); }, 0,
       "Kerf must be a finite number not below 0, got nan", Nothing},
      {"negative kerf", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theKerf = -3; })); }, 0,
       "Kerf must be a finite number not below 0, got -3", Nothing},
      {"negative cut distance", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theMinCutDistance = -1; })); },
       0, "Minimum cut distance must be a finite number not below 0, got -1", Nothing},
      {"cut distance infinite",
       [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theMinCutDistance = INFINITY; })); }, 0,
       "Minimum cut distance must be a finite number not below 0, got inf", Nothing},
      {"negative recycle size", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theMinShorterSide = -1; })); },
       0, "Minimum shorter side of a usable waste rectangle must be a finite number not below 0, got -1", Nothing},
      {"recycle size not finite",
       [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.thePreferredLongerSide = NAN; })); }, 0,
       "Preferred longer side of a usable waste rectangle must be a finite number not below 0, got nan", Nothing},
      {"recycle size out of range",
       [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theMinLongerSide = 1e11; })); }, 0,
       "Coordinate 1e+11 is out of range", Nothing},
      {"quality level 3", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theQualityLevel = 3; })); }, 0,
       "Quality level must be 0, 1 or 2, got 3", Nothing},
      {"quality level -1", [](Fixture&) { return NewGroup(Params([](auto& aP) { aP.theQualityLevel = -1; })); }, 0,
       "Quality level must be 0, 1 or 2, got -1", Nothing},
  };
}

// The refused shapes carry id 6 and go to the open group, where NoShape looks for it. The last
// case uses the initialised group instead and also checks that it is still initialised.
std::vector<BadInput> ShapeCases() {
  return {
      {"shape on a null group", [](Fixture&) { return Void([&] { AddShape(nullptr, &theShape6); }); }, 0, "Null handle",
       Nothing},
      {"null shape record", [](Fixture& aF) { return Void([&] { AddShape(aF.Open, nullptr); }); }, 0,
       "Shape record is null", NoShape},
      {"shape offset not finite",
       [](Fixture& aF) {
         const TShapeRec lShape{6, NAN, 1, 0.0, 0, {0, 0, 0}};
         return Void([&] { AddShape(aF.Open, &lShape); });
       },
       0, "Shape offset must be a finite number, got nan", NoShape},
      {"negative rotation step",
       [](Fixture& aF) {
         const TShapeRec lShape{6, 0.0, 4, -15.0, 0, {0, 0, 0}};
         return Void([&] { AddShape(aF.Open, &lShape); });
       },
       0, "Rotation step must be a finite number not below 0, got -15", NoShape},
      {"rotation step past the orientation bound",
       [](Fixture& aF) {
         // 360 / 0.0001 gives 3600000 orientations, far above the bound of 7200.
         const TShapeRec lShape{6, 0.0, 4, 1e-4, 0, {0, 0, 0}};
         return Void([&] { AddShape(aF.Open, &lShape); });
       },
       0, "Rotation step 0.0001 gives 3600000 orientations, more than the 7200 allowed", NoShape},
      {"mirrored rotation step past the orientation bound",
       [](Fixture& aF) {
         // 360 / 0.09 gives 4000 orientations, which would be within 7200, but mirroring doubles
         // them to 8000. The case fails if the bound is tested before the doubling.
         const TShapeRec lShape{6, 0.0, 4, 0.09, 1, {0, 0, 0}};
         return Void([&] { AddShape(aF.Open, &lShape); });
       },
       0, "Rotation step 0.09 gives 8000 orientations, more than the 7200 allowed", NoShape},
      {"shape after the initialisation", [](Fixture& aF) { return Void([&] { AddShape(aF.Ready, &theShape6); }); }, 0,
       "Group is already initialised",
       [](Fixture& aF) { return aF.ReadyGroup().IsInitialised() && !aF.Registered(6); }},
  };
}

// The fixture's square is the one contour that must remain; a path that fails at a later point
// must not leave its first points behind as a contour.
std::vector<BadInput> ContourCases() {
  return {
      {"contour of an unknown shape",
       [](Fixture& aF) { return Void([&] { AddShapePathFromVertexPoints(aF.Open, 99, theSquare, 4, 0); }); }, 0,
       "Unknown shape id 99", OneContour},
      {"path points of an unknown shape",
       [](Fixture& aF) {
         // A valid triangle, so the unknown id is what gets refused. The id is negative to show
         // that the text keeps the sign.
         const TKvAPIPathPoint lPoints[] = {{MOVE_TO, {0, 0}}, {LINE_TO, {1, 0}}, {LINE_TO, {1, 1}}};
         return Void([&] { AddShapePathFromPathPoints(aF.Open, -99, lPoints, 3, 0); });
       },
       0, "Unknown shape id -99", OneContour},
      {"null path point list",
       [](Fixture& aF) { return Void([&] { AddShapePathFromPathPoints(aF.Open, 5, nullptr, 3, 0); }); }, 0,
       "Path point list is null but count is 3", OneContour},
      {"null vertex point list",
       [](Fixture& aF) { return Void([&] { AddShapePathFromVertexPoints(aF.Open, 5, nullptr, 2, 1); }); }, 0,
       "Vertex point list is null but count is 2", OneContour},
      {"curve without its points",
       [](Fixture& aF) {
         // Point numbers count from 0, so the curve is point 2. Of the four points, 4 - 2 = 2 are
         // left from there on, counting the curve point itself, while a curve takes 3.
         const TKvAPIPathPoint lPoints[] = {
             {MOVE_TO, {0, 0}}, {LINE_TO, {10, 0}}, {CURVE_TO, {10, 10}}, {LINE_TO, {0, 10}}};
         return Void([&] { AddShapePathFromPathPoints(aF.Open, 5, lPoints, 4, 0); });
       },
       0, "Path point 2: curve needs 3 points, 2 given", OneContour},
      {"path point not finite",
       [](Fixture& aF) {
         const TKvAPIPathPoint lPoints[] = {{MOVE_TO, {0, 0}}, {LINE_TO, {10, 0}}, {LINE_TO, {INFINITY, 10}}};
         return Void([&] { AddShapePathFromPathPoints(aF.Open, 5, lPoints, 3, 0); });
       },
       0, "Path point 2: coordinate must be a finite number, got inf", OneContour},
      {"vertex point out of range",
       [](Fixture& aF) {
         // The value is finite and so passes that check; it shows that the range is bounded on the
         // negative side too.
         const TKvAPIPoint lPoints[] = {{0, 0}, {-2e11, 0}, {0, 10}};
         return Void([&] { AddShapePathFromVertexPoints(aF.Open, 5, lPoints, 3, 0); });
       },
       0, "Coordinate -2e+11 is out of range", OneContour},
      {"contour after the initialisation",
       [](Fixture& aF) { return Void([&] { AddShapePathFromVertexPoints(aF.Ready, 5, theSquare, 4, 1); }); }, 0,
       "Group is already initialised", [](Fixture& aF) { return aF.ReadyGroup().Shape(5).Contours.size() == 1; }},
      {"initialised twice", [](Fixture& aF) { return Void([&] { InitializeNestingGroup(aF.Ready); }); }, 0,
       "Group is already initialised", Nothing},
      {"initialising a null group", [](Fixture&) { return Void([&] { InitializeNestingGroup(nullptr); }); }, 0,
       "Null handle", Nothing},
  };
}

// Apart from the open and the null group, the cases use the initialised group and spoil one
// argument or one group of sheet fields at a time.
std::vector<BadInput> InstanceCases() {
  return {
      {"instance of an open group", [](Fixture& aF) { return NewInstance(aF.Open, theSheet); }, 0,
       "Group is not initialised", [](Fixture& aF) { return aF.OpenGroup().InstanceCount() == 0; }},
      {"instance of a null group", [](Fixture&) { return NewInstance(nullptr, theSheet); }, 0, "Null handle", Nothing},
      {"null options",
       [](Fixture& aF) { return CreateNestingInstance(aF.Ready, nullptr, &theNoCallbacks, &theSheet) ? 1 : 0; }, 0,
       "Options are null", OneInstance},
      {"null callbacks",
       [](Fixture& aF) { return CreateNestingInstance(aF.Ready, &theOptions, nullptr, &theSheet) ? 1 : 0; }, 0,
       "Callbacks are null", OneInstance},
      {"null sheet",
       [](Fixture& aF) { return CreateNestingInstance(aF.Ready, &theOptions, &theNoCallbacks, nullptr) ? 1 : 0; }, 0,
       "Sheet record is null", OneInstance},
      {"null defect list",
       [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theDefectCount = 2; })); }, 0,
       "Defect list is null but count is 2", OneInstance},
      {"sheet width 0", [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theWidth = 0; })); }, 0,
       "Sheet width must be a finite number greater than 0, got 0", OneInstance},
      {"negative sheet width",
       [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theWidth = -5; })); }, 0,
       "Sheet width must be a finite number greater than 0, got -5", OneInstance},
      {"sheet length not finite",
       [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theLength = NAN; })); }, 0,
       "Sheet length must be a finite number greater than 0, got nan", OneInstance},
      {"sheet length out of range",
       [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theLength = 1e11; })); }, 0,
       "Coordinate 1e+11 is out of range", OneInstance},
      {"sheet out of range once widened by the gap",
       [](Fixture& aF) {
         // The length is within the range until the gap is added. The east edging is set to 0 so
         // that it does not take length off again. With six digits both the plain and the widened
         // length read 4.61169e+10, so the text does not tell them apart.
         return NewInstance(aF.Ready, Sheet([](auto& aS) {
                              aS.theLength = 46116860180.0;
                              aS.theEdgingEast = 0.0;
                            }));
       },
       0, "Coordinate 4.61169e+10 is out of range", OneInstance},
      {"edging not finite",
       [](Fixture& aF) { return NewInstance(aF.Ready, Sheet([](auto& aS) { aS.theEdgingWest = -INFINITY; })); }, 0,
       "Sheet edging west must be a finite number, got -inf", OneInstance},
      {"negative defect height",
       [](Fixture& aF) {
         // The second value is the left X, the third the height and the fourth the length, as the
         // texts of the defect cases show.
         const TKvAPISheetDefect lDefects[] = {{100, 100, -10, 10}};
         // The inner lambda captures the local array by reference; it runs inside this call, while
         // the array still exists.
         return NewInstance(aF.Ready, Sheet([&](auto& aS) {
                              aS.theDefects = lDefects;
                              aS.theDefectCount = 1;
                            }));
       },
       0, "Defect 0: height must be a finite number not below 0, got -10", OneInstance},
      {"negative defect length",
       [](Fixture& aF) {
         // The first defect is valid, so the 1 in the text shows that the check goes on past the
         // first entry and reports the position counted from 0.
         const TKvAPISheetDefect lDefects[] = {{100, 100, 10, 10}, {100, 100, 10, -0.5}};
         return NewInstance(aF.Ready, Sheet([&](auto& aS) {
                              aS.theDefects = lDefects;
                              aS.theDefectCount = 2;
                            }));
       },
       0, "Defect 1: length must be a finite number not below 0, got -0.5", OneInstance},
      {"defect not finite",
       [](Fixture& aF) {
         const TKvAPISheetDefect lDefects[] = {{100, 100, 10, 10}, {100, NAN, 10, 10}};
         return NewInstance(aF.Ready, Sheet([&](auto& aS) {
                              aS.theDefects = lDefects;
                              aS.theDefectCount = 2;
                            }));
       },
       0, "Defect 1: left X must be a finite number, got nan", OneInstance},
  };
}

// A negative edging widens the sheet: a 1050 x 1050 piece would fit on a 1000 x 1000 sheet with edgings of -100.
std::vector<BadInput> EdgingCases() {
  // Pairs the word in the error text with a pointer to the matching member, so one lambda serves
  // the four sides.
  const struct {
    const char* theSide;
    double TSheetRec::*theEdging;
  } lSides[] = {{"north", &TSheetRec::theEdgingNorth},
                {"east", &TSheetRec::theEdgingEast},
                {"south", &TSheetRec::theEdgingSouth},
                {"west", &TSheetRec::theEdgingWest}};
  std::vector<BadInput> lCases;
  for (const auto& lSide : lSides) {
    // A copy of the member pointer is needed because the lambda below is kept in the returned
    // list, while lSide refers to an array that ends with this function.
    double TSheetRec::*const lEdging = lSide.theEdging;
    lCases.push_back({std::string("negative edging ") + lSide.theSide,
                      [lEdging](Fixture& aF) {
                        return NewInstance(aF.Ready, Sheet([&](TSheetRec& aS) {
                                             // Both sides are set, so the sheet is 1000 square
                                             // whichever edging is spoiled. The other three
                                             // edgings keep their valid 10, which leaves the
                                             // negative one as the sole reason for the refusal.
                                             aS.theWidth = aS.theLength = 1000.0;
                                             aS.*lEdging = -100.0;
                                           }));
                      },
                      0,
                      std::string("Sheet edging ") + lSide.theSide + " must be a finite number not below 0, got -100",
                      OneInstance});
  }
  return lCases;
}

// The two counting calls return -1 on failure, because 0 is a valid count. The destruction of a
// group in use is checked by running its instance afterwards, which needs the group to be intact.
std::vector<BadInput> RunCases() {
  return {
      {"piece of an unknown shape", [](Fixture& aF) { return Void([&] { AddPiece(aF.Instance, 6, 2); }); }, 0,
       "Unknown shape id 6", OnePiece},
      {"piece on a null instance", [](Fixture&) { return Void([&] { AddPiece(nullptr, 5, 2); }); }, 0, "Null handle",
       OnePiece},
      {"start of a null instance", [](Fixture&) { return Void([&] { Start(nullptr); }); }, 0, "Null handle", Nothing},
      {"stop of a null instance", [](Fixture&) { return Void([&] { Stop(nullptr); }); }, 0, "Null handle", Nothing},
      {"pause of a null instance", [](Fixture&) { return Void([&] { Pause(nullptr); }); }, 0, "Null handle", Nothing},
      {"count of a null instance", [](Fixture&) { return int64_t{GetResultPiecesCount(nullptr)}; }, -1, "Null handle",
       Nothing},
      {"waste count of a null instance", [](Fixture&) { return int64_t{GetUsableWasteRectanglesCount(nullptr)}; }, -1,
       "Null handle", Nothing},
      {"progress into null", [](Fixture& aF) { return Void([&] { GetProgress(aF.Instance, nullptr); }); }, 0,
       "Output record is null", Nothing},
      {"group with an instance", [](Fixture& aF) { return Void([&] { DestroyNestingGroup(aF.Ready); }); }, 0,
       "Group still has 1 instances", OnePiece},
  };
}

// The casts change the type and not the address. The compiler can then no longer catch the mix-up,
// and the library has to find out the kind of the handle by itself.
TNestingGroup* AsGroup(TNestingInstance* aInstance) { return reinterpret_cast<TNestingGroup*>(aInstance); }
TNestingInstance* AsInstance(TNestingGroup* aGroup) { return reinterpret_cast<TNestingInstance*>(aGroup); }

// A group or an instance created and destroyed again: its handle is one the library no longer knows.
TNestingGroup* DestroyedGroup() {
  // The creation and the destruction both succeed and so leave an empty error text; what the case
  // reads afterwards comes from its own call. The returned address must serve as a handle only and
  // not be read through.
  TNestingGroup* lGroup = CreateNestingGroup(&theParams);
  DestroyNestingGroup(lGroup);
  return lGroup;
}

// The fixture's group is used and has one instance again on return, which is what OneInstance then
// expects.
TNestingInstance* DestroyedInstance(Fixture& aFixture) {
  TNestingInstance* lInstance = CreateNestingInstance(aFixture.Ready, &theOptions, &theNoCallbacks, &theSheet);
  DestroyNestingInstance(lInstance);
  return lInstance;
}

// Handles of the other kind, destroyed ones and ones the library never gave out are refused without being followed.
std::vector<BadInput> HandleCases() {
  // The kind that was passed comes first and the kind the call needs second.
  static const char* const lInstanceAsGroup = "Handle is a nesting instance, not a nesting group";
  static const char* const lGroupAsInstance = "Handle is a nesting group, not a nesting instance";
  return {
      {"instance initialised as a group",
       [](Fixture& aF) { return Void([&] { InitializeNestingGroup(AsGroup(aF.Instance)); }); }, 0, lInstanceAsGroup,
       OnePiece},
      {"shape added to an instance",
       [](Fixture& aF) { return Void([&] { AddShape(AsGroup(aF.Instance), &theShape6); }); }, 0, lInstanceAsGroup,
       OnePiece},
      {"contour added to an instance",
       [](Fixture& aF) {
         return Void([&] { AddShapePathFromVertexPoints(AsGroup(aF.Instance), 5, theSquare, 4, 0); });
       },
       0, lInstanceAsGroup, OnePiece},
      {"instance of an instance", [](Fixture& aF) { return NewInstance(AsGroup(aF.Instance), theSheet); }, 0,
       lInstanceAsGroup, OneInstance},
      {"instance destroyed as a group",
       [](Fixture& aF) { return Void([&] { DestroyNestingGroup(AsGroup(aF.Instance)); }); }, 0, lInstanceAsGroup,
       OnePiece},
      {"group started as an instance", [](Fixture& aF) { return Void([&] { Start(AsInstance(aF.Ready)); }); }, 0,
       lGroupAsInstance, OneInstance},
      {"piece added to a group", [](Fixture& aF) { return Void([&] { AddPiece(AsInstance(aF.Open), 5, 2); }); }, 0,
       lGroupAsInstance, OneContour},
      {"result count of a group", [](Fixture& aF) { return int64_t{GetResultPiecesCount(AsInstance(aF.Ready))}; }, -1,
       lGroupAsInstance, OneInstance},
      {"group destroyed as an instance",
       [](Fixture& aF) { return Void([&] { DestroyNestingInstance(AsInstance(aF.Open)); }); }, 0, lGroupAsInstance,
       OneContour},
      {"group destroyed twice", [](Fixture&) { return Void([&] { DestroyNestingGroup(DestroyedGroup()); }); }, 0,
       "Unknown nesting group handle", Nothing},
      {"destroyed group initialised", [](Fixture&) { return Void([&] { InitializeNestingGroup(DestroyedGroup()); }); },
       0, "Unknown nesting group handle", Nothing},
      {"instance destroyed twice",
       [](Fixture& aF) { return Void([&] { DestroyNestingInstance(DestroyedInstance(aF)); }); }, 0,
       "Unknown nesting instance handle", OneInstance},
      {"destroyed instance started", [](Fixture& aF) { return Void([&] { Start(DestroyedInstance(aF)); }); }, 0,
       "Unknown nesting instance handle", OneInstance},
      {"progress of a handle never given out",
       [](Fixture&) {
         // Serves both as the foreign handle and as the output. It starts at 7 so that a write of
         // 0 would show too: the result is 7 - 7 = 0 just when the value was left alone.
         uint64_t lProgress = 7;
         GetProgress(reinterpret_cast<TNestingInstance*>(&lProgress), &lProgress);
         return static_cast<int64_t>(lProgress) - 7;
       },
       0, "Unknown nesting instance handle", Nothing},
  };
}

// A new table takes part in the test once its function is listed here.
std::vector<BadInput> BadInputs() {
  std::vector<BadInput> lCases;
  for (const auto& lGroup :
       {GroupCases(), ShapeCases(), ContourCases(), InstanceCases(), EdgingCases(), RunCases(), HandleCases()})
    lCases.insert(lCases.end(), lGroup.begin(), lGroup.end());
  return lCases;
}

TEST(KvNestingApi, BadInputFailsAndChangesNothing) {
  for (const BadInput& lCase : BadInputs()) {
    // Built anew for each case, so a case that does change something cannot spoil the next one.
    Fixture lFixture;
    // An assertion that ends the whole test, since results from a fixture with an error would mean
    // nothing. The checks after it let the loop go on, so one run reports several failing cases.
    ASSERT_STREQ(NestingGetLastError(), "") << lCase.theName;
    EXPECT_EQ(lCase.theCall(lFixture), lCase.theResult) << lCase.theName;
    EXPECT_EQ(NestingGetLastError(), lCase.theText) << lCase.theName;
    EXPECT_TRUE(lCase.theUnchanged(lFixture)) << lCase.theName << ": changed";
  }
}

// No run has taken place, so the instance has 0 results and even index 0 is out of range.
TEST(KvNestingApi, GettersOutOfRangeLeaveTheRecordAlone) {
  Fixture lFixture;
  TResultPiece lPiece;
  // A pattern other than 0 makes it visible if the call clears the record before it finds the
  // index invalid.
  std::memset(&lPiece, 0x5A, sizeof lPiece);
  const TResultPiece lBefore = lPiece;
  for (int32_t lIndex : {-1, 0, 5}) {
    GetResultPiece(lFixture.Instance, lIndex, &lPiece);
    EXPECT_EQ(NestingGetLastError(), "Index " + std::to_string(lIndex) + " out of range (count 0)");
    EXPECT_EQ(std::memcmp(&lPiece, &lBefore, sizeof lPiece), 0);
  }
  TUsableWasteRect lRect;
  std::memset(&lRect, 0x5A, sizeof lRect);
  GetUsableWasteRectangle(lFixture.Instance, 0, &lRect);
  EXPECT_STREQ(NestingGetLastError(), "Index 0 out of range (count 0)");
  // Both records were filled with the same byte, so an untouched theTopY equals the theX saved
  // from the other record. The pattern is an ordinary number and not a NaN, so the comparison can
  // hold.
  EXPECT_EQ(lRect.theTopY, lBefore.theX);
  GetResultPiece(nullptr, 0, &lPiece);
  EXPECT_STREQ(NestingGetLastError(), "Null handle");
  GetResultPiece(lFixture.Instance, 0, nullptr);
  EXPECT_STREQ(NestingGetLastError(), "Output record is null");
}

TEST(KvNestingApi, ErrorTextIsClearedBySuccessAndKeptPerThread) {
  Fixture lFixture;
  AddPiece(lFixture.Instance, 6, 1);
  EXPECT_STREQ(NestingGetLastError(), "Unknown shape id 6");
  // Reading the text is not a call that clears it.
  EXPECT_STREQ(NestingGetLastError(), "Unknown shape id 6");
  std::string lOther;
  // The new thread has made no failing call, so it must see an empty text while this thread still
  // holds its error. The join comes before lOther is read.
  std::thread([&] { lOther = NestingGetLastError(); }).join();
  EXPECT_EQ(lOther, "");
  // The count of 0 is a success, and that is what clears the text left by AddPiece.
  EXPECT_EQ(GetResultPiecesCount(lFixture.Instance), 0);
  EXPECT_STREQ(NestingGetLastError(), "");
  // Destroying a null handle is accepted without an error, unlike the other calls, which report a
  // null handle.
  DestroyNestingGroup(nullptr);
  DestroyNestingInstance(nullptr);
  EXPECT_STREQ(NestingGetLastError(), "");
}

// The instance of the running test, for the callbacks.
TNestingInstance* theRunning = nullptr;
// Kept outside the test because the callback is a plain function that cannot capture; the test
// clears it before the run.
std::vector<std::string> theTexts;

// The text is saved after each call, as the next one would replace it. The destruction comes last,
// after the two calls that need the instance.
void CallIntoTheRunningInstance(void*) {
  AddPiece(theRunning, 5, 9);
  theTexts.push_back(NestingGetLastError());
  Start(theRunning);
  theTexts.push_back(NestingGetLastError());
  DestroyNestingInstance(theRunning);
  theTexts.push_back(NestingGetLastError());
}

TEST(KvNestingApi, RunningInstanceRefusesPiecesStartAndDestroy) {
  Fixture lFixture;
  const TCallbacks lCallbacks{CallIntoTheRunningInstance, nullptr, nullptr, nullptr, nullptr, nullptr};
  theRunning = CreateNestingInstance(lFixture.Ready, &theOptions, &lCallbacks, &theSheet);
  ASSERT_NE(theRunning, nullptr);
  theTexts.clear();
  // Returns once the run is over, so the texts collected by the callback can be checked right
  // after it.
  Start(theRunning);
  // The refused calls inside the callback left an error text on the way; the successful outer call
  // must not end with it.
  EXPECT_STREQ(NestingGetLastError(), "");
  // Exactly three texts also means that the callback came once in this run, although no piece was
  // added.
  EXPECT_EQ(theTexts, std::vector<std::string>(3, "Instance is running"));
  // The same call that was refused during the run is accepted now. It must come before the fixture
  // ends, whose group could not be destroyed otherwise.
  DestroyNestingInstance(theRunning);
  EXPECT_STREQ(NestingGetLastError(), "");
}

TEST(KvNestingApi, TenthOfADegreeMirroredIsTheMostOrientationsAccepted) {
  // The finest step the engine passes; the bound of the orientations is the count it gives.
  TNestingGroup* lGroup = CreateNestingGroup(&theParams);
  // 360 / 0.1 gives 3600 orientations, and mirroring doubles them to 7200. That equals the bound,
  // so the bound itself is still allowed.
  const TShapeRec lShape{8, 0.0, 4, 0.1, 1, {0, 0, 0}};
  AddShape(lGroup, &lShape);
  AddShapePathFromVertexPoints(lGroup, 8, theSquare, 4, 0);
  InitializeNestingGroup(lGroup);
  EXPECT_STREQ(NestingGetLastError(), "");
  // Read through the object behind the handle, so it has to come before the group is destroyed.
  EXPECT_EQ(reinterpret_cast<const KvNestingGroup*>(lGroup)->Shape(8).Orientations[2].size(), 7200u);
  DestroyNestingGroup(lGroup);
}

TEST(KvNestingApi, ShapesWithoutContoursAreAccepted) {
  TNestingGroup* lGroup = CreateNestingGroup(&theParams);
  const TShapeRec lBare{8, 0.0, 7, 0.0, 1, {0, 0, 0}};
  AddShape(lGroup, &lBare);
  // A null list is accepted when the count is 0; with a count of 3 the same pointer is refused.
  AddShapePathFromPathPoints(lGroup, 8, nullptr, 0, 0);
  EXPECT_STREQ(NestingGetLastError(), "");
  InitializeNestingGroup(lGroup);
  TNestingInstance* lInstance = CreateNestingInstance(lGroup, &theOptions, &theNoCallbacks, &theSheet);
  AddPiece(lInstance, 8, 1);
  // A piece without an outline must neither fail the run nor appear among the results, hence an
  // empty text and a count of 0.
  Start(lInstance);
  EXPECT_STREQ(NestingGetLastError(), "");
  EXPECT_EQ(GetResultPiecesCount(lInstance), 0);
  DestroyNestingInstance(lInstance);
  DestroyNestingGroup(lGroup);
  EXPECT_STREQ(NestingGetLastError(), "");
}

}  // namespace
