/*
 * Runs the strip optimiser on one sheet and writes its result into the used sheet. Configure
 * checks the input and hands sheet, cut rules, options and pieces to the optimiser, Run starts the
 * search, and new solutions are published from the progress callback and once more at the end. The
 * optimiser always works with one strip direction; for the other, the input is transposed on the
 * way in and the result on the way out, both steered by theRotateCW. The last part checks
 * settings, materials and stock items while they are loaded, so that unsupported input is refused
 * before a run.
 */
#include "Stripes/Adapter/uKvStripesAlgorithm.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "Base/uKvScopeGuard.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Interfaces/uIKvProjectData.h"
#include "Layout/uCuts.h"
#include "Layout/uPlacedRectangleCuts.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "Stripes/Model/uKvStripGeometry.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

bool SameText(std::string_view aA, std::string_view aB) {
  // The form of std::equal with both ends given makes texts of different length unequal instead of
  // reading past the shorter one.
  return std::equal(aA.begin(), aA.end(), aB.begin(), aB.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Trims every byte up to the space, control characters included. The casts to unsigned char keep
// bytes above 127 from being taken as negative, which would trim them here and is not allowed for
// std::tolower.
std::string TrimLower(std::string_view aText) {
  std::size_t b = 0;
  std::size_t e = aText.size();
  while (b < e && static_cast<unsigned char>(aText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
  std::string lOut(aText.substr(b, e - b));
  for (char& c : lOut) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lOut;
}

// Round half to even, as the time settings are rounded.
std::int32_t RoundEven(double aValue) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The clamp comes before the cast
  // because converting a double outside the int32 range is undefined.
  return static_cast<std::int32_t>(std::clamp(std::nearbyint(aValue), -2147483648.0, 2147483647.0));
}

// An unknown name falls back to wpmAuto here without an error; CheckSettings is where such a name
// is refused.
TKvWidthPickModel ModelOf(std::string_view aName) {
  const std::string n = TrimLower(aName);
  if (n == "linear" || n == "wpmlinear") return wpmLinear;
  if (n == "gbt" || n == "wpmgbt") return wpmGbt;
  return wpmAuto;
}

const char* NameOf(TKvWidthPickModel aModel) {
  return aModel == wpmLinear ? "linear" : aModel == wpmGbt ? "gbt" : "auto";
}

// -1 stands for a missing rectangle, so that callers can tell "nothing given" from a given 0.
std::int32_t Side(const std::shared_ptr<IRectangle>& aRect, std::int32_t (IRectangle::*aGet)() const) {
  return aRect ? (*aRect.*aGet)() : -1;
}

const char* const cCutExcess = "Stripes does not support cut excess (overrun); set material.cutShift.cutExcess to 0.";

std::string HolesMessage(std::int64_t aId) {
  return fmt::format("Stripes does not support stock holes; remove stock.holes from stock item {}.", aId);
}

bool HasHoles(const ISheet& aSheet) {
  const std::shared_ptr<ISheetDefects> lHoles = aSheet.GetHoles();
  return lHoles && lHoles->GetCount() > 0;
}

}  // namespace

TKvStripesAlgorithm::TKvStripesAlgorithm(TKvWorkerThread* aThread)
    : TKvAlgorithm(aThread), theOptimizer(std::make_unique<TKvStripOptimizer>()) {
  // Both callbacks capture this. The optimiser is owned by this object, so it does not outlive
  // what they point to.
  theOptimizer->OnInfoUpdate = [this](TKvStripOptimizer&) { HandleInfoUpdate(); };
  theOptimizer->OnReadyForSuspend = [this](TKvStripOptimizer&) { DoReadyForSuspend(); };
}

TKvStripesAlgorithm::~TKvStripesAlgorithm() = default;

void TKvStripesAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  SetSteps(100);
  SetCurrentStep(0);
  theSheet.reset();
  theTryConfig = nullptr;
  thePieces = nullptr;
  theRotateCW = false;
  theOrigSheetLength = 0;
  theLastPublishedSolutionGeneration = theOptimizer->PublishedSolutionGeneration();
  thePieceInfosById.clear();
  theOptimizer->Reset();
  // The optimiser counts 100 units per configuration unit of length; TOptions::Length multiplies
  // by the same 100, so the two must change together.
  theOptimizer->LengthScale = 100;
}

void TKvStripesAlgorithm::CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection /*aPrefCutDir*/) {
  // A run publishes its cuts with the layout; they are asked for again only where the driver has changed the layout
  // (blocks of grouped pieces laid out as their members). The guillotine cuts of placed rectangles then separate
  // the pieces, the stripes' ends first.
  const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet();
  const std::shared_ptr<IMaterial> lMaterial = lSheet ? lSheet->GetMaterial() : nullptr;
  const std::shared_ptr<IDevice> lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  // A sheet without material or device gets vertical cuts first. The caller's preferred direction
  // is not used, since the direction of the strips decides.
  const TCutDirection lFirst = lDevice && lDevice->GetStripCuts() == scByLength ? cdHorizontal : cdVertical;
  PlacedRectangleCuts(aUsedSheet, aCuts, lFirst);
}

void TKvStripesAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                    const TKvAlgorithmPieces& aPieces, std::int32_t aCutShiftTotalLimit) {
  // All refusals come before the first member is set, so a sheet that is turned down here leaves
  // the former configuration as it was.
  if (!aSheet) throw EArgumentNilException("aSheet");
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  if (!lMaterial) throw EArgumentNilException("Sheet material");
  if (!lMaterial->GetDevice()) throw EArgumentNilException("Material device");
  if (lMaterial->GetCutExcess() > 0) throw Exception(cCutExcess);
  if (HasHoles(*aSheet)) throw Exception(HolesMessage(aSheet->GetId()));
  if (aCutShiftTotalLimit > 0)
    throw Exception(
        fmt::format("Stripes does not support segment shifts (resolved total shift limit {}); set "
                    "material.cutShift.totalShiftsLimit to 0 or omit it.",
                    aCutShiftTotalLimit));
  theSheet = aSheet;
  // Keeps the addresses, not copies: the try configuration and the pieces belong to the caller and
  // have to live as long as this object may use them.
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  SetSteps(100);
  SetCurrentStep(0);
  theOptimizer->Reset();
  theOptimizer->LengthScale = 100;
  SetDefaults();
  thePieceInfosById.clear();
  theLastPublishedSolutionGeneration = theOptimizer->PublishedSolutionGeneration();
  // The sheet comes first because ConfigureSheet sets theRotateCW, which ConfigurePieces needs to
  // pass the pieces in the same orientation.
  ConfigureSheet(*aSheet);
  ConfigureOptions(aTryConfig);
  ConfigurePieces(aPieces, aTryConfig.theOptimizationLevels.Contains(olAI));
}

void TKvStripesAlgorithm::ConfigureSheet(const ISheet& aSheet) {
  const IMaterial& lMaterial = *aSheet.GetMaterial();
  const IDevice& lDevice = *lMaterial.GetDevice();
  TKvStripOptimizer& o = *theOptimizer;
  const std::int32_t lKerf = strip::RangeChecked(lMaterial.GetKerf(), "material.Kerf");
  const std::int32_t lLength = strip::RangeChecked(aSheet.GetLength(), "sheet.Length");
  const std::int32_t lWidth = strip::RangeChecked(aSheet.GetWidth(), "sheet.Width");
  theOrigSheetLength = lLength;
  const std::shared_ptr<IRectangle> lEdging = aSheet.GetEdging();
  using TGet = std::int32_t (IRectangle::*)() const;
  // West, north, east, south, in step with lNames and with the indices of lEdg and lMargins: 0
  // left, 1 top, 2 right, 3 bottom.
  const TGet lGets[4] = {&IRectangle::GetWest, &IRectangle::GetNorth, &IRectangle::GetEast, &IRectangle::GetSouth};
  std::int32_t lEdg[4];
  std::int32_t lMargins[4];
  const char* const lNames[4] = {"Left", "Top", "Right", "Bottom"};
  for (int s = 0; s < 4; ++s) {
    // Missing edging (-1) counts as none.
    lEdg[s] = std::max(Side(lEdging, lGets[s]), 0);
    std::int32_t lDistance = 0;
    // The first value that is not negative wins, in the order sheet, material, device. A 0 is a
    // real setting: with sheet -1, material 0 and device 500 the distance is 0, not 500.
    for (const std::int32_t v :
         {Side(aSheet.GetMinEdgeDistance(), lGets[s]), Side(lMaterial.GetMinEdgeDistance(), lGets[s]),
          Side(lDevice.GetMinEdgeDistance(), lGets[s])}) {
      if (v >= 0) {
        lDistance = v;
        break;
      }
    }
    lMargins[s] = lDistance;
  }
  for (int s = 0; s < 4; ++s)
    if (lMargins[s] > 0 && lEdg[s] > 0)
      throw Exception(
          fmt::format("MinEdgeDistance.{} cannot be used with edging on the same edge (MinEdgeDistance={}, "
                      "Edging={}). Clear one of them for this edge.",
                      lNames[s], lMargins[s], lEdg[s]));
  // Despite its name the flag means a transposition: x and y change places and so do length and
  // width. Being its own inverse, the same swap in PublishBestSolution leads back to sheet
  // coordinates.
  theRotateCW = lDevice.GetStripCuts() == scByLength;
  TEdgingCuts lCuts = lDevice.GetEdgingCuts();
  if (theRotateCW) {
    // A horizontal cut becomes a vertical one when x and y are swapped, so the order of the edging
    // cuts flips too. Other values of the setting pass unchanged.
    if (lCuts == ecHorizontalFirst)
      lCuts = ecVerticalFirst;
    else if (lCuts == ecVerticalFirst)
      lCuts = ecHorizontalFirst;
    o.SetupSheet(lWidth, lLength, lKerf, lEdg[1], lEdg[0], lEdg[3], lEdg[2], lCuts, lDevice.GetOriginEdgingCuts());
  } else {
    o.SetupSheet(lLength, lWidth, lKerf, lEdg[0], lEdg[1], lEdg[2], lEdg[3], lCuts, lDevice.GetOriginEdgingCuts());
  }
  if (const std::shared_ptr<ISheetDefects> lDefects = aSheet.GetDefects()) {
    for (std::int32_t i = 0; i < lDefects->GetCount(); ++i) {
      const ISheetDefect& d = *lDefects->GetItems(i);
      const std::int32_t x = strip::RangeChecked(d.GetPosX(), "sheet.Defects[].PosX");
      const std::int32_t y = strip::RangeChecked(d.GetPosY(), "sheet.Defects[].PosY");
      const std::int32_t l = strip::RangeChecked(d.GetLength(), "sheet.Defects[].Length");
      const std::int32_t w = strip::RangeChecked(d.GetWidth(), "sheet.Defects[].Width");
      // Position and size must be swapped together: a defect at (100, 300) of size 50 x 20 goes in
      // at (300, 100) with size 20 x 50.
      if (theRotateCW)
        o.AddDefect(y, x, w, l);
      else
        o.AddDefect(x, y, l, w);
    }
  }
  // Has to follow SetupSheet, as the edge cut check reads the kerf back from the optimiser.
  ConfigureCutRules(aSheet, lMargins);
}

