// The layout checker: every broken invariant of a result's used sheets against the pieces and stock it was made
// for (placement, holes and defects, rotation and grain, cuts, waste, figures, demand, and where it is given them
// the cut rules of the saw's device), each as one readable fault naming sheet, piece and cut. Sheets of a device
// that cuts full cuts only are taken apart by guillotine cuts; bars (1D material) by one square or slanted cut
// between neighbours, shared where their ends are parallel. The tests and the
// benchmark runners check results with it, and builds with ORLENT_LAYOUT_CHECK check every layout an algorithm
// publishes (CheckPublishedLayout).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/uKvRect.h"
#include "Layout/uLayoutCutRules.h"

class IFormats;
class ISheets;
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

// A rectangle [Left, Right) x [Top, Bottom) on a sheet, in internal length units.
using TLayoutBox = TKvRect;
// "(left,top)-(right,bottom)", as the faults name boxes.
std::string LayoutBoxText(const TLayoutBox& aBox);

// A usable rest region a result reports beside a layout of strips across a roll, which no cut of the layout may run
// through: its box, its holes (absolute) and its name for the faults.
struct TLayoutStripRest {
  TLayoutBox Box;
  std::vector<TLayoutBox> Holes;
  std::string Name;
};

struct TLayoutCheckOptions {
  // Pieces must lie inside the sheet's edging (the trimmed frame), not only inside the sheet.
  bool PiecesInsideEdging = true;
  // A quarter turn needs the material's CanRotate (off: the grain and the rotation step alone decide).
  bool MaterialRotationRule = false;
  // Squared length units an overlap of outlines (not of two exact rectangles) may reach: curves are flattened.
  double AreaTolerance = 100.0;
  // Lengths by which a slanted or curved knife line may run into a shaped piece (flattening again).
  std::int32_t LineTolerance = 5;
  // The distance pieces keep from one another (the kerf, for a saw that cuts around every outline): their outlines
  // grown by (Spacing - 2) / 2, two length units left for rounding, must not overlap. 0: pieces may touch.
  std::int32_t Spacing = 0;
  // The rules of the saw's device for the cuts of every layout that holds cuts (CheckLayoutCutRules): for layouts
  // of an algorithm that plans by them. None: the cuts are held to the rules of the layout itself only.
  std::optional<TLayoutCutRules> CutRules;
};

// Checks layouts against the pieces and stock of a project model (the formats for the demand, the sheets for the
// available stock; the rotation and grain rules are the placed formats' own). Read-only on the layouts except that
// missing cuts and waste fields are computed by the model's own getters when the figures need them.
class TLayoutChecker {
 public:
  // Without repositories the demand and the stock are those of the formats and sheets the layouts hold.
  explicit TLayoutChecker(TLayoutCheckOptions aOptions = {});
  TLayoutChecker(std::shared_ptr<IFormats> aFormats, std::shared_ptr<ISheets> aSheets,
                 TLayoutCheckOptions aOptions = {});
  // On the formats and sheets of a model that offers them as Formats() and Sheets() (the kernel data module).
  template <class TModel>
  requires requires(const TModel& aModel) {
    aModel.Formats();
    aModel.Sheets();
  }
  explicit TLayoutChecker(const TModel& aModel, TLayoutCheckOptions aOptions = {})
      : TLayoutChecker(aModel.Formats(), aModel.Sheets(), aOptions) {}

  // Every fault of the list, its figures taken from the model (LayoutFiguresOf).
  std::vector<TLayoutFault> Check(TUsedSheets& aList) const;
  // Every fault of the list against the figures a result reports for it.
  std::vector<TLayoutFault> Check(TUsedSheets& aList, const TLayoutFigures& aFigures) const;
  // The faults of one layout by itself (geometry, rules, its demand and figures), under the index aIndex: for an
  // algorithm's working copy before it is published. A layout without cuts yet is not held to the full-cuts rule.
  std::vector<TLayoutFault> CheckSheet(TUsedSheet& aSheet, std::int32_t aIndex = 0) const;
  // The faults of one layout a result reports (rebuilt from it), its figures those the result reports for one of
  // its sheets (none: not checked), with the usable rests the result reports beside a strip layout. Its demand and
  // stock are the caller's (TLayoutDemandCheck), counted over the whole result.
  void CheckRebuiltSheet(TUsedSheet& aSheet, std::int32_t aIndex, const TLayoutSheetFigures* aFigures,
                         const std::vector<TLayoutStripRest>& aRests, std::vector<TLayoutFault>& aFaults) const;

