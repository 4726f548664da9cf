/*
 * Searches for the best way to lay pieces end to end along one bar, then turns the result into
 * placed pieces, waste regions and cuts. Configure must come first: it caches the bar, the rules
 * and each piece's slant and kerf shifts, which Run needs. Run works depth-first on a stack of
 * partial bars; each bar is extended by Pick and TryFit, and some are scored, with a strictly
 * better one written to the used sheet. CalculateCuts and the load validator at the end work
 * without that search state.
 */
#include "Linear/uKvLinearAlgorithm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "Base/uKvTools.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uILinearShape.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Interfaces/uIKvProjectData.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "Shapes/uKvRectangleShape.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

// To the whole number away from zero.
std::int32_t AwayFromZero(double aValue) {
  // Rounding the magnitude up means a slant or kerf is never given less room than it needs: 2.1
  // becomes 3 and -2.1 becomes -3. The clamp comes before the cast because converting an
  // out-of-range double to an integer is undefined.
  const double lRounded = aValue > 0 ? std::ceil(aValue) : std::floor(aValue);
  return static_cast<std::int32_t>(std::clamp(lRounded, -2147483648.0, 2147483647.0));
}

// Saturates instead of wrapping, so a sum made in 64 bits that leaves the 32-bit range stays at
// the nearest limit and keeps its sign.
std::int32_t Clamp32(std::int64_t aValue) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(aValue, -2147483648LL, cMaxInt));
}

bool IsZero(double aValue) { return std::fabs(aValue) <= 1e-12; }

// Compares byte by byte without regard to case; the four-iterator form of std::equal also makes
// texts of different length unequal instead of reading past the shorter one.
bool SameText(std::string_view aA, std::string_view aB) {
  return std::equal(aA.begin(), aA.end(), aB.begin(), aB.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool Contains(const TOptimizationLevels& aLevels, std::initializer_list<TOptimizationLevel> aAny) {
  return std::any_of(aAny.begin(), aAny.end(), [&](TOptimizationLevel aLevel) { return aLevels.Contains(aLevel); });
}

// The angles of a format's angled bar shape where the device cuts slants; "Unknown shape type!" for another shape.
void ShapeAngles(const IFormat& aFormat, bool aCanCutSlants, double& aLeft, double& aRight) {
  // The angles are zeroed before the first return, so a missing shape or a device that cannot cut
  // slants yields square ends. In both cases the type of the shape is not looked at.
  aLeft = aRight = 0.0;
  const std::shared_ptr<IShape> lShape = aFormat.GetShape();
  if (!aCanCutSlants || !lShape) return;
  const auto lLinear = std::dynamic_pointer_cast<ILinearShape>(lShape);
  if (!lLinear) throw Exception("Unknown shape type!");
  aLeft = lLinear->GetLeftAngle();
  aRight = lLinear->GetRightAngle();
}

// A square end of a closing test: the kerf and the minimum cut width, negative on the left.
TKvLinearPieceMetrics SquareEnds(std::int32_t aKerf, std::int32_t aMinCut) {
  // The signs follow the ones ConfigurePieces gives to square ends, so a square closing end
  // cancels against a square last cut in TryFit and the two share one kerf.
  return {0.0, 0.0, 0, 0, -aKerf, aKerf, -aMinCut, aMinCut};
}

std::shared_ptr<IShape> BarShape(double aLeftAngle, double aRightAngle) {
  return std::make_shared<TKvAngledLinearShape>(aLeftAngle, aRightAngle);
}

}  // namespace

TKvLinearAlgorithm::TKvLinearAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {
  // The qualified call names this class's own version, which is also the one a virtual call would
  // reach while the object is still being constructed.
  TKvLinearAlgorithm::SetDefaults();
}

TKvLinearAlgorithm::~TKvLinearAlgorithm() = default;

void TKvLinearAlgorithm::SetDefaults() {
  theBestUsedField = 0.0;
  theBestUsedWeight = 0.0;
  theBestScore = 0.0;
  // With infinite waste as the start, ExpandCandidate turns no child away until a first bar has
  // been scored as better. The best score starts at 0, so a bar has to score above 0 to be taken.
  theBestWaste = std::numeric_limits<double>::infinity();
}

void TKvLinearAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  // A cancel request is cleared here and not in Run, so one that is already set when Run starts
  // ends the search before the first bar is expanded.
  theCancelled = false;
  theSuspendRequested = false;
  theMaterial.reset();
  theDevice.reset();
  theSheet.reset();
  theTryConfig = nullptr;
  thePieces = nullptr;
  theMyPieces.Clear();
  theInnerLengths.clear();
  theVariants.clear();
  theSearchState.clear();
  SetDefaults();
}

// A missing list and an empty one both pass. Configure and the load validator share this check, so
// both refuse a sheet with the same message.
void TKvLinearAlgorithm::CheckNoStockHoles(const ISheet& aSheet) {
  const std::shared_ptr<ISheetDefects> lHoles = aSheet.GetHoles();
  if (lHoles && lHoles->GetCount() > 0)
    throw Exception(
        fmt::format("Linear does not support stock holes; remove stock.holes from stock item {}.", aSheet.GetId()));
}

void TKvLinearAlgorithm::CheckNoStockDefects(const ISheet& aSheet) {
  const std::shared_ptr<ISheetDefects> lDefects = aSheet.GetDefects();
  if (lDefects && lDefects->GetCount() > 0)
    throw Exception(
        fmt::format("Linear does not support stock defects; remove stock.defects from stock item {}.", aSheet.GetId()));
}

void TKvLinearAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                   const TKvAlgorithmPieces& aPieces, std::int32_t /*aCutShiftTotalLimit*/) {
  // These refusals come before the first member is written, so a sheet rejected here leaves the
  // previous configuration as it was. The material and device checks further down throw after
  // members have changed.
  if (!aSheet) throw EArgumentNilException("aSheet");
  CheckNoStockHoles(*aSheet);
  CheckNoStockDefects(*aSheet);
  theSheet = aSheet;
  // Only addresses are kept: the try configuration is read again during Run, so the caller has to
  // keep it alive for as long as the search lasts.
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  // Ranking by money has no weights of its own; the bar is then ranked by the configured custom weights.
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  if (lConfig != nullptr && lConfig->GetResults()->BestSolutionCriterion != bscCost)
    lConfig->GetBestSolutionCriteria(theBestSolutionCriteria);
  else
    theBestSolutionCriteria =
        lConfig != nullptr ? lConfig->GetInternals()->BestSolutionCriteria : TInternals().BestSolutionCriteria;

  theMaterial = aSheet->GetMaterial();
  if (!theMaterial) throw EArgumentNilException("Sheet material");
  theDevice = theMaterial->GetDevice();
  if (!theDevice) throw EArgumentNilException("Material device");
  theKerf = theMaterial->GetKerf();
  theMinCutWidth = theDevice->GetMinCutSize();
  theEdgingCutsOn = theDevice->GetEdgingCuts() != ecOptimal;
  const std::shared_ptr<IRectangle> lEdging = aSheet->GetEdging();
  // A negative edging counts as none. Further on, 0 means that this side has neither an edging
  // strip nor the kerf that goes with it.
  theEdgingLeft = lEdging ? static_cast<std::uint32_t>(std::max(0, lEdging->GetWest())) : 0;
  theEdgingRight = lEdging ? static_cast<std::uint32_t>(std::max(0, lEdging->GetEast())) : 0;
  theMinRecycleSize = theMaterial->GetEffectiveMinLongerRecycleSize();
  thePrefRecycleSize = theMaterial->GetEffectivePrefLongerRecycleSize();
  theAllowEdgeCuts = theMaterial->GetAllowEdgeCuts();
  theSheetLength = aSheet->GetLength();
  theSheetWidth = aSheet->GetWidth();
  // One factor is widened before the multiplication, since a field such as 100000 x 50000 =
  // 5000000000 no longer fits into 32 bits.
  theSheetField = static_cast<std::int64_t>(theSheetLength) * theSheetWidth;

  theFastMethod = false;
  theFastMethodSwitch = TClock::time_point{};
  // A negative option becomes 0, and Run takes 0 as no stall limit at all.
  theStallLimit = static_cast<std::uint64_t>(std::max<std::int32_t>(
      0,
      lConfig != nullptr ? lConfig->GetAlgorithmOption(cName, "stallLimit", cDefaultStallLimit) : cDefaultStallLimit));
  // The setting is in seconds. A zero duration, whether switched off or configured as 0 or less,
  // means Run never goes over to the fast method by time.
  theFastMethodSwitchLimit = aTryConfig.theDynMethodSwitchOn
                                 ? std::chrono::duration_cast<TClock::duration>(
                                       std::chrono::duration<double>(std::max(0.0, aTryConfig.theDynMethodSwitch)))
                                 : TClock::duration::zero();

  const TOptimizationLevels& lLevels = aTryConfig.theOptimizationLevels;
  // The order of the tests decides when several levels are set: olAI wins over the two weight
  // levels, and the least-slant rule is what remains when none of the three is present.
  thePickRule = lLevels.Contains(olAI)                                 ? prFirstFitting
                : Contains(lLevels, {olEqualAndMoreEqual, olAdaptive}) ? prHeaviest
                                                                       : prLeastSlant;
  theWeighWeights = Contains(lLevels, {olAI, olEqualAndMoreEqual, olAdaptive});
  ConfigurePieces();
  // The order matters beyond speed: Pick keeps the earlier piece on a tie, and Run seeds its first
  // bar from the front of the list. Under the first-fitting rule the pieces stay in the order they
  // were given.
  if (thePickRule == prHeaviest) {
    theMyPieces.Sort([](const TKvLinearPiece& aA, const TKvLinearPiece& aB) {
      return aA.GetPiece()->GetWeight() > aB.GetPiece()->GetWeight();
    });
  } else if (thePickRule == prLeastSlant) {
    theMyPieces.Sort([](const TKvLinearPiece& aA, const TKvLinearPiece& aB) {
      return aA.GetPiece()->GetFormat()->GetTotalLength() > aB.GetPiece()->GetFormat()->GetTotalLength();
    });
  }
  // Built only after sorting, because Pick uses the same index for this array and for theMyPieces.
  // Any later reordering of the pieces would make it compare the wrong lengths.
  theInnerLengths.resize(static_cast<std::size_t>(theMyPieces.Count()));
  for (std::int32_t i = 0; i < theMyPieces.Count(); ++i)
    theInnerLengths[static_cast<std::size_t>(i)] = theMyPieces.GetItem(i).theInnerLength;
}

// Derives the search's own piece list from the given pieces and fills the totals Score uses. All
// lengths are measured along the bar, so a slant becomes a shift in length across the bar's width.
void TKvLinearAlgorithm::ConfigurePieces() {
  theTotalWeight = 0;
  theTotalField = 0;
  theMyPieces.Clear();
  const double lKerf = theKerf;
  const double lMinCut = theMinCutWidth;
  const bool lSlants = theDevice->GetCanCutSlants();
  std::unordered_map<std::int64_t, std::int32_t> lSlots;
  for (std::int32_t i = 0; i < thePieces->GetCount(); ++i) {
    const TKvAlgorithmPiece* lPiece = thePieces->GetItems(i);
    const IFormat& lFormat = *lPiece->GetFormat();
    const double lLength = lFormat.GetTotalLength();
    const double lWidth = lFormat.GetTotalWidth();
    // A negative weight adds nothing to the total, which is unsigned and would otherwise wrap.
    theTotalWeight += static_cast<std::uint64_t>(std::max<std::int64_t>(0, lPiece->GetWeight()));
    theTotalField += lFormat.GetTotalField();
    double lLeft = 0.0, lRight = 0.0;
    ShapeAngles(lFormat, lSlants, lLeft, lRight);
    auto lNew = std::make_unique<TKvLinearPiece>(lPiece);
    TKvLinearPiece& p = *lNew;
    // For a width of 100 and an angle of 45 degrees the shift is 100: the cut meets the two long
    // edges 100 apart. The angles go straight into std::tan and so are in radians.
    p.theLeftSlantShift = AwayFromZero(lWidth * std::tan(lLeft));
    p.theRightSlantShift = AwayFromZero(lWidth * std::tan(lRight));
    // What is left once both slants are taken off, whichever way they lean: length 1000 with one
    // slant of 100 gives 900. Two slants that overlap make it negative, for example 150 - 100 -
    // 100 = -50, and TryFit works with that value.
    p.theInnerLength =
        Clamp32(static_cast<std::int64_t>(lLength) - std::abs(p.theLeftSlantShift) - std::abs(p.theRightSlantShift));
    // Takes the triangle at each slanted end off the rectangle: 1000 x 100 with one end at 45
    // degrees is 100000 - 5000 = 95000.
    p.theField = lLength * lWidth - lWidth * lWidth * std::tan(std::fabs(lLeft)) / 2 -
                 lWidth * lWidth * std::tan(std::fabs(lRight)) / 2;
    // A square left end counts as negative, a square right end as positive.
    const std::int32_t lLeftSign = lLeft <= 0 ? -1 : 1;
    const std::int32_t lRightSign = lRight < 0 ? -1 : 1;
    // A slanted cut takes more of the bar's length than the blade is wide: a kerf of 4 at 60
    // degrees takes 8. The sign records which way the end leans, so a right end and a left end cut
    // parallel add up to 0, for example +8 and -8. TryFit recognises a shared cut by that sum.
    p.theLeftKerfShift = AwayFromZero(lKerf / std::cos(lLeft)) * lLeftSign;
    p.theLeftMinSpaceShift = AwayFromZero(lMinCut / std::cos(lLeft)) * lLeftSign;
    p.theRightKerfShift = AwayFromZero(lKerf / std::cos(lRight)) * lRightSign;
    p.theRightMinSpaceShift = AwayFromZero(lMinCut / std::cos(lRight)) * lRightSign;
    p.CacheMetrics();
    p.theFormatId = lFormat.GetId();
    // Numbers the formats from 0 in order of appearance, and pieces with the same format id get
    // the same slot. The size is read before the insertion, so a new id receives the next free
    // number and a known one keeps its own.
    p.theFormatSlot = lSlots.try_emplace(lFormat.GetId(), static_cast<std::int32_t>(lSlots.size())).first->second;
    theMyPieces.Add(std::move(lNew));
  }
  // One byte of orientation flags per format, all clear. Run's seeding relies on this state, as
  // ExpandCandidate clears the flags only from the first expansion on.
  theSearchState.assign(lSlots.size(), 0);
}

