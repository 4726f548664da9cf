/*
 * Turns benchmark instance files into jobs for the engine and, for irregular shapes, measures a
 * finished layout. In rect2d, roadef2018 and onedim a loader fills a plain TInstance and a
 * separate function renders it as JSON text, so one loaded instance can give several variants of a
 * job. The nesting reader instead builds the JSON while it reads and keeps it as an object in the
 * instance. The functions share no state, and a required column that is missing or a number that
 * cannot be read ends in an exception, not in a partly filled instance. Units, axes and id shifts
 * chosen while building a document have to be known again when its output is read.
 */
#include "instance_documents.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "engine_run.h"
#include "uZrPathData.h"

namespace bench {

namespace fs = std::filesystem;

namespace rect2d {

// Counts copies, not item lines: two lines with 2 and 3 copies give 5. InputDocument uses the sum
// as the number of sheets.
std::int32_t TInstance::ItemCount() const {
  std::int32_t lCount = 0;
  for (const TItem& lItem : theItems) lCount += lItem.theCopies;
  return lCount;
}

// Copies the problem kind from aSet, then reads the items table and the bins table. WIDTH, HEIGHT
// and ID must exist as columns, since at() throws std::out_of_range otherwise; COPIES and PROFIT
// may be absent.
TInstance LoadInstance(const fs::path& aFolder, const std::string& aName, const TSetInfo& aSet) {
  TInstance lInstance;
  lInstance.theName = aName;
  lInstance.theSet = aSet.theFolder;
  lInstance.theStrip = aSet.theStrip;
  lInstance.theKnapsack = aSet.theKnapsack;
  const fs::path lItemsPath = aFolder / (aName + "_items.csv");
  for (const auto& lRow : ReadTable(lItemsPath)) {
    TItem lItem;
    lItem.theId = ToInteger(lRow.at("ID"), lItemsPath.string());
    lItem.theWidth = static_cast<std::int32_t>(ToInteger(lRow.at("WIDTH"), lItemsPath.string()));
    lItem.theHeight = static_cast<std::int32_t>(ToInteger(lRow.at("HEIGHT"), lItemsPath.string()));
    // A missing column and an empty field are treated alike: the item keeps its default of one
    // copy.
    if (const auto lCopies = lRow.find("COPIES"); lCopies != lRow.end() && !lCopies->second.empty())
      lItem.theCopies = static_cast<std::int32_t>(ToInteger(lCopies->second, lItemsPath.string()));
    // The area is set first as the fallback and is replaced only by a PROFIT field that holds
    // text. Widening one factor before the product matters: 100000 x 100000 is 10^10, beyond 32
    // bits.
    lItem.theProfit = std::int64_t{lItem.theWidth} * lItem.theHeight;
    if (const auto lProfit = lRow.find("PROFIT"); lProfit != lRow.end() && !lProfit->second.empty())
      lItem.theProfit = ToInteger(lProfit->second, lItemsPath.string());
    lInstance.theItems.push_back(lItem);
  }
  const fs::path lBinsPath = aFolder / (aName + "_bins.csv");
  const auto lBins = ReadTable(lBinsPath);
  // The instance has room for one bin size only, so a table with no row or with several is refused
  // here, before lBins[0] is read.
  if (lBins.size() != 1) throw std::runtime_error(fmt::format("{}: expected one stock size", lBinsPath.string()));
  lInstance.theBinWidth = static_cast<std::int32_t>(ToInteger(lBins[0].at("WIDTH"), lBinsPath.string()));
  lInstance.theBinHeight = static_cast<std::int32_t>(ToInteger(lBins[0].at("HEIGHT"), lBinsPath.string()));
  return lInstance;
}

// The same instance can be rendered oriented or with rotation; the flag goes into both the job
// title and the material's canRotate, so the two stay in step.
std::string InputDocument(const TInstance& aInstance, bool aRotation, const std::string& aAlgorithm) {
  // Made an array explicitly, so that an instance without items still writes "pieces" as [] and
  // not as null.
  TJson lPieces = TJson::array();
  for (const TItem& lItem : aInstance.theItems) {
    // Ids move up by one, so ID 0 becomes piece 1, while the identifier keeps the number of the
    // file ("item-0"). Anything that maps output pieces back to items has to undo the shift or use
    // the identifier.
    lPieces.push_back({{"id", lItem.theId + 1},
                       {"materialId", 1},
                       {"length", lItem.theWidth},
                       {"width", lItem.theHeight},
                       {"quantity", lItem.theCopies},
                       {"identifier", fmt::format("item-{}", lItem.theId)}});
    // back() is the piece just pushed. Other problems carry no weight key at all.
    if (aInstance.theKnapsack) lPieces.back()["weight"] = lItem.theProfit;
  }
  // The brace depth decides the JSON type: the additional level around devices, materials and
  // stock makes each an array holding one object. With one level less they would become plain
  // objects. One sheet per item copy is enough for any plan in which each item fits a sheet, as
  // the worst case puts every copy on its own.
  const TJson lDocument = {
      {"job", fmt::format("{}/{} ({})", aInstance.theSet, aInstance.theName, aRotation ? "rotation" : "oriented")},
      {"defaultUnits", {{"length", "mm"}}},
      {"devices",
       {{{"id", 1},
         {"title", "Guillotine saw"},
         {"materialKind", "2d"},
         {"fullCutsOnly", true},
         {"firstCutDirection", "any"}}}},
      {"materials",
       {{{"id", 1},
         {"title", "Board"},
         {"kind", "2d"},
         {"thickness", 1},
         {"deviceId", 1},
         {"kerf", 0},
         {"canRotate", aRotation},
         {"reuseWaste", {{"enabled", false}}}}}},
      {"stock",
       {{{"id", 1},
         {"materialId", 1},
         {"length", aInstance.theBinWidth},
         {"width", aInstance.theBinHeight},
         {"quantity", aInstance.theKnapsack ? 1 : aInstance.ItemCount()}}}},
      {"pieces", lPieces}};
  // Without a name the algorithm key is left out altogether, not written as an empty text.
  if (aAlgorithm.empty()) return lDocument.dump(1);
  // lDocument is const, so the name is added to a copy; index 0 is the only material.
  TJson lNamed = lDocument;
  lNamed["materials"][0]["algorithm"] = aAlgorithm;
  return lNamed.dump(1);
}

// Swaps the axes compared with InputDocument: an item 30 wide and 50 high becomes a piece of
// length 50 and width 30, because the strip's open direction is the roll's length here. There is a
// single roll, so all pieces have to find room on it.
std::string RollInputDocument(const TInstance& aInstance, bool aRotation) {
  TJson lPieces = TJson::array();
  for (const TItem& lItem : aInstance.theItems)
    lPieces.push_back({{"id", lItem.theId + 1},
                       {"materialId", 1},
                       {"length", lItem.theHeight},
                       {"width", lItem.theWidth},
                       {"quantity", lItem.theCopies},
                       {"identifier", fmt::format("item-{}", lItem.theId)}});
  const TJson lDocument = {{"job", fmt::format("{}/{} as a roll ({})", aInstance.theSet, aInstance.theName,
                                               aRotation ? "rotation" : "oriented")},
                           {"defaultUnits", {{"length", "mm"}}},
                           {"devices", {{{"id", 1}, {"title", "Belt slitter"}, {"materialKind", "2d"}}}},
                           {"materials",
                            {{{"id", 1},
                              {"title", "Belt"},
                              {"kind", "2d"},
                              {"thickness", 1},
                              {"deviceId", 1},
                              {"kerf", 0},
                              {"canRotate", aRotation},
                              {"algorithm", "velmar"},
                              {"reuseWaste", {{"enabled", true}, {"minShorterLength", 1}, {"minLongerLength", 1}}}}}},
                           {"stock",
                            {{{"id", 1},
                              {"materialId", 1},
                              {"length", 2 * aInstance.theBinHeight},
                              {"width", aInstance.theBinWidth},
                              {"quantity", 1}}}},
                           {"pieces", lPieces}};
  return lDocument.dump(1);
}

}  // namespace rect2d

namespace roadef2018 {

// Each item counts once, as this family has no copies. The cast widens before multiplying, so
// neither a product nor the sum is held in 32 bits.
std::int64_t TInstance::ItemArea() const {
  std::int64_t lArea = 0;
  for (const TItem& i : theItems) lArea += std::int64_t{i.theWidth} * i.theHeight;
  return lArea;
}

namespace {

// Reads one required column of a row; an absent column throws std::out_of_range from at(), a bad
// number an error that names the file.
std::int32_t Int(const std::map<std::string, std::string>& aRow, const char* aKey, const fs::path& aPath) {
  return static_cast<std::int32_t>(ToInteger(aRow.at(aKey), aPath.string()));
}

}  // namespace

// Reads items, bins and defects in that order; the bins must come before the defects, whose
// conversion uses the bin height. theBestWaste is not filled here and keeps its -1.
TInstance LoadInstance(const fs::path& aFolder, const std::string& aName) {
  TInstance lInstance;
  lInstance.theName = aName;
  const fs::path lItems = aFolder / (aName + "_items.csv");
  // Counts the items seen so far per stack; a stack met for the first time starts at 0.
  std::map<std::int32_t, std::int32_t> lStackSize;
  for (const auto& lRow : ReadTable(lItems)) {
    // The values are matched to the fields of TItem by position, so reordering that struct would
    // silently change their meaning. The last one, the order, is set below.
    TItem lItem{ToInteger(lRow.at("ID"), lItems.string()), Int(lRow, "WIDTH", lItems), Int(lRow, "HEIGHT", lItems),
                Int(lRow, "STACK_ID", lItems), 0};
    // The files list a stack's items in their order.
    lItem.theOrder = ++lStackSize[lItem.theStack];
    lInstance.theItems.push_back(lItem);
  }
  const fs::path lBins = aFolder / (aName + "_bins.csv");
  for (const auto& lRow : ReadTable(lBins)) {
    // The number of rows is the number of bins. One size is kept for all of them, that of the last
    // row.
    ++lInstance.theBins;
    lInstance.theBinWidth = Int(lRow, "WIDTH", lBins);
    lInstance.theBinHeight = Int(lRow, "HEIGHT", lBins);
  }
  const fs::path lDefects = aFolder / (aName + "_defects.csv");
  for (const auto& lRow : ReadTable(lDefects)) {
    const TDefect d{Int(lRow, "BIN", lDefects), Int(lRow, "X", lDefects), Int(lRow, "Y", lDefects),
                    Int(lRow, "WIDTH", lDefects), Int(lRow, "HEIGHT", lDefects)};
    // Origin bottom left in the file, top left in the engine.
    lInstance.theDefects.push_back(
        {d.theBin, d.theX, lInstance.theBinHeight - d.theY - d.theHeight, d.theWidth, d.theHeight});
  }
  return lInstance;
}

// Each bin becomes a stock item of its own instead of one item with a quantity, because the
// defects differ from bin to bin.
std::string InputDocument(const TInstance& aInstance) {
  TJson lStock = TJson::array();
  // b is compared with the BIN column, which therefore counts from 0, while the stock id written
  // is b + 1. A bin without defects gets an empty array.
  for (std::int32_t b = 0; b < aInstance.theBins; ++b) {
    TJson lDefects = TJson::array();
    for (const TDefect& d : aInstance.theDefects)
      if (d.theBin == b)
        lDefects.push_back({{"x", d.theX}, {"y", d.theY}, {"length", d.theWidth}, {"width", d.theHeight}});
    lStock.push_back({{"id", b + 1},
                      {"materialId", 1},
                      {"length", aInstance.theBinWidth},
                      {"width", aInstance.theBinHeight},
                      {"quantity", 1},
                      {"defects", lDefects}});
  }
  // Stack 0 becomes group 1, and the order within the group is the one numbered by LoadInstance.
  // Each piece has quantity 1, since a position in a stack belongs to one item.
  TJson lPieces = TJson::array();
  for (const TItem& i : aInstance.theItems)
    lPieces.push_back({{"id", i.theId + 1},
                       {"materialId", 1},
                       {"length", i.theWidth},
                       {"width", i.theHeight},
                       {"quantity", 1},
                       {"group", i.theStack + 1},
                       {"order", i.theOrder}});
  const TJson lDocument = {{"job", "roadef2018/" + aInstance.theName},
                           {"defaultUnits", {{"length", "mm"}}},
                           {"devices",
                            {{{"id", 1},
                              {"title", "Glass cutter"},
                              {"materialKind", "2d"},
                              {"fullCutsOnly", true},
                              {"minCutSize", 20},
                              {"maxCutDepth", {{"enabled", true}, {"limit", 3}}}}}},
                           {"materials",
                            {{{"id", 1},
                              {"title", "Float glass"},
                              {"kind", "2d"},
                              {"thickness", 4},
                              {"deviceId", 1},
                              {"kerf", 0},
                              {"canRotate", true},
                              {"algorithm", "guillotine2D"},
                              {"reuseWaste", {{"enabled", false}}}}}},
                           {"stock", lStock},
                           {"pieces", lPieces}};
  return lDocument.dump(1);
}

}  // namespace roadef2018

namespace onedim {

// Splits the file at any white space, so line breaks carry no meaning, and checks the count before
// using the numbers.
TInstance LoadInstance(const fs::path& aPath) {
  TInstance lInstance;
  lInstance.theName = aPath.stem().string();
  std::istringstream lText(ReadFile(aPath));
  std::vector<std::int64_t> lNumbers;
  std::string lWord;
  while (lText >> lWord) lNumbers.push_back(ToInteger(lWord, aPath.string()));
  // The size test comes first, as lNumbers[0] must not be read from an empty list. With n = 3 the
  // file needs 5 numbers, such as 3 100 60 40 30; a surplus number is refused just like a missing
  // one.
  if (lNumbers.size() < 2 || static_cast<std::int64_t>(lNumbers.size()) != lNumbers[0] + 2)
    throw std::runtime_error(fmt::format("{}: expected n, c and n item lengths", aPath.string()));
  lInstance.theCapacity = lNumbers[1];
  lInstance.theItems.assign(lNumbers.begin() + 2, lNumbers.end());
  return lInstance;
}

// Taking 1 mm off both bar and pieces makes up for the 1 mm kerf between neighbours. With c = 100,
// items 60 and 40 fill the bar: 59 + 1 + 39 = 99 = c - 1. In general k pieces need their sum less
// 1, so they fit exactly when the original items do.
std::string InputDocument(const TInstance& aInstance, bool aLinear) {
  // Equal lengths are merged into one piece with a quantity, and the reverse walk below lists the
  // longest first. Items 40, 60, 40 give piece 1 of 59 mm once and piece 2 of 39 mm twice.
  std::map<std::int64_t, std::int32_t> lLengths;
  for (const std::int64_t lItem : aInstance.theItems) ++lLengths[lItem];
  TJson lPieces = TJson::array();
  std::int64_t lId = 1;
  for (auto lLength = lLengths.rbegin(); lLength != lLengths.rend(); ++lLength)
    lPieces.push_back(
        {{"id", lId++}, {"materialId", 10}, {"length", lLength->first - 1}, {"quantity", lLength->second}});
  const TJson lDocument = {{"defaultUnits", {{"length", "mm"}}},
                           {"devices", {{{"id", 1}, {"title", "Saw"}, {"materialKind", "1d"}, {"minCutSize", 0}}}},
                           {"materials",
                            {{{"id", 10},
                              {"title", "Bar"},
                              {"kind", "1d"},
                              {"width", 1},
                              {"thickness", 1},
                              {"deviceId", 1},
                              {"kerf", 1},
                              {"algorithm", aLinear ? "linear" : "default"},
                              {"allowEdgeCuts", false},
                              {"reuseWaste", {{"enabled", false}}}}}},
                           {"stock",
                            {{{"id", 100},
                              {"materialId", 10},
                              {"length", aInstance.theCapacity - 1},
                              {"width", 1},
                              {"quantity", aInstance.theItems.size()}}}},
                           {"pieces", lPieces}};
  return lDocument.dump(1);
}

}  // namespace onedim

namespace nesting {

namespace {

// The shoelace formula; the modulo joins the last point to the first. The corners (0,0), (2,0),
// (2,3), (0,3) sum to 12, giving 6. The absolute value makes the winding irrelevant, which
// swapping x and y reverses.
double PolygonArea(const std::vector<std::pair<double, double>>& aPoints) {
  double lSum = 0;
  for (std::size_t i = 0; i < aPoints.size(); ++i) {
    const auto& [x1, y1] = aPoints[i];
    const auto& [x2, y2] = aPoints[(i + 1) % aPoints.size()];
    lSum += x1 * y2 - x2 * y1;
  }
  return std::abs(lSum) / 2;
}

}  // namespace

// Builds the pieces and sums up width, area and demand in one pass; the stock can only be written
// afterwards, when the total width is known.
TInstance ReadInstance(const fs::path& aFile) {
  const TJson lJson = TJson::parse(ReadFile(aFile));
  TInstance lInstance;
  lInstance.Name = lJson.at("name").get<std::string>();
  lInstance.StripHeight = lJson.at("strip_height").get<double>();
  double lWidth = 0;
  TJson lPieces = TJson::array();
  std::int64_t lId = 1;
  for (const TJson& lItem : lJson.at("items")) {
    std::vector<std::pair<double, double>> lPoints;
    for (const TJson& lPoint : lItem.at("shape").at("data"))
      lPoints.emplace_back(lPoint.at(1).get<double>(), lPoint.at(0).get<double>());
    // Drops a last point that exactly repeats the first, since the "Z" of the path closes the
    // outline already.
    if (lPoints.size() > 1 && lPoints.front() == lPoints.back()) lPoints.pop_back();
    double lMinX = 1e300, lMaxX = -1e300, lMinY = 1e300, lMaxY = -1e300;
    std::string lPath;
    for (std::size_t i = 0; i < lPoints.size(); ++i) {
      const auto& [x, y] = lPoints[i];
      lMinX = std::min(lMinX, x), lMaxX = std::max(lMaxX, x), lMinY = std::min(lMinY, y), lMaxY = std::max(lMaxY, y);
      lPath += fmt::format("{}{},{} ", i == 0 ? "M" : "L", x, y);
    }
    lPath += "Z";
    const std::int64_t lDemand = lItem.at("demand").get<std::int64_t>();
    // Adds the larger side of the bounding box for each copy, so all pieces fit side by side even
    // after a quarter turn. Two copies of 30 by 50 add 100.
    lWidth += static_cast<double>(lDemand) * std::max(lMaxX - lMinX, lMaxY - lMinY);
    lInstance.ItemArea += static_cast<double>(lDemand) * PolygonArea(lPoints);
    lInstance.Demand += lDemand;
    // Only the number of listed orientations is used, not their angles: four or more give steps of
    // 90, exactly two give 180, and any other count gives 0.
    const std::size_t lAngles = lItem.at("allowed_orientations").size();
    lPieces.push_back({{"id", lId++},
                       {"materialId", 10},
                       {"quantity", lDemand},
                       {"rotationStep", lAngles >= 4   ? 90
                                        : lAngles == 2 ? 180
                                                       : 0},
                       {"shapeType", "any"},
                       {"shape", {{"format", "svg-path"}, {"scale", 100}, {"path", lPath}}}});
  }
  lInstance.Input = {
      {"defaultUnits", {{"length", "mm"}, {"angle", "deg"}}},
      {"devices",
       {{{"id", 1}, {"title", "Router"}, {"materialKind", "2d"}, {"fullCutsOnly", false}, {"canCutAnyShapes", true}}}},
      {"materials",
       {{{"id", 10},
         {"title", "Sheet"},
         {"kind", "2d"},
         {"thickness", 10},
         {"deviceId", 1},
         {"kerf", 0},
         {"algorithm", "any-shapes"},
         {"canRotate", true},
         {"canMirror", false}}}},
      {"stock",
       {{{"id", 100},
         {"materialId", 10},
         {"length", lInstance.StripHeight},
         {"width", std::ceil(lWidth)},
         {"quantity", 1}}}},
      {"pieces", lPieces}};
  return lInstance;
}

// Relies on the swap made by ReadInstance: the strip's open direction is y in the output. A
// document without "cuttings" gives 0 for both results, while a cutting without "pieces" throws.
std::pair<double, std::int64_t> UsedLength(const TJson& aOutput) {
  double lUsed = 0;
  std::int64_t lPlaced = 0;
  for (const TJson& lCutting : aOutput.value("cuttings", TJson::array()))
    for (const TJson& lPiece : lCutting.at("pieces")) {
      ++lPlaced;
      // The outline in hundredths, relative to the piece's position in millimetres.
      TZrPathData lPath(lPiece.at("shape").get<std::string>());
      // Both units are brought to millimetres before adding: a piece at y = 120 with an outline
      // point at 3050 reaches 120 + 30.5 = 150.5.
      for (const TZrPathPoint& lPoint : lPath.Points())
        lUsed = std::max(lUsed, lPiece.at("y").get<double>() + static_cast<double>(lPoint.Point.Y) / 100.0);
    }
  return {lUsed, lPlaced};
}

}  // namespace nesting

}  // namespace bench
