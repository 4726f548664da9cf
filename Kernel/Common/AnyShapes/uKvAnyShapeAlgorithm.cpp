/*
 * Drives the nesting library to place outlines on a stock sheet and turns its answers into used
 * sheets and cuts. Initialize fills a class-level state with one group per material and each
 * format's shape; Configure opens an instance in the sheet's group, and Run starts it, receives
 * results through callbacks on its own thread and closes it. The pieces' list indexes travel
 * through the library as keys and lead back to the formats. Cancel and RequestSuspend may come
 * from other threads, so the instance and its flags are guarded by a lock, and closing waits for
 * control calls in flight.
 */
#include "AnyShapes/uKvAnyShapeAlgorithm.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "AnyShapes/uKvNestingContours.h"
#include "Base/uKvTools.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvPieceConfigList.h"
#include "Driver/uOptimization.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"
#include "uZrLog.h"
#include "uZrPathData.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvAnyShapeAlgorithm";
// Added to every shape's grow distance: the library nests its curves flattened to chords and the engine rounds the
// positions it reads, so that the true outline may stand out of the nested one by a length unit.
constexpr double cOutlineAllowance = 1.0;
// The chord distance to which the curves of an outline are cut before they go to the library, which then grows the
// shape by as much: the library's own flattening is so fine that round pieces take it seconds each to place.
constexpr float cCurveFlatness = 25.0f;

// The class-level state of one optimisation: set up and taken down on the thread that starts and ends it, read by
// the tasks in between.
struct TClassState {
  // Keyed by material id. The map owns the handles, and DestroyGroups gives them back to the
  // library.
  std::map<std::int64_t, TNestingGroup*> NestingGroups;
  // Format ids across the groups, so that a format named by several piece configs goes to the
  // library once.
  std::set<std::int64_t> AddedShapes;
  // Formats whose outline gave no contour: their pieces are not handed to the library.
  std::set<std::int64_t> SkippedShapes;
  // The table the groups were made with, for their destruction.
  TKvNestingFunctions Library;
};

// The state has no lock of its own: Initialize and Finalize write it, and tasks may read it only
// between the two.
TClassState& ClassState() {
  static TClassState lState;
  return lState;
}

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// rounded value must fit in 32 bits.
std::int32_t RoundEven(double aValue) { return static_cast<std::int32_t>(std::nearbyint(aValue)); }

// The library mirrors by negating y after its turn, the engine's outline by negating x after its turn: the same
// outline when the engine turns a mirrored piece by another half turn.
std::uint16_t RotationOf(double aAngle, bool aMirrored) {
  // The result is in tenths of a degree from 0 to 3599. A mirrored piece at 270 degrees becomes
  // 450, then 90, and gives 900; an unmirrored one at -90 becomes 270 and gives 2700.
  double lAngle = aMirrored ? aAngle + 180.0 : aAngle;
  lAngle = std::fmod(lAngle, 360.0);
  if (lAngle < 0) lAngle += 360.0;
  // The second modulo is needed because rounding can reach a full turn: 359.96 degrees rounds to
  // 3600 tenths, which must become 0.
  std::int32_t lTenths = RoundEven(lAngle / 0.1) % 3600;
  return static_cast<std::uint16_t>(lTenths);
}

// The recycle sizes are the effective ones that WasteScore also rates offcuts by, so the group and
// the score work from the same limits.
TGroupParams GroupParamsOf(const IMaterial& aMaterial) {
  TGroupParams lParams{};
  lParams.theKerf = aMaterial.GetKerf();
  const std::shared_ptr<IDevice> lDevice = aMaterial.GetDevice();
  lParams.theMinCutDistance = lDevice ? lDevice->GetMinCutDistance() : 0;
  lParams.theMinShorterSide = aMaterial.GetEffectiveMinShorterRecycleSize();
  lParams.theMinLongerSide = aMaterial.GetEffectiveMinLongerRecycleSize();
  lParams.thePreferredShorterSide = aMaterial.GetEffectivePrefShorterRecycleSize();
  lParams.thePreferredLongerSide = aMaterial.GetEffectivePrefLongerRecycleSize();
  lParams.theQualityLevel = static_cast<std::int32_t>(aMaterial.GetQualityLevel());
  return lParams;
}

