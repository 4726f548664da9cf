// The value types of the strip optimiser: its enumerations, the records of pieces, defects, placed items, free
// rectangles, cuts, waste and stripe candidates, the solution it publishes, the per-thread working storage of the
// stripe search, the set of 128-bit keys of visited search states, and the inputs and trees of the width model.
// The edging-cut kinds are the device's (uICommon). Lengths are signed 32-bit, areas 64-bit.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/uICommon.h"

enum TComplexityTier : std::uint8_t { ctSuperSimple, ctSimple, ctDefault };
enum TStage : std::uint8_t { stgInitialization, stgPreScan, stgOptimization, stgDone };
enum TKvStripPiecePickMode : std::uint8_t { spmMatchDimensions, spmByWeight, spmByOrder };
enum TKvWidthPickModel : std::uint8_t { wpmAuto, wpmLinear, wpmGbt };
enum TWasteClass : std::uint8_t { wcPureWaste, wcReusableMin, wcReusablePreferred };

// Directions of the cut that made a free rectangle.
constexpr std::int32_t cDirNone = 0;
constexpr std::int32_t cDirHorizontal = 1;
constexpr std::int32_t cDirVertical = 2;

namespace strip {

struct TPiece {
  std::int64_t Id = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Qty = 0;
  bool CanRotate = false;
  std::int32_t Group = 0;
  std::int32_t Order = 0;
  double Weight = 0.0;
  std::int32_t PieceOrder = 0;
};

struct TDefectRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t W = 0;
  std::int32_t H = 0;
};

struct TPlacedItem {
  std::int64_t PieceId = 0;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t W = 0;
  std::int32_t H = 0;
  // The guillotine depth of the cut that freed the item.
  std::int32_t Depth = 0;
  friend bool operator==(const TPlacedItem&, const TPlacedItem&) = default;
};

struct TFreeRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t W = 0;
  std::int32_t H = 0;
  std::int32_t Depth = 0;
  std::int32_t LastDir = cDirNone;
  // Forced waste whose right end may be stretched by up to one kerf to the stripe's final width.
  bool AbsorbTrailingKerf = false;
};

struct TCut {
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  std::int32_t X2 = 0;
  std::int32_t Y2 = 0;
  friend bool operator==(const TCut&, const TCut&) = default;
};

struct TWasteRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t W = 0;
  std::int32_t H = 0;
  bool IsReusable = false;
  TWasteClass WasteClass = wcPureWaste;
  bool IsAbsorbed = false;
  friend bool operator==(const TWasteRect&, const TWasteRect&) = default;
};

struct TStripeGroupOrderInfo {
  std::int32_t Group = 0;
  std::int32_t MinOrder = 0;
  std::int32_t MaxOrder = 0;
  friend bool operator==(const TStripeGroupOrderInfo&, const TStripeGroupOrderInfo&) = default;
};

// One stripe across the usable width: its items, cuts and waste in stripe-local coordinates (X from the stripe's
// left edge, Y from the top of the usable area) and the count it takes of each piece.
struct TStripeCandidate {
  std::int32_t CandidateWidth = 0;
  std::int32_t FinalWidth = 0;
  std::int64_t UsedArea = 0;
  std::int64_t WasteArea = 0;
  double MlScore = 0.0;
  std::int32_t HeuristicRank = 0;
  std::vector<TPlacedItem> Items;
  std::vector<std::int32_t> PieceUsage;
  std::vector<TStripeGroupOrderInfo> GroupOrders;
  std::vector<TCut> Cuts;
  std::vector<TWasteRect> Waste;
  std::int32_t StripeIndex = 0;
  bool IsPrescan = false;
  std::int32_t VFirstCount = 0;
  friend bool operator==(const TStripeCandidate&, const TStripeCandidate&) = default;
};

