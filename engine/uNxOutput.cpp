/*
 * Turns an optimised layout into the JSON result and writes it to standard output, a stream or a
 * file. SaveOutput resolves the units, writes the header values and then lets TOutputWriter add
 * the statistics, the piece counts and one or two cutting entries for each used sheet. The task
 * object supplies the used sheets and their areas, lengths and cuts, so another kind of task can
 * calculate them differently. The JSON text is complete before a target is opened, which means
 * that an error while building it leaves the target as it was. The shapes of the pieces go a
 * separate way: they become pure ASCII JSON in a folder per job below the store path.
 */
#include "uNxOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <system_error>

#include <fmt/format.h>

#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonWriter.h"
#include "Layout/uCuts.h"
#include "Layout/uKerfFootprint.h"
#include "Layout/uUsedSheets.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrFileStream.h"

namespace {

using TW = TJsonSettingsWriter;

constexpr std::int32_t cOutputVersion = 4;

// The alias table is indexed by the enum value, so a value beyond the enum has to be refused
// before the lookup. luDefault is refused because the output must name a real unit; SaveOutput
// calls ResolveUnits first, which replaces it.
std::string_view LengthUnitsName(TLengthUnits aUnits) {
  if (aUnits == luDefault || static_cast<std::size_t>(aUnits) >= EnumCount<TLengthUnits>())
    throw Exception("Unknown length units!");
  return TKvJsonCommon::TypeAliases.TLengthUnits[aUnits];
}

std::string_view FieldUnitsName(TFieldUnits aUnits) {
  if (aUnits == fuDefault || static_cast<std::size_t>(aUnits) >= EnumCount<TFieldUnits>())
    throw Exception("Unknown field units!");
  return TKvJsonCommon::TypeAliases.TFieldUnits[aUnits];
}

std::string_view AngleUnitsName(TAngleUnits aUnits) {
  if (aUnits == auDefault || static_cast<std::size_t>(aUnits) >= EnumCount<TAngleUnits>())
    throw Exception("Unknown angle units!");
  return TKvJsonCommon::TypeAliases.TAngleUnits[aUnits];
}

// Custom data text as the JSON it holds; the parser's error when it is none.
TKvJson CustomDataJson(const std::string& aText) { return TKvJsonText::Parse(aText); }

// The figures of one used-sheet entry, for aCount stock items.
struct TSheetFigures {
  // Whole numbers in the kernel's own units: areas for a 2D sheet, lengths for a 1D one.
  // Conversion to the output units happens in WriteFigures.
  std::int64_t Total = 0, Used = 0, Wasted = 0, Recyclable = 0;
  // These three are areas for a 1D sheet too, which is why WriteFigures writes them in its 2D
  // branch only.
  std::int64_t TechnologicalWaste = 0, EdgingWaste = 0, KerfWaste = 0;
  std::int64_t CutCount = 0;
  double CutsLength = 0;
};

// Writes the parts of the output that need a task. WriteStatistics and WriteCuttings each
// calculate their figures afresh, so neither relies on the other, but WritePieceCounts needs the
// statistics object to exist already.
class TOutputWriter {
 public:
  TOutputWriter(INxOutputTask& aTask, const TDefaultUnits& aUnits) : theTask(aTask), theUnits(aUnits) {}

  void WriteStatistics(TKvJson& aData);
  void WritePieceCounts(TKvJson& aStatistics, const IFormats& aPieces) {
    WritePieceCountsOf(&theTask.GetUsedSheets(), aStatistics, aPieces);
  }
  // The pieces placed by aList (none without one) and those left of aPieces.
  static void WritePieceCountsOf(TUsedSheets* aList, TKvJson& aStatistics, const IFormats& aPieces);
  void WriteCuttings(TKvJson& aData);

 private:
  TSheetFigures FiguresOf(TUsedSheet& aUsed, bool a2D);
  void WriteFigures(TKvJson& aObject, const TSheetFigures& aFigures, std::int64_t aTimes, bool a2D);
  void WriteSheet(TKvJson& aCuttings, TUsedSheet& aUsed, const TSheetFigures& aFigures, std::int64_t aQuantity,
                  std::int64_t aStackSize, std::int64_t aSheets);
  void WritePieces(TKvJson& aEntry, TUsedSheet& aUsed);
  void WriteRest(TKvJson& aEntry, TUsedSheet& aUsed);
  void WriteCuts(TKvJson& aEntry, TUsedSheet& aUsed);
  void Length(TKvJson& aObject, std::string_view aKey, double aValue) {
    TW::AddLength(aObject, aKey, aValue, theUnits.Length);
  }