void TKvStripesAlgorithm::ConfigureCutRules(const ISheet& aSheet, const std::int32_t (&aMargins)[4]) {
  const IMaterial& lMaterial = *aSheet.GetMaterial();
  const IDevice& lDevice = *lMaterial.GetDevice();
  TKvStripOptimizer& o = *theOptimizer;
  const bool lEdgeCuts = lMaterial.GetAllowEdgeCuts();
  if (lEdgeCuts && o.Kerf() < 1)
    throw Exception(fmt::format("AllowEdgeCuts requires a positive kerf, but the effective kerf is {}.", o.Kerf()));
  const std::int32_t lMinDistance = strip::RangeChecked(lDevice.GetMinCutDistance(), "device.MinCutDistance");
  const std::int32_t lMinSize = strip::RangeChecked(lDevice.GetMinCutSize(), "device.MinCutSize");
  // Edge cuts and minimum cut sizes exclude each other, so the user has to give one up; neither is
  // dropped silently.
  if (lEdgeCuts && (lMinDistance != 0 || lMinSize != 0))
    throw Exception(
        fmt::format("AllowEdgeCuts requires MinCutDistance=0 and MinCutSize=0, but device.MinCutDistance={} "
                    "and device.MinCutSize={}. Disable AllowEdgeCuts or set both minimums to 0.",
                    lMinDistance, lMinSize));
  o.AllowEdgeCuts = lEdgeCuts;
  o.SetMinCutDistance(lMinDistance);
  o.SetMinCutSize(lMinSize);
  // Transposed, left and top change places, and right and bottom.
  const int lLeft = theRotateCW ? 1 : 0;
  const int lTop = theRotateCW ? 0 : 1;
  // Adding 2 gives the opposite side. Transposed, lLeft is 1 and lTop is 0, so left takes the
  // sheet's top margin, right its bottom, top its left and bottom its right.
  o.EdgeCutMarginLeft = aMargins[lLeft];
  o.EdgeCutMarginTop = aMargins[lTop];
  o.EdgeCutMarginRight = aMargins[lLeft + 2];
  o.EdgeCutMarginBottom = aMargins[lTop + 2];
  if (lDevice.GetMaxCutDepthOn()) {
    o.MaxGuillotineDepth = strip::RangeChecked(lDevice.GetMaxCutDepth(), "device.MaxCutDepth");
    o.MaxGuillotineDepthIncludeSheetEdging = lDevice.GetMaxCutDepthIncludeSheetEdging();
  } else {
    // With the limit switched off the largest int32 takes its place, so a depth from an earlier
    // configuration does not stay in force.
    o.MaxGuillotineDepth = cMaxInt;
    o.MaxGuillotineDepthIncludeSheetEdging = false;
  }
  o.MinShorterRecycle =
      strip::RangeChecked(lMaterial.GetEffectiveMinShorterRecycleSize(), "material.EffectiveMinShorterRecycleSize");
  // Follows the shorter recycle size, so that one must be assigned first.
  o.MinUsefulRemnantLength = o.MinShorterRecycle;
  o.MinLongerRecycle =
      strip::RangeChecked(lMaterial.GetEffectiveMinLongerRecycleSize(), "material.EffectiveMinLongerRecycleSize");
  o.PrefShorterRecycle =
      strip::RangeChecked(lMaterial.GetEffectivePrefShorterRecycleSize(), "material.EffectivePrefShorterRecycleSize");
  o.PrefLongerRecycle =
      strip::RangeChecked(lMaterial.GetEffectivePrefLongerRecycleSize(), "material.EffectivePrefLongerRecycleSize");
  o.MaxStripeWidth = lDevice.GetMaxStripeWidth();
}

