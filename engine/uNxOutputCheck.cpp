/*
 * Holds a result written as JSON against the input it was made from and returns the differences as
 * a list of faults. The units in the header come first, since they scale every later number to
 * internal units of 0.01 mm. Each entry of "cuttings" is then rebuilt as a used sheet with its
 * pieces and cuts, and its figures, layout and rests are checked on that rebuilt sheet. The
 * reported figures and the piece demand collect over the entries and are compared at the end. A
 * member that cannot be read is thrown by the reading helpers and caught in Run, so it costs one
 * entry or one section and not the whole check.
 */
#include "uNxOutputCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "Base/uKvUnitScales.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonText.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutFamilyRules.h"
#include "Layout/uUsedSheets.h"
#include "Shapes/uKvPathDataHelper.h"
#include "uZrExceptions.h"

namespace {

// The project's own exceptions are recognised by a dynamic cast, which lets the text carry their
// class name as well as their message; other exceptions give just what().
std::string ErrorText(const std::exception& aError) {
  if (const auto* lError = dynamic_cast<const Exception*>(&aError))
    return lError->ClassName() + ": " + lError->Message();
  return aError.what();
}

// Internal units per output unit.
struct TJsonUnits {
  // 100 units per millimetre, so one unit is 0.01 mm.
  double Length = 100.0;
  // The square of the length factor: 100 x 100 units per square millimetre.
  double Field = 10000.0;
  bool Degrees = false;
};

// Turns the header's unit names into factors. An inch is 25.4 mm, so 2540 units, and a square inch
// is 2540 x 2540 = 6451600 units, the 645.16e4 of the table. An unknown or missing name throws
// instead of falling back to millimetres, because a wrong scale would make every later comparison
// meaningless; Run reports it as an unreadable header.
TJsonUnits JsonUnitsOf(const TKvJson& aUnits) {
  static const std::map<std::string, double> cLengths{{"mm", 100.0}, {"cm", 1000.0}, {"in", 2540.0}, {"um", 0.1}};
  static const std::map<std::string, double> cFields{
      {"sqmm", 1e4}, {"sqcm", 1e6}, {"sqm", KvUnitsPerSquareMeter}, {"sqin", 645.16e4}, {"sqft", 92903.04e4}};
  TJsonUnits lUnits;
  lUnits.Length = cLengths.at(aUnits.at("length").get<std::string>());
  lUnits.Field = cFields.at(aUnits.at("field").get<std::string>());
  const std::string lAngle = aUnits.at("angle").get<std::string>();
  if (lAngle != "deg" && lAngle != "rad") throw std::out_of_range("unknown angle unit " + lAngle);
  lUnits.Degrees = lAngle == "deg";
  return lUnits;
}

// Reads single members of the document in internal units. The accessors throw when a member is
// missing or has the wrong type, and callers rely on that instead of testing for it.
class TJsonReader {
 public:
  explicit TJsonReader(const TJsonUnits& aUnits) : theUnits(aUnits) {}

  // A length member in internal units, to the nearest unit.
  std::int64_t Length(const TKvJson& aObject, const char* aKey) const {
    // Rounding is needed, not truncation: 0.29 mm times 100 gives 28.999999999999996 in floating
    // point and must become 29.
    return std::llround(aObject.at(aKey).get<double>() * theUnits.Length);
  }
  // Left unrounded for the summed cut lengths, which are compared with a tolerance and not for
  // equality.
  double LengthF(const TKvJson& aObject, const char* aKey) const {
    return aObject.at(aKey).get<double>() * theUnits.Length;
  }
  std::int64_t Field(const TKvJson& aObject, const char* aKey) const {
    return std::llround(aObject.at(aKey).get<double>() * theUnits.Field);
  }
  // An angle ("90.000000deg", "1.570796rad" or a number of radians) in tenths of a degree.
  std::int64_t Rotation(const TKvJson& aObject, const char* aKey) const {
    // 1800 tenths of a degree make pi radians. The text "1.570796rad" gives 899.9998 and rounds to
    // 900, so the six printed decimals lose nothing at this resolution.
    return std::llround(Radians(aObject, aKey) * 1800.0 / 3.14159265358979323846);
  }
  // The same in radians.
  double Radians(const TKvJson& aObject, const char* aKey) const {
    const TKvJson& lValue = aObject.at(aKey);
    if (lValue.is_number()) return lValue.get<double>();
    const std::string lText = lValue.get<std::string>();
    // Both unit suffixes are three characters long, which is why the number below is cut off at
    // size - 3. A text with neither suffix is refused, as its unit would be a guess.
    const bool lDeg = lText.ends_with("deg");
    if (!lDeg && !lText.ends_with("rad")) throw std::out_of_range("angle without unit: " + lText);
    const double lNumber = std::stod(lText.substr(0, lText.size() - 3));
    return lDeg ? lNumber * 3.14159265358979323846 / 180.0 : lNumber;
  }