  // Held by reference: the task must outlive the writer.
  INxOutputTask& theTask;
  // Expected to be resolved already, with no default left for length, field or angle.
  TDefaultUnits theUnits;
};

// A used sheet without a stock sheet, or whose sheet has no material, counts as 1D.
bool Is2D(const TUsedSheet& aUsed) {
  const auto& lSheet = aUsed.GetSheet();
  const auto lMaterial = lSheet ? lSheet->GetMaterial() : nullptr;
  return lMaterial && lMaterial->GetKind() == mk2D;
}

// Gives the figures of a single stock item. Scaling is left to the callers: WriteStatistics
// multiplies by the quantity, and WriteSheet passes the number of sheets on to WriteFigures.
TSheetFigures TOutputWriter::FiguresOf(TUsedSheet& aUsed, bool a2D) {
  TSheetFigures lFigures;
  if (a2D)
    theTask.CalcFields(aUsed, lFigures.Total, lFigures.Used, lFigures.Wasted, lFigures.Recyclable);
  else
    theTask.CalcLengths(aUsed, lFigures.Total, lFigures.Used, lFigures.Wasted, lFigures.Recyclable);
  lFigures.TechnologicalWaste = aUsed.GetTechnologicalWasteField();
  lFigures.EdgingWaste = aUsed.GetEdgingWasteField();
  lFigures.KerfWaste = aUsed.GetKerfWasteField();
  // The count arrives in 32 bits and is widened afterwards, so that later products with quantities
  // are calculated in 64 bits.
  std::int32_t lCount = 0;
  theTask.GetCutsInfo(aUsed, lCount, lFigures.CutsLength);
  lFigures.CutCount = lCount;
  return lFigures;
}

// Multiplies each figure by aTimes before converting it. WriteStatistics passes 1 because its sums
// contain the quantities already; WriteSheet passes the sheets of the entry, so a used area of 500
// on 3 sheets goes out as 1500, converted to the field unit.
void TOutputWriter::WriteFigures(TKvJson& aObject, const TSheetFigures& aFigures, std::int64_t aTimes, bool a2D) {
  if (a2D) {
    TW::AddField(aObject, "field", aFigures.Total * aTimes, theUnits.Field);
    TW::AddField(aObject, "usedField", aFigures.Used * aTimes, theUnits.Field);
    TW::AddField(aObject, "wasteField", aFigures.Wasted * aTimes, theUnits.Field);
    TW::AddField(aObject, "unusedField", aFigures.Recyclable * aTimes, theUnits.Field);
    TW::AddField(aObject, "technologicalWasteField", aFigures.TechnologicalWaste * aTimes, theUnits.Field);
    TW::AddField(aObject, "edgingWasteField", aFigures.EdgingWaste * aTimes, theUnits.Field);
    TW::AddField(aObject, "kerfWasteField", aFigures.KerfWaste * aTimes, theUnits.Field);
  } else {
    // The product is formed in whole numbers and only then turned into a double.
    Length(aObject, "length", static_cast<double>(aFigures.Total * aTimes));
    Length(aObject, "usedLength", static_cast<double>(aFigures.Used * aTimes));
    Length(aObject, "wasteLength", static_cast<double>(aFigures.Wasted * aTimes));
    Length(aObject, "unusedLength", static_cast<double>(aFigures.Recyclable * aTimes));
  }
  TW::AddSetting(aObject, "cutCount", aFigures.CutCount * aTimes);
  Length(aObject, "cutsLength", aFigures.CutsLength * static_cast<double>(aTimes));
}

// Sums over the used sheets in two groups, each weighted by the entry's quantity. Two 2D entries
// with used areas of 400 (quantity 3) and 250 (quantity 2) give 400 * 3 + 250 * 2 = 1700.
void TOutputWriter::WriteStatistics(TKvJson& aData) {
  TSheetFigures l2D, l1D;
  TUsedSheets& lList = theTask.GetUsedSheets();
  for (std::int32_t i = 0; i < lList.Count(); ++i) {
    TUsedSheet& lUsed = *lList.GetItem(i);
    const bool l2DSheet = Is2D(lUsed);
    const TSheetFigures lOne = FiguresOf(lUsed, l2DSheet);
    const std::int64_t n = lUsed.GetQuantity();
    // A reference, so the additions below go straight into the total of the sheet's own group.
    TSheetFigures& lSum = l2DSheet ? l2D : l1D;
    lSum.Total += lOne.Total * n;
    lSum.Used += lOne.Used * n;
    lSum.Wasted += lOne.Wasted * n;
    lSum.Recyclable += lOne.Recyclable * n;
    lSum.CutCount += lOne.CutCount * n;
    lSum.CutsLength += lOne.CutsLength * static_cast<double>(n);
    // The waste kinds of the whole result are summed over every used sheet.
    l2D.TechnologicalWaste += lOne.TechnologicalWaste * n;
    l2D.EdgingWaste += lOne.EdgingWaste * n;
    l2D.KerfWaste += lOne.KerfWaste * n;
  }
  TKvJson& lStatistics = TW::AddSetting(aData, "statistics", TKvJson::object());
  // Both groups are written even when the plan has no sheet of that kind; its figures are then 0.
  WriteFigures(TW::AddSetting(lStatistics, "2d", TKvJson::object()), l2D, 1, true);
  WriteFigures(TW::AddSetting(lStatistics, "1d", TKvJson::object()), l1D, 1, false);
}

// Works in two passes: the first counts the placements per piece id, the second walks the wanted
// pieces and deducts those placements from their quantities. With a null list nothing is placed,
// and all pieces are reported as left.
void TOutputWriter::WritePieceCountsOf(TUsedSheets* aList, TKvJson& aStatistics, const IFormats& aPieces) {
  std::int64_t lUsed = 0;
  std::map<std::int64_t, std::int64_t> lPlaced;
  for (std::int32_t i = 0; aList != nullptr && i < aList->Count(); ++i) {
    const TUsedSheet& lUsedSheet = *aList->GetItem(i);
    const std::int64_t n = lUsedSheet.GetQuantity();
    const TUsedFormats& lFormats = lUsedSheet.GetUsedFormats();
    // One used sheet stands for n equal ones, so each placement on it counts n times.
    lUsed += static_cast<std::int64_t>(lFormats.Count()) * n;
    for (std::int32_t f = 0; f < lFormats.Count(); ++f)
      if (const auto& lFormat = lFormats.GetItem(f)->theFormat) lPlaced[lFormat->GetId()] += n;
  }
  std::int64_t lTotal = 0;
  TKvJson lLeft = TKvJson::array();
  for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) {
    const auto lFormat = aPieces.GetItems(i);
    const std::int64_t lQuantity = lFormat->GetQuantity();
    lTotal += lQuantity;
    // Looking up an id that was never placed creates a 0, so nothing is taken for it. The
    // reference lets the deduction below carry over to the next entry with the same id: with 6
    // placed and entries of 5 and 4, the first takes 5 and the second 1, which leaves 3.
    std::int64_t& lPlacedOfId = lPlaced[lFormat->GetId()];
    // Pieces of one id in several entries take their placements in entry order.
    const std::int64_t lTaken = std::min(lQuantity, lPlacedOfId);
    lPlacedOfId -= lTaken;
    // Built in place: a list of hundreds of thousands of pieces is written without a path lookup for each.
    if (lQuantity > lTaken) {
      TKvJson& lPiece = lLeft.emplace_back(TKvJson::object());
      lPiece.emplace("pieceId", lFormat->GetId());
      lPiece.emplace("quantity", lQuantity - lTaken);
    }
  }
  TW::AddSetting(aStatistics, "usedPieceCount", lUsed);
  // Stops at 0 when more pieces were placed than the list asks for.
  TW::AddSetting(aStatistics, "leftPieceCount", std::max<std::int64_t>(0, lTotal - lUsed));
  TW::AddSetting(aStatistics, "leftPieces", std::move(lLeft));
}