namespace {

// The options of "stripes" in the global configuration, each with its default.
class TOptions {
 public:
  // The configuration is looked up once per object. Without one, every getter answers with the
  // caller's default.
  TOptions() : theConfig(KvGlobalConfig()) {}
  std::int32_t Int(const char* aName, std::int32_t aDefault) const {
    return theConfig ? theConfig->GetAlgorithmOption(TKvStripesAlgorithm::cName, aName, aDefault) : aDefault;
  }
  bool Bool(const char* aName, bool aDefault) const {
    return theConfig ? theConfig->GetAlgorithmOption(TKvStripesAlgorithm::cName, aName, aDefault) : aDefault;
  }
  std::string Text(const char* aName, const char* aDefault) const {
    return theConfig ? theConfig->GetAlgorithmOption(TKvStripesAlgorithm::cName, aName, aDefault) : aDefault;
  }
  // A length option in the configuration's units, as the optimiser's scaled length.
  std::int32_t Length(const char* aName, std::int32_t aDefault) const {
    // Widened to 64 bits before the multiplication, so that RangeChecked sees the true product and
    // not one that has already overflowed.
    return strip::RangeChecked(static_cast<std::int64_t>(Int(aName, aDefault)) * 100, aName);
  }

 private:
  const TKvGlobalConfig* theConfig;
};

}  // namespace

// Fills the optimiser from the "stripes" options and the try configuration. Values that both modes
// use are set first; the tree limits are read into locals because the olAI branch shortens them
// while the normal branch takes them as they are.
void TKvStripesAlgorithm::ConfigureOptions(const TTryConfig& aTryConfig) {
  TKvStripOptimizer& o = *theOptimizer;
  const TOptions p;
  o.StripeWidthStep = p.Length("stripeWidthStep", 50);
  o.MinStripeWidthStep = p.Length("minStripeWidthStep", 25);
  o.StripeWidthsTimeLimitMs = p.Int("stripeWidthsTimeLimitMs", 200);
  o.MaxPassThroughLength = p.Length("maxPassThroughLength", 0);
  o.VFirstPerPathCap = p.Int("vfirstPerPathCap", 4);
  o.CustomWidthsMaxTotal = p.Int("customWidthsMaxTotal", 3000);
  o.CustomWidthsMaxPerHeight = p.Int("customWidthsMaxPerHeight", 1000);
  // Percent to fraction: 90 becomes 0.9.
  o.TierBudgetProtectionFrac = p.Int("tierBudgetProtectionPct", 90) / 100.0;
  o.FrontLoadBreadth = p.Int("frontLoadBreadth", 20);
  o.FrontLoadDepth = p.Int("frontLoadDepth", 2);
  o.DeterministicSearch = p.Bool("deterministicSearch", true);
  o.DeterministicFast = p.Bool("deterministicFast", false);
  // The name without "use" wins, then the one with it, then the value the optimiser already has.
  o.UseMlPiecePick = p.Bool("mlPiecePick", p.Bool("useMlPiecePick", o.UseMlPiecePick));
  o.UseMlWidthPick = p.Bool("mlWidthPick", p.Bool("useMlWidthPick", o.UseMlWidthPick));
  o.MlAlways = p.Bool("mlAlways", o.MlAlways);
  o.SetMlRankWindow(p.Int("mlRankWindow", o.MlRankWindow()));
  // The current model goes through its name as the default, so an absent option maps back to the
  // same model.
  o.WidthPickModel = ModelOf(p.Text("mlWidthModel", NameOf(o.WidthPickModel)));
  o.MaxTimeMs = aTryConfig.theMaxSheetTimeOn ? RoundEven(aTryConfig.theMaxSheetTimeS * 1000.0) : 0;
  // Seconds to milliseconds, with 130 as the lower limit: a switch time of 0.1 s gives 130, one of
  // 0.26 s gives 260.
  o.ComplexityStepMs =
      aTryConfig.theDynMethodSwitchOn ? std::max(130, RoundEven(aTryConfig.theDynMethodSwitch * 1000.0)) : 130;
  // Keeps the ratio of the fixed pair 450 to 130, so 260 gives 900 and the lower limit of 130
  // gives exactly 450.
  o.SheetComplexityStepMs = aTryConfig.theDynMethodSwitchOn ? RoundEven(o.ComplexityStepMs * 45.0 / 13.0) : 450;
  const std::int32_t lPerNode = p.Int("maxStripesPerNode", 10);
  const std::int32_t lDepth = p.Int("stripeMaxDepth", 100);
  const std::int32_t lBranches = p.Int("stripeMaxBranchesPerFr", 20);
  const std::int32_t lNodes = p.Int("stripeMaxNodes", 100000);
  const std::int32_t lCandidates = p.Int("stripeMaxCandidates", 4);
  const std::int32_t lMin = p.Int("stripeBranchMinTimeMs", 8);
  const std::int32_t lMax = p.Int("stripeBranchMaxTimeMs", 16);
  const TOptimizationLevels& lLevels = aTryConfig.theOptimizationLevels;
  // The quick mode. It overrides several values set above, so it has to stay behind them, and it
  // returns before the normal limits are assigned.
  if (lLevels.Contains(olAI)) {
    o.PiecePickMode = spmByOrder;
    o.DeterministicSearch = o.RolloutRank = o.HighQualityPrescan = false;
    o.FrontLoadBreadth = 0;
    o.TierBudgetProtectionFrac = 0.0;
    o.ComplexityStepMs = std::max(5, o.ComplexityStepMs / 3);
    o.SheetComplexityStepMs = std::max(150, o.SheetComplexityStepMs / 3);
    // With the defaults this gives 5 stripes per node, depth 33, 6 branches, 1000 nodes and 3
    // candidates. The lower limits keep small settings from becoming 0 in the integer divisions.
    o.MaxStripesPerNode = std::max(1, lPerNode / 2);
    o.StripeMaxDepth = std::max(10, lDepth / 3);
    o.StripeMaxBranchesPerFR = std::max(1, lBranches / 3);
    o.StripeMaxNodes = std::max(1, std::min(1000, lNodes / 10));
    o.StripeMaxCandidates = std::max(2, lCandidates - 1);
    o.StripeBranchMaxTimeMs = std::max(3, lMax / 3);
    // The maximum has to be set first, as it caps the minimum here. The defaults 16 and 8 become 5
    // and 2.
    o.StripeBranchMinTimeMs = std::min(o.StripeBranchMaxTimeMs, std::max(1, lMin / 3));
    o.StripeWidthsTimeLimitMs = std::max(20, o.StripeWidthsTimeLimitMs / 6);
    o.ThreadCount = 1;
    o.UseMlPiecePick = o.UseMlWidthPick = true;
    o.WidthPickModel = wpmGbt;
    o.MlAlways = false;
    return;
  }
  o.PiecePickMode =
      lLevels.Contains(olEqualAndMoreEqual) || lLevels.Contains(olAdaptive) ? spmByWeight : spmMatchDimensions;
  o.MaxStripesPerNode = lPerNode;
  o.StripeMaxDepth = lDepth;
  o.StripeMaxBranchesPerFR = lBranches;
  o.StripeMaxNodes = lNodes;
  // The option "stripeMaxCandidates" has an effect in the olAI mode alone; here the value is fixed
  // at 0.
  o.StripeMaxCandidates = 0;
  o.StripeBranchMinTimeMs = lMin;
  o.StripeBranchMaxTimeMs = lMax;
  o.ThreadCount = o.ProcessorCount();
}