// aCurved must say whether the contours were flattened with cCurveFlatness, because the offset
// makes up for that loss. With a surplus of 300 and a margin of 100, a straight outline grows by
// 300 - 100 + 1 = 201 and a curved one by 226.
TShapeRec ShapeRecOf(const IFormat& aFormat, const IMaterial& aMaterial, bool aCurved) {
  TShapeRec lShape{};
  lShape.theId = aFormat.GetId();
  // The outline the cuts follow is grown by the totals of surplus and margin.
  lShape.theOffset = static_cast<double>(aFormat.GetTotalSurplus()) - static_cast<double>(aFormat.GetTotalMargin()) +
                     cOutlineAllowance + (aCurved ? cCurveFlatness : 0.0);
  const TOrnaments lOrnaments = aFormat.GetOrnament();
  // A bit set, since a format may allow several orientations: by length and none together give 1 +
  // 4 = 5. Configure uses the same values for the sheet's grain, so the two places must change
  // together.
  lShape.theOrientationVariants = ((lOrnaments & OrnamentBit(oByLength)) != 0 ? 1 : 0) |
                                  ((lOrnaments & OrnamentBit(oByWidth)) != 0 ? 2 : 0) |
                                  ((lOrnaments & OrnamentBit(oNone)) != 0 ? 4 : 0);
  // The format holds its step in tenths of a degree and the record takes degrees: 900 becomes
  // 90.0. A material that must not be rotated gives 0.0, whatever the format says.
  lShape.theRotationStep = aMaterial.GetCanRotate() ? aFormat.GetRotationStep() * 0.1 : 0.0;
  lShape.theMirroringAllowed = aMaterial.GetCanMirror() ? 1 : 0;
  return lShape;
}

// A material on "any-shapes" whose device cuts rectangles only would get outlines its saw cannot make.
void CheckMaterial(const IMaterial& aMaterial) {
  const std::shared_ptr<IDevice> lDevice = aMaterial.GetDevice();
  // A material without a device is refused too, as nothing then vouches for its cutting of shapes.
  if (lDevice && lDevice->GetCanCutAnyShapes()) return;
  throw EArgumentException(fmt::format(
      "Material {} uses the \"any-shapes\" algorithm, but its device cannot cut any shapes; set the device's "
      "canCutAnyShapes to true or choose another material.algorithm.",
      aMaterial.GetId()));
}

// Adds the format's shape and its contours to aGroup; false when its outline has no contour to nest.
bool AddShapeTo(const TKvNestingFunctions& aLibrary, TNestingGroup* aGroup, const IFormat& aFormat,
                const IMaterial& aMaterial) {
  // The outline is taken unturned and unmirrored, because the library chooses both for each piece.
  // Surplus and margin reach it through theOffset of the shape record.
  const TZrPathData lPath(aFormat.GetShapePath(0.0, false, false, false));
  const bool lCurved = HasCurves(lPath);
  const std::vector<TKvNestingContour> lContours = NestingContoursOf(lPath, lCurved ? cCurveFlatness : 0.0f);
  // Left before the first library call, so a skipped format leaves no empty shape in the group.
  if (lContours.empty()) return false;
  const TShapeRec lShape = ShapeRecOf(aFormat, aMaterial, lCurved);
  // The shape goes in before its contours, which refer to it by the format id. The library reports
  // failures through its last error, hence the check after each call.
  aLibrary.AddShape(aGroup, &lShape);
  TKvNestingLibrary::CheckLastError(aLibrary);
  for (const TKvNestingContour& lContour : lContours) {
    aLibrary.AddShapePathFromPathPoints(aGroup, aFormat.GetId(), lContour.Points.data(),
                                        static_cast<std::uint32_t>(lContour.Points.size()), lContour.IsHole ? 1 : 0);
    TKvNestingLibrary::CheckLastError(aLibrary);
  }
  return true;
}

// A null aLibrary means that no table was loaded and so no group exists; the sets are cleared all
// the same. Errors of the destruction are not looked at, since this also runs while another
// failure is being passed on.
void DestroyGroups(const TKvNestingFunctions* aLibrary) noexcept {
  TClassState& lState = ClassState();
  if (aLibrary != nullptr)
    for (const auto& [lId, lGroup] : lState.NestingGroups) aLibrary->DestroyNestingGroup(lGroup);
  lState.NestingGroups.clear();
  lState.AddedShapes.clear();
  lState.SkippedShapes.clear();
}

