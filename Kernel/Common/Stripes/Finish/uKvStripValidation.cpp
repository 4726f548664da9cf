#include "Stripes/Finish/uKvStripValidation.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

namespace {

constexpr std::int32_t cNoDepthLimit = std::numeric_limits<std::int32_t>::max();

// The collinear cuts on the vertical (or horizontal) line at aPos together cover aFrom..aTo.
bool Covered(const std::vector<TCut>& aCuts, bool aVertical, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo) {
  std::vector<std::pair<std::int32_t, std::int32_t>> lSpans;
  for (const TCut& c : aCuts) {
    if (aVertical && c.X1 == c.X2 && c.X1 == aPos) lSpans.emplace_back(std::min(c.Y1, c.Y2), std::max(c.Y1, c.Y2));
    if (!aVertical && c.Y1 == c.Y2 && c.Y1 == aPos) lSpans.emplace_back(std::min(c.X1, c.X2), std::max(c.X1, c.X2));
  }
  std::sort(lSpans.begin(), lSpans.end());
  std::int32_t lReach = aFrom;
  for (const auto& [lStart, lEnd] : lSpans) {
    if (lStart > lReach) break;
    lReach = std::max(lReach, lEnd);
  }
  return lReach >= aTo;
}

std::string ItemText(const TPlacedItem& i) {
  return fmt::format("piece {} at ({}, {}) {} x {}", i.PieceId, i.X, i.Y, i.W, i.H);
}

// One sheet of a suite: its size, saw and edging, and the pieces put on it.
struct TSheetCase {
  const char* Name = "";
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t Kerf = 0;
  std::int32_t Edging = 0;  // on every side
  TEdgingCuts EdgingCuts = ecOptimal;
  TOriginEdgingCuts OriginEdgingCuts = oecDefault;
  bool DepthIncludesEdging = false;
  std::int32_t MaxDepth = cNoDepthLimit;
  bool WithDefect = false;
  std::int32_t MaxPassThroughLength = 0;
  // Whether the sheet takes at least one piece.
  bool ExpectPlaced = true;
};

void SetUpCase(TKvStripOptimizer& o, const TSheetCase& c) {
  o.Reset();
  o.SetupSheet(c.Length, c.Width, c.Kerf, c.Edging, c.Edging, c.Edging, c.Edging, c.EdgingCuts, c.OriginEdgingCuts);
  o.MaxGuillotineDepth = c.MaxDepth;
  o.MaxGuillotineDepthIncludeSheetEdging = c.DepthIncludesEdging;
  o.MaxPassThroughLength = c.MaxPassThroughLength;
  o.ThreadCount = 1;
  if (c.WithDefect) o.AddDefect(c.Length / 2, c.Width / 3, 40, 30);
  o.AddPiece(1, 300, 200, 2, true, 0, 0, 0.0, 1);
  o.AddPiece(2, 250, 150, 3, true, 0, 0, 0.0, 2);
  o.AddPiece(3, 120, 100, 4, false, 0, 0, 0.0, 3);
  o.AddPiece(4, 410, 90, 2, true, 0, 0, 0.0, 4);
}

// One case of a suite: its name and its check, which returns what failed (empty when it passed).
struct TNamedCheck {
  std::string Name;
  std::function<std::string()> Check;
};

// Runs every check and reports the failures and the counts under aSuite's name.
bool RunChecks(std::ostream& aOut, const char* aSuite, const std::vector<TNamedCheck>& aChecks) {
  std::int32_t lFailed = 0;
  for (const TNamedCheck& c : aChecks) {
    std::string lFault;
    try {
      lFault = c.Check();
    } catch (const std::exception& e) {
      lFault = fmt::format("raised: {}", e.what());
    }
    if (lFault.empty()) continue;
    ++lFailed;
    aOut << fmt::format("{}: {}: {}\n", aSuite, c.Name, lFault);
  }
  aOut << fmt::format("{}: {} cases, {} failed\n", aSuite, aChecks.size(), lFailed);
  aOut.flush();
  return lFailed == 0;
}

// The published layout of one optimisation of aCase, checked by aCheck.
template <typename TCheck>
std::string OptimizedFault(const TSheetCase& aCase, const TCheck& aCheck) {
  TKvStripOptimizer o;
  SetUpCase(o, aCase);
  o.Optimize();
  o.BeginReadBestSolution();
  const TSolution s = o.BestSolution();
  o.EndReadBestSolution();
  if (aCase.ExpectPlaced && s.Items.empty()) return "no piece placed";
  if (!aCase.ExpectPlaced && !s.Items.empty()) return fmt::format("{} pieces placed, none fit", s.Items.size());
  return aCheck(o, s);
}

// A stripe of aLength filled by one piece across the usable width.
TStripeCandidate FullStripe(std::int64_t aId, std::int32_t aLength, std::int32_t aUsableWidth) {
  TStripeCandidate c;
  c.CandidateWidth = c.FinalWidth = aLength;
  c.Items = {{aId, 0, 0, aLength, aUsableWidth, 1}};
  c.UsedArea = static_cast<std::int64_t>(aLength) * aUsableWidth;
  return c;
}

// A stripe plan laid out and finished without a search.
struct TPlanCase {
  TSheetCase Sheet;
  std::vector<std::int32_t> StripeLengths;
};

std::string PlanFault(const TPlanCase& aCase) {
  TKvStripOptimizer o;
  SetUpCase(o, aCase.Sheet);
  std::vector<TStripeCandidate> lPath;
  for (std::size_t i = 0; i < aCase.StripeLengths.size(); ++i)
    lPath.push_back(FullStripe(static_cast<std::int64_t>(i) + 1, aCase.StripeLengths[i], o.UsableWidth()));
  TSolution s;
  bool lHeavyAtEnd = false;
  o.BuildSolutionFromPath(lPath, static_cast<std::int32_t>(lPath.size()), lHeavyAtEnd, s, 0);
  o.FinalizeSolutionWithEdging(s, lHeavyAtEnd);
  if (s.Items.size() != lPath.size()) return fmt::format("{} of {} stripes laid", s.Items.size(), lPath.size());
  return TKvStripValidation::MissingCutFault(s, o.SheetLength(), o.SheetWidth(), o.Kerf());
}

}  // namespace