// Gives pieces that agree in size, group, order, rotatability and weight one common id and adds
// them one at a time. Under each id the originals are kept in input order, so that
// PublishBestSolution can turn anonymous placements back into actual pieces.
void TKvStripesAlgorithm::ConfigurePieces(const TKvAlgorithmPieces& aPieces, bool aQuickMode) {
  TKvStripOptimizer& o = *theOptimizer;
  const bool l2D = theSheet->GetMaterial()->GetKind() == mk2D;
  std::unordered_map<std::string, std::int64_t> lIds;
  std::string lPreviousKey;
  std::int64_t lPreviousId = 0;
  std::int64_t lNextId = 1;
  for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) {
    const TKvAlgorithmPiece& lPiece = *aPieces.GetItems(i);
    const std::shared_ptr<IFormat>& lFormat = lPiece.GetFormat();
    const std::int32_t L = strip::RangeChecked(lFormat->GetTotalLength(), "piece.Format.TotalLength");
    const std::int32_t W = strip::RangeChecked(lFormat->GetTotalWidth(), "piece.Format.TotalWidth");
    const bool lRotatable = l2D && lPiece.MayTurnQuarter();
    // L and W stay in sheet orientation for the stored piece info; what the optimiser and the key
    // get is transposed together with the sheet.
    const std::int32_t lLength = theRotateCW ? W : L;
    const std::int32_t lWidth = theRotateCW ? L : W;
    // A piece without a weight counts by its area. The multiplication is done in double because
    // 50000 x 50000 already exceeds an int32.
    const double lWeight =
        lPiece.GetWeight() > 0 ? static_cast<double>(lPiece.GetWeight()) : static_cast<double>(L) * W;
    // The weight enters as its bit pattern, so that weights differing in the last digit are not
    // merged by the rounding of a text form.
    const std::string lKey = fmt::format("{}|{}|{}|{}|{}|{:016X}", lLength, lWidth, lPiece.GetGroup(),
                                         lPiece.GetOrder(), lRotatable ? 1 : 0, std::bit_cast<std::uint64_t>(lWeight));
    std::int64_t lId = 0;
    // Quick mode compares with the previous piece only and needs no map. The sequence A A B A gets
    // the ids 1 1 2 3 there, but 1 1 2 1 otherwise.
    if (aQuickMode) {
      if (i > 0 && lKey == lPreviousKey) lId = lPreviousId;
    } else if (const auto lFound = lIds.find(lKey); lFound != lIds.end()) {
      lId = lFound->second;
    }
    const bool lKnown = lId != 0;
    if (!lKnown) {
      // Ids start at 1, which leaves 0 free to mean "not found" above.
      lId = lNextId++;
      if (!aQuickMode) lIds.emplace(lKey, lId);
      thePieceInfosById[lId];
    }
    lPreviousKey = lKey;
    lPreviousId = lId;
    thePieceInfosById[lId].push_back({lFormat, L, W, lRotatable});
    // The last argument is the position counted from 1 for a new id and 0 for an id that was added
    // before.
    o.AddPiece(lId, lLength, lWidth, 1, lRotatable, lPiece.GetGroup(), lPiece.GetOrder(), lWeight, lKnown ? 0 : i + 1);
  }
}