// aLibrary is set as soon as the table is loaded, not on return. If a later step throws,
// Initialize can thus still destroy the groups made up to then.
void InitializeGroups(const TKvPieceConfigList& aPieces, const TKvNestingFunctions*& aLibrary) {
  TClassState& lState = ClassState();
  const std::shared_ptr<IFormats> lFormats = dmNxCommon != nullptr ? dmNxCommon->Formats() : nullptr;
  if (!lFormats) return;
  for (const TKvPieceConfig& lConfig : aPieces.Items()) {
    const std::shared_ptr<IFormat> lFormat = lFormats->GetById(lConfig.Id);
    const std::shared_ptr<IMaterial> lMaterial = lFormat ? lFormat->GetMaterial() : nullptr;
    // Formats of other algorithms are passed over before the library is touched, so an
    // optimisation without "any-shapes" never loads it.
    if (!lMaterial || KvAlgorithmSelection().MaterialAlgorithmName(lMaterial) != TKvAnyShapeAlgorithm::cName) continue;
    if (aLibrary == nullptr) {
      // The library is loaded by the first optimisation that needs it.
      lState.Library = TKvNestingLibrary::Functions();
      aLibrary = &lState.Library;
    }
    auto lGroup = lState.NestingGroups.find(lMaterial->GetId());
    if (lGroup == lState.NestingGroups.end()) {
      CheckMaterial(*lMaterial);
      const TGroupParams lParams = GroupParamsOf(*lMaterial);
      TNestingGroup* lHandle = aLibrary->CreateNestingGroup(&lParams);
      TKvNestingLibrary::CheckLastError(*aLibrary);
      if (lHandle == nullptr) throw Exception("The nesting library gave no group.");
      lGroup = lState.NestingGroups.emplace(lMaterial->GetId(), lHandle).first;
    }
    const std::int64_t lId = lFormat->GetId();
    // Skipped formats are remembered as well, so the warning below appears once per format and not
    // once per piece config.
    if (lState.AddedShapes.count(lId) != 0 || lState.SkippedShapes.count(lId) != 0) continue;
    if (AddShapeTo(*aLibrary, lGroup->second, *lFormat, *lMaterial)) {
      lState.AddedShapes.insert(lId);
    } else {
      lState.SkippedShapes.insert(lId);
      ZrApplication().Log().Warning(
          fmt::format("Piece {} has no outline of three or more points; it is not placed.", lId));
    }
  }
  if (aLibrary == nullptr) return;
  // A second pass, because the configs of different materials may alternate: a group is complete
  // only after the last config has been seen.
  for (const auto& [lId, lGroup] : lState.NestingGroups) {
    aLibrary->InitializeNestingGroup(lGroup);
    TKvNestingLibrary::CheckLastError(*aLibrary);
  }
}

// The path's points as cuts, every coordinate rounded (ties to even).
void AddPathCuts(const TZrPathData& aPath, TCuts& aCuts) {
  // lCurrent is the end of the last segment and lStart the beginning of the contour, to which a
  // closing line returns.
  TZrPointF lCurrent, lStart;
  TZrPointF lControl[2];
  bool lClosed = false;
  std::int32_t lCurvePoints = 0;
  const auto lLine = [&](TZrPointF aFrom, TZrPointF aTo) {
    aCuts.Add(-1)->SetLine(RoundEven(aFrom.X), RoundEven(aFrom.Y), RoundEven(aTo.X), RoundEven(aTo.Y));
  };
  for (const TZrPathPoint& lPoint : aPath.Points()) {
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo:
        lCurrent = lStart = lPoint.Point;
        lClosed = false;
        break;
      case TZrPathPointKind::LineTo:
        lLine(lCurrent, lPoint.Point);
        lCurrent = lPoint.Point;
        lCurvePoints = 0;
        break;
      case TZrPathPointKind::CurveTo:
        // A curve arrives as three CurveTo points in a row: two control points, then the end. The
        // first two are stored in lControl[0] and lControl[1], and the third emits the cut and
        // resets the count.
        if (++lCurvePoints < 3) {
          lControl[lCurvePoints - 1] = lPoint.Point;
          break;
        }
        {
          TCut* lCut = aCuts.Add(-1);
          lCut->SetKind(ckCurve);
          lCut->SetLine(RoundEven(lCurrent.X), RoundEven(lCurrent.Y), RoundEven(lPoint.Point.X),
                        RoundEven(lPoint.Point.Y));
          // The cut's ends are in SetLine; the Xp and Yp pairs carry the control points, Pos for
          // the one after the start and Tar for the one before the end.
          lCut->SetPosXp(RoundEven(lControl[0].X));
          lCut->SetPosYp(RoundEven(lControl[0].Y));
          lCut->SetTarXp(RoundEven(lControl[1].X));
          lCut->SetTarYp(RoundEven(lControl[1].Y));
        }
        lCurrent = lPoint.Point;
        lCurvePoints = 0;
        break;
      case TZrPathPointKind::Close:
        // The flag keeps a repeated Close from adding the closing line twice.
        if (!lClosed) lLine(lCurrent, lStart);
        lClosed = true;
        break;
    }
  }
  // A path that ends without Close is closed here, so that its last contour goes all the way
  // round. A path of a single point gives no line.
  if (!lClosed && aPath.Count() > 1) lLine(lCurrent, lStart);
}

}  // namespace