 private:
  TJsonUnits theUnits;
};

// Layout coordinates are 32-bit, so the 64-bit value read from the document is range-checked
// before it is narrowed. The limit is 2147483647 units, or 21474836.47 mm. aWhat names the member
// in the error text.
std::int32_t ToInt32(std::int64_t aValue, const char* aWhat) {
  if (aValue < INT32_MIN || aValue > INT32_MAX) throw std::out_of_range(std::string(aWhat) + " out of range");
  return static_cast<std::int32_t>(aValue);
}

// Sums of the reported figures over the entries.
struct TJsonSums {
  // Areas when summed for 2d entries, lengths when summed for 1d entries. The last three are
  // filled by 2d entries alone.
  std::int64_t Total = 0, Used = 0, Wasted = 0, Recyclable = 0, Technological = 0, Edging = 0, Kerf = 0;
  std::int64_t CutCount = 0;
  double CutsLength = 0.0;
};

bool LengthsClose(double aA, double aB, double aTolerance) { return std::fabs(aA - aB) <= aTolerance; }

// The holes of a rest entry ("holes", relative to its corner) as boxes on the sheet.
std::vector<TLayoutBox> HoleBoxes(const TKvJson& aRect, const TLayoutBox& aBox, const TJsonReader& aRead) {
  // Hole positions count from the rest's corner, so the corner is added. With the corner at
  // 100000, a hole at x = 20 mm that is 50 mm long spans 102000 to 107000 on the sheet.
  std::vector<TLayoutBox> lHoles;
  for (const TKvJson& lHole : aRect.at("holes")) {
    const std::int64_t lX = aBox.Left + aRead.Length(lHole, "x"), lY = aBox.Top + aRead.Length(lHole, "y");
    lHoles.push_back({lX, lY, lX + aRead.Length(lHole, "length"), lY + aRead.Length(lHole, "width")});
  }
  return lHoles;
}

// The usable plain rests of an entry; what cannot be read is left to CheckRest.
std::vector<TLayoutStripRest> RestAreasOf(const TKvJson& aRest, const TJsonReader& aRead) {
  std::vector<TLayoutStripRest> lAreas;
  // The index w goes into the name of the area, and CheckRest numbers its rests the same way, so
  // both point at the same element of "rest".
  for (std::size_t w = 0; w < aRest.size(); ++w) {
    try {
      const TKvJson& lRect = aRest[w];
      // Shaped rests are left out because a plain box would claim material outside their outline.
      if (!lRect.at("usable").get<bool>() || lRect.contains("shape")) continue;
      const std::int64_t lX = aRead.Length(lRect, "x"), lY = aRead.Length(lRect, "y");
      const TLayoutBox lBox{lX, lY, lX + aRead.Length(lRect, "length"), lY + aRead.Length(lRect, "width")};
      lAreas.push_back({lBox, HoleBoxes(lRect, lBox, aRead), fmt::format("rest {} at {}", w, LayoutBoxText(lBox))});
    } catch (const std::exception&) {
    }
  }
  return lAreas;
}

// Serves one document: the sums, the rebuilt sheets and the demand are never reset, so a second
// Run would add to the first. It keeps references to the pieces, stock, options and fault list,
// which the caller must keep alive.
class TOutputJsonCheck {
 public:
  TOutputJsonCheck(const IFormats& aFormats, const ISheets& aSheets, const TLayoutCheckOptions& aOptions,
                   std::vector<TLayoutFault>& aFaults)
      : theFormats(aFormats),
        theSheets(aSheets),
        theOptions(aOptions),
        theFaults(aFaults),
        theDemand(&aFormats, &aSheets) {}

  void Run(const TKvJson& aDocument);