// Needs a preceding Configure. Solutions found on the way are published by HandleInfoUpdate during
// Optimize.
void TKvStripesAlgorithm::Run() {
  SetSteps(100);
  SetCurrentStep(0);
  theLastPublishedSolutionGeneration = theOptimizer->PublishedSolutionGeneration();
  theOptimizer->Optimize();
  // Picks up a last solution that no progress callback has published yet.
  PublishIfNew();
  // No solution can still be in the middle of its publication once this lock was held.
  theOptimizer->BeginReadBestSolution();
  theOptimizer->EndReadBestSolution();
  DoFinished();
}

void TKvStripesAlgorithm::PublishIfNew() {
  // A quick look without the lock, since this runs at every progress update and mostly finds
  // nothing new. The generation is read again under the lock because it may have moved on in
  // between.
  if (theOptimizer->PublishedSolutionGeneration() == theLastPublishedSolutionGeneration) return;
  theOptimizer->BeginReadBestSolution();
  // Ends the reading on every way out, also when the publication throws.
  const auto lEnd = MakeScopeGuard([this] { theOptimizer->EndReadBestSolution(); });
  const std::int32_t lGeneration = theOptimizer->PublishedSolutionGeneration();
  if (lGeneration != theLastPublishedSolutionGeneration) {
    if (!theOptimizer->BestSolution().Items.empty()) PublishBestSolution();
    // Also set for an empty solution, so it is not looked at again. If the publication throws,
    // this line is skipped and the generation still counts as new.
    theLastPublishedSolutionGeneration = lGeneration;
  }
}

void TKvStripesAlgorithm::HandleInfoUpdate() {
  SetSteps(100);
  // Limited before the cast to unsigned, where a negative progress would turn into a huge step
  // number.
  SetCurrentStep(static_cast<std::uint32_t>(std::clamp(theOptimizer->Progress(), 0, 100)));
  SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(theOptimizer->CombinationCount(), 0)));
  // Before DoProgress, so that the used sheet is up to date when progress is reported.
  PublishIfNew();
  DoProgress();
}

// Must be called between BeginReadBestSolution and EndReadBestSolution, as PublishIfNew does,
// because s refers to the optimiser's own data throughout.
void TKvStripesAlgorithm::PublishBestSolution() {
  const strip::TSolution& s = theOptimizer->BestSolution();
  // Called for the check alone; the results are not needed.
  strip::RangeChecked(theSheet->GetLength(), "sheet.Length");
  strip::RangeChecked(theSheet->GetWidth(), "sheet.Width");
  struct TPlaced {
    const TPieceInfo* Info;
    std::int32_t X, Y;
    std::uint16_t Rotation;
  };
  // Placements are collected here before the used sheet is touched, so an impossible piece id
  // raises its error while the former layout is still intact.
  std::vector<TPlaced> lPlaced;
  lPlaced.reserve(s.Items.size());
  std::unordered_map<std::int64_t, std::size_t> lTaken;
  for (const strip::TPlacedItem& i : s.Items) {
    const auto lInfos = thePieceInfosById.find(i.PieceId);
    // Counts how many pieces of this id are used up; a new entry starts at 0. The next placement
    // of the same id takes the next original from the list.
    std::size_t& lNext = lTaken[i.PieceId];
    if (lInfos == thePieceInfosById.end() || lNext >= lInfos->second.size())
      throw EInvalidOpException(fmt::format(
          "The strip optimiser placed piece id {} more often than it was given; the layout is not published.",
          i.PieceId));
    const TPieceInfo& lInfo = lInfos->second[lNext++];
    // Undoes the transposition: an item at X 100, Y 300 with W 50 and H 20 lies at (300, 100) on
    // the sheet and measures 20 x 50.
    const std::int32_t x = theRotateCW ? i.Y : i.X;
    const std::int32_t y = theRotateCW ? i.X : i.Y;
    const std::int32_t a = theRotateCW ? i.H : i.W;
    const std::int32_t b = theRotateCW ? i.W : i.H;
    // A square piece is never reported turned.
    const bool lTurned =
        lInfo.Rotatable && lInfo.OrigLength != lInfo.OrigWidth && a == lInfo.OrigWidth && b == lInfo.OrigLength;
    lPlaced.push_back({&lInfo, x, y, static_cast<std::uint16_t>(lTurned ? 900 : 0)});
  }
  TUsedSheet& lUsed = GetUsedSheet();
  lUsed.Clear();
  lUsed.SetSheet(theSheet);
  for (const TPlaced& p : lPlaced) lUsed.GetUsedFormats().Add(p.Info->Format, p.X, p.Y, p.Rotation, false);
  TWaste& lWaste = lUsed.GetWaste();
  lWaste.Clear();
  for (const strip::TWasteRect& w : s.Waste) {
    if (w.WasteClass != wcPureWaste && w.WasteClass != wcReusableMin && w.WasteClass != wcReusablePreferred)
      throw Exception("Unknown waste class!");
    // An absorbed rectangle is never marked reusable, whatever its class says.
    const bool lReusable = !w.IsAbsorbed && w.WasteClass != wcPureWaste;
    if (theRotateCW)
      lWaste.Add(w.Y, w.X, w.H, w.W, lReusable ? TWaste::irYes : TWaste::irNo);
    else
      lWaste.Add(w.X, w.Y, w.W, w.H, lReusable ? TWaste::irYes : TWaste::irNo);
  }
  TCuts& lCuts = lUsed.GetCuts();
  lCuts.Clear();
  lCuts.SetCanOptimize(true);
  lCuts.SetCanRegenerate(false);
  std::int32_t lId = 1;
  for (const strip::TCut& c : s.Cuts) {
    // Swapping x and y at both ends turns a vertical cut into a horizontal one and the reverse.
    if (theRotateCW)
      lCuts.Add(lId++)->SetLine(c.Y1, c.X1, c.Y2, c.X2);
    else
      lCuts.Add(lId++)->SetLine(c.X1, c.Y1, c.X2, c.Y2);
  }
  lCuts.RemoveDuplicates();
  // Reported last, when pieces, waste and cuts are complete, and not at all for a layout without
  // pieces.
  if (lUsed.GetUsedFormats().Count() > 0) DoFoundBetter();
}