std::string TKvStripValidation::DepthFault(const TSolution& aSolution, std::int32_t aFirstDepth,
                                           std::int32_t aMaxDepth) {
  for (const TPlacedItem& i : aSolution.Items)
    if (i.Depth < aFirstDepth || i.Depth > aMaxDepth)
      return fmt::format("{}: depth {} outside {}..{}", ItemText(i), i.Depth, aFirstDepth, aMaxDepth);
  return {};
}

std::string TKvStripValidation::MissingCutFault(const TSolution& aSolution, std::int32_t aSheetLength,
                                                std::int32_t aSheetWidth, std::int32_t aKerf) {
  const std::int32_t k = std::max(aKerf, 0);
  for (const TPlacedItem& i : aSolution.Items) {
    const std::int32_t lRight = i.X + i.W;
    const std::int32_t lBottom = i.Y + i.H;
    const char* lSide = nullptr;
    if (i.X != 0 && !Covered(aSolution.Cuts, true, i.X - k, i.Y, lBottom))
      lSide = "left";
    else if (lRight != aSheetLength && !Covered(aSolution.Cuts, true, lRight, i.Y, lBottom))
      lSide = "right";
    else if (i.Y != 0 && !Covered(aSolution.Cuts, false, i.Y - k, i.X, lRight))
      lSide = "top";
    else if (lBottom != aSheetWidth && !Covered(aSolution.Cuts, false, lBottom, i.X, lRight))
      lSide = "bottom";
    if (lSide != nullptr) return fmt::format("{}: no cut along its {} side", ItemText(i), lSide);
  }
  return {};
}

bool TKvStripValidation::NegativeDepthSuite(std::ostream& aOut) {
  // The depth of a stripe's first free rectangle counts the edging trims when asked to; a limit at or below that
  // depth leaves no room for a piece.
  const std::vector<TSheetCase> lCases = {
      {.Name = "plain sheet without a depth limit", .Length = 1000, .Width = 500, .Kerf = 4},
      {.Name = "depth limit 2", .Length = 1000, .Width = 500, .Kerf = 4, .MaxDepth = 2},
      {.Name = "depth limit 3 with a defect",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .MaxDepth = 3,
       .WithDefect = true},
      {.Name = "counted edging, horizontal first, two full cuts",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .Edging = 10,
       .EdgingCuts = ecHorizontalFirst,
       .OriginEdgingCuts = oecTwoFullCuts,
       .DepthIncludesEdging = true,
       .MaxDepth = 6},
      {.Name = "counted edging, vertical first",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .Edging = 10,
       .EdgingCuts = ecVerticalFirst,
       .DepthIncludesEdging = true,
       .MaxDepth = 4},
      {.Name = "counted edging, optimal trims",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .Edging = 10,
       .DepthIncludesEdging = true,
       .MaxDepth = 5},
      {.Name = "counted edging above the depth limit",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .Edging = 10,
       .DepthIncludesEdging = true,
       .MaxDepth = 1,
       .ExpectPlaced = false},
  };
  std::vector<TNamedCheck> lChecks;
  for (const TSheetCase& c : lCases)
    lChecks.push_back({c.Name, [c] {
                         return OptimizedFault(c, [](const TKvStripOptimizer& o, const TSolution& s) {
                           const std::int32_t lFirst = o.StripeStartDepth();
                           if (lFirst < 1) return fmt::format("first stripe depth {} below 1", lFirst);
                           return DepthFault(s, lFirst, o.MaxGuillotineDepth);
                         });
                       }});
  return RunChecks(aOut, "RunNegativeDepthTest", lChecks);
}