 private:
  // aSheet is the index of the entry in "cuttings", or -1 when the fault concerns the document as
  // a whole.
  void Fault(const std::string& aRule, std::int32_t aSheet, const std::string& aText) {
    theFaults.push_back({aRule, aSheet, aText});
  }
  void CheckEntry(const TKvJson& aEntry, std::int32_t aIndex, const TJsonReader& aRead);
  // The entry's pieces into the rebuilt layout.
  void ReadPieces(const TKvJson& aPieces, TUsedSheet& aUsed, std::int32_t aIndex, const std::string& aLabel,
                  const TJsonReader& aRead);
  double ReadCuts(const TKvJson& aCuts, TUsedSheet& aUsed, std::int32_t aIndex, const std::string& aLabel,
                  const TJsonReader& aRead);
  // The figures of one stock item, as far as the entry reports them evenly over its aSheets sheets; adds the
  // entry's figures to the sums of its kind (2d or 1d).
  std::optional<TLayoutSheetFigures> ReadFigures(const TKvJson& aFigures, bool a2D, const TUsedSheet& aUsed,
                                                 std::int64_t aSheets, std::int32_t aIndex, const std::string& aLabel,
                                                 const TJsonReader& aRead);
  // The cut count and length the entry reports against its cuts (aCutsLength on each of its aSheets sheets).
  void CheckCutFigures(const TKvJson& aFigures, bool a2D, const TUsedSheet& aUsed, double aCutsLength,
                       std::int64_t aSheets, std::int32_t aIndex, const std::string& aLabel, const TJsonReader& aRead);
  void CheckRest(const TKvJson& aRest, TUsedSheet& aUsed, std::int32_t aIndex, const TJsonReader& aRead);
  void CheckTotals(const TKvJson& aStatistics, const TJsonReader& aRead);