// ---- The load check and the registration ----

namespace {

// A material or stock item goes to "stripes" by the kernel module's choice, else by its material's own setting.
template <typename TGetName>
bool UsesStripes(const std::string& aOwnSetting, TGetName aGetName) {
  // The material's own setting stays in force when there is no project data or when the choice
  // throws, because the assignment below happens only after aGetName has returned.
  std::string lName = aOwnSetting;
  if (KvProjectData() != nullptr) {
    // A choice that refuses the item is left to that choice's own check.
    try {
      lName = aGetName();
    } catch (const Exception&) {
    }
  }
  return SameText(lName, TKvStripesAlgorithm::cName);
}

void CheckAlgorithmData(const std::shared_ptr<IKvAlgorithmData>& aData) {
  if (!aData) return;
  const std::string lText = aData->GetData();
  // Empty or blank text counts as no data and passes.
  if (TrimLower(lText).empty()) return;
  // Parsing without exceptions: malformed text gives a discarded value, which is not an object and
  // so ends in the same error as a wrong type.
  const TKvJson lJson = TKvJson::parse(lText, nullptr, false);
  if (!lJson.is_object()) throw EConvertError("algorithmData: expected an object.");
  const auto lOstra = lJson.find("ostra");
  if (lOstra != lJson.end() && lOstra->is_object() && lOstra->contains("machine"))
    throw EConvertError("Stripes does not support algorithmData.ostra.machine.");
}

// Refuses at load time much of what Configure would refuse at the start of a run, with
// EConvertError. The algorithm data of the material and of its device are both checked.
void CheckMaterial(const IMaterial& aMaterial) {
  CheckAlgorithmData(aMaterial.GetAlgorithmData());
  if (const std::shared_ptr<IDevice> lDevice = aMaterial.GetDevice()) CheckAlgorithmData(lDevice->GetAlgorithmData());
  if (aMaterial.GetCutExcess() > 0) throw EConvertError(cCutExcess);
  if (aMaterial.GetCutShiftTotalLimit() > 0)
    throw EConvertError(
        "Stripes does not support segment shifts; set material.cutShift.totalShiftsLimit to 0 or omit it.");
  if (aMaterial.GetAllowEdgeCuts() && aMaterial.GetKerf() == 0)
    throw EConvertError("Stripes allowEdgeCuts requires positive kerf.");
}

// Name and permitted range of an integer option; both limits are included.
struct TIntKey {
  const char* Name;
  std::int64_t Min;
  std::int64_t Max;
};

// The length options end at 21474836 because they are multiplied by 100 later: 2147483600 still
// fits an int32, one unit more would not.
constexpr TIntKey cIntKeys[] = {
    {"stripeWidthStep", 1, 21474836},
    {"minStripeWidthStep", 1, 21474836},
    {"maxPassThroughLength", 0, 21474836},
    {"stripeWidthsTimeLimitMs", 0, 2147483647},
    {"vfirstPerPathCap", 0, 2147483647},
    {"customWidthsMaxTotal", 0, 2147483647},
    {"customWidthsMaxPerHeight", 0, 2147483647},
    {"frontLoadBreadth", 0, 2147483647},
    {"frontLoadDepth", 0, 2147483647},
    {"stripeMaxCandidates", 0, 2147483647},
    {"stripeBranchMinTimeMs", 0, 2147483647},
    {"stripeBranchMaxTimeMs", 0, 2147483647},
    {"maxStripesPerNode", 1, 1073741823},
    {"stripeMaxDepth", 1, 2147483647},
    {"stripeMaxBranchesPerFr", 1, 2147483647},
    {"stripeMaxNodes", 1, 2147483647},
    {"tierBudgetProtectionPct", 0, 100},
    {"mlRankWindow", 0, 1000},
};

constexpr const char* cBoolKeys[] = {"deterministicSearch", "deterministicFast", "mlPiecePick", "useMlPiecePick",
                                     "mlWidthPick",         "useMlWidthPick",    "mlAlways"};

// The value of a present integer key; aDefault for an absent one.
std::int64_t IntegerKey(const TKvJson& aSection, const TIntKey& aKey, std::int64_t aDefault) {
  const auto lFound = aSection.find(aKey.Name);
  // The default is returned without a range check, so the 0 passed for an absent "stripeWidthStep"
  // does not clash with its minimum of 1.
  if (lFound == aSection.end()) return aDefault;
  // A number such as 5.0 is no integer here. Unsigned values above the int64 maximum are refused
  // as well, since reading them as int64 would change their value.
  const bool lInt64 =
      lFound->is_number_integer() &&
      (!lFound->is_number_unsigned() ||
       lFound->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!lInt64) throw EConvertError(fmt::format("internals.algorithms.stripes.{}: expected an integer.", aKey.Name));
  const auto v = lFound->get<std::int64_t>();
  if (v < aKey.Min || v > aKey.Max)
    throw EConvertError(
        fmt::format("internals.algorithms.stripes.{}: expected {}..{}.", aKey.Name, aKey.Min, aKey.Max));
  return v;
}

void CheckSettings(const TKvJson& aAlgorithms) {
  if (!aAlgorithms.is_object()) return;
  const auto lSection = aAlgorithms.find(TKvStripesAlgorithm::cName);
  if (lSection == aAlgorithms.end()) return;
  if (!lSection->is_object()) throw EConvertError("internals.algorithms.stripes: expected an object.");
  // The same defaults as in ConfigureOptions; they must match, since the checks at the end compare
  // given with absent values. A lone "stripeBranchMinTimeMs" of 20 is refused because the maximum
  // is then 16.
  std::int64_t lMin = 8, lMax = 16, lDepth = 100;
  for (const TIntKey& k : cIntKeys) {
    const std::string_view n = k.Name;
    const std::int64_t v = IntegerKey(*lSection, k,
                                      n == "stripeBranchMinTimeMs"   ? 8
                                      : n == "stripeBranchMaxTimeMs" ? 16
                                      : n == "stripeMaxDepth"        ? 100
                                                                     : 0);
    if (n == "stripeBranchMinTimeMs") lMin = v;
    if (n == "stripeBranchMaxTimeMs") lMax = v;
    if (n == "stripeMaxDepth") lDepth = v;
  }
  for (const char* lKey : cBoolKeys) {
    const auto lFound = lSection->find(lKey);
    if (lFound != lSection->end() && !lFound->is_boolean())
      throw EConvertError(fmt::format("internals.algorithms.stripes.{}: expected a boolean.", lKey));
  }
  if (const auto lModel = lSection->find("mlWidthModel"); lModel != lSection->end()) {
    if (!lModel->is_string()) throw EConvertError("internals.algorithms.stripes.mlWidthModel: expected a string.");
    const std::string n = TrimLower(lModel->get<std::string>());
    // The names ModelOf knows, plus the two for auto.
    if (n != "auto" && n != "wpmauto" && n != "linear" && n != "wpmlinear" && n != "gbt" && n != "wpmgbt")
      throw EConvertError("internals.algorithms.stripes.mlWidthModel: unknown model.");
  }
  if (lMin > lMax)
    throw EConvertError("internals.algorithms.stripes.stripeBranchMinTimeMs exceeds stripeBranchMaxTimeMs.");
  // The order check above keeps the difference from being negative, and in 64 bits the product of
  // two int32-sized values cannot overflow. The defaults give (16 - 8) * 100 = 800.
  if ((lMax - lMin) * lDepth > 2147483647)
    throw EConvertError("Stripes branch time span times stripeMaxDepth exceeds the supported integer range.");
}

}  // namespace

