// The records and small routines that the belt-roll search shares: pending belt occurrences, blocks, strip options,
// contenders, free-rectangle references, the tuning-name parsers, and the planning comparison that ranks layouts by
// how many mandatory belts of each priority they hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarPiece.h"

// One occurrence of a belt still to place, in one orientation.
struct TPendingPiece {
  const TKvVelmarPiece* Source = nullptr;
  int OccurrenceSeq = 0;
  std::int64_t EffLength = 0;
  std::int64_t EffWidth = 0;
  bool Rotated = false;
  double SellingPrice = 0.0;
  double Weight = 0.0;
};

// K belts of one source side by side, with the index of the pending sample it was made from.
struct TBlockCfg {
  const TKvVelmarPiece* Src = nullptr;
  int SampleIdx = 0;
  int K = 0;
  std::int64_t BlockLength = 0;
  std::int64_t BlockWidth = 0;
  double Income = 0.0;
};

struct TBeamState {
  std::unique_ptr<TKvVelmarCandidate> Cand;
  std::vector<TPendingPiece> Pending;
  double Proj = 0.0;
};

enum TFreeRectKind : std::uint8_t { frWaste, frReusable, frComposite };
enum TAnchorMethod : std::uint8_t { amWeightArea, amArea, amMaxEdge, amWidth, amLength };
enum TStripRankMethod : std::uint8_t { srWeight, srPlaced, srScore };

// A free rectangle of a candidate: its list, its index there, its rectangle, and whether its four sides are
// certified as cuts or roll border.
struct TFreeRectRef {
  TFreeRectKind Kind = frWaste;
  int Index = 0;
  TVelmarRect Rect;
  bool BoundaryCertified = false;
};

struct TSeriesNeighbourKey {
  std::int64_t Width = 0;
  std::int64_t Allowance = 0;
  std::string SpliceCode;
};

struct TSeriesRowContext {
  int LeftIdx = -1;
  int RightIdx = -1;
  TSeriesNeighbourKey LeftKey;
  TSeriesNeighbourKey RightKey;
};

// Mandatory belts per planning priority.
using TVelmarPlanningTiers = std::map<int, std::int64_t>;

// A strip and the pending entries it would consume.
struct TStripOption {
  TVelmarStrip Strip;
  std::vector<int> RemoveIdx;
  double Score = 0.0;
  int ExtendLeftIdx = -1;
  int ExtendRightIdx = -1;
  bool RegretKnown = false;
  std::optional<TVelmarPlanningTiers> RegretTiers;
  std::int64_t RegretTotal = 0;
};

struct TBaseContender {
  std::unique_ptr<TKvVelmarCandidate> Cand;
  TVelmarPlanningTiers PotentialTiers;
  std::int64_t PotentialTotal = 0;
};

struct TRecursiveFillChoice {
  TFreeRectRef FreeRect;
  std::unique_ptr<TStripOption> Option;
};

// Occurrence numbers per belt. A null set holds nothing and ignores additions.
using TRequiredOccurrenceSet = std::unordered_map<const TKvVelmarPiece*, std::set<int>>;
bool RequiredOccurrenceContains(const TRequiredOccurrenceSet* aSet, const TKvVelmarPiece* aSource, int aSeq);
void RequiredOccurrenceAdd(TRequiredOccurrenceSet* aSet, const TKvVelmarPiece* aSource, int aSeq);
// Whether the occurrence was held; a belt whose set becomes empty leaves the set.
bool RequiredOccurrenceRemove(TRequiredOccurrenceSet* aSet, const TPendingPiece& aPending);

TPendingPiece MakePendingPiece(const TKvVelmarPiece& aPiece, int aOccurrenceSeq, bool aRotated);
// aPending turned when aRotate; false without a source, when a fixed belt would be turned, or when the turned
// length along the roll has no positive production length.
bool OrientPendingPiece(const TPendingPiece& aPending, bool aRotate, TPendingPiece& aResult);
std::int64_t SetBlockWidth(const TPendingPiece& aPending, int aK);
double StripWeight(const TVelmarStrip& aStrip);
double CandidateWeight(const TKvVelmarCandidate& aCandidate);
double AreaToSqM(std::int64_t aArea);
double LengthToM(std::int64_t aLength);
// The variable parsed as a decimal number with "."; unset, empty or unparsable gives aDefault.
double EnvFloat(const std::function<const char*(const char*)>& aGetEnv, const char* aName, double aDefault);
bool CutSpacingConflict(std::int64_t aP1, std::int64_t aP2, std::int64_t aLimit, std::int64_t aGap,
                        std::int64_t aMinDistance);
// Top-level segments for stairs: X ascending, then Y ascending.
bool SegmentStairOrderLess(const TVelmarRect& aA, const TVelmarRect& aB);

// The tuning-name parsers: exact, case-sensitive names; anything else gives 0 (or the default method).
int ParseSegmentOrder(const std::string& aName);
int ParsePieceOrder(const std::string& aName);
int ParseLocationRule(const std::string& aName);
int ParseCutRule(const std::string& aName);
bool ParseRemnantRule(const std::string& aName);
TAnchorMethod ParseAnchorMethod(const std::string& aName);
TStripRankMethod ParseStripRankMethod(const std::string& aName);
int ParseSeriesGrouping(const std::string& aName);

// Adds aAmount units of aPiece (a virtual one through its members) to the optional or mandatory count; mandatory
// units also to aTiers by planning priority when given. Raises on a null piece or a broken virtual piece.
void ClassifyPlanningPiece(const TKvVelmarPiece* aPiece, int aOptionalBelow, TVelmarPlanningTiers* aTiers,
                           std::int64_t& aOptional, std::int64_t& aMandatory, std::int64_t aAmount);
void PlanningPieceTotals(const TKvVelmarPiece* aPiece, int aOptionalBelow, std::int64_t& aMandatory,
                         std::int64_t& aOptional);
// 1 when A holds more mandatory units at the highest priority where they differ (then by total), -1 for B, 0 tie.
int ComparePlanningVectors(const TVelmarPlanningTiers& aTiersA, const TVelmarPlanningTiers& aTiersB,
                           std::int64_t aTotalA, std::int64_t aTotalB);
int ComparePiecePlanning(const TKvVelmarPiece* aPieceA, const TKvVelmarPiece* aPieceB, int aOptionalBelow,
                         std::int64_t aAmountA = 1, std::int64_t aAmountB = 1);
// With aRollCountFirst the full tier comparison, else only whether each strip holds a mandatory member.
int CompareStripPlanning(const TVelmarStrip& aStripA, const TVelmarStrip& aStripB, int aOptionalBelow,
                         bool aRollCountFirst);
int CompareCandidatePlanning(const TKvVelmarCandidate& aCandA, const TKvVelmarCandidate& aCandB, int aOptionalBelow);
int CompareOptionRegret(const TStripOption& aOptionA, const TStripOption& aOptionB,
                        const TVelmarPlanningTiers& aEmptyTiers);