// ---- Class level -----------------------------------------------------------------------------------------------

void TKvAnyShapeAlgorithm::Initialize(const TKvPieceConfigList& aPieces) {
  TClassState& lState = ClassState();
  // The state serves one optimisation at a time, so the previous one must have been finalised.
  ZrAssert(lState.NestingGroups.empty() && lState.AddedShapes.empty() && lState.SkippedShapes.empty(), cUnit);
  const TKvNestingFunctions* lLibrary = nullptr;
  try {
    InitializeGroups(aPieces, lLibrary);
  } catch (...) {
    // Leaves the state empty after a failure; otherwise the assertion above would stop the next
    // optimisation.
    DestroyGroups(lLibrary);
    throw;
  }
}

void TKvAnyShapeAlgorithm::Finalize() {
  TClassState& lState = ClassState();
  // Without groups the stored table may never have been filled, so it is not passed on.
  DestroyGroups(lState.NestingGroups.empty() ? nullptr : &lState.Library);
}

std::int32_t TKvAnyShapeAlgorithm::GroupCount() { return static_cast<std::int32_t>(ClassState().NestingGroups.size()); }

bool TKvAnyShapeAlgorithm::HasShape(std::int64_t aFormatId) { return ClassState().AddedShapes.count(aFormatId) != 0; }

// ---- Instance --------------------------------------------------------------------------------------------------

TKvAnyShapeAlgorithm::TKvAnyShapeAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {
  SetRequireAI(true);
  SetExternalTransformation(true);
  SetDefaults();
}

TKvAnyShapeAlgorithm::~TKvAnyShapeAlgorithm() {
  // Quiet, since an exception that leaves a destructor ends the program.
  if (theInstance != nullptr) CloseNestingInstance(true);
}

TKvAnyShapeAlgorithm::TState TKvAnyShapeAlgorithm::GetState() const {
  const std::lock_guard lGuard(theLifecycleLock);
  return theState;
}

bool TKvAnyShapeAlgorithm::HasInstance() const {
  const std::lock_guard lGuard(theLifecycleLock);
  return theInstance != nullptr;
}

void TKvAnyShapeAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  {
    // The lock is released again before HasInstance and CloseNestingInstance, which take it
    // themselves; the mutex is not recursive.
    const std::lock_guard lGuard(theLifecycleLock);
    ZrAssert(theState != sStarted, cUnit);
  }
  if (HasInstance()) CloseNestingInstance(false);
  const std::lock_guard lGuard(theLifecycleLock);
  // Without an instance to close, a Cancel may have left sCanceled behind, and the next Run would
  // then not start the library.
  theState = sIdle;
  theSheet.reset();
  theTryConfig = nullptr;
  thePieces = nullptr;
  theMyPieces.clear();
  SetDefaults();
}

void TKvAnyShapeAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                     const TKvAlgorithmPieces& aPieces, std::int32_t /*aCutShiftTotalLimit*/) {
  if (!aSheet) throw EArgumentNilException("aSheet");
  // Closing also sets the state back to idle, so a Cancel of the earlier attempt does not carry
  // over to this one.
  if (HasInstance()) CloseNestingInstance(false);
  theSheet = aSheet;
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  theCallbackFailure = nullptr;

  TSheetRec lSheet{};
  lSheet.theId = aSheet->GetId();
  lSheet.theWidth = aSheet->GetWidth();
  lSheet.theLength = aSheet->GetLength();
  // The record starts zeroed, so a sheet without edging has edges of 0.
  if (const std::shared_ptr<IRectangle> lEdging = aSheet->GetEdging()) {
    lSheet.theEdgingNorth = lEdging->GetNorth();
    lSheet.theEdgingEast = lEdging->GetEast();
    lSheet.theEdgingSouth = lEdging->GetSouth();
    lSheet.theEdgingWest = lEdging->GetWest();
  }
  const TOrnament lOrnament = aSheet->GetOrnament();
  lSheet.theGrainFlags = lOrnament == oByLength ? 1 : lOrnament == oByWidth ? 2 : 4;
  std::vector<TKvAPISheetDefect> lDefects;
  if (const std::shared_ptr<ISheetDefects> lList = aSheet->GetDefects())
    for (std::int32_t i = 0; i < lList->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> lDefect = lList->GetItems(i);
      // The first value is the defect's far edge in Y, not its position. A defect at PosX 100 and
      // PosY 200 with width 50 and length 80 is passed as 250, 100, 50, 80.
      lDefects.push_back({static_cast<double>(lDefect->GetPosY()) + lDefect->GetWidth(),
                          static_cast<double>(lDefect->GetPosX()), static_cast<double>(lDefect->GetWidth()),
                          static_cast<double>(lDefect->GetLength())});
    }
  // The record points into lDefects, which must therefore stay alive and unchanged until the
  // instance has been created.
  lSheet.theDefects = lDefects.empty() ? nullptr : lDefects.data();
  lSheet.theDefectCount = static_cast<std::uint32_t>(lDefects.size());

  const TOptions lOptions{1, 1, 250, 250};
  // The object itself is the user data that Guarded casts back, so it must stay at its address
  // while the instance lives.
  const TCallbacks lCallbacks{&CallbackComplete,        &CallbackFoundBetter, &CallbackProgress,
                              &CallbackReadyForSuspend, &CallbackWasteScore,  this};
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  // A sheet without a material looks up -1 and so normally ends in the same error as a material
  // without a group.
  const auto lGroup = ClassState().NestingGroups.find(lMaterial ? lMaterial->GetId() : -1);
  if (lGroup == ClassState().NestingGroups.end())
    throw EListError(
        fmt::format("No nesting group for the material of stock item {}: the optimisation did not "
                    "prepare \"any-shapes\" for it.",
                    aSheet->GetId()));
  theLibrary = TKvNestingLibrary::Functions();
  TNestingInstance* lInstance = theLibrary.CreateNestingInstance(lGroup->second, &lOptions, &lCallbacks, &lSheet);
  TKvNestingLibrary::CheckLastError(theLibrary);
  if (lInstance == nullptr) throw Exception("The nesting library gave no instance.");
  {
    const std::lock_guard lGuard(theLifecycleLock);
    theInstance = lInstance;
  }
  theMyPieces.clear();
  // These are plain pointers. The pieces must outlive the run, because ReadNestingResult follows
  // them for each result.
  for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) theMyPieces.push_back(aPieces.GetItems(i));
  try {
    AddNestingPieces();
  } catch (...) {
    // Quiet, so that the failure of adding the pieces is the one the caller sees.
    CloseNestingInstance(true);
    throw;
  }
}

// The key is the index in theMyPieces, counted over skipped pieces too. If the second of three
// pieces is skipped, the library gets keys 0 and 2, and key 2 still finds the third piece.
void TKvAnyShapeAlgorithm::AddNestingPieces() {
  const std::set<std::int64_t>& lSkipped = ClassState().SkippedShapes;
  for (std::size_t i = 0; i < theMyPieces.size(); ++i) {
    const std::int64_t lFormatId = theMyPieces[i]->GetFormat()->GetId();
    if (lSkipped.count(lFormatId) != 0) continue;
    theLibrary.AddPiece(theInstance, lFormatId, static_cast<std::int64_t>(i));
    TKvNestingLibrary::CheckLastError(theLibrary);
  }
}