// Writes one entry per used sheet, or up to two when its material is cut in stacks.
void TOutputWriter::WriteCuttings(TKvJson& aData) {
  TKvJson& lCuttings = TW::AddSetting(aData, "cuttings", TKvJson::array());
  TUsedSheets& lList = theTask.GetUsedSheets();
  for (std::int32_t i = 0; i < lList.Count(); ++i) {
    TUsedSheet& lUsed = *lList.GetItem(i);
    const std::shared_ptr<ISheet>& lSheet = lUsed.GetSheet();
    // WriteSheet and its helpers use the stock sheet without testing it, so this check has to come
    // first.
    if (!lSheet) throw EInvalidOpException(fmt::format("Used sheet {} has no stock sheet!", i));
    const TSheetFigures lFigures = FiguresOf(lUsed, Is2D(lUsed));
    const std::int64_t n = lUsed.GetQuantity();
    const auto lMaterial = lSheet->GetMaterial();
    const std::int64_t s = lSheet->GetStackSize();
    // A stack size of 0 cuts no stacks; it would divide by zero.
    const bool lStacked = lMaterial && lMaterial->GetStackCutting() && s > 0 && lSheet->IsStandard();
    if (!lStacked) {
      // Here the quantity counts single sheets, and the stack size of 0 makes WriteSheet leave out
      // "stackSize".
      WriteSheet(lCuttings, lUsed, lFigures, n, 0, n);
      continue;
    }
    // The full stacks, then the sheets left over as one smaller stack, so that every sheet is reported.
    const std::int64_t lFull = n / s;
    const std::int64_t lLeft = n % s;
    if (lFull > 0 || lLeft <= 0) WriteSheet(lCuttings, lUsed, lFigures, lFull, s, lFull * s);
    if (lLeft > 0) WriteSheet(lCuttings, lUsed, lFigures, 1, lLeft, lLeft);
  }
}