  const IFormats& theFormats;
  const ISheets& theSheets;
  const TLayoutCheckOptions& theOptions;
  std::vector<TLayoutFault>& theFaults;
  // The rebuilt sheets, one for each entry whose stock item was found. They stay until the check
  // ends, and their number sets the rounding tolerance in CheckTotals.
  TUsedSheets theList;
  TLayoutDemandCheck theDemand;
  // Kept apart because the one holds areas and the other lengths, which cannot be added together.
  TJsonSums the2D, the1D;
  // Turns false with the first entry that reports 1d figures and stays so.
  bool theOnly2D = true;
};

// Goes on as far as the document allows. Without a readable header there is no scale, so it stops
// there; an unreadable entry or statistics section is reported and the remaining steps still run.
void TOutputJsonCheck::Run(const TKvJson& aDocument) {
  if (!aDocument.is_object()) {
    Fault("json-format", -1, "the document is not a JSON object");
    return;
  }
  std::optional<TJsonReader> lRead;
  try {
    // A different version number is reported and reading goes on, while a missing "version" throws
    // and ends the check as an unreadable header.
    if (aDocument.at("version") != 4) Fault("json-format", -1, "\"version\" is not 4");
    lRead.emplace(JsonUnitsOf(aDocument.at("defaultUnits")));
  } catch (const std::exception& lError) {
    Fault("json-format", -1, fmt::format("the header cannot be read: {}", lError.what()));
    return;
  }
  if (!aDocument.contains("cuttings")) return;  // a document without a result
  const TKvJson& lCuttings = aDocument.at("cuttings");
  if (!lCuttings.is_array()) {
    Fault("json-format", -1, "\"cuttings\" is not an array");
    return;
  }
  for (std::size_t i = 0; i < lCuttings.size(); ++i) {
    const auto lIndex = static_cast<std::int32_t>(i);
    // Faults found in the entry before the failure stay in the list. Figures not yet read are
    // missing from the sums, so an unreadable entry can also show up as a difference in the
    // totals.
    try {
      CheckEntry(lCuttings[i], lIndex, *lRead);
    } catch (const std::exception& lError) {
      Fault("json-format", lIndex, fmt::format("cuttings[{}] cannot be read: {}", i, lError.what()));
    }
  }
  // Comes after the loop because the pieces and stock used are known only once all entries have
  // been added.
  theDemand.Check(theFaults);
  try {
    CheckTotals(aDocument.at("statistics"), *lRead);
  } catch (const std::exception& lError) {
    Fault("json-format", -1, fmt::format("\"statistics\" cannot be read: {}", lError.what()));
  }
}

void TOutputJsonCheck::ReadPieces(const TKvJson& aPieces, TUsedSheet& aUsed, std::int32_t aIndex,
                                  const std::string& aLabel, const TJsonReader& aRead) {
  for (const TKvJson& lPiece : aPieces) {
    const std::int64_t lId = lPiece.at("pieceId").get<std::int64_t>();
    const std::shared_ptr<IFormat> lFormat = theFormats.GetById(lId);
    // An unknown piece has no outline to place, so it is left out of the rebuilt sheet and the
    // pieces after it are still read.
    if (!lFormat) {
      Fault("unknown-piece", aIndex, fmt::format("{}: piece {} is not among the pieces of the input", aLabel, lId));
      continue;
    }
    // Brings the angle into 0 to 3599 tenths of a degree. The remainder in C++ keeps the sign: -90
    // degrees is -900, stays -900 after the division and becomes 2700 by the addition below. 370
    // degrees becomes 100.
    std::int64_t lRotation = aRead.Rotation(lPiece, "rotation") % 3600;
    if (lRotation < 0) lRotation += 3600;
    // The member may be absent, which counts as not mirrored.
    const bool lMirrored = lPiece.contains("mirrored") && lPiece.at("mirrored").get<bool>();
    aUsed.GetUsedFormats().Add(lFormat, ToInt32(aRead.Length(lPiece, "x"), "x"),
                               ToInt32(aRead.Length(lPiece, "y"), "y"), static_cast<std::uint16_t>(lRotation),
                               lMirrored);
    // The box is compared with the piece's own size whatever its rotation: a piece of 600 x 400
    // turned by 90 degrees must still report length 600 and width 400.
    const TKvJson& lBox = lPiece.at("bbox");
    if (aRead.Length(lBox, "length") != lFormat->GetTotalLength() ||
        aRead.Length(lBox, "width") != lFormat->GetTotalWidth()) {
      Fault("piece-bbox", aIndex,
            fmt::format("{}: piece {} reports a bbox that is not its cutting size {} x {}", aLabel, lId,
                        lFormat->GetTotalLength(), lFormat->GetTotalWidth()));
    }
  }
}

// The entry's cuts into the rebuilt layout; their total length.
double TOutputJsonCheck::ReadCuts(const TKvJson& aCuts, TUsedSheet& aUsed, std::int32_t aIndex,
                                  const std::string& aLabel, const TJsonReader& aRead) {
  double lCutsLength = 0.0;
  for (const TKvJson& lCutJson : aCuts) {
    TCut* lCut = aUsed.GetStoredCuts().Add(-1);
    const std::string lType = lCutJson.at("type").get<std::string>();
    if (lType == "curve") {
      // The kind and the second pair of points are set before CalcLength is called below, so that
      // the length is taken from the complete curve.
      lCut->SetKind(ckCurve);
      lCut->SetPosXp(ToInt32(aRead.Length(lCutJson, "startXp"), "startXp"));
      lCut->SetPosYp(ToInt32(aRead.Length(lCutJson, "startYp"), "startYp"));
      lCut->SetTarXp(ToInt32(aRead.Length(lCutJson, "endXp"), "endXp"));
      lCut->SetTarYp(ToInt32(aRead.Length(lCutJson, "endYp"), "endYp"));
    } else if (lType != "line") {
      // The cut stays in the list and its end points are still read, so the number of stored cuts
      // keeps matching the number listed in the document.
      Fault("json-format", aIndex, fmt::format("{}: cut of unknown type \"{}\"", aLabel, lType));
    }
    lCut->SetPosX(ToInt32(aRead.Length(lCutJson, "startX"), "startX"));
    lCut->SetPosY(ToInt32(aRead.Length(lCutJson, "startY"), "startY"));
    lCut->SetTarX(ToInt32(aRead.Length(lCutJson, "endX"), "endX"));
    lCut->SetTarY(ToInt32(aRead.Length(lCutJson, "endY"), "endY"));
    lCut->SetNeedShift(lCutJson.at("needShift").get<bool>());
    lCut->SetShiftDistance(ToInt32(aRead.Length(lCutJson, "shiftDistance"), "shiftDistance"));
    lCutsLength += lCut->CalcLength();
  }
  return lCutsLength;
}

// Checks one entry. Pieces and cuts must be read first: the 1d figures are computed from the
// placed pieces, the cut figures from the stored cuts, and the layout check needs both. An
// unreadable member throws out of here to Run.
void TOutputJsonCheck::CheckEntry(const TKvJson& aEntry, std::int32_t aIndex, const TJsonReader& aRead) {
  const std::int64_t lStockId = aEntry.at("stockItemId").get<std::int64_t>();
  const std::shared_ptr<ISheet> lSheet = theSheets.GetById(lStockId);
  if (!lSheet) {
    Fault("unknown-stock", aIndex,
          fmt::format("sheet {}: stock {} is not among the stock of the input", aIndex, lStockId));
    return;
  }
  const std::int64_t lQuantity = aEntry.at("quantity").get<std::int64_t>();
  const std::int64_t lStackSize = aEntry.contains("stackSize") ? aEntry.at("stackSize").get<std::int64_t>() : 1;
  // Physical sheets the entry stands for: quantity 3 with stack size 2 is 6. The entry's figures
  // cover all of them, its pieces and cuts just one.
  const std::int64_t lSheets = lQuantity * lStackSize;
  const std::string lLabel = fmt::format("sheet {} (stock {})", aIndex, lStockId);
  if (lQuantity <= 0 || lStackSize <= 0)
    Fault("sheet-quantity", aIndex, fmt::format("{}: quantity {} x stack size {}", lLabel, lQuantity, lStackSize));

  TUsedSheet& lUsed = *theList.Add(-1);
  lUsed.SetSheet(lSheet);
  // Held at 1 or more so that the layout of an entry with a bad quantity, reported above, can
  // still be checked. The later steps get the unclamped lSheets.
  lUsed.SetQuantity(ToInt32(std::max<std::int64_t>(lSheets, 1), "quantity"));
  ReadPieces(aEntry.at("pieces"), lUsed, aIndex, lLabel, aRead);
  const double lCutsLength = ReadCuts(aEntry.at("cuts"), lUsed, aIndex, lLabel, aRead);

  const TKvJson& lStatistics = aEntry.at("statistics");
  const bool l2D = lStatistics.contains("2d");
  const TKvJson& lFigures = lStatistics.at(l2D ? "2d" : "1d");
  // Must follow the choice between 2d and 1d and precede CheckTotals, which reads it to decide
  // which totals can be compared.
  theOnly2D = theOnly2D && l2D;
  const std::optional<TLayoutSheetFigures> lOne = ReadFigures(lFigures, l2D, lUsed, lSheets, aIndex, lLabel, aRead);
  CheckCutFigures(lFigures, l2D, lUsed, lCutsLength, lSheets, aIndex, lLabel, aRead);

  std::vector<TLayoutStripRest> lRests;
  // Rest areas are handed over just for families whose rules ask for strip roll cuts; for others
  // the list stays empty. A sheet may have no material, so the pointer is tested before its
  // algorithm is asked for.
  if (LayoutFamilyRulesOf(lSheet->GetMaterial() ? lSheet->GetMaterial()->GetAlgorithm() : std::string()).StripRollCuts)
    lRests = RestAreasOf(aEntry.at("rest"), aRead);
  // A 1d entry has no area figures to hand over and passes a null pointer, as ReadFigures has
  // already compared its lengths.
  TLayoutChecker(theOptions).CheckRebuiltSheet(lUsed, aIndex, lOne ? &*lOne : nullptr, lRests, theFaults);
  CheckRest(aEntry.at("rest"), lUsed, aIndex, aRead);
  // Reached only when the whole entry could be read, so an entry that threw earlier adds nothing
  // to the demand.
  theDemand.Add(lUsed, aIndex, lSheets);
}

std::optional<TLayoutSheetFigures> TOutputJsonCheck::ReadFigures(const TKvJson& aFigures, bool a2D,
                                                                 const TUsedSheet& aUsed, std::int64_t aSheets,
                                                                 std::int32_t aIndex, const std::string& aLabel,
                                                                 const TJsonReader& aRead) {
  // The sums take the reported figures, not recomputed ones. CheckTotals therefore tests whether
  // the document agrees with itself, and a wrong entry does not also appear as a wrong total.
  TJsonSums& lSums = a2D ? the2D : the1D;
  // Divides an entry's figure down to one sheet. With 3 sheets, 12 gives 4; 13 is reported and
  // still gives 4, so the check can go on. A sheet count of zero or less leaves the value
  // undivided, which avoids a division by zero.
  const auto lPerSheet = [&](const char* aKey, std::int64_t aValue) {
    if (aSheets > 0 && aValue % aSheets != 0)
      Fault("sheet-figures", aIndex,
            fmt::format("{}: {} {} is not a multiple of its {} sheets", aLabel, aKey, aValue, aSheets));
    return aSheets > 0 ? aValue / aSheets : aValue;
  };
  if (a2D) {
    const std::int64_t lTotal = aRead.Field(aFigures, "field"), lUsedField = aRead.Field(aFigures, "usedField");
    const std::int64_t lWaste = aRead.Field(aFigures, "wasteField"), lUnused = aRead.Field(aFigures, "unusedField");
    lSums.Total += lTotal;
    lSums.Used += lUsedField;
    lSums.Wasted += lWaste;
    lSums.Recyclable += lUnused;
    lSums.Technological += aRead.Field(aFigures, "technologicalWasteField");
    lSums.Edging += aRead.Field(aFigures, "edgingWasteField");
    lSums.Kerf += aRead.Field(aFigures, "kerfWasteField");
    return TLayoutSheetFigures{lPerSheet("field", lTotal), lPerSheet("usedField", lUsedField),
                               lPerSheet("wasteField", lWaste), lPerSheet("unusedField", lUnused)};
  }
  // For a bar the used length is the area of the pieces divided by the bar's width: a rectangular
  // piece of 100000 x 5000 units on a bar 5000 wide covers 500000000 and so takes 100000.
  const ISheet& lSheet = *aUsed.GetSheet();
  const std::int64_t lTotal = aRead.Length(aFigures, "length"), lUsedLength = aRead.Length(aFigures, "usedLength");
  const std::int64_t lWaste = aRead.Length(aFigures, "wasteLength");
  const std::int64_t lUnused = aRead.Length(aFigures, "unusedLength");
  lSums.Total += lTotal;
  lSums.Used += lUsedLength;
  lSums.Wasted += lWaste;
  lSums.Recyclable += lUnused;
  // A piece uses the material under its outline: two mitred neighbours sharing their slanted cut overlap in
  // their nominal lengths, not in their outlines.
  const std::int64_t lPieces = lSheet.GetWidth() > 0 ? aUsed.GetUsedFormats().CalcField() / lSheet.GetWidth() : 0;
  // Two bars of 600000 with pieces taking 500000 on each must report length 1200000 and used
  // length 1000000, exactly.
  if (lTotal != std::int64_t{lSheet.GetLength()} * aSheets || lUsedLength != lPieces * aSheets) {
    Fault("sheet-figures", aIndex,
          fmt::format("{}: length {} and used length {} are not those of {} bars of {} "
                      "with pieces taking {}",
                      aLabel, lTotal, lUsedLength, aSheets, lSheet.GetLength(), lPieces));
  }
  // Used, waste and unused must fill the length without a gap: 1000000 + 50000 + 150000 = 1200000.
  // The sign of the waste is tested separately because a negative waste could still make the sum
  // come out right.
  if (lUsedLength + lWaste + lUnused != lTotal || lWaste < 0) {
    Fault("sheet-figures", aIndex,
          fmt::format("{}: used {} + waste {} + unused {} = {} do not make up its length {}", aLabel, lUsedLength,
                      lWaste, lUnused, lUsedLength + lWaste + lUnused, lTotal));
  }
  return std::nullopt;
}

void TOutputJsonCheck::CheckCutFigures(const TKvJson& aFigures, bool a2D, const TUsedSheet& aUsed, double aCutsLength,
                                       std::int64_t aSheets, std::int32_t aIndex, const std::string& aLabel,
                                       const TJsonReader& aRead) {
  TJsonSums& lSums = a2D ? the2D : the1D;
  const std::int64_t lCutCount = aFigures.at("cutCount").get<std::int64_t>();
  const double lReportedCutsLength = aRead.LengthF(aFigures, "cutsLength");
  lSums.CutCount += lCutCount;
  lSums.CutsLength += lReportedCutsLength;
  const std::int64_t lStoredCuts = aUsed.GetStoredCuts().Count();
  // The listed cuts are those of one sheet and the reported count covers all: 10 listed cuts on 3
  // sheets must be reported as 30.
  if (lCutCount != lStoredCuts * aSheets) {
    Fault(
        "sheet-cut-figures", aIndex,
        fmt::format("{}: reports {} cuts, it lists {} for each of {} sheets", aLabel, lCutCount, lStoredCuts, aSheets));
  }
  // The end points were rounded to whole units when read, so each recomputed cut length may be
  // slightly off. The tolerance therefore grows with cuts and sheets: 10 cuts on 3 sheets allow
  // about 30 units, or 0.3 mm. The lower bounds of 1 keep it above zero for an entry without cuts
  // or sheets.
  if (!LengthsClose(lReportedCutsLength, aCutsLength * static_cast<double>(aSheets),
                    (1.0 + 1e-9 * aCutsLength) * static_cast<double>(std::max<std::int64_t>(aSheets, 1)) *
                        static_cast<double>(std::max<std::int64_t>(lStoredCuts, 1)))) {
    Fault("sheet-cut-figures", aIndex,
          fmt::format("{}: reports a cut length of {:.2f}, its cuts run {:.2f} on each "
                      "of {} sheets",
                      aLabel, lReportedCutsLength, aCutsLength, aSheets));
  }
}

// Checks the rests one after another with a single TLayoutRemnantCheck, in a fixed order: Start
// gives the box of the rest, the holes are placed from that box, then overlaps and finally defects
// are checked.
void TOutputJsonCheck::CheckRest(const TKvJson& aRest, TUsedSheet& aUsed, std::int32_t aIndex,
                                 const TJsonReader& aRead) {
  const ISheet& lSheet = *aUsed.GetSheet();
  const std::string lLabel = fmt::format("sheet {} (stock {})", aIndex, lSheet.GetId());
  TLayoutRemnantCheck lCheck(theOptions, aUsed, aIndex, theFaults);
  for (std::size_t w = 0; w < aRest.size(); ++w) {
    const TKvJson& lRect = aRest[w];
    const std::int64_t lX = aRead.Length(lRect, "x"), lY = aRead.Length(lRect, "y");
    const std::int64_t lLength = aRead.Length(lRect, "length"), lWidth = aRead.Length(lRect, "width");
    const TLayoutBox lRestBox{lX, lY, lX + lLength, lY + lWidth};
    const std::string lName = fmt::format("{}: rest {} at {}", lLabel, w, LayoutBoxText(lRestBox));
    // The value is dropped on purpose: the conversion throws when the identifier is missing or is
    // not a string, which Run reports as an unreadable entry.
    lRect.at("identifier").get<std::string>();
    const bool lUsable = lRect.at("usable").get<bool>();
    // A rest of a bar with slanted ends lies where its outline does: a slant leans out of its corner.
    std::string lOutline;
    // The outline is built from the two end angles in radians, not from the rounded tenths of a
    // degree. For other rests it stays empty.
    if (lRect.contains("shapeType") && lRect.at("shapeType") == "linear") {
      const TKvJson& lShape = lRect.at("shape");
      lOutline = Build1DShape(static_cast<double>(lLength), static_cast<double>(lWidth),
                              aRead.Radians(lShape, "leftAngle"), aRead.Radians(lShape, "rightAngle"), 0.0, false);
    }
    const TLayoutBox lBox = lCheck.Start(lName, lRestBox, lOutline);
    const bool lShaped = lRect.contains("shape");
    // Set for each rest, with an empty list where holes do not apply, so that no holes of the
    // previous rest remain in the shared check.
    lCheck.SetHoles(lUsable && !lShaped ? HoleBoxes(lRect, lBox, aRead) : std::vector<TLayoutBox>{});
    lCheck.CheckOverlaps(lShaped);
    // An unusable rest may have neither member, and its defects are not compared. Its overlaps
    // have been checked above all the same.
    if (!lUsable) {
      if (lRect.contains("holes") || lRect.contains("defects"))
        Fault("json-format", aIndex, fmt::format("{} is not usable but lists holes or defects", lName));
      continue;
    }
    // Again read for its type alone: a usable rest must have "holes" as an array, even an empty
    // one. Shaped rests need this test, as their holes are not read above.
    lRect.at("holes").get<TKvJson::array_t>();
    std::vector<TLayoutBox> lListed;
    for (const TKvJson& lDefect : lRect.at("defects")) {
      const std::int64_t lDx = aRead.Length(lDefect, "x"), lDy = aRead.Length(lDefect, "y");
      // Unlike the holes, the defects are passed on at the positions they state, without adding
      // the corner of the rest.
      lListed.push_back({lDx, lDy, lDx + aRead.Length(lDefect, "length"), lDy + aRead.Length(lDefect, "width")});
    }
    lCheck.CheckDefects(lListed);
  }
}

// Compares the document's totals with the sums of its entries. Counts must match exactly, while
// areas and lengths get a tolerance for rounding. A missing member throws and ends the comparison,
// and Run reports it.
void TOutputJsonCheck::CheckTotals(const TKvJson& aStatistics, const TJsonReader& aRead) {
  const auto lInteger = [&](const char* aName, std::int64_t aReported, std::int64_t aSum) {
    if (aReported != aSum)
      Fault("list-totals", -1,
            fmt::format("the document reports {} {}, its entries sum to {}", aName, aReported, aSum));
  };
  const auto lLength = [&](const char* aName, double aReported, double aSum) {
    // One unit plus a billionth of the sum: for a sum of 5000000 units the difference may be
    // 1.005.
    if (!LengthsClose(aReported, aSum, 1.0 + 1e-9 * std::fabs(aSum)))
      Fault("list-totals", -1,
            fmt::format("the document reports {} {:.2f}, its entries sum to {:.2f}", aName, aReported, aSum));
  };
  const TKvJson& l2D = aStatistics.at("2d");
  // Fields are rounded to whole units once per member, so the sums may differ by one unit per entry.
  const auto lField = [&](const char* aName, std::int64_t aReported, std::int64_t aSum) {
    // With 3 rebuilt sheets a difference of 4 units passes and 5 is reported. Past the tolerance
    // the values differ for certain, so lInteger serves to write the fault.
    if (std::llabs(aReported - aSum) > static_cast<std::int64_t>(theList.Count()) + 1) lInteger(aName, aReported, aSum);
  };
  lField("2d field", aRead.Field(l2D, "field"), the2D.Total);
  lField("2d used field", aRead.Field(l2D, "usedField"), the2D.Used);
  lField("2d waste field", aRead.Field(l2D, "wasteField"), the2D.Wasted);
  lField("2d unused field", aRead.Field(l2D, "unusedField"), the2D.Recyclable);
  // Bars add nothing to these three sums, so the totals are compared only when no entry with 1d
  // figures was met.
  if (theOnly2D) {
    lField("technological waste field", aRead.Field(l2D, "technologicalWasteField"), the2D.Technological);
    lField("edging waste field", aRead.Field(l2D, "edgingWasteField"), the2D.Edging);
    lField("kerf waste field", aRead.Field(l2D, "kerfWasteField"), the2D.Kerf);
  }
  lInteger("2d cut count", l2D.at("cutCount").get<std::int64_t>(), the2D.CutCount);
  lLength("2d cuts length", aRead.LengthF(l2D, "cutsLength"), the2D.CutsLength);
  const TKvJson& l1D = aStatistics.at("1d");
  lField("1d length", aRead.Length(l1D, "length"), the1D.Total);
  lField("1d used length", aRead.Length(l1D, "usedLength"), the1D.Used);
  lField("1d waste length", aRead.Length(l1D, "wasteLength"), the1D.Wasted);
  lField("1d unused length", aRead.Length(l1D, "unusedLength"), the1D.Recyclable);
  lInteger("1d cut count", l1D.at("cutCount").get<std::int64_t>(), the1D.CutCount);
  lLength("1d cuts length", aRead.LengthF(l1D, "cutsLength"), the1D.CutsLength);
}

}  // namespace