// ---- Fit tests ----

bool TKvLinearAlgorithm::TryFit(const TKvLinearCandidate& aCandidate, const TKvLinearFitRules& aRules, bool aRotated,
                                bool aMirrored, std::int32_t aInnerLength, const TKvLinearPieceMetrics& aEnds,
                                std::int64_t aFormatId, TKvLinearPlacement& aPlacement) {
  // In 64 bits: a remnant test may ask for the largest length there is.
  const std::int64_t U = aCandidate.theUsedLength;
  const std::int64_t S = aCandidate.theSlantShift;
  const std::int64_t K = aCandidate.theKerfShift;
  const std::int64_t M = aCandidate.theMinSpaceShift;
  const std::int64_t lMax = aCandidate.theMaxLength;
  const std::int64_t sL = aEnds.LeftSlantShift, kL = aEnds.LeftKerfShift, mL = aEnds.LeftMinSpaceShift;
  const std::int64_t sR = aEnds.RightSlantShift, kR = aEnds.RightKerfShift, mR = aEnds.RightMinSpaceShift;

  const bool lSameSide = (S < 0 && sL < 0) || (S >= 0 && sL >= 0);
  // Opposite slants nest and need only the larger shift, while slants on the same side add up. A
  // last cut of 30 followed by a left end of -30 overlaps by 30; followed by +30 it needs 60.
  const std::int64_t lOverlap = lSameSide ? std::abs(S) + std::abs(sL) : std::max(std::abs(S), std::abs(sL));
  std::int64_t lGap = 0;
  // A used length of 0 means an untouched bar start without edging, where no cut has to be made
  // before the piece.
  if (U != 0) {
    // The new left cut coincides with the previous right cut.
    const bool lShared = aRules.AllowEdgeCuts || static_cast<float>(kL + K) == 0.0f;
    // One cut serves both ends, so a single kerf is enough: used 1000 with kerf 5 gives 1005.
    // Separate cuts need both kerfs and, between them, a strip of at least the minimum cut width.
    lGap = lShared ? U + std::max(std::abs(kL), std::abs(K))
                   : U + std::abs(kL) + std::abs(K) + std::max(std::abs(mL), std::abs(M));
  }
  // The used length leaves out the right slant of the new piece. It travels on as the slant shift,
  // so the next piece can nest into it.
  const std::int64_t lUsed = aInnerLength + lOverlap + lGap;
  // The position is where the left end meets the bar's edge at y = 0. For a positive left slant
  // that point lies behind the slant; for a negative one it is the foremost point of the piece.
  // Publish, AddEndWaste and CalculateCuts all build on this meaning.
  const std::int64_t lPosX = lOverlap + lGap + (sL < 0 ? sL : 0);
  const std::int64_t lEnd = std::abs(sR) + lUsed;

  bool lFits = false;
  if (aRules.AllowEdgeCuts) {
    lFits = lMax >= lEnd;
  } else if (sR != 0) {
    // A slanted right end cannot coincide with the square end of the bar, so its own kerf and
    // minimum width must still fit behind it.
    lFits = lMax >= lEnd + std::abs(kR) + std::abs(mR);
  } else {
    // A square right end must carry exactly the bar's kerf and minimum cut width, both positive,
    // since the test below uses mR as the bar's own limit. Other values mean the piece was
    // prepared for a different bar, and the search stops instead of placing it.
    if (kR != aRules.Kerf || mR != aRules.MinCutWidth || kR < 0 || mR < 0) {
      throw EInvalidOpException(fmt::format(
          "Linear: the square right end of piece {} carries a kerf shift of {} and a minimum-space shift of {}; "
          "the bar's kerf is {} and its minimum cut width {}.",
          aFormatId, kR, mR, aRules.Kerf, aRules.MinCutWidth));
    }
    // Either the piece ends exactly at the limit and needs no cut, or at least the minimum cut
    // width remains. With a limit of 6000 and a minimum of 10, ends at 6000 and 5990 fit, but 5995
    // does not.
    lFits = lEnd == lMax || lMax >= lEnd + mR;
  }
  if (!lFits) return false;
  aPlacement = {aRotated,       aMirrored,   Clamp32(lUsed), Clamp32(std::abs(sL + S)),
                Clamp32(lPosX), Clamp32(sR), Clamp32(kR),    Clamp32(mR)};
  return true;
}

bool TKvLinearAlgorithm::TryFitOriented(const TKvLinearCandidate& aCandidate, const TKvLinearPiece& aPiece,
                                        bool aRotated, bool aMirrored, TKvLinearPlacement& aPlacement) const {
  return TryFit(aCandidate, FitRules(), aRotated, aMirrored, aPiece.theInnerLength, aPiece.Metrics(aRotated, aMirrored),
                aPiece.theFormatId, aPlacement);
}

bool TKvLinearAlgorithm::TryFitBestOrientation(const TKvLinearCandidate& aCandidate, const TKvLinearPiece& aPiece,
                                               TKvLinearPlacement& aPlacement) {
  // Orientations already used for this format in the current expansion are excluded, so repeated
  // picks from one bar bring a different format or a different orientation each time.
  const std::uint8_t lFlags = theSearchState[static_cast<std::size_t>(aPiece.theFormatSlot)];
  const bool lRotate = aPiece.GetPiece()->Allows(TKvAlgorithmPiece::CanRotate);
  const bool lMirror = aPiece.GetPiece()->Allows(TKvAlgorithmPiece::CanMirror);
  const std::int64_t S = aCandidate.theSlantShift;
  const auto lResidue = [&](bool aAllowed, std::uint8_t aFlag, std::int64_t aLeftSlant) -> std::int64_t {
    // The residue is the mismatch between the last cut and the piece's left end, 0 when they run
    // parallel. The largest 32-bit value marks an orientation that is not permitted or already
    // used.
    return !aAllowed || (lFlags & aFlag) != 0 ? cMaxInt : std::abs(S + aLeftSlant);
  };
  struct TOrientation {
    bool Rotated, Mirrored;
    std::int64_t Residue;
  };
  // Turning a piece puts its negated right slant on the left, mirroring negates the left slant,
  // and both together bring the right slant over unchanged. After a cut of 30, a piece with slants
  // -30 and 20 has residues 0 as it lies and 10 when turned.
  const TOrientation lOrientations[] = {
      {false, false, lResidue(true, sfOriginal, aPiece.theLeftSlantShift)},
      {true, false, lResidue(lRotate, sfRotated, -std::int64_t{aPiece.theRightSlantShift})},
      {false, true, lResidue(lMirror, sfMirrored, -std::int64_t{aPiece.theLeftSlantShift})},
      {true, true, lResidue(lRotate && lMirror, sfRotatedAndMirrored, aPiece.theRightSlantShift)}};
  std::int64_t lLeast = cMaxInt;
  for (const TOrientation& o : lOrientations) lLeast = std::min(lLeast, o.Residue);
  for (const TOrientation& o : lOrientations) {
    // Only orientations with the smallest residue are tried, in the order listed. If none of them
    // fits, the piece counts as not fitting, even where an orientation with a larger residue
    // might.
    if (o.Residue == cMaxInt || o.Residue > lLeast) continue;
    if (TryFitOriented(aCandidate, aPiece, o.Rotated, o.Mirrored, aPlacement)) return true;
  }
  return false;
}