// aQuantity is what the entry reports, stacks or single sheets; aSheets is the number of sheets
// behind it and scales the figures. For unstacked sheets the two are equal.
void TOutputWriter::WriteSheet(TKvJson& aCuttings, TUsedSheet& aUsed, const TSheetFigures& aFigures,
                               std::int64_t aQuantity, std::int64_t aStackSize, std::int64_t aSheets) {
  const std::shared_ptr<ISheet>& lSheet = aUsed.GetSheet();
  const auto lMaterial = lSheet->GetMaterial();
  const auto lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  TKvJson lEntry = TKvJson::object();
  TW::AddSetting(lEntry, "stockItemId", lSheet->GetId());
  TW::AddSetting(lEntry, "quantity", aQuantity);
  if (aStackSize > 0) TW::AddSetting(lEntry, "stackSize", aStackSize);
  // The prices are written as the used sheet gives them, not multiplied by aQuantity or aSheets as
  // the figures are.
  TW::AddPrice(lEntry, "cost", aUsed.GetCost(), theUnits.Price);
  TW::AddPrice(lEntry, "income", aUsed.GetIncome(), theUnits.Price);
  TW::AddPrice(lEntry, "gain", aUsed.GetIncome() - aUsed.GetCost(), theUnits.Price);
  // The gain with both boosts counted in. An income of 120 with a boost of 10 and a cost of 80
  // with a boost of 5 give a gain of 40 and a score of 45.
  TW::AddPrice(lEntry, "score", aUsed.GetIncome() + aUsed.GetIncomeBoost() - aUsed.GetCost() - aUsed.GetCostBoost(),
               theUnits.Price);

  const std::string lStockData = lSheet->GetCustomData();
  const std::string lMaterialData = lMaterial ? lMaterial->GetCustomData() : std::string();
  const std::string lDeviceData = lDevice ? lDevice->GetCustomData() : std::string();
  // The "customData" object appears only if at least one of the three has text, and then holds
  // just the parts that do. Text that is not JSON raises and ends the whole output.
  if (!lStockData.empty() || !lMaterialData.empty() || !lDeviceData.empty()) {
    TKvJson& lCustom = TW::AddSetting(lEntry, "customData", TKvJson::object());
    if (!lStockData.empty()) TW::AddSetting(lCustom, "stock", CustomDataJson(lStockData));
    if (!lMaterialData.empty()) TW::AddSetting(lCustom, "material", CustomDataJson(lMaterialData));
    if (!lDeviceData.empty()) TW::AddSetting(lCustom, "device", CustomDataJson(lDeviceData));
  }

  // The same rule as in Is2D, by which the figures were calculated; the two must agree, or lengths
  // would be written as areas.
  const bool l2D = lMaterial && lMaterial->GetKind() == mk2D;
  TKvJson& lStatistics = TW::AddSetting(lEntry, "statistics", TKvJson::object());
  WriteFigures(TW::AddSetting(lStatistics, l2D ? "2d" : "1d", TKvJson::object()), aFigures, aSheets, l2D);

  WritePieces(lEntry, aUsed);
  WriteRest(lEntry, aUsed);
  WriteCuts(lEntry, aUsed);
  // Appended once complete, so an exception on the way leaves no partial entry in the array.
  aCuttings.push_back(std::move(lEntry));
}

void TOutputWriter::WritePieces(TKvJson& aEntry, TUsedSheet& aUsed) {
  const auto lMaterial = aUsed.GetSheet()->GetMaterial();
  // Decided once per sheet from the material and then passed to GetShapePath for each piece on it.
  const bool lNormalize = !IsTrueShapeMode(lMaterial);
  TKvJson& lPieces = TW::AddSetting(aEntry, "pieces", TKvJson::array());
  const TUsedFormats& lFormats = aUsed.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lPlaced = *lFormats.GetItem(i);
    // A placement without a piece has no id or shape to write.
    if (!lPlaced.theFormat) continue;
    const IFormat& lFormat = *lPlaced.theFormat;
    // The rotation is stored in tenths of a degree: 900 is 90 degrees, about 1.5708 radians.
    const double lRadians = lPlaced.theRotation * 0.1 * std::numbers::pi / 180.0;
    TKvJson lPiece = TKvJson::object();
    TW::AddSetting(lPiece, "pieceId", lFormat.GetId());
    Length(lPiece, "x", lPlaced.thePosX);
    Length(lPiece, "y", lPlaced.thePosY);
    TW::AddAngle(lPiece, "rotation", lRadians, theUnits.Angle);
    // A 1D piece has the "mirrored" key even when it is false. For other pieces a missing key
    // means not mirrored.
    const auto lFormatMaterial = lFormat.GetMaterial();
    // A nested piece may lie mirrored on a sheet too: its outline alone would not tell a reader of the layout.
    if ((lFormatMaterial && lFormatMaterial->GetKind() == mk1D) || lPlaced.theMirrored)
      TW::AddSetting(lPiece, "mirrored", lPlaced.theMirrored);
    // The path takes the angle in radians, whatever angle unit the output uses.
    TW::AddSetting(lPiece, "shape", lFormat.GetShapePath(lRadians, lPlaced.theMirrored, true, lNormalize));
    TKvJson& lBox = TW::AddSetting(lPiece, "bbox", TKvJson::object());
    // The size of the piece itself: unlike the path above, it is asked for without the rotation.
    Length(lBox, "length", lFormat.GetTotalLength());
    Length(lBox, "width", lFormat.GetTotalWidth());
    const std::string lCustom = lFormat.GetCustomData();
    if (!lCustom.empty()) TW::AddSetting(lPiece, "customData", CustomDataJson(lCustom));
    lPieces.push_back(std::move(lPiece));
  }
}