// Faults in the document are returned, including text that does not parse; an empty list means
// that no check found a difference. Missing pieces or stock are an error of the caller and are
// thrown instead.
std::vector<TLayoutFault> CheckOutputJson(const std::shared_ptr<IFormats>& aFormats,
                                          const std::shared_ptr<ISheets>& aSheets, const std::string& aJsonText,
                                          const TLayoutCheckOptions& aOptions) {
  if (!aFormats || !aSheets) throw std::logic_error("The output check has no pieces and stock to read a document on");
  // The layouts are held to the rules of their families, which the built-in registration fills.
  RegisterBuiltinAlgorithms();
  std::vector<TLayoutFault> lFaults;
  TKvJson lDocument;
  // Parsing has its own handler because without a document there is nothing to run the check on,
  // so its failure is the only fault returned.
  try {
    lDocument = TKvJsonText::Parse(aJsonText);
  } catch (const std::exception& lError) {
    lFaults.push_back({"json-format", -1, "the text is not JSON: " + ErrorText(lError)});
    return lFaults;
  }
  // The checker writes straight into lFaults through a reference and is gone after this statement,
  // so each call starts with fresh sums.
  TOutputJsonCheck(*aFormats, *aSheets, aOptions, lFaults).Run(lDocument);
  return lFaults;
}
