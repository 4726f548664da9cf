// The layout checker of the tests: every broken invariant of a result's used sheets against the project model
// it was made for (pieces, stock, cuts, waste, figures), each as one readable fault naming sheet, piece and cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TdmCommonBase;
class TUsedSheet;
class TUsedSheets;

// One broken invariant. Rule is a fixed key ("pieces-overlap", ...) to filter or match on; Text names the used
// sheet (its index in the list and its stock id), the piece (format id and placement index), the cut (id and
// index) or the waste region involved.
struct TLayoutFault {
  std::string Rule;
  // The used sheet's index in the list; -1 for a fault of the whole list.
  std::int32_t Sheet = -1;
  std::string Text;
};

// The stock fields a result reports for one stock item of a used sheet.
struct TLayoutSheetFigures {
  std::int64_t Total = 0;
  std::int64_t Used = 0;
  std::int64_t Wasted = 0;
  std::int64_t Recyclable = 0;
};

// The totals a result reports for its whole list; the cut totals are over every material.
struct TLayoutTotals {
  std::int32_t Quantity = 0;
  std::int64_t TechnologicalWasteField = 0;
  std::int64_t EdgingWasteField = 0;
  std::int64_t KerfWasteField = 0;
  std::int32_t CutCount = 0;
  double CutLength = 0.0;
  double Income = 0.0;
  double Cost = 0.0;
  double IncomeBoost = 0.0;
  double CostBoost = 0.0;
  double Score = 0.0;
};

// What a result reports about its list: one entry per used sheet, in list order, and the totals.
struct TLayoutFigures {
  std::vector<TLayoutSheetFigures> Sheets;
  TLayoutTotals Totals;
};

// The figures as the model computes them for the output: CalcStockFields per entry and the list's own totals.
// Computes cuts that are missing (as the output does).
TLayoutFigures LayoutFiguresOf(TUsedSheets& aList);

struct TLayoutCheckOptions {
  // Pieces must lie inside the sheet's edging (the trimmed frame), not only inside the sheet.
  bool PiecesInsideEdging = true;
  // A quarter turn needs the material's CanRotate (off: the grain and the rotation step alone decide).
  bool MaterialRotationRule = false;
  // Squared length units an overlap of outlines (not of two exact rectangles) may reach: curves are flattened.
  double AreaTolerance = 100.0;
  // Lengths by which a slanted or curved knife line may run into a shaped piece (flattening again).
  std::int32_t LineTolerance = 5;
};

// Checks layouts against the model of a kernel data module (its formats for the demand and the rotation and
// grain rules, its sheets for the stock). Read-only on the layouts except that missing cuts and waste fields
// are computed by the model's own getters when the figures need them.
class TLayoutChecker {
 public:
  explicit TLayoutChecker(const TdmCommonBase& aModule, TLayoutCheckOptions aOptions = {});

  // Every fault of the list, its figures taken from the model (LayoutFiguresOf).
  std::vector<TLayoutFault> Check(TUsedSheets& aList) const;
  // Every fault of the list against the figures a result reports for it.
  std::vector<TLayoutFault> Check(TUsedSheets& aList, const TLayoutFigures& aFigures) const;
  // The faults of one layout by itself (geometry, rules, its demand and figures), under the index aIndex: for an
  // algorithm's working copy before it is published.
  std::vector<TLayoutFault> CheckSheet(TUsedSheet& aSheet, std::int32_t aIndex = 0) const;
  // Every fault of an output document (the JSON text of a result): each "cuttings" entry is rebuilt as a layout
  // on the module's stock and pieces (times quantity x stack size) and checked as above; its remnants, clipped
  // defects, cut figures and statistics, and the document's totals, are checked against the rebuilt layouts.
  // A text that is not such a document gives "json-format" faults naming the member.
  std::vector<TLayoutFault> CheckOutputJson(const std::string& aJsonText) const;

 private:
  const TdmCommonBase& theModule;
  TLayoutCheckOptions theOptions;
};

// The faults one per line ("<rule>: <text>"), "no faults" for none: for the messages of failed expectations.
std::string LayoutFaultsText(const std::vector<TLayoutFault>& aFaults);
