// The value records of one belt roll (roll, material, device, remnant and value settings), the geometric records of
// its layout (rectangles, cuts) and pure questions about the roll: its usable area, edge distances, stock holes and
// the size rule of a reusable remnant. X runs along the roll, Y across it (0 at the top edge); Int64 lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TVelmarCutDir : std::uint8_t { vcdVertical, vcdHorizontal };
enum TVelmarStairOrientation : std::uint8_t { soLeftAligned, soRightAligned };
enum TVelmarBlockKind : std::uint8_t { bkSolo, bkSet, bkNarrowBlank };
enum TVelmarStripKind : std::uint8_t { skSolo, skSeries, skSet, skSetSeries, skNarrowBlank, skNarrowBlankSeries };
enum TVelmarEdgingCuts : std::uint8_t { vecOptimal, vecHorizontalFirst, vecVerticalFirst };
enum TVelmarOriginEdgingCuts : std::uint8_t { voeDefault, voeTwoFullCuts };

struct TVelmarRect {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t RectLength = 0;
  std::int64_t RectWidth = 0;
  std::int64_t End() const { return X + RectLength; }
  std::int64_t Bottom() const { return Y + RectWidth; }
  friend bool operator==(const TVelmarRect&, const TVelmarRect&) = default;
};

// A vertical cut has X1 = X2 and runs from Y1 to Y2; a horizontal one has Y1 = Y2 and runs from X1 to X2.
struct TVelmarCut {
  TVelmarCutDir Direction = vcdVertical;
  std::int64_t X1 = 0;
  std::int64_t Y1 = 0;
  std::int64_t X2 = 0;
  std::int64_t Y2 = 0;
  friend bool operator==(const TVelmarCut&, const TVelmarCut&) = default;
};

class TKvVelmarPiece;

struct TVelmarStripMember {
  const TKvVelmarPiece* SourcePiece = nullptr;
  std::int64_t OffsetX = 0;
  std::int64_t OffsetY = 0;
  std::int64_t MemberLen = 0;
  std::int64_t MemberWid = 0;
  bool Rotated = false;
};

struct TVelmarEdging {
  std::int64_t Left = 0;
  std::int64_t Right = 0;
  std::int64_t Top = 0;
  std::int64_t Bottom = 0;
};

struct TVelmarEdgePresence {
  bool Left = false;
  bool Right = false;
  bool Top = false;
  bool Bottom = false;
};

struct TVelmarRollConfig {
  std::int64_t Id = 0;
  std::int64_t RollLength = 0;
  std::int64_t RollWidth = 0;
  TVelmarEdging Edging;
  TVelmarEdging MinEdgeDistance;
  TVelmarEdgePresence MinEdgeDistanceSet;
  std::vector<TVelmarRect> Holes;
  std::int64_t NarrowBlankTrimAllowance = 0;
  double PricePerSqM = 0.0;
  bool PriceIsAssumed = false;
  double ExtractionCost = 0.0;
  int StockPriority = 0;
  std::uint8_t TeOrnament = 0;
};

struct TVelmarLiftSafetyConfig {
  bool Enabled = false;
  std::int64_t MinStairWidth = 0;
  std::int64_t ForkSpacing = 0;
  std::int64_t CogMidpointTolerance = 0;
};

struct TVelmarSizeBand {
  std::int64_t LengthFrom = 0;
  std::int64_t LengthTill = 0;
  std::int64_t WidthFrom = 0;
  std::int64_t WidthTill = 0;
  double Rate = 0.0;
};

struct TVelmarReusableConfig {
  bool Enabled = false;
  bool AllowStairs = false;
  std::int64_t MinLongerLength = 0;
  std::int64_t MinShorterLength = 0;
  std::int64_t MinStepLength = 0;
  std::int64_t MinStepWidth = 0;
  std::int64_t MaxLongerLength = 0;
  std::int64_t MaxShorterLength = 0;
  std::int64_t MaxStepLength = 0;
  std::int64_t MaxStepWidth = 0;
  int MaxStepCount = 0;
  double ValueFactor = 0.0;
  std::int64_t SmallMachineMaxWidth = 0;
  double LargeMachineExtraSetupCost = 0.0;
  std::int64_t LargeMachineExpectedEndLoss = 0;
  std::int64_t NoStairRollMaxWidth = 0;
  std::int64_t NoStairRollMaxLength = 0;
  TVelmarLiftSafetyConfig LiftSafety;
  std::int64_t MaxCogOffset = 0;
  bool CogAlternatives = false;
  std::vector<double> RemnantPenaltySchedule;
  int MaxRemnantsPerSheet = 0;
};