// Writes the sheet's waste rectangles, reusable or not. Only the reusable ones get "holes" and
// "defects", and they get both arrays even when these are empty.
void TOutputWriter::WriteRest(TKvJson& aEntry, TUsedSheet& aUsed) {
  const std::shared_ptr<ISheetDefects> lDefects = aUsed.GetSheet()->GetDefects();
  TKvJson& lRest = TW::AddSetting(aEntry, "rest", TKvJson::array());
  const auto lRect = [&](TKvJson& aObject, std::int64_t aX, std::int64_t aY, std::int64_t aLength,
                         std::int64_t aWidth) {
    Length(aObject, "x", static_cast<double>(aX));
    Length(aObject, "y", static_cast<double>(aY));
    Length(aObject, "length", static_cast<double>(aLength));
    Length(aObject, "width", static_cast<double>(aWidth));
  };
  const TWaste& lWaste = aUsed.GetWaste();
  for (std::int32_t w = 0; w < lWaste.Count(); ++w) {
    const TWasteRect& lItem = lWaste.GetItem(w);
    TKvJson lObject = TKvJson::object();
    lRect(lObject, lItem.GetX(), lItem.GetY(), lItem.GetLength(), lItem.GetWidth());
    if (const std::shared_ptr<IShape>& lShape = lItem.GetShape()) {
      // Checked against the enum's size before it is used as an index into the alias table.
      const auto lType = static_cast<std::size_t>(lShape->GetShapeType());
      if (lType >= EnumCount<TShapeType>()) throw Exception("Unknown shape type!");
      TW::AddSetting(lObject, "shapeType", TKvJsonCommon::TypeAliases.TShapeType[lType]);
      const std::string lText = lShape->SaveToString(theUnits.Length, theUnits.Angle);
      TKvJson lParsed;
      // The saved shape may be JSON or some other text. Text that does not parse is written as a
      // plain string, unlike custom data, where the parser's error ends the output.
      try {
        lParsed = TKvJsonText::Parse(lText);
      } catch (const EConvertError&) {
        lParsed = lText;
      }
      TW::AddSetting(lObject, "shape", std::move(lParsed));
    }
    TW::AddSetting(lObject, "identifier", lItem.GetIdentifier());
    TW::AddSetting(lObject, "usable", lItem.GetIsReusable());
    if (lItem.GetIsReusable()) {
      TKvJson& lHoles = TW::AddSetting(lObject, "holes", TKvJson::array());
      const std::shared_ptr<ISheetDefects>& lOwn = lItem.GetHoles();
      // The test on lOwn covers a rectangle that has no hole list at all.
      for (std::int32_t h = 0; lOwn && h < lOwn->GetCount(); ++h) {
        const auto lHole = lOwn->GetItems(h);
        TKvJson lHoleObject = TKvJson::object();
        // Holes are written with their stored position and size, whereas the defects below are
        // clipped and moved.
        lRect(lHoleObject, lHole->GetPosX(), lHole->GetPosY(), lHole->GetLength(), lHole->GetWidth());
        lHoles.push_back(std::move(lHoleObject));
      }
      TKvJson& lClipped = TW::AddSetting(lObject, "defects", TKvJson::array());
      const std::int64_t lLeft = lItem.GetX(), lTop = lItem.GetY();
      const std::int64_t lRight = lLeft + lItem.GetLength(), lBottom = lTop + lItem.GetWidth();
      // Each defect of the stock sheet is cut down to the part inside this rectangle. Several
      // rectangles may share one defect, and each then gets its own part.
      for (std::int32_t d = 0; lDefects && d < lDefects->GetCount(); ++d) {
        const auto lDefect = lDefects->GetItems(d);
        const std::int64_t lX1 = std::max<std::int64_t>(lLeft, lDefect->GetPosX());
        const std::int64_t lY1 = std::max<std::int64_t>(lTop, lDefect->GetPosY());
        // Widened before the addition, so that a position plus a length near the 32-bit limit
        // cannot overflow.
        const std::int64_t lX2 =
            std::min<std::int64_t>(lRight, std::int64_t{lDefect->GetPosX()} + lDefect->GetLength());
        const std::int64_t lY2 =
            std::min<std::int64_t>(lBottom, std::int64_t{lDefect->GetPosY()} + lDefect->GetWidth());
        // Touching along an edge or a corner is no overlap.
        if (lX2 <= lX1 || lY2 <= lY1) continue;
        TKvJson lDefectObject = TKvJson::object();
        // Relative to the rectangle's own corner. For a rectangle from x = 100 to 300 and a defect
        // at x = 80 with length 50, the overlap runs from 100 to 130 and is written as x = 0,
        // length 30.
        lRect(lDefectObject, lX1 - lLeft, lY1 - lTop, lX2 - lX1, lY2 - lY1);
        lClipped.push_back(std::move(lDefectObject));
      }
    }
    lRest.push_back(std::move(lObject));
  }
}