// Sorts by kind: settings are checked whenever they hold algorithm options, materials and stock
// items only when they would go to "stripes". Other kinds and empty entities pass without a check.
void StripesJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                              const TKvJson& /*aJson*/, const TDefaultUnits& /*aUnits*/, TKvGlobalConfig* aSettings) {
  if (aKind == jvkSettings) {
    if (aSettings == nullptr) return;
    const std::optional<TKvJson>& lAlgorithms = aSettings->GetInternals()->CustomAlgorithmOptions;
    if (lAlgorithms) CheckSettings(*lAlgorithms);
    return;
  }
  if (aKind == jvkMaterial) {
    const auto lMaterial = std::dynamic_pointer_cast<IMaterial>(aEntity);
    if (lMaterial &&
        UsesStripes(lMaterial->GetAlgorithm(), [&] { return KvAlgorithmSelection().MaterialAlgorithmName(lMaterial); }))
      CheckMaterial(*lMaterial);
    return;
  }
  if (aKind != jvkStock) return;
  const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity);
  if (!lSheet || !lSheet->GetMaterial()) return;
  // A stock item is checked for holes alone; its material has its own check under jvkMaterial.
  if (UsesStripes(lSheet->GetMaterial()->GetAlgorithm(),
                  [&] { return KvAlgorithmSelection().SheetAlgorithmName(lSheet); }) &&
      HasHoles(*lSheet))
    throw EConvertError(HolesMessage(lSheet->GetId()));
}
