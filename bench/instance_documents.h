// The public benchmark instances read from their files and turned into engine input documents, one family per
// namespace: the rectangle sets and the glass jumbos with defects and stacks (CSV tables), the one-dimensional bin
// packing files and the irregular strip-packing files. The instance runners and the quality table share them, so
// that an instance becomes the same job wherever it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

namespace rect2d {

// An instance set under rect2d/ and the problem it poses.
struct TSetInfo {
  const char* theFolder;
  bool theStrip;
  bool theKnapsack;
};

struct TItem {
  std::int64_t theId = 0;
  std::int32_t theWidth = 0;
  std::int32_t theHeight = 0;
  std::int32_t theCopies = 1;
  std::int64_t theProfit = 0;  // the PROFIT column, else the area
};

struct TInstance {
  std::string theName;
  std::string theSet;
  bool theStrip = false;
  bool theKnapsack = false;
  std::vector<TItem> theItems;
  std::int32_t theBinWidth = 0;
  std::int32_t theBinHeight = 0;
  std::int32_t ItemCount() const;
};

// <aName>_items.csv and <aName>_bins.csv of aFolder (one stock size).
TInstance LoadInstance(const std::filesystem::path& aFolder, const std::string& aName, const TSetInfo& aSet);

// The engine's input: one guillotine saw, one material without kerf or remnants, the bin as the only stock size
// with a sheet for every item (one sheet for a knapsack, its items weighted by their profit), and a piece per item
// line (width along the sheet's length). A non-empty aAlgorithm is named by the material.
std::string InputDocument(const TInstance& aInstance, bool aRotation, const std::string& aAlgorithm);

// A strip instance as one belt roll: the strip's width across the roll and twice its optimal height along it, a
// belt per item line (its height along the roll), kerf 0, remnants kept, planned by "velmar".
std::string RollInputDocument(const TInstance& aInstance, bool aRotation);

}  // namespace rect2d

namespace roadef2018 {

struct TItem {
  std::int64_t theId = 0;
  std::int32_t theWidth = 0;
  std::int32_t theHeight = 0;
  std::int32_t theStack = 0;
  std::int32_t theOrder = 0;
};

struct TDefect {
  std::int32_t theBin = 0;
  std::int32_t theX = 0;
  std::int32_t theY = 0;
  std::int32_t theWidth = 0;
  std::int32_t theHeight = 0;
};

struct TInstance {
  std::string theName;
  std::vector<TItem> theItems;
  std::vector<TDefect> theDefects;
  std::int32_t theBins = 0;
  std::int32_t theBinWidth = 0;
  std::int32_t theBinHeight = 0;
  std::int64_t theBestWaste = -1;
  std::int64_t ItemArea() const;
};

// <aName>_items.csv, _bins.csv and _defects.csv of aFolder; the defects turned to the engine's origin (top left).
TInstance LoadInstance(const std::filesystem::path& aFolder, const std::string& aName);

// The jumbos as stock items of quantity 1 with their defects, the stacks as order groups, lengths in mm, kerf 0, at
// most 3 cut levels, no part below 20 mm, rotation allowed and the material naming "guillotine2D".
std::string InputDocument(const TInstance& aInstance);

}  // namespace roadef2018

namespace onedim {

struct TInstance {
  std::string theName;
  std::int64_t theCapacity = 0;
  std::vector<std::int64_t> theItems;
};

// A file of n, c and n item lengths; the name is the file's stem.
TInstance LoadInstance(const std::filesystem::path& aPath);

// The bar job: a saw with no minimum cut size, a material 1 mm wide with kerf 1 mm, neither edge cuts nor
// remnants, the bar of c - 1 mm as often as there are items, and one piece per item length of w - 1 mm (which
// keeps the optimum). The material names "linear" with aLinear, else "default".
std::string InputDocument(const TInstance& aInstance, bool aLinear);

}  // namespace onedim

namespace nesting {

struct TInstance {
  std::string Name;
  nlohmann::json Input;
  double StripHeight = 0;  // mm
  double ItemArea = 0;     // mm^2, over the whole demand
  std::int64_t Demand = 0;
};

// An instance file as one "any-shapes" job: coordinates in hundredths, x and y swapped, sheet length the strip
// height, width room for every piece, rotation steps 0, 180 or 90 from the allowed orientations.
TInstance ReadInstance(const std::filesystem::path& aFile);

// How far along the strip the layout of the output document reaches (the largest y of the placed outlines, mm) and
// the pieces placed.
std::pair<double, std::int64_t> UsedLength(const nlohmann::json& aOutput);

}  // namespace nesting

}  // namespace bench