void TKvLinearAlgorithm::AppendPiece(TKvLinearCandidate& aCandidate, std::int32_t aPieceIndex,
                                     const TKvLinearPlacement& aPlacement) {
  // The right end of the new piece replaces the bar's end state completely; the next TryFit
  // measures from these four values. The placement must therefore have been computed against this
  // very candidate.
  aCandidate.MarkLaid(aPieceIndex);
  aCandidate.Add(theMyPieces.GetItem(aPieceIndex), aPlacement.PosX, aPlacement.Rotated, aPlacement.Mirrored);
  aCandidate.theUsedLength = aPlacement.UsedLength;
  aCandidate.theSlantShift = aPlacement.RightSlantShift;
  aCandidate.theKerfShift = aPlacement.RightKerfShift;
  aCandidate.theMinSpaceShift = aPlacement.RightMinSpaceShift;
}

// Returns the index of the piece to lay next, or -1 when nothing fits, with its placement in
// aPlacement. It also marks the chosen orientation as used, so calling it again for the same bar
// gives the next choice.
std::int32_t TKvLinearAlgorithm::Pick(const TKvLinearCandidate& aCandidate, TKvLinearPlacement& aPlacement) {
  std::int32_t lBest = -1;
  std::int64_t lBestWeight = 0;
  std::int32_t lBestResidue = cMaxInt;
  double lBestField = 0.0;
  const TKvAlgorithmPiece* lPrevious = nullptr;
  const std::int64_t lRoom = std::int64_t{aCandidate.theMaxLength} - aCandidate.theUsedLength;
  // The open pieces in the list's order: every index but the laid ones, which come ascending too.
  auto lLaid = aCandidate.theLaidIndexes.begin();
  const auto lLaidEnd = aCandidate.theLaidIndexes.end();
  for (std::int32_t lIndex = 0; lIndex < aCandidate.GetRunPieceCount(); ++lIndex) {
    if (lLaid != lLaidEnd && *lLaid == lIndex) {
      ++lLaid;
      continue;
    }
    // Every orientation needs the inner length behind what the bar has used.
    if (theInnerLengths[static_cast<std::size_t>(lIndex)] > lRoom) continue;
    const TKvLinearPiece& lPiece = theMyPieces.GetItem(lIndex);
    // A piece of the format and weight of the one tested just before fits as that one did and wins no tie
    // against it.
    const TKvAlgorithmPiece* lAlgorithmPiece = lPiece.GetPiece();
    const bool lSame = lPrevious != nullptr && lPrevious->GetFormat() == lAlgorithmPiece->GetFormat() &&
                       lPrevious->GetWeight() == lAlgorithmPiece->GetWeight() &&
                       lPrevious->GetAllowedTransformations() == lAlgorithmPiece->GetAllowedTransformations();
    lPrevious = lAlgorithmPiece;
    if (lSame) continue;
    TKvLinearPlacement lPlacement;
    if (!TryFitBestOrientation(aCandidate, lPiece, lPlacement)) continue;
    const std::int64_t lWeight = lPiece.GetPiece()->GetWeight();
    bool lTake = false;
    switch (thePickRule) {
      case prFirstFitting: lTake = true; break;
      case prHeaviest:
        // A heavier piece wins, then the smaller slant residue, then the larger field. A piece of
        // weight 0 still gets in through the tie, because the residue starts at its maximum.
        lTake = lWeight > lBestWeight ||
                (lWeight == lBestWeight && (lPlacement.SlantResidue < lBestResidue ||
                                            (lPlacement.SlantResidue == lBestResidue && lPiece.theField > lBestField)));
        break;
      case prLeastSlant:
        if (lBest < 0 || lPlacement.SlantResidue < lBestResidue) {
          lTake = true;
        } else if (lPlacement.SlantResidue == lBestResidue) {
          // Fields are doubles computed with std::tan, so nearly equal ones count as the same and
          // the weight decides between them.
          const bool lSameField = std::fabs(lPiece.theField - lBestField) <= 1e-12 * std::max(1.0, lBestField);
          lTake = lSameField ? lWeight > lBestWeight : lPiece.theField > lBestField;
        }
        break;
    }
    if (!lTake) continue;
    lBest = lIndex;
    lBestWeight = lWeight;
    lBestResidue = lPlacement.SlantResidue;
    lBestField = lPiece.theField;
    aPlacement = lPlacement;
    if (thePickRule == prFirstFitting) break;
  }
  if (lBest >= 0) {
    const std::uint8_t lFlag = aPlacement.Rotated && aPlacement.Mirrored ? sfRotatedAndMirrored
                               : aPlacement.Rotated                      ? sfRotated
                               : aPlacement.Mirrored                     ? sfMirrored
                                                                         : sfOriginal;
    // The flag belongs to the format and not to the piece, so another piece of the same format
    // cannot start an identical branch from this bar.
    theSearchState[static_cast<std::size_t>(theMyPieces.GetItem(lBest).theFormatSlot)] |= lFlag;
  }
  return lBest;
}

// ---- The search ----

std::int32_t TKvLinearAlgorithm::GetMaxLength() const {
  // The right edging and its kerf are kept free here whether or not edging cuts are made: 6000
  // with edging 20 and kerf 5 leaves 5975 for pieces. EdgingEnd takes them off only when those
  // cuts are on.
  const std::int64_t lMax =
      theEdgingRight != 0 ? std::int64_t{theSheetLength} - theEdgingRight - theKerf : std::int64_t{theSheetLength};
  return Clamp32(lMax);
}

std::int32_t TKvLinearAlgorithm::EdgingEnd() const {
  return theEdgingCutsOn && theEdgingRight != 0 ? Clamp32(std::int64_t{theSheetLength} - theEdgingRight - theKerf)
                                                : Clamp32(theSheetLength);
}