bool TKvStripValidation::MissingCutSuite(std::ostream& aOut) {
  // Laid plans: the cut behind a stripe that ends less than one kerf before the sheet's end, the cut between the
  // remnant and a heavy stripe at the far end, and the trims of each edging kind around full-width stripes.
  const std::vector<TPlanCase> lPlans = {
      {{.Name = "stripe ending within a kerf of the end", .Length = 1000, .Width = 500, .Kerf = 4}, {300, 694}},
      {{.Name = "heavy stripe behind the remnant",
        .Length = 1000,
        .Width = 500,
        .Kerf = 4,
        .MaxPassThroughLength = 350},
       {400, 300}},
      {{.Name = "optimal trims", .Length = 1000, .Width = 500, .Kerf = 4, .Edging = 10}, {300, 400}},
      {{.Name = "horizontal-first trims",
        .Length = 1000,
        .Width = 500,
        .Kerf = 4,
        .Edging = 10,
        .EdgingCuts = ecHorizontalFirst},
       {300, 400}},
      {{.Name = "vertical-first trims, two full cuts",
        .Length = 1000,
        .Width = 500,
        .Kerf = 4,
        .Edging = 10,
        .EdgingCuts = ecVerticalFirst,
        .OriginEdgingCuts = oecTwoFullCuts},
       {300, 400}},
  };
  // Optimised sheets: the pieces as the search places them, with and without a kerf and edging.
  const std::vector<TSheetCase> lSheets = {
      {.Name = "optimised plain sheet", .Length = 1000, .Width = 500, .Kerf = 4},
      {.Name = "optimised sheet without kerf", .Length = 1000, .Width = 500},
      {.Name = "optimised sheet with a defect", .Length = 1000, .Width = 500, .Kerf = 4, .WithDefect = true},
      {.Name = "optimised sheet with optimal trims", .Length = 1000, .Width = 500, .Kerf = 4, .Edging = 10},
      {.Name = "optimised sheet with horizontal-first trims",
       .Length = 1000,
       .Width = 500,
       .Kerf = 4,
       .Edging = 10,
       .EdgingCuts = ecHorizontalFirst},
  };
  std::vector<TNamedCheck> lChecks;
  for (const TPlanCase& c : lPlans) lChecks.push_back({c.Sheet.Name, [c] { return PlanFault(c); }});
  for (const TSheetCase& c : lSheets)
    lChecks.push_back({c.Name, [c] {
                         return OptimizedFault(c, [](const TKvStripOptimizer& o, const TSolution& s) {
                           return MissingCutFault(s, o.SheetLength(), o.SheetWidth(), o.Kerf());
                         });
                       }});
  return RunChecks(aOut, "RunMissingCutRegressionTest", lChecks);
}

// ---- The optimiser's entry points that this unit runs ----

// The entry points run the suites in a validation build only; elsewhere they answer that they were skipped.
bool TKvStripOptimizer::RunNegativeDepthTest() const {
#ifdef KV_STRIPES_VALIDATION
  return TKvStripValidation::NegativeDepthSuite(std::cout);
#else
  std::cout << "RunNegativeDepthTest: KV_STRIPES_VALIDATION not enabled — skipped\n" << std::flush;
  return true;
#endif
}

bool TKvStripOptimizer::RunMissingCutRegressionTest() const {
#ifdef KV_STRIPES_VALIDATION
  return TKvStripValidation::MissingCutSuite(std::cout);
#else
  std::cout << "RunMissingCutRegressionTest: KV_STRIPES_VALIDATION not enabled — skipped\n" << std::flush;
  return true;
#endif
}