// Calculates the cuts only if the used sheet has none stored, and keeps them there, so writing can
// change aUsed. The second entry of a stacked sheet then finds the cuts of the first.
void TOutputWriter::WriteCuts(TKvJson& aEntry, TUsedSheet& aUsed) {
  if (aUsed.GetStoredCuts().Count() == 0) {
    const auto lMaterial = aUsed.GetSheet()->GetMaterial();
    const auto lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
    // Without a material or a device there is no preferred first direction, hence cdAny.
    aUsed.CalculateCuts(aUsed.GetStoredCuts(), lDevice ? lDevice->GetFirstCutDirection() : cdAny);
  }
  TKvJson& lCuts = TW::AddSetting(aEntry, "cuts", TKvJson::array());
  const TCuts& lList = aUsed.GetStoredCuts();
  for (std::int32_t c = 0; c < lList.Count(); ++c) {
    const TCut& lCut = *lList.GetIndex(c);
    TKvJson lObject = TKvJson::object();
    switch (lCut.GetKind()) {
      case ckLine:
        TW::AddSetting(lObject, "type", "line");
        Length(lObject, "startX", lCut.GetPosX());
        Length(lObject, "startY", lCut.GetPosY());
        Length(lObject, "endX", lCut.GetTarX());
        Length(lObject, "endY", lCut.GetTarY());
        break;
      // A curve needs four points where a line needs two; the p pairs are the two between its
      // start and its end.
      case ckCurve:
        TW::AddSetting(lObject, "type", "curve");
        Length(lObject, "startX", lCut.GetPosX());
        Length(lObject, "startY", lCut.GetPosY());
        Length(lObject, "startXp", lCut.GetPosXp());
        Length(lObject, "startYp", lCut.GetPosYp());
        Length(lObject, "endXp", lCut.GetTarXp());
        Length(lObject, "endYp", lCut.GetTarYp());
        Length(lObject, "endX", lCut.GetTarX());
        Length(lObject, "endY", lCut.GetTarY());
        break;
      // Raises instead of writing a cut that has no type and no coordinates.
      default: throw Exception("Unknown cut type!");
    }
    TW::AddSetting(lObject, "needShift", lCut.GetNeedShift());
    Length(lObject, "shiftDistance", lCut.GetShiftDistance());
    lCuts.push_back(std::move(lObject));
  }
}

// The JSON text with every character above 127 written as \u escapes (UTF-16 pairs beyond the first plane). The
// serialiser already escapes the characters below 32 and leaves valid UTF-8 only inside strings.
std::string AsciiJsonText(const std::string& aText) {
  std::string lResult;
  // A lower bound only: an escape takes more room than the bytes it replaces, and the string then
  // grows by itself.
  lResult.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size();) {
    const auto c = static_cast<unsigned char>(aText[i]);
    if (c < 0x80) {
      lResult += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes follow: 3 from 0xF0, 2 from 0xE0, otherwise
    // 1.
    const int lExtra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    std::uint32_t lCode = c & (0x3F >> lExtra);
    // The second condition keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k <= lExtra && i + k < aText.size(); ++k)
      lCode = (lCode << 6) | (static_cast<unsigned char>(aText[i + k]) & 0x3F);
    i += static_cast<std::size_t>(lExtra) + 1;
    if (lCode >= 0x10000) {
      lCode -= 0x10000;
      lResult += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (lCode >> 10), 0xDC00 + (lCode & 0x3FF));
    } else {
      lResult += fmt::format("\\u{:04x}", lCode);
    }
  }
  return lResult;
}

// Takes the error number as an argument, so a caller can save errno before a clean-up call changes
// it.
[[noreturn]] void RaiseWriteError(const std::string& aPath, int aError) {
  throw EFCreateError(fmt::format("Cannot create file \"{}\": {}.", aPath, std::strerror(aError)));
}