bool TKvLinearAlgorithm::ClosingTest(const TKvLinearCandidate& aCandidate, std::int32_t aInnerLength,
                                     TKvLinearPlacement& aPlacement) const {
  const auto lKerf = static_cast<std::int32_t>(theKerf);
  const auto lMinCut = static_cast<std::int32_t>(theMinCutWidth);
  // Lays an imaginary square-ended piece of the given length behind the last one; its position
  // tells where the rest of the bar begins. The format id 0 serves only the exception text of
  // TryFit.
  return TryFit(aCandidate, FitRules(), false, false, aInnerLength, SquareEnds(lKerf, lMinCut), 0, aPlacement);
}

std::int32_t TKvLinearAlgorithm::RemainingLength(const TKvLinearCandidate& aCandidate) const {
  TKvLinearPlacement lClosing;
  // A rest too short for a closing cut counts as nothing. With a bar of 6000, kerf 5 and minimum
  // cut width 10, a bar used up to 5990 with a square end would start its rest at 5995, which
  // fails the test and gives 0.
  if (!ClosingTest(aCandidate, 0, lClosing)) return 0;
  return Clamp32(std::int64_t{EdgingEnd()} - lClosing.PosX);
}

void TKvLinearAlgorithm::Run() {
  const std::int32_t lMax = GetMaxLength();
  const auto lStartUsed = static_cast<std::int32_t>(theEdgingLeft);
  // With a left edging the bar starts as if a square cut had been made behind the strip, so a
  // square first piece shares that kerf: edging 20 and kerf 5 put it at 25.
  const std::int32_t lStartKerf = theEdgingLeft != 0 ? static_cast<std::int32_t>(theKerf) : 0;
  std::int32_t lPushed = 0;
  std::int64_t lPreviousId = 0;
  // Walks backwards because the variants are taken from the back, which makes the first piece of
  // the list the first one explored. Neighbours of the same format give one start between them:
  // formats A A B C C push C, B, A.
  for (std::int32_t i = theMyPieces.Count() - 1; i >= 0; --i) {
    const TKvLinearPiece& lPiece = theMyPieces.GetItem(i);
    const std::int64_t lId = lPiece.GetPiece()->GetFormat()->GetId();
    if (i < theMyPieces.Count() - 1 && lId == lPreviousId) continue;
    lPreviousId = lId;
    auto lCandidate = std::make_unique<TKvLinearCandidate>(theMyPieces, lMax, lStartUsed, 0, lStartKerf, 0);
    TKvLinearPlacement lPlacement;
    if (!TryFitBestOrientation(*lCandidate, lPiece, lPlacement)) continue;
    AppendPiece(*lCandidate, i, lPlacement);
    theVariants.push_back(std::move(lCandidate));
    ++lPushed;
  }
  SetSteps(static_cast<std::uint32_t>(lPushed));
  SetCurrentStep(0);
  theFastMethodSwitch = TClock::now();

  bool lSeenFirst = false;
  std::int64_t lFirstId = 0;
  std::uint32_t lStep = 0;
  theStalledEvaluations = 0;
  while (!theCancelled && !theVariants.empty()) {
    // Enough bars scored since the last better one: the bar is as good as this search makes it.
    if (theStallLimit > 0 && theStalledEvaluations >= theStallLimit) break;
    // Children go on top of the stack, so all descendants of one starting piece are finished
    // before the next start comes up. That is why a change of the first piece's format marks a new
    // progress step.
    const std::unique_ptr<TKvLinearCandidate> lCandidate = std::move(theVariants.back());
    theVariants.pop_back();
    const std::int64_t lId = lCandidate->GetPiece(0).GetPiece().theFormatId;
    // The separate flag keeps a first format whose id is 0 from being mistaken for one already
    // seen.
    if (!lSeenFirst || lId != lFirstId) {
      lSeenFirst = true;
      lFirstId = lId;
      theFastMethodSwitch = TClock::now();
      theFastMethod = false;
      SetCurrentStep(std::min(++lStep, GetSteps()));
      DoProgress();
    }
    if (theFastMethodSwitchLimit > TClock::duration::zero() &&
        TClock::now() - theFastMethodSwitch > theFastMethodSwitchLimit)
      theFastMethod = true;
    // Once the time limit has passed without a better bar, each bar gets a single child, which
    // makes the rest of this start a quick descent. A better bar or a new start returns to the
    // full width of at least two.
    const std::int32_t lTries = theFastMethod ? 1 : std::max(2, theTryConfig->theNextStepTries);
    ExpandCandidate(*lCandidate, lTries);
    if (theTryConfig->theOptimizationLevels.Contains(olFirstFullFit) && IsBestLayoutFull()) break;
    // Reading and clearing happen in one atomic step, so a request is served once and one arriving
    // in between is not lost.
    if (theSuspendRequested.exchange(false)) DoReadyForSuspend();
  }
  DoFinished();
}

void TKvLinearAlgorithm::ExpandCandidate(const TKvLinearCandidate& aCandidate, std::int32_t aTries) {
  std::fill(theSearchState.begin(), theSearchState.end(), std::uint8_t{0});
  std::vector<std::unique_ptr<TKvLinearCandidate>> lChildren;
  std::int32_t lAccepted = 0, lRejected = 0;
  // Rejected children do not count towards aTries. The loop still ends, because each Pick uses up
  // one orientation of one format and there are at most four per format.
  while (lAccepted < aTries) {
    TKvLinearPlacement lPlacement;
    const std::int32_t lIndex = Pick(aCandidate, lPlacement);
    if (lIndex < 0) break;
    auto lChild = std::make_unique<TKvLinearCandidate>(aCandidate);
    AppendPiece(*lChild, lIndex, lPlacement);
    // A child already wasting more than the best bar is dropped, while equal waste is kept because
    // the score may still differ.
    if (theBestWaste >= lChild->theWasteField) {
      lChildren.push_back(std::move(lChild));
      ++lAccepted;
    } else {
      ++lRejected;
    }
  }
  // Pushed in reverse so that the first pick ends up on top and is expanded first.
  for (auto lChild = lChildren.rbegin(); lChild != lChildren.rend(); ++lChild)
    theVariants.push_back(std::move(*lChild));
  // A bar that can take more is scored only when what is left of it is short.
  if (lAccepted + lRejected > 0 && !(RemainingLength(aCandidate) < thePrefRecycleSize * 1.2)) return;
  EvaluateCandidate(aCandidate);
}