void TKvAnyShapeAlgorithm::Run() {
  bool lWasIdle = false;
  TNestingInstance* lInstance = nullptr;
  {
    const std::lock_guard lGuard(theLifecycleLock);
    if (theRunActive || theClosing) throw Exception("Algorithm already started!");
    // False after a Cancel that followed Configure. Start is then left out, but the instance is
    // still destroyed and DoFinished still called.
    lWasIdle = theState == sIdle;
    ZrAssert(!lWasIdle || theInstance != nullptr, cUnit);
    theRunActive = true;
    if (lWasIdle) {
      theState = sStarted;
      // From here on ControlNestingInstance lets stop and pause through, even just before Start is
      // entered.
      theRunning = true;
    }
    lInstance = theInstance;
  }
  theCallbackFailure = nullptr;
  try {
    if (lWasIdle) {
      // The callbacks come in during this call, and a failure inside one is found in
      // theCallbackFailure after it returns.
      theLibrary.Start(lInstance);
      TKvNestingLibrary::CheckLastError(theLibrary);
    }
  } catch (...) {
    CloseNestingInstance(true);
    throw;
  }
  // After a failed callback the closing is quiet, so that the callback's failure is reported and
  // not a later one of the destruction.
  CloseNestingInstance(theCallbackFailure != nullptr);
  if (theCallbackFailure) std::rethrow_exception(std::exchange(theCallbackFailure, nullptr));
  DoFinished();
}

void TKvAnyShapeAlgorithm::Cancel() { ControlNestingInstance(cStop); }

void TKvAnyShapeAlgorithm::RequestSuspend() { ControlNestingInstance(cPause); }

void TKvAnyShapeAlgorithm::ControlNestingInstance(TControl aControl) {
  TNestingInstance* lInstance = nullptr;
  {
    const std::lock_guard lGuard(theLifecycleLock);
    // Set before the check below, so that a Cancel between Configure and Run is remembered
    // although there is no running instance to stop.
    if (aControl == cStop) theState = sCanceled;
    if (!theRunning || theClosing || theInstance == nullptr) return;
    lInstance = theInstance;
    // Counts the call that follows without the lock. CloseNestingInstance waits for the count to
    // fall to 0, so lInstance cannot be destroyed under it.
    ++theControlCalls;
  }
  try {
    // Fetches its own copy of the table, because theLibrary is not guarded by the lock.
    const TKvNestingFunctions lLibrary = TKvNestingLibrary::Functions();
    (aControl == cStop ? lLibrary.Stop : lLibrary.Pause)(lInstance);
  } catch (...) {
    // Stop and Pause do not fail; the table is in place while an instance lives.
  }
  const std::lock_guard lGuard(theLifecycleLock);
  if (--theControlCalls == 0) theControlsIdle.notify_all();
}

// The caller must not hold theLifecycleLock, and a stop or pause call must not lead here, since it
// would wait for itself.
void TKvAnyShapeAlgorithm::CloseNestingInstance(bool aQuiet) {
  TNestingInstance* lInstance = nullptr;
  {
    std::unique_lock lGuard(theLifecycleLock);
    // Set before the wait: new control calls now turn back, so the count can only fall, and a
    // second Run is refused.
    theClosing = true;
    theRunning = false;
    lInstance = theInstance;
    // No stop or pause call may still be on its way into the instance.
    theControlsIdle.wait(lGuard, [this] { return theControlCalls == 0; });
  }
  std::exception_ptr lFailure;
  if (lInstance != nullptr) {
    theLibrary.DestroyNestingInstance(lInstance);
    try {
      TKvNestingLibrary::CheckLastError(theLibrary);
    } catch (...) {
      // Kept until the members are reset, so that the object can be configured again even when the
      // destruction failed.
      lFailure = std::current_exception();
    }
  }
  {
    const std::lock_guard lGuard(theLifecycleLock);
    theInstance = nullptr;
    theState = sIdle;
    theRunActive = false;
    theClosing = false;
  }
  if (lFailure && !aQuiet) std::rethrow_exception(lFailure);
}

// ---- Callbacks -------------------------------------------------------------------------------------------------

template <typename THandler>
void TKvAnyShapeAlgorithm::Guarded(void* aUserData, THandler&& aHandler) {
  auto& lSelf = *static_cast<TKvAnyShapeAlgorithm*>(aUserData);
  if (lSelf.theCallbackFailure) return;
  try {
    aHandler(lSelf);
  } catch (...) {
    // No exception may unwind through the library: the first is kept for Run, and the run is stopped.
    lSelf.theCallbackFailure = std::current_exception();
    // Called directly and not through Cancel, so the state does not become sCanceled because of a
    // failure.
    lSelf.theLibrary.Stop(lSelf.theInstance);
  }
}

// The final result is read with its usable waste; the better results on the way, in
// CallbackFoundBetter, are read without it.
void TKvAnyShapeAlgorithm::CallbackComplete(void* aUserData) {
  Guarded(aUserData, [](TKvAnyShapeAlgorithm& aSelf) { aSelf.HandleResult(true); });
}