// A device or a pipe (/dev/stdout, a FIFO) takes the text as it comes; nothing can be renamed over it.
void WriteStream(const std::string& aPath, const std::string& aText) {
  // Opened without O_CREAT: WriteFile comes here only for a path that it has just found to exist.
  const int lFile = ::open(aPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (lFile < 0) RaiseWriteError(aPath, errno);
  std::size_t lDone = 0;
  while (lDone < aText.size()) {
    // A pipe may accept only part of the text, so the loop goes on from the first byte not yet
    // written.
    const ssize_t lWritten = ::write(lFile, aText.data() + lDone, aText.size() - lDone);
    // Interrupted by a signal before anything was written: the same piece is tried again.
    if (lWritten < 0 && errno == EINTR) continue;
    if (lWritten < 0) {
      // Saved first, because close may set errno itself and hide the reason for the failed write.
      const int lError = errno;
      ::close(lFile);
      RaiseWriteError(aPath, lError);
    }
    lDone += static_cast<std::size_t>(lWritten);
  }
  // Some write errors are reported only on closing, so this result counts as well.
  if (::close(lFile) != 0) RaiseWriteError(aPath, errno);
}

// A file is replaced whole or not at all: a full disk or a crash keeps the earlier file of that name. A link
// keeps pointing where it did, the file it names is replaced, with the mode it had.
void WriteFile(const std::string& aPath, const std::string& aText) {
  struct stat lStatus {};
  // stat follows links, so type and mode are those of the file behind one. If it fails for
  // whatever reason, the path is treated as new, and a real obstacle shows up in the write.
  const bool lExists = ::stat(aPath.c_str(), &lStatus) == 0;
  if (lExists && S_ISDIR(lStatus.st_mode)) RaiseWriteError(aPath, EISDIR);
  if (lExists && !S_ISREG(lStatus.st_mode)) return WriteStream(aPath, aText);
  std::string lTarget = aPath;
  if (lExists) {
    std::error_code lError;
    // Renaming over the link itself would replace the link, so its final target is looked up. If
    // that fails, the path is used as given.
    const std::filesystem::path lResolved = std::filesystem::canonical(aPath, lError);
    if (!lError) lTarget = lResolved.string();
  }
  try {
    // The mask drops the file type from st_mode and leaves the permission bits.
    ZrWriteFileAtomic(lTarget, aText, lExists ? lStatus.st_mode & 07777 : 0666);
  } catch (const std::system_error& e) {
    RaiseWriteError(aPath, e.code().value());
  }
}

// Returns an empty string for text of blanks only, which SaveOutput takes as a request for
// standard output.
std::string Trimmed(const std::string& aText) {
  const auto lFirst = aText.find_first_not_of(" \t\r\n");
  if (lFirst == std::string::npos) return {};
  return aText.substr(lFirst, aText.find_last_not_of(" \t\r\n") - lFirst + 1);
}

}  // namespace

void TNxUsedSheetsOutputTask::CalcFields(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed,
                                         std::int64_t& aWasted, std::int64_t& aRecyclable) {
  aUsedSheet.CalcStockFields(aTotal, aUsed, aWasted, aRecyclable);
}

// Gets the lengths of a 1D sheet from its areas by way of the sheet's width: a total area of
// 300000 at a width of 50 is a length of 6000. The division drops a remainder.
void TNxUsedSheetsOutputTask::CalcLengths(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed,
                                          std::int64_t& aWasted, std::int64_t& aRecyclable) {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  const std::int32_t lWidth = aUsedSheet.GetSheet() ? aUsedSheet.GetSheet()->GetWidth() : 0;
  // Without a sheet or a positive width all four results stay 0, and nothing is divided by zero.
  if (lWidth <= 0) return;
  std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
  aUsedSheet.CalcStockFields(lTotal, lUsed, lWasted, lRecyclable);
  aTotal = lTotal / lWidth;
  aWasted = Calc1DLengths(lWidth, aUsed, aRecyclable, aTotal, lUsed, lRecyclable);
}

void TNxUsedSheetsOutputTask::GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) {
  aUsedSheet.GetCutsInfo(aCount, aLength);
}

// Replaces the defaults of length, field and angle only; price and the other units pass through
// unchanged.
TDefaultUnits TNxOutput::ResolveUnits(const TDefaultUnits& aDefUnits) {
  TDefaultUnits lUnits = aDefUnits;
  if (lUnits.Length == luDefault) lUnits.Length = luMillimeters;
  if (lUnits.Field == fuDefault) lUnits.Field = fuSquareMillimeters;
  if (lUnits.Angle == auDefault) lUnits.Angle = auRadians;
  return lUnits;
}

// Gives fixed-width, zero-padded text. The Z is appended without any conversion of the time zone,
// so the value passed in has to be UTC.
std::string TNxOutput::DateText(double aDateTime) {
  const TZrDateTimeParts lParts = ZrDecodeDateTime(aDateTime);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", lParts.theYear, lParts.theMonth, lParts.theDay,
                     lParts.theHour, lParts.theMinute, lParts.theSecond, lParts.theMillisecond);
}