double TKvLinearAlgorithm::Score(const TKvLinearCandidate& aCandidate, std::int32_t aRemaining) const {
  const auto F = static_cast<double>(theSheetField);
  const double n = aCandidate.GetCount();
  // Avoids dividing by an empty sheet or by no pieces. The 0 returned can never beat the best
  // score, which starts at 0.
  if (F <= 0 || n <= 0) return 0.0;
  // A rest shorter than both recycle sizes has no value as a remnant and counts fully as waste.
  const bool lShort = aRemaining < static_cast<std::int64_t>(thePrefRecycleSize) &&
                      aRemaining < static_cast<std::int64_t>(theMinRecycleSize);
  const double c = aRemaining < 0 || lShort ? 0.0 : aRemaining;
  const double D = F - aCandidate.theUsedField;
  // D is everything not covered by pieces and G what remains of it after the remnant. For a bar of
  // 6000 x 100 with 540000 used and a remnant of 500, D is 60000 and G 10000, so the waste term is
  // about 0.98 and the recycled term about 0.08.
  const double G = D - c * theSheetWidth;
  double lUsed = aCandidate.theUsedField / F;
  if (theWeighWeights) {
    // Pieces without weight (all weighed 0) are weighed by their field instead.
    const double lShare = theTotalWeight > 0  ? aCandidate.theUsedWeight / static_cast<double>(theTotalWeight)
                          : theTotalField > 0 ? aCandidate.theUsedField / static_cast<double>(theTotalField)
                                              : 0.0;
    const double v = static_cast<double>(theTotalField) / F * lShare;
    // The logistic curve squeezes the weighted share into the range from 0.5, for a share of 0, up
    // to 1, so it stays comparable with the other terms.
    lUsed = 1.0 / (1.0 + std::exp(-v));
  }
  const TBestSolutionCriteria& w = theBestSolutionCriteria;
  // The quality term is 1 with one cut per piece and 0 with two. The layout term reaches 0 at an
  // average penalty of 3 per piece.
  return w.NotUsedWeight * (1 - D / F) + w.UsedFieldWeight * lUsed + w.WasteWeight * (1 - G / F) +
         w.RecycledWeight * c / theSheetLength + w.LayoutQualityWeight * (1 - (aCandidate.theCutCount - n) / n) +
         w.LayoutScoreWeight * (1 - aCandidate.theLayoutPenalty / n / 3) +
         w.WasteQualityWeight * CalcWasteSizeQuality(static_cast<std::uint32_t>(std::max(0, aRemaining)),
                                                     theMinRecycleSize, thePrefRecycleSize, theSheetLength);
}

void TKvLinearAlgorithm::EvaluateCandidate(const TKvLinearCandidate& aCandidate) {
  AddCombinations(1);
  DoProgress();
  const double lScore = Score(aCandidate, RemainingLength(aCandidate));
  // A tie keeps the earlier bar and counts as a stalled evaluation. Written as a negation, the
  // test also turns away a score that is not a number.
  if (!(lScore > theBestScore)) {
    ++theStalledEvaluations;
    return;
  }
  theStalledEvaluations = 0;
  theFastMethodSwitch = TClock::now();
  theFastMethod = false;
  theBestUsedField = aCandidate.theUsedField;
  theBestUsedWeight = aCandidate.theUsedWeight;
  theBestScore = lScore;
  // From here on this value prunes the children in ExpandCandidate.
  theBestWaste = static_cast<double>(theSheetField) - aCandidate.theUsedField;
  // The used sheet is filled before DoFoundBetter announces the result, so the layout is complete
  // by then.
  Publish(aCandidate);
  DoFoundBetter();
}

// Rebuilds the used sheet from scratch for one bar. Each candidate on the stack has had a piece
// laid before it was pushed, so taking the first and last piece needs no check for an empty bar.
void TKvLinearAlgorithm::Publish(const TKvLinearCandidate& aCandidate) {
  TUsedSheet& lUsed = GetUsedSheet();
  lUsed.Clear();
  lUsed.SetSheet(theSheet);
  TUsedFormats& lFormats = lUsed.GetUsedFormats();
  for (const TKvLinearCandidatePiece& p : aCandidate.thePieces) {
    // A turned piece is stored with 1800; GetUsedFormatAngles reads any rotation other than 0 as
    // turned.
    lFormats.Add(p.GetPiece().GetPiece()->GetFormat(), p.GetPosX(), 0, p.GetRotated() ? 1800 : 0, p.GetMirrored());
  }
  TWaste& lWaste = lUsed.GetWaste();
  const auto lWidth = static_cast<std::int32_t>(theSheetWidth);
  const auto lKerf = static_cast<std::int32_t>(theKerf);
  const auto lNegative = [](std::int32_t aValue) { return aValue < 0 ? aValue : 0; };
  // Between the pieces, where their ends leave room.
  for (std::size_t i = 1; i < aCandidate.thePieces.size(); ++i) {
    const TKvLinearCandidatePiece& Q = aCandidate.thePieces[i - 1];
    const TKvLinearCandidatePiece& P = aCandidate.thePieces[i];
    // v is the point on the y = 0 edge just behind the kerf of the left neighbour. The gap is then
    // measured along that edge and, corrected by both slants, along the opposite one.
    const std::int32_t v = std::abs(Q.GetRightKerfShift()) + Q.GetPosX() + Q.GetPiece().theInnerLength -
                           lNegative(Q.GetLeftSlantShift()) - lNegative(Q.GetRightSlantShift());
    const std::int32_t lGap = P.GetPosX() - std::abs(P.GetLeftKerfShift()) - v;
    const std::int32_t lOther = lGap - Q.GetRightSlantShift() - P.GetLeftSlantShift();
    // Two square pieces sharing a cut give a gap of minus one kerf, so nothing is added. With
    // width 100, kerf 5 and minimum cut 10, a square piece ending at 1000 and a next left slant of
    // -30 at 1022 give v = 1005 and gaps of 11 and 41: a region 41 long with one slanted end.
    if (lGap >= 0 && lOther >= 0 && (lGap > 0 || lOther > 0)) {
      const std::int32_t u = lGap - lNegative(Q.GetRightSlantShift()) - lNegative(P.GetLeftSlantShift());
      lWaste.Add(v, 0, u, lWidth, TWaste::irMaybe, BarShape(-Q.GetRightAngle(), -P.GetLeftAngle()));
    }
  }
  // In front of the first piece.
  const TKvLinearCandidatePiece& lFirst = aCandidate.thePieces.front();
  std::int32_t lStart = 0;
  if (theEdgingCutsOn && theEdgingLeft != 0) {
    // The edging strip is a region of its own that is never reusable, and the space behind its
    // kerf is measured from lStart.
    lWaste.Add(0, 0, static_cast<std::int32_t>(theEdgingLeft), lWidth, TWaste::irNo);
    lStart = static_cast<std::int32_t>(theEdgingLeft) + lKerf;
  }
  const std::int32_t u =
      lFirst.GetPosX() - std::abs(lFirst.GetLeftKerfShift()) - lStart - lNegative(lFirst.GetLeftSlantShift());
  // With edging 20, kerf 5 and edging cuts off, a square first piece at 25 leaves a region of 20
  // from 0. A wedge shorter than the slant itself is not listed.
  if (u > 0 && u >= std::abs(lFirst.GetLeftSlantShift()))
    lWaste.Add(lStart, 0, u, lWidth, TWaste::irMaybe, BarShape(0.0, -lFirst.GetLeftAngle()));
  AddEndWaste(aCandidate);
}