void TKvAnyShapeAlgorithm::CallbackFoundBetter(void* aUserData) {
  Guarded(aUserData, [](TKvAnyShapeAlgorithm& aSelf) { aSelf.HandleResult(false); });
}

void TKvAnyShapeAlgorithm::CallbackProgress(void* aUserData) {
  Guarded(aUserData, [](TKvAnyShapeAlgorithm& aSelf) { aSelf.HandleProgress(); });
}

void TKvAnyShapeAlgorithm::CallbackReadyForSuspend(void* aUserData) {
  Guarded(aUserData, [](TKvAnyShapeAlgorithm& aSelf) { aSelf.DoReadyForSuspend(); });
}

double TKvAnyShapeAlgorithm::CallbackWasteScore(void* aUserData, double aSide1, double aSide2) {
  // Returned when the handler fails or an earlier failure bars it, as the library needs a number
  // in either case.
  double lScore = 0.0;
  Guarded(aUserData, [&](TKvAnyShapeAlgorithm& aSelf) { lScore = aSelf.WasteScore(aSide1, aSide2); });
  return lScore;
}

void TKvAnyShapeAlgorithm::HandleResult(bool aWithWaste) {
  if (ReadNestingResult(aWithWaste) && GetUsedSheet().GetUsedFormats().Count() > 0) DoFoundBetter();
}

void TKvAnyShapeAlgorithm::HandleProgress() {
  std::uint64_t lProgress = 0;
  theLibrary.GetProgress(theInstance, &lProgress);
  SetSteps(1);
  SetCurrentStep(0);
  // Only the low 32 bits are the count taken here: 0x0000000200000005 gives 5.
  SetCombinationCount(lProgress & 0xFFFFFFFFu);
  DoProgress();
}

bool TKvAnyShapeAlgorithm::ReadNestingResult(bool aWithWaste) {
  const std::int32_t lCount = theLibrary.GetResultPiecesCount(theInstance);
  TKvNestingLibrary::CheckLastError(theLibrary);
  // Checked before the used sheet is cleared, so an empty result keeps the previous one.
  if (lCount <= 0) return false;
  TUsedSheet& lUsed = GetUsedSheet();
  lUsed.Clear();
  lUsed.SetSheet(theSheet);
  TUsedFormats& lFormats = lUsed.GetUsedFormats();
  const std::int32_t lFirst = lFormats.AddMore(lCount);
  for (std::int32_t i = 0; i < lCount; ++i) {
    TResultPiece lPiece{};
    theLibrary.GetResultPiece(theInstance, i, &lPiece);
    TKvNestingLibrary::CheckLastError(theLibrary);
    // The key is the index that AddNestingPieces gave. It is checked against the list before use,
    // because it comes back from outside.
    const auto lIndex = static_cast<std::uint32_t>(lPiece.theKey & 0xFFFFFFFF);
    if (lIndex >= theMyPieces.size())
      throw EListError(
          fmt::format("List index out of bounds ({}): the nesting library placed an unknown piece.", lIndex));
    TUsedFormat& lEntry = *lFormats.GetItem(lFirst + i);
    lEntry.theFormat = theMyPieces[lIndex]->GetFormat();
    lEntry.thePosX = RoundEven(lPiece.theX);
    lEntry.thePosY = RoundEven(lPiece.theY);
    lEntry.theMirrored = lPiece.theMirrored != 0;
    // theMirrored must be set first, since the turn of a mirrored piece is shifted by half a turn.
    lEntry.theRotation = RotationOf(lPiece.theAngle, lEntry.theMirrored);
  }
  if (!aWithWaste) return true;
  const std::int32_t lWasteCount = theLibrary.GetUsableWasteRectanglesCount(theInstance);
  TKvNestingLibrary::CheckLastError(theLibrary);
  for (std::int32_t j = 0; j < lWasteCount; ++j) {
    TUsableWasteRect lRect{};
    theLibrary.GetUsableWasteRectangle(theInstance, j, &lRect);
    TKvNestingLibrary::CheckLastError(theLibrary);
    // The library gives edges and the waste list takes position and size. The size is rounded from
    // the exact difference: edges 100.4 and 250.6 give x 100 and length 150, not 251 - 100 = 151.
    lUsed.GetWaste().Add(RoundEven(lRect.theLeftX), RoundEven(lRect.theBottomY),
                         RoundEven(lRect.theRightX - lRect.theLeftX), RoundEven(lRect.theTopY - lRect.theBottomY),
                         TWaste::irYes);
  }
  return true;
}