// The work state of one stripe while its search runs: free rectangles still to fill, items placed, cuts made,
// rectangles given up as waste, and how often a cut pair went vertical first.
struct TStripeState {
  std::vector<TFreeRect> FreeRects;
  std::vector<TPlacedItem> Items;
  std::vector<TCut> Cuts;
  std::vector<TFreeRect> ForcedWaste;
  std::int32_t VFirstCount = 0;
};

// A layout of the sheet as the optimiser publishes it.
class TSolution {
 public:
  std::vector<TPlacedItem> Items;
  std::vector<TCut> Cuts;
  std::vector<TWasteRect> Waste;
  std::int64_t UsedArea = 0;
  std::int32_t RemnantLength = 0;

  void Clear();
  // Exchanges the lists and figures with aOther; nothing for nullptr or this solution itself.
  void SwapContents(TSolution* aOther);
};

// The working storage of the stripe search of one thread, reused from call to call.
class TBuildScratch {
 public:
  std::vector<std::int32_t> Widths;
  std::vector<TStripeCandidate> List;
  std::unordered_map<std::int32_t, std::int32_t> WidthMap;
  std::vector<std::int32_t> TmpW;
  std::vector<std::uint8_t> UsedWidths;
  std::vector<std::uint8_t> Dp1;
  std::vector<std::uint8_t> Dp2;
  std::vector<std::uint8_t> SeenW;
  // Written by the thread that finds a better plan for every helper of a parallel search, read by each helper.
  std::atomic<TComplexityTier> SheetTier{ctDefault};
  std::atomic<std::int64_t> LastSheetImproveTick{0};
  TComplexityTier MinSheetTier = ctSuperSimple;
  bool InRollout = false;

  // The scratch of the rollouts started from this one, made on first use and marked as a rollout scratch.
  TBuildScratch& EnsureRolloutScratch();
  TBuildScratch* RolloutScratch() const { return theRolloutScratch.get(); }

 private:
  std::unique_ptr<TBuildScratch> theRolloutScratch;
};

// A set of 128-bit keys in an open-addressed table that doubles before it is three quarters full.
class TUInt128HashSet {
 public:
  TUInt128HashSet();
  // True when the key was held already; otherwise it is added.
  bool Add(std::uint64_t aLow, std::uint64_t aHigh);
  void Clear();
  std::int32_t Count() const { return theCount + (theZero ? 1 : 0); }
  std::int32_t SlotCount() const { return static_cast<std::int32_t>(theSlots.size() / 2); }

 private:
  void Grow();
  // Puts a key known to be absent into the table.
  void Insert(std::uint64_t aLow, std::uint64_t aHigh);

  std::vector<std::uint64_t> theSlots;
  bool theZero = false;
  std::int32_t theCount = 0;
};

// ---- The width model's records ----

// The eleven inputs of the width scores, in order: stripe index, available length, candidate width, final width,
// used area, waste area, item count, length left, fill per mille, use per mille, average item area (lengths over
// the length scale, areas over its square).
constexpr std::size_t cWidthFeatureCount = 11;
using TWidthFeatures = std::array<std::int64_t, cWidthFeatureCount>;

// One regression tree of depth 4 in breadth-first order: inner node i tests input Feature[i] against the integer
// Threshold[i] and goes right (node 2i + 2) when the input is greater, else left (node 2i + 1); inner nodes 0 .. 14
// are followed by the leaves, node 15 + j holding Leaf[j].
constexpr std::int32_t cWidthTreeDepth = 4;
constexpr std::size_t cWidthTreeInnerNodes = 15;
constexpr std::size_t cWidthTreeLeaves = 16;
constexpr std::size_t cWidthTreeCount = 27;

struct TWidthTree {
  std::array<std::uint8_t, cWidthTreeInnerNodes> Feature{};
  std::array<std::int64_t, cWidthTreeInnerNodes> Threshold{};
  std::array<double, cWidthTreeLeaves> Leaf{};
};

using TWidthTreeTable = std::array<TWidthTree, cWidthTreeCount>;

}  // namespace strip