void TKvLinearAlgorithm::AddEndWaste(const TKvLinearCandidate& aCandidate) {
  TWaste& lWaste = GetUsedSheet().GetWaste();
  const auto lWidth = static_cast<std::int32_t>(theSheetWidth);
  const auto lKerf = static_cast<std::int32_t>(theKerf);
  const auto lLength = static_cast<std::int32_t>(theSheetLength);
  const auto lEdging = static_cast<std::int32_t>(theEdgingRight);
  const double lLastRight = aCandidate.thePieces.back().GetRightAngle();
  const std::int32_t S = aCandidate.theSlantShift;
  const auto lAdd = [&](std::int32_t aX, std::int32_t aLength, TWaste::TIsReusable aReusable,
                        const std::shared_ptr<IShape>& aShape) {
    // Callers may pass a length that came out zero or negative; such a region is simply left out.
    if (aLength > 0) lWaste.Add(aX, 0, aLength, lWidth, aReusable, aShape);
  };
  const bool lEdgingWaste = theEdgingCutsOn && lEdging != 0;
  TKvLinearPlacement lClosing;
  const auto lMinRecycle = static_cast<std::int32_t>(std::min<std::uint32_t>(theMinRecycleSize, cMaxInt));
  // Tests for a remnant of the minimum recycle length. When that size is the largest possible
  // value no bar passes, and the rest is handled as offcut below.
  if (ClosingTest(aCandidate, lMinRecycle, lClosing)) {
    // A remnant of reusable length: its slanted start goes to waste and a square cut opens it.
    const std::int32_t u = lClosing.PosX - lKerf - aCandidate.theUsedLength - std::abs(aCandidate.theKerfShift);
    if (u > 0 && u >= std::abs(S)) {
      lAdd(std::abs(aCandidate.theKerfShift) + aCandidate.theUsedLength - (S < 0 ? S : 0), u, TWaste::irMaybe,
           BarShape(-lLastRight, 0.0));
    }
    if (lEdgingWaste) {
      lAdd(lClosing.PosX, lLength - lEdging - lKerf - lClosing.PosX, TWaste::irMaybe, nullptr);
      lAdd(lLength - lEdging, lEdging, TWaste::irNo, nullptr);
    } else {
      lAdd(lClosing.PosX, lLength - lClosing.PosX, TWaste::irMaybe, nullptr);
    }
    return;
  }
  // Otherwise what is left keeps the slant of the last cut.
  TKvLinearPieceMetrics lEnds = SquareEnds(lKerf, static_cast<std::int32_t>(theMinCutWidth));
  const bool lSquare = IsZero(lLastRight);
  // The left end is made the exact counterpart of the last cut: the kerf shifts cancel, TryFit
  // sees a shared cut, and the offcut starts directly behind that kerf.
  lEnds.LeftSlantShift = lSquare ? -std::abs(S) : -S;
  lEnds.LeftKerfShift = lSquare ? -std::abs(aCandidate.theKerfShift) : -aCandidate.theKerfShift;
  lEnds.LeftMinSpaceShift = lSquare ? -std::abs(aCandidate.theMinSpaceShift) : -aCandidate.theMinSpaceShift;
  if (TryFit(aCandidate, FitRules(), false, false, 0, lEnds, 0, lClosing)) {
    // For a negative slant the offcut's position on the y = 0 edge lies behind its foremost point,
    // so the slant is added back to get the full length.
    const std::int32_t lSlant = S < 0 ? S : 0;
    if (lEdgingWaste) {
      lAdd(lClosing.PosX, lLength - lEdging - lKerf - lClosing.PosX - lSlant, TWaste::irMaybe,
           BarShape(-lLastRight, 0.0));
      lAdd(lLength - lEdging, lEdging, TWaste::irNo, nullptr);
    } else {
      lAdd(lClosing.PosX, lLength - lClosing.PosX - lSlant, TWaste::irMaybe, BarShape(-lLastRight, 0.0));
    }
  } else if (lEdging != 0 && theEdgingCutsOn) {
    lAdd(lLength - lEdging, lEdging, TWaste::irNo, nullptr);
  }
}

bool TKvLinearAlgorithm::IsBestLayoutFull() const {
  const TUsedFormats& lFormats = GetUsedSheet().GetUsedFormats();
  if (lFormats.Count() == 0) return false;
  double lPreviousRight = 0.0;
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    double lLeft = 0.0, lRight = 0.0;
    GetUsedFormatAngles(*lFormats.GetItem(i), lLeft, lRight);
    if (std::fabs(lLeft - lPreviousRight) > 1e-12) return false;
    lPreviousRight = lRight;
  }
  if (!IsZero(lPreviousRight)) return false;
  const TUsedFormat& lLast = *lFormats.GetItem(lFormats.Count() - 1);
  double lLeft = 0.0, lRight = 0.0;
  GetUsedFormatAngles(lLast, lLeft, lRight);
  // Finds where the square right end of the last piece lies: position plus total length, less a
  // positive left slant, because the position is then already behind that slant. With right edging
  // 20 and kerf 5, an end at 5975 fills a bar of 6000.
  std::int64_t e = std::int64_t{lLast.theFormat->GetTotalLength()} + lLast.thePosX;
  const std::int32_t r = AwayFromZero(lLast.theFormat->GetTotalWidth() * std::tan(lLeft));
  if (r > 0) e -= r;
  if (theEdgingRight != 0) e += std::int64_t{theKerf} + theEdgingRight;
  return e >= 0 && e >= std::int64_t{theSheetLength};
}

void TKvLinearAlgorithm::GetUsedFormatAngles(const TUsedFormat& aPlaced, double& aLeftAngle, double& aRightAngle) {
  aLeftAngle = aRightAngle = 0.0;
  const std::shared_ptr<IMaterial> lMaterial = aPlaced.theFormat->GetMaterial();
  const std::shared_ptr<IDevice> lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  if (!lDevice || !lDevice->GetCanCutSlants()) return;
  ShapeAngles(*aPlaced.theFormat, true, aLeftAngle, aRightAngle);
  const bool lRotated = aPlaced.theRotation != 0;
  // Turning swaps the ends and flips both signs, mirroring only flips them, and both together only
  // swap. Angles 0.1 and 0.2 become -0.2 and -0.1 turned, -0.1 and -0.2 mirrored, 0.2 and 0.1 with
  // both. This has to agree with the slants in TryFitBestOrientation.
  if (lRotated) std::swap(aLeftAngle, aRightAngle);
  if (lRotated != aPlaced.theMirrored) {
    aLeftAngle = -aLeftAngle;
    aRightAngle = -aRightAngle;
  }
}