// The offcut's share of the sheet's area, weighted by the quality of each side. On a sheet of 6000
// by 3000, an offcut of 2000 by 1000 has a share of 2000000 / 18000000, about 0.11, before the two
// qualities are applied.
double TKvAnyShapeAlgorithm::WasteScore(double aSide1, double aSide2) const {
  const std::shared_ptr<IMaterial> lMaterial = theSheet ? theSheet->GetMaterial() : nullptr;
  if (!lMaterial) return 0.0;
  const std::int64_t lLength = theSheet->GetLength();
  const std::int64_t lWidth = theSheet->GetWidth();
  const std::int64_t lField = lLength * lWidth;
  if (lField <= 0) return 0.0;
  const auto lSheetSide = static_cast<std::uint32_t>(std::min(lLength, lWidth));
  const std::int32_t lShorter = RoundEven(std::min(aSide1, aSide2));
  const std::int32_t lLonger = RoundEven(std::max(aSide1, aSide2));
  // The longer side is at least as long, so this check also keeps both casts to unsigned below
  // from seeing a negative value.
  if (lShorter <= 0) return 0.0;
  const double lQShorter =
      CalcWasteSizeQuality(static_cast<std::uint32_t>(lShorter), lMaterial->GetEffectiveMinShorterRecycleSize(),
                           lMaterial->GetEffectivePrefShorterRecycleSize(), lSheetSide);
  const double lQLonger =
      CalcWasteSizeQuality(static_cast<std::uint32_t>(lLonger), lMaterial->GetEffectiveMinLongerRecycleSize(),
                           lMaterial->GetEffectivePrefLongerRecycleSize(), lSheetSide);
  // Widened before multiplying: 60000 by 40000 is 2400000000, more than 32 signed bits hold.
  const std::int64_t lArea = static_cast<std::int64_t>(lShorter) * lLonger;
  return static_cast<double>(lArea) * lQShorter * lQLonger / static_cast<double>(lField);
}

// ---- Cuts ------------------------------------------------------------------------------------------------------

void TKvAnyShapeAlgorithm::CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection /*aPrefCutDir*/) {
  aCuts.Clear();
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    if (!lEntry.theFormat) continue;
    // theRotation is in tenths of a degree, as RotationOf gives it: 900 becomes 90 degrees, about
    // 1.571 radians.
    const double lRadians = lEntry.theRotation * std::numbers::pi * 0.1 / 180.0;
    TZrPathData lPath(lEntry.theFormat->GetShapePath(lRadians, lEntry.theMirrored, true, false));
    // Moved after the turn, because the placed position applies to the outline already turned and
    // mirrored.
    lPath.Translate(lEntry.thePosX, lEntry.thePosY);
    AddPathCuts(lPath, aCuts);
  }
  TWaste& lWaste = aUsedSheet.GetWaste();
  for (std::int32_t i = 0; i < lWaste.Count(); ++i) {
    const TWasteRect& lRect = lWaste.GetItem(i);
    // Waste with an outline of its own is cut along that outline; the rest is cut as the four
    // sides of its rectangle.
    if (lRect.GetShape()) {
      TZrPathData lPath(lRect.GetShapePathAsString());
      lPath.Translate(lRect.GetX(), lRect.GetY());
      AddPathCuts(lPath, aCuts);
      continue;
    }
    // Length runs along x and width along y, as in the sheet size passed to RemoveInvalid.
    const std::int32_t x = lRect.GetX(), y = lRect.GetY(), l = lRect.GetLength(), w = lRect.GetWidth();
    aCuts.Add(-1)->SetLine(x, y, x + l, y);
    aCuts.Add(-1)->SetLine(x + l, y, x + l, y + w);
    aCuts.Add(-1)->SetLine(x + l, y + w, x, y + w);
    aCuts.Add(-1)->SetLine(x, y + w, x, y);
  }
  // The border can be told only from the sheet's size, so without a sheet this step is left out.
  if (const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet())
    aCuts.RemoveInvalid(static_cast<std::int32_t>(lSheet->GetLength()), static_cast<std::int32_t>(lSheet->GetWidth()));
  // Comes last, since neighbouring outlines and waste rectangles may share an edge and each adds
  // its own cut for it.
  aCuts.RemoveDuplicates();
}

// ---- Registration ----------------------------------------------------------------------------------------------