struct TVelmarMaterialConfig {
  std::int64_t Kerf = 0;
  TVelmarEdging MinEdgeDistance;
  TVelmarEdgePresence MinEdgeDistanceSet;
  std::string SpliceCode;
  std::int64_t SpliceSeriesAllowance = 0;
  std::int64_t SpliceBeltAllowance = 0;
  std::int64_t SpliceBeltReduction = 0;
  bool SetAllow = false;
  std::string SetCode;
  std::int64_t SetBaseExtra = 0;
  std::int64_t SetPerBeltExtra = 0;
  std::int64_t SetMaxLimitedLength = 0;
  std::int64_t SetMaxLimitedWidth = 0;
  std::int64_t SetUnlimitedLengthMaxWidth = 0;
  double PricePerSqM = 0.0;
  double CutCostPerMeter = 0.0;
  double ReuseCost = 0.0;
  TVelmarReusableConfig Reusable;
  std::vector<TVelmarSizeBand> SizeProvisionBands;
  double WeightOfSqM = 0.0;
};

struct TVelmarDeviceConfig {
  double CutCostPerMeter = 0.0;
  double ReuseCost = 0.0;
  TVelmarEdgingCuts EdgingCuts = vecOptimal;
  TVelmarOriginEdgingCuts OriginEdgingCuts = voeDefault;
  TVelmarEdging MinEdgeDistance;
  TVelmarEdgePresence MinEdgeDistanceSet;
  bool OptionalEdging = false;
  std::int64_t MinCutDistance = 0;
  std::int64_t MinCutSize = 0;
};

struct TVelmarLiftEval {
  bool Evaluated = false;
  bool Safe = true;
  std::string Reason;
  double Cog = 0.0;
  std::int64_t BboxLo = 0;
  std::int64_t BboxHi = 0;
  int Band = -1;
  std::int64_t BandY = 0;
  std::int64_t BandWidth = 0;
  double MidpointLo = 0.0;
  double MidpointHi = 0.0;
  double Midpoint = 0.0;
  double MidpointGap = -1.0;
  int WideBands = 0;
};

struct TVelmarNarrowBlankConfig {
  bool Enabled = false;
  bool AllowDifferentSpliceAllowances = false;
  bool AllowDifferentWidths = false;
  bool AllowSeries = false;
  std::int64_t MaxWidth = 0;
  std::int64_t LengthTrimThreshold = 0;
  std::int64_t ShortBeltTrimAllowance = 0;
  std::int64_t LongBeltTrimAllowance = 0;
};

struct TVelmarProductionOrderConfig {
  bool EnforceSameOrder = false;
};

struct TVelmarValueConfig {
  bool Enabled = false;
  bool CogTrace = false;
  double FloorPct = 0.25;
  std::vector<double> FragmentationSched;
};

std::int64_t VelmarRectArea(const TVelmarRect& aRect);
std::int64_t VelmarCutLength(const TVelmarCut& aCut);
std::int64_t RectOverlapArea(const TVelmarRect& aA, const TVelmarRect& aB);
// Interiors meet (touching edges or corners do not count). Unlike KvRectsOverlap, a rectangle of zero extent
// strictly inside the other counts as meeting it; kept so that no search decision changes.
bool RectsOverlap(const TVelmarRect& aA, const TVelmarRect& aB);
bool VelmarRollHasHoles(const TVelmarRollConfig& aRoll);

struct TVelmarInnerBounds {
  std::int64_t MinX = 0;
  std::int64_t MaxX = 0;
  std::int64_t MinY = 0;
  std::int64_t MaxY = 0;
};
TVelmarInnerBounds RollInnerBounds(const TVelmarRollConfig& aRoll);
// The inner area less every hole's share of it; overlapping holes are each subtracted, never below 0.
std::int64_t CalcRollUsableArea(const TVelmarRollConfig& aRoll);
// Per side: the roll's distance when set, else the material's, else the device's, else 0.
TVelmarEdging CombineMinEdgeDistances(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                                      const TVelmarDeviceConfig& aDevice);
// The size rule of every reusable remnant rectangle: minimum sides as given, maximum sides sorted.
bool IsUsableReusableRect(const TVelmarReusableConfig& aReusable, std::int64_t aLength, std::int64_t aWidth);
// The same rule without the enabled test.
bool RectFitsReusableSizes(const TVelmarReusableConfig& aReusable, std::int64_t aLength, std::int64_t aWidth);

// The pieces of a cut that lie outside the holes; false (the cut itself) when it meets no hole.
bool SplitCutAroundStockHoles(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut, std::vector<TVelmarCut>& aPieces);
std::int64_t CutLengthInsideStockHoles(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut);
bool CutConflictsWithStockHole(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut, std::int64_t aClearance);
// Whether a cut line needs no cutting: it lies on the roll border or wholly inside holes.
bool IsRollBorderOrHoleLine(const TVelmarRollConfig& aRoll, bool aHorizontal, std::int64_t aAt, std::int64_t aFrom,
                            std::int64_t aTo);
std::int64_t RollHoleRightEdgeAtY(const TVelmarRollConfig& aRoll, std::int64_t aY);
std::int64_t NextRollHoleEdgeY(const TVelmarRollConfig& aRoll, std::int64_t aY, std::int64_t aLimit);
std::int64_t RollHoleBottomInSpan(const TVelmarRollConfig& aRoll, std::int64_t aX0, std::int64_t aX1, std::int64_t aY);