// Derives the cuts from the used sheet alone: each piece and each waste region contributes its two
// ends. Without a sheet the list is left empty.
void TKvLinearAlgorithm::CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection /*aPrefCutDir*/) {
  aCuts.Clear();
  const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet();
  if (!lSheet) return;
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  const double lKerf = lMaterial ? lMaterial->GetKerf() : 0;
  const auto lLength = static_cast<std::int32_t>(std::min<std::uint32_t>(lSheet->GetLength(), cMaxInt));
  const auto lSheetWidth = static_cast<std::int32_t>(std::min<std::uint32_t>(lSheet->GetWidth(), cMaxInt));
  std::int32_t lNextId = 1;
  // A cut from (aX0, aY) across the bar to (aX1, aY + aWidth), the part beyond either end of the bar left out.
  const auto lAddCut = [&](double aX0, std::int32_t aY, double aX1, std::int32_t aWidth) {
    double lY0 = aY, lY1 = static_cast<double>(aY) + aWidth;
    for (const double lBound : {0.0, static_cast<double>(lLength)}) {
      const bool lOut0 = lBound == 0.0 ? aX0 < 0 : aX0 > lBound;
      const bool lOut1 = lBound == 0.0 ? aX1 < 0 : aX1 > lBound;
      // A cut wholly beyond one end of the bar is dropped. The comparisons are strict, so a cut
      // exactly on the end gets through here and is left to RemoveInvalid.
      if (lOut0 && lOut1) return;
      if (lOut0 == lOut1) continue;
      // Only one end is outside at this point, so the two x values differ and the division is
      // sound. A cut from -10 to 20 over a width of 100 is shortened to start at x = 0, y = 33.
      const double t = (lBound - aX0) / (aX1 - aX0);
      const double lY = lY0 + t * (lY1 - lY0);
      if (lOut0) {
        aX0 = lBound;
        lY0 = lY;
      } else {
        aX1 = lBound;
        lY1 = lY;
      }
    }
    TCut& lCut = *aCuts.Add(lNextId++);
    lCut.SetLine(static_cast<std::int32_t>(std::lround(aX0)), static_cast<std::int32_t>(std::lround(lY0)),
                 static_cast<std::int32_t>(std::lround(aX1)), static_cast<std::int32_t>(std::lround(lY1)));
  };
  // The two end cuts of a region at x, y of length L and width W with end angles aL, aR.
  const auto lEndCuts = [&](std::int32_t x, std::int32_t y, std::int32_t W, std::int32_t L, double aL, double aR) {
    const std::int32_t p = AwayFromZero(W * std::tan(aL));
    const std::int32_t q = AwayFromZero(W * std::tan(aR));
    const std::int32_t d = static_cast<std::int32_t>(std::ceil(std::fabs(lKerf / std::cos(aL))));
    lAddCut(static_cast<double>(x) - d, y, static_cast<double>(x) - d - p, W);
    // Goes from the left corner on the y = 0 edge to the right one: the total length contains both
    // slants, and positive ones do not lie between these two corners.
    const std::int64_t B = std::int64_t{x} + L - (p > 0 ? p : 0) - (q > 0 ? q : 0);
    lAddCut(static_cast<double>(B), y, static_cast<double>(B) + q, W);
  };
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lPlaced = *lFormats.GetItem(i);
    if (!lPlaced.theFormat) continue;
    double aL = 0.0, aR = 0.0;
    GetUsedFormatAngles(lPlaced, aL, aR);
    lEndCuts(lPlaced.thePosX, lPlaced.thePosY, lPlaced.theFormat->GetTotalWidth(), lPlaced.theFormat->GetTotalLength(),
             aL, aR);
  }
  const TWaste& lWaste = aUsedSheet.GetWaste();
  for (std::int32_t w = 0; w < lWaste.Count(); ++w) {
    const TWasteRect& lRect = lWaste.GetItem(w);
    double aL = 0.0, aR = 0.0;
    // A region without a shape, or with one that is not linear, keeps both angles at 0 and gets
    // square end cuts.
    if (const auto lLinear = std::dynamic_pointer_cast<ILinearShape>(lRect.GetShape())) {
      aL = lLinear->GetLeftAngle();
      aR = lLinear->GetRightAngle();
    }
    lEndCuts(lRect.GetX(), lRect.GetY(), lRect.GetWidth(), lRect.GetLength(), aL, aR);
  }
  aCuts.RemoveInvalid(lLength, lSheetWidth);
  // Neighbours that share a cut both report it: a piece ending at 1000 and the next one at 1005
  // with kerf 5 each give a cut at x = 1000.
  aCuts.RemoveDuplicates();
}

// ---- Registration and the load check ----

namespace {

// A mitred end has its kerf waste figured as a slanted cut across a bar; on a sheet material given to this algorithm
// the cut is not axis-aligned and has no waste figure.
void CheckPieceEnds(const IFormat& aFormat) {
  const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial();
  if (!lMaterial || lMaterial->GetKind() == mk1D || !lMaterial->GetDevice()) return;
  std::string lName;
  KvAlgorithmSelection().ExplicitAlgorithmName(lMaterial, lName);
  if (!SameText(lName, TKvLinearAlgorithm::cName)) return;
  const auto lShape = std::dynamic_pointer_cast<ILinearShape>(aFormat.GetShape());
  if (!lShape) return;
  // The key goes into the message so that the offending field can be found. The left end is tested
  // first, so a piece mitred at both ends is reported for its left one.
  for (const auto& [lKey, lAngle] :
       {std::pair{"leftAngle", lShape->GetLeftAngle()}, std::pair{"rightAngle", lShape->GetRightAngle()}})
    if (lAngle != 0.0)
      throw EArgumentException(
          fmt::format("shape.{}: a mitred end needs a 1d material, but material {} is a 2d material on the \"{}\" "
                      "algorithm.",
                      lKey, lMaterial->GetId(), TKvLinearAlgorithm::cName));
}

}  // namespace

void LinearJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                             const TKvJson& /*aJson*/, const TDefaultUnits& /*aUnits*/,
                             TKvGlobalConfig* /*aSettings*/) {
  // Pieces are tested for mitred ends and stock for holes and defects; other kinds of entity pass
  // through untouched.
  if (aKind == jvkPiece) {
    if (const auto lFormat = std::dynamic_pointer_cast<IFormat>(aEntity)) CheckPieceEnds(*lFormat);
    return;
  }
  if (aKind != jvkStock) return;
  const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity);
  if (!lSheet) return;
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  if (!lMaterial) return;
  // The material's own algorithm is the starting value. It stays in force without project data,
  // and also when the choice below throws, because the assignment then never takes place.
  std::string lName = lMaterial->GetAlgorithm();
  if (KvProjectData() != nullptr) {
    // A sheet the choice refuses (a forced algorithm it cannot take) is left to that choice's own check.
    try {
      lName = KvAlgorithmSelection().SheetAlgorithmName(lSheet);
    } catch (const Exception&) {
    }
  }
  if (!SameText(lName, TKvLinearAlgorithm::cName)) return;
  TKvLinearAlgorithm::CheckNoStockHoles(*lSheet);
  TKvLinearAlgorithm::CheckNoStockDefects(*lSheet);
}