 private:
  std::shared_ptr<IFormats> theFormats;
  std::shared_ptr<ISheets> theSheets;
  TLayoutCheckOptions theOptions;
};

// The demand and the stock the layouts of a result take, each counted times its sheets, against the pieces and the
// stock of a project model: pieces placed more often than asked for, unknown pieces and stock, stock used beyond
// its quantity.
class TLayoutDemandCheck {
 public:
  TLayoutDemandCheck(const IFormats* aFormats, const ISheets* aSheets);
  ~TLayoutDemandCheck();
  void Add(const TUsedSheet& aSheet, std::int32_t aIndex, std::int64_t aSheets);
  void Check(std::vector<TLayoutFault>& aFaults) const;

 private:
  struct TCounts;
  const IFormats* theFormats;
  const ISheets* theSheets;
  std::unique_ptr<TCounts> theCounts;
};

// The remnants a result reports for one of its layouts, one after another: each inside the sheet, its holes inside
// it and apart, no two overlapping, a plain one off the pieces, and the defects it lists those of the stock over it.
// Every fault goes to aFaults under aIndex.
class TLayoutRemnantCheck {
 public:
  TLayoutRemnantCheck(const TLayoutCheckOptions& aOptions, const TUsedSheet& aSheet, std::int32_t aIndex,
                      std::vector<TLayoutFault>& aFaults);
  ~TLayoutRemnantCheck();
  // The next remnant: its name for the faults and its box; with an outline (path text relative to the box's corner)
  // the remnant lies where the outline does and its box becomes the outline's bounds. Returns the box.
  TLayoutBox Start(const std::string& aName, const TLayoutBox& aBox, const std::string& aOutline = {});
  // The holes of the remnant (absolute): its region loses them.
  void SetHoles(const std::vector<TLayoutBox>& aHoles);
  // Against the earlier remnants, and unless it is shaped (its outline is its own) against the pieces.
  void CheckOverlaps(bool aShaped);
  // The defects the remnant lists (relative to its corner) against those of the stock over it.
  void CheckDefects(const std::vector<TLayoutBox>& aListed);

 private:
  struct TState;
  void Fault(const std::string& aRule, const std::string& aText);

  const TLayoutCheckOptions& theOptions;
  const TUsedSheet& theSheet;
  std::int32_t theIndex;
  std::vector<TLayoutFault>& theFaults;
  std::unique_ptr<TState> theState;
};

// The faults one per line ("<rule>: <text>"), "no faults" for none: for the messages of failed expectations.
std::string LayoutFaultsText(const std::vector<TLayoutFault>& aFaults);

// The options a published layout is checked with: the defaults, with the rules its algorithm's family registered
// (LayoutFamilyRulesOf): edging and spacing, and where the family plans by them the cut rules of its stock
// (LayoutCutRulesOf), less the first cut direction and the cut length limits where the family does not keep those.
TLayoutCheckOptions PublishedLayoutOptions(const TUsedSheet& aLayout);
// The check after every layout an algorithm publishes (CheckSheet on the layout's own pieces and stock with
// PublishedLayoutOptions; nothing for a layout without a stock sheet): on a fault, the faults and the layout
// (stock, algorithm, placements, waste, cuts) go to standard error and the process aborts, so that a test that runs
// the algorithm fails at the layout that broke a rule.
void CheckPublishedLayout(TUsedSheet& aLayout);
// The layout as text for that report: stock, size, algorithm and quantity, then one line per placement, waste
// region and cut.
std::string PublishedLayoutText(const TUsedSheet& aLayout);