void TNxOutput::SaveOutput(INxOutputTask* aTask, TKvJson& aData, const TNxOutputHeader& aHeader,
                           const TDefaultUnits& aDefUnits) {
  const TDefaultUnits lUnits = ResolveUnits(aDefUnits);
  // Anything but an object is replaced by an empty one. An object keeps its other keys, so a
  // caller may put its own into it beforehand.
  if (!aData.is_object()) aData = TKvJson::object();
  TW::AddSetting(aData, "version", cOutputVersion);
  TW::AddSetting(aData, "applicationVersion", aHeader.ApplicationVersion);
  // A date of 0 means that there is none. Both keys are still written, as null, so a reader finds
  // them in either case.
  if (aHeader.OptimizationDate != 0) {
    TW::AddSetting(aData, "optimizationDate", DateText(aHeader.OptimizationDate));
    TW::AddSetting(aData, "optimizationTimeMs", aHeader.OptimizationTimeMs);
  } else {
    TW::AddSetting(aData, "optimizationDate", TKvJson(nullptr));
    TW::AddSetting(aData, "optimizationTimeMs", TKvJson(nullptr));
  }
  TKvJson& lUnitsObject = TW::AddSetting(aData, "defaultUnits", TKvJson::object());
  TW::AddSetting(lUnitsObject, "length", LengthUnitsName(lUnits.Length));
  TW::AddSetting(lUnitsObject, "field", FieldUnitsName(lUnits.Field));
  TW::AddSetting(lUnitsObject, "angle", AngleUnitsName(lUnits.Angle));
  if (!aTask) {
    // No plan (a run stopped before its first sheet, pieces without stock): the pieces it leaves are all there are.
    if (aHeader.Pieces && aHeader.Pieces->GetCount() > 0)
      TOutputWriter::WritePieceCountsOf(nullptr, TW::AddSetting(aData, "statistics", TKvJson::object()),
                                        *aHeader.Pieces);
    // Without a task there is no "cuttings" key, and "statistics" exists only if pieces were
    // given.
    return;
  }
  TOutputWriter lWriter(*aTask, lUnits);
  // Has to run before WritePieceCounts, because it creates the "statistics" object to which the
  // counts are added.
  lWriter.WriteStatistics(aData);
  if (aHeader.Pieces) lWriter.WritePieceCounts(aData["statistics"], *aHeader.Pieces);
  lWriter.WriteCuttings(aData);
}

// Returns true or throws; a failed write is reported as EFCreateError, not as false.
bool TNxOutput::SaveOutput(INxOutputTask* aTask, const std::string& aFileName, const TNxOutputHeader& aHeader,
                           const TDefaultUnits& aDefUnits) {
  TKvJson lData = TKvJson::object();
  SaveOutput(aTask, lData, aHeader, aDefUnits);
  const std::string lText = TKvJsonText::ToText(lData);
  const std::string lName = Trimmed(aFileName);
  if (lName.empty()) {
    const bool lWritten = std::fwrite(lText.data(), 1, lText.size(), stdout) == lText.size();
    // The flush runs even after a short fwrite, and it is needed: with buffered output a full disk
    // or a closed pipe may show only here.
    if (std::fflush(stdout) != 0 || !lWritten)
      throw EFCreateError(fmt::format("Cannot write the output to standard output: {}.", std::strerror(errno)));
    return true;
  }
  WriteFile(lName, lText);
  return true;
}

TKvJson TNxOutput::BuildShapes(const IFormats& aFormats) {
  TKvJson lShapes = TKvJson::array();
  for (std::int32_t i = 0; i < aFormats.GetCount(); ++i) {
    const auto lFormat = aFormats.GetItems(i);
    TKvJson lObject = TKvJson::object();
    TW::AddSetting(lObject, "pieceId", lFormat->GetId());
    // The piece as it is defined: not rotated, not mirrored and, unlike most sheets' pieces, never
    // normalised.
    TW::AddSetting(lObject, "path", lFormat->GetShapePath(0, false, true, false));
    lShapes.push_back(std::move(lObject));
  }
  return lShapes;
}

// Escapes the text to pure ASCII, so its bytes read the same in any encoding that extends ASCII.
std::string TNxOutput::ShapesText(const IFormats& aFormats) {
  return AsciiJsonText(TKvJsonText::ToText(BuildShapes(aFormats)));
}

// Reports trouble in two ways: false when the store folder is missing and cannot be created,
// EFCreateError when the file itself cannot be written.
bool TNxOutput::SaveShapes(const IFormats& aFormats, const std::string& aStorePath, std::int64_t aJobId) {
  const std::filesystem::path lStore(aStorePath);
  std::error_code lError;
  if (!std::filesystem::is_directory(lStore, lError)) {
    std::filesystem::create_directories(lStore, lError);
    if (lError || !std::filesystem::is_directory(lStore, lError)) return false;
  }
  const std::filesystem::path lFolder = lStore / std::to_string(aJobId);
  // create_directories returns true only if it made the folder, so just a new one is limited to
  // its owner and an existing one keeps its mode. If the folder could not be made, the write below
  // raises.
  if (std::filesystem::create_directories(lFolder, lError))
    std::filesystem::permissions(lFolder, std::filesystem::perms::owner_all, lError);
  // Written beside and renamed over: a process ended mid-write leaves no half file in the store.
  const std::filesystem::path lPath = lFolder / "shapes.json";
  try {
    // Mode 0600 lets only the owner read and write the file.
    ZrWriteFileAtomic(lPath.string(), ShapesText(aFormats), 0600);
  } catch (const std::system_error&) {
    throw EFCreateError(fmt::format("Cannot create file \"{}\".", lPath.string()));
  }
  return true;
}
