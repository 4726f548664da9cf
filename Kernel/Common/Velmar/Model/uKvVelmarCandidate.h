// One layout candidate of one belt roll: strips laid across the roll holding blocks of placed belts, and, once the
// layout is finished, its cuts, plain waste, absorbed edge bands, reusable remnants (stairs of one or more steps)
// and money terms. Value types throughout, so a copy of a candidate is a deep copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Model/uKvVelmarSwitches.h"

// A reusable remnant; a right-aligned stair's steps share one right edge, stored from the bottom step (greatest Y)
// up, each strictly shorter than the one below. A plain rectangular remnant has one step.
struct TVelmarStairWaste {
  TVelmarStairOrientation Orientation = soRightAligned;
  std::vector<TVelmarRect> Steps;
  std::int64_t TotalArea() const;
};

struct TVelmarBlock {
  std::int64_t OffsetX = 0;
  std::int64_t BlockLength = 0;
  std::int64_t BlockWidth = 0;
  TVelmarBlockKind Kind = bkSolo;
  bool ContainsNarrowPieces = false;
  std::vector<TVelmarStripMember> Members;
  std::int64_t MembersArea() const;
  int MemberCount() const;
};

struct TVelmarStrip {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t StripLength = 0;
  std::int64_t RightSpliceAllowance = 0;
  std::int64_t StripWidth = 0;
  TVelmarStripKind Kind = skSolo;
  int GroupId = 0;
  std::vector<TVelmarBlock> Blocks;
  std::int64_t MembersArea() const;
  std::int64_t StripArea() const { return StripLength * StripWidth; }
  int TotalMemberCount() const;
  // The occupied rectangle, splice allowance included.
  TVelmarRect Rect() const { return {X, Y, StripLength + RightSpliceAllowance, StripWidth}; }
  std::int64_t End() const { return X + StripLength + RightSpliceAllowance; }
  std::int64_t Bottom() const { return Y + StripWidth; }
};

// Whether every member of the strip has a piece and all share one splice code (given in aCode).
bool GetStripCommonSpliceCode(const TVelmarStrip& aStrip, std::string& aCode);
bool StripsAreSeriesCompatible(const TVelmarStrip* aA, const TVelmarStrip* aB);

class TKvVelmarCandidate {
 public:
  // aSwitches is the snapshot of the environment switches this candidate follows; aCogTrace (not owned, may be
  // null) collects the centre-of-gravity refusals while ValueConfig.CogTrace is on.
  explicit TKvVelmarCandidate(const TVelmarSwitches& aSwitches = VelmarStartupSwitches(),
                              TVelmarCogTrace* aCogTrace = nullptr);
  // The optimiser's candidates derive from this one and are held through it.
  TKvVelmarCandidate(const TKvVelmarCandidate&) = default;
  TKvVelmarCandidate(TKvVelmarCandidate&&) = default;
  TKvVelmarCandidate& operator=(const TKvVelmarCandidate&) = default;
  TKvVelmarCandidate& operator=(TKvVelmarCandidate&&) = default;
  virtual ~TKvVelmarCandidate() = default;

  double Score() const { return Income + IncomeBoost - WasteCost - CuttingCost - ReuseHandlingCost; }
  int PlacedCount() const;
  int PieceCount() const { return thePieceCount; }
  void SetPieceCount(int aCount) { thePieceCount = aCount; }

  bool RectOverlapsStrip(const TVelmarRect& aRect) const;
  bool RectOverlapsStockHole(const TVelmarRect& aRect) const;
  // A one-step remnant of aRect when it passes the size rules and the stair check; the cuts inside it go (defined
  // beside the stair rules).
  bool TryEmitReusableRect(const TVelmarRect& aRect, TVelmarStairSite aSite = TVelmarStairSite::EmitRect);
  void PromoteWasteToReusable();
  void RemoveVerticalCutSpan(std::int64_t aX, std::int64_t aY0, std::int64_t aY1);
  void RemoveHorizontalCutSpan(std::int64_t aY, std::int64_t aX0, std::int64_t aX1);
  void RemoveCutSpansInRect(const TVelmarRect& aRect);
  void SplitCandidateCutsAroundHoles();
  // The finishing stages name themselves here; it has no effect.
  void CheckpointStage(const char* aLabel) const {}

  // Strips of the strip layout, then the finished layout's lists.
  TVelmarRollConfig Roll;
  TVelmarMaterialConfig Material;
  TVelmarDeviceConfig Device;
  TVelmarValueConfig ValueConfig;
  std::int64_t NarrowBlankMaxWidth = 0;
  std::vector<TVelmarStrip> Strips;
  std::vector<TVelmarCut> Cuts;
  std::vector<TVelmarRect> Waste;
  std::vector<TVelmarStairWaste> ReusableWaste;
  std::vector<TVelmarRect> AbsorbedWaste;
  std::vector<TVelmarStairWaste> SuggestedReusable;
  double Income = 0.0;
  double IncomeBoost = 0.0;
  double WasteCost = 0.0;
  double CuttingCost = 0.0;
  double ReuseHandlingCost = 0.0;
  double SearchBonus = 0.0;
  bool ReuseSliverGateArmed = false;
  bool IsSegmentLayout = false;
  bool IsRecursiveLayout = false;
  // Set by the finishing around its centre-of-gravity stage: only then may remnants be replaced by fewer ones.
  bool CogAlternativesActive = false;
  int CompositeRebuildCount = 0;
  TVelmarSwitches Switches;
  TVelmarCogTrace* CogTrace = nullptr;

 private:
  int thePieceCount = 0;
};

// A text picture of the candidate's lists, one record a line, for test failures and traces.
std::string DumpVelmarCandidate(const TKvVelmarCandidate& aCandidate);
