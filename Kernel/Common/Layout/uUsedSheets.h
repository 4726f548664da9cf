// The result records of the kernel: one cut stock item (TUsedSheet: its sheet, placed pieces, waste, cuts, page,
// quantity, money and waste figures) and the list of them that forms one result (TUsedSheets: ids, page numbers,
// the filter, the binary form, the output order, the statistics, the numbering maps and the pictures).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/uICommon.h"
#include "Base/uKvTools.h"
#include "Layout/uKerfFootprint.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uWaste.h"

class IBand;
class IBands;
class IFormat;
class IFormats;
class IMaterial;
class IMaterials;
class IProject;
class ISheet;
class ISheets;
class TCuts;
class TPageData;
class TUsedSheets;
class TZrBinaryStream;

// Sheet id to sheet (the format and project maps are those of the used formats); object id to its number.
// The number given to a project, with the numbers of its formats by format id.
class TProjectNo {
 public:
  TProjectNo() = default;

  std::uint32_t GetNumber() const { return theNumber; }
  void SetNumber(std::uint32_t aValue) { theNumber = aValue; }
  std::map<std::int64_t, std::uint32_t>& FormatNoMap() { return theFormatNoMap; }
  const std::map<std::int64_t, std::uint32_t>& FormatNoMap() const { return theFormatNoMap; }

 private:
  std::uint32_t theNumber = 0;
  std::map<std::int64_t, std::uint32_t> theFormatNoMap;
};

using TSheetMap = std::map<std::int64_t, std::shared_ptr<ISheet>>;
using TNoMap = std::map<std::int64_t, std::uint32_t>;
using TProjectNoMap = std::map<std::int64_t, std::unique_ptr<TProjectNo>>;

// One cut stock item. Free-standing (no list: an algorithm's working copy, a prepared copy) or owned by one
// TUsedSheets, which keeps its page index equal to its position. No lock: one thread at a time.
class TUsedSheet {
 public:
  // An empty layout of quantity 1 in aList (or none) under aId.
  TUsedSheet(TUsedSheets* aList, std::int32_t aId);
  // A deep copy of aOther under aList and aId; the sheet is shared, the page copied with its index.
  TUsedSheet(TUsedSheets* aList, std::int32_t aId, const TUsedSheet& aOther);
  TUsedSheet(const TUsedSheet&) = delete;
  TUsedSheet& operator=(const TUsedSheet&) = delete;
  ~TUsedSheet();

  // Back to the state of construction; list and id stay.
  void Clear();
  // Takes over the layout of aOther; only a free-standing used sheet accepts it (EInvalidOpException "Cannot
  // assign a live used sheet; replace it through its owner list" otherwise). Its own page index stays.
  void Assign(const TUsedSheet& aOther);

  std::int32_t GetId() const { return theId; }
  TUsedSheets* GetList() const { return theList; }
  const std::shared_ptr<ISheet>& GetSheet() const { return theSheet; }
  // Another sheet empties the algorithm name, goes to the waste list and into the page data.
  void SetSheet(const std::shared_ptr<ISheet>& aValue);
  // Registry name of the algorithm that made the layout; empty: the one the kernel chooses for the sheet.
  const std::string& GetAlgorithmName() const { return theAlgorithmName; }
  void SetAlgorithmName(const std::string& aValue) { theAlgorithmName = aValue; }
  TUsedFormats& GetUsedFormats() { return *theUsedFormats; }
  const TUsedFormats& GetUsedFormats() const { return *theUsedFormats; }
  TWaste& GetWaste() { return *theWaste; }
  const TWaste& GetWaste() const { return *theWaste; }
  // The cuts, computed by the sheet's algorithm when none are held.
  TCuts& GetCuts();
  // The cuts held now, without computing any.
  const TCuts& GetStoredCuts() const { return *theCuts; }
  TCuts& GetStoredCuts() { return *theCuts; }
  std::int32_t GetStoredCutCount() const;
  std::int32_t GetQuantity() const { return theQuantity; }
  // A change tells the owner list, which then rebuilds its stock-item list.
  void SetQuantity(std::int32_t aValue);
  TPageData& GetPageData() { return *thePageData; }
  const TPageData& GetPageData() const { return *thePageData; }

  double GetCost() const { return theCost; }
  void SetCost(double aValue) { theCost = aValue; }
  double GetIncome() const { return theIncome; }
  void SetIncome(double aValue) { theIncome = aValue; }
  // Counts in the money score but not in the cost.
  double GetCostBoost() const { return theCostBoost; }
  void SetCostBoost(double aValue) { theCostBoost = aValue; }
  double GetIncomeBoost() const { return theIncomeBoost; }
  void SetIncomeBoost(double aValue) { theIncomeBoost = aValue; }
  double GetSelectionUtilityAdjustment() const { return theSelectionUtilityAdjustment; }
  void SetSelectionUtilityAdjustment(double aValue) { theSelectionUtilityAdjustment = aValue; }
  bool GetSelectionUtilityActive() const { return theSelectionUtilityActive; }
  void SetSelectionUtilityActive(bool aValue) { theSelectionUtilityActive = aValue; }
  std::int64_t GetTechnologicalWasteField() const { return theTechnologicalWasteField; }
  void SetTechnologicalWasteField(std::int64_t aValue) { theTechnologicalWasteField = aValue; }

  // Copies the kerf, size and edging of the sheet into the page data; nothing without a sheet.
  void UpdatePageData();
  // Empties aCuts and fills it with the cuts of the layout, computed by a new instance of the named algorithm (or
  // of the one the kernel chooses for the sheet), through the cut calculator. Failures pass on; without a
  // calculator Exception "Unknown algorithm type!".
  void CalculateCuts(TCuts& aCuts, TCutDirection aPrefCutDir);
  // Computes the cuts of a used sheet with its algorithm. The algorithms live above the layout: the driver,
  // which holds their registry, installs the calculator.
  using TCutCalculator = void (*)(TUsedSheet& aSheet, TCuts& aCuts, TCutDirection aPrefCutDir);
  static void SetCutCalculator(TCutCalculator aCalculator);
  // Number and total length of the cuts (computed when none are held).
  void GetCutsInfo(std::int32_t& aCount, double& aLength);
  // Same layout: selection-utility values, the very same sheet object, algorithm name and every placement.
  bool Compare(const TUsedSheet& aOther) const;
  bool IsReusable(const TWasteRect& aWaste) const;
  // In [0, 1]: large, well-proportioned reusable remnants score high; 1 without waste.
  double CalcWasteQuality() const;
  // The stock priority (0..100, 10 neutral) as an offset in [-1, 1].
  static double StockPriorityOffset(std::int32_t aPriority);
  // weight x offset x money basis x quantity, from the Priority internals of the global configuration.
  double CalcStockPriorityAdjustment() const;
  // Rebinds the sheet and the formats to the mapped objects of the same ids.
  void RemapFormatsAndSheets(const TFormatMap& aFormatMap, const TSheetMap& aSheetMap);
  // Rebinds the sheet and the formats to private copies collected in the repositories and maps; a detached sheet
  // counts the used sheets that use it in its Quantity.
  void DetachFormatsAndSheets(const std::shared_ptr<IFormats>& aFormats, const std::shared_ptr<ISheets>& aSheets,
                              TFormatMap& aFormatMap, TSheetMap& aSheetMap, TProjectMap& aProjectMap);

  // ---- Stock holes and waste fields ----
  // The sheet field less the union of its holes.
  std::int64_t MaterialField() const;
  // Per waste rectangle the stock-hole area inside it (outside its own holes); empty without stock holes.
  std::vector<std::int64_t> CalcWasteRectHoleParts() const;
  // The waste field less the stock holes inside the waste.
  std::int64_t WasteMaterialField() const;
  bool HasStockHoles() const;
  // Total, used, wasted and recyclable field; true when they are net of stock holes, false for the gross figures
  // (the netting does not fit the layout).
  bool CalcStockFields(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                       std::int64_t& aRecyclable) const;
  TStockHoleParts CalcHoleParts();
  // The non-reusable waste in the edging frame, and the field the kerf removes, as computed from the layout.
  std::int64_t CalcEdgingWasteField() const;
  std::int64_t CalcKerfWasteField();
  // The reported value when an algorithm gave one, else the computed one net of stock holes.
  std::int64_t GetEdgingWasteField();
  // EArgumentOutOfRangeException "Edging waste field cannot be negative"; else stored and marked reported.
  void SetEdgingWasteField(std::int64_t aValue);
  std::int64_t GetKerfWasteField();
  // EArgumentOutOfRangeException "Kerf waste field cannot be negative"; else stored and marked reported.
  void SetKerfWasteField(std::int64_t aValue);
  bool IsEdgingWasteFieldReported() const { return theEdgingWasteFieldSet; }
  bool IsKerfWasteFieldReported() const { return theKerfWasteFieldSet; }

 private:
  friend class TUsedSheets;

  void ResetValues();
  void CopyValues(const TUsedSheet& aOther);
  bool StockHolesNetted();
  bool BuildStockLayoutGeometry(TStockLayoutGeometry& aGeometry);
  bool BuildKerfCutSegments(std::vector<TKerfCutSegment>& aSegments, std::int32_t& aKerf);
  std::int64_t CalcEdgingWasteFieldNet(const std::vector<std::int64_t>& aEdgingHoleParts) const;
  std::vector<TStockWasteDesc> BuildWasteDescs() const;

  TUsedSheets* theList;
  std::int32_t theId;
  std::shared_ptr<ISheet> theSheet;
  std::string theAlgorithmName;
  std::unique_ptr<TUsedFormats> theUsedFormats;
  std::unique_ptr<TWaste> theWaste;
  std::unique_ptr<TCuts> theCuts;
  std::int32_t theQuantity = 1;
  double theCost = 0.0;
  double theIncome = 0.0;
  double theCostBoost = 0.0;
  double theIncomeBoost = 0.0;
  double theSelectionUtilityAdjustment = 0.0;
  bool theSelectionUtilityActive = false;
  std::int64_t theTechnologicalWasteField = 0;
  std::int64_t theEdgingWasteField = 0;
  bool theEdgingWasteFieldSet = false;
  std::int64_t theKerfWasteField = 0;
  bool theKerfWasteFieldSet = false;
  std::unique_ptr<TPageData> thePageData;
};

// The stock-hole rectangles of the sheet, clamped; empty without sheet or holes.
std::vector<TFpRect> BuildStockHoleRects(const std::shared_ptr<ISheet>& aSheet);
// The sheet field less the union of its holes within the sheet; 0 without a sheet.
std::int64_t CalcSheetMaterialField(const std::shared_ptr<ISheet>& aSheet);
// The field of an aLength x aWidth region at the sheet's edging origin less the holes within it.
std::int64_t CalcRegionMaterialField(const std::shared_ptr<ISheet>& aSheet, std::int64_t aLength, std::int64_t aWidth);

// The used sheets of one result; owns them. Every entry's page index is its position. While a filter hides
// entries, the list refuses every change of its membership or order (EInvalidOpException).
class TUsedSheets {
 public:
  TUsedSheets();
  TUsedSheets(const TUsedSheets& aOther);
  TUsedSheets& operator=(const TUsedSheets&) = delete;
  ~TUsedSheets();

  // Clears the filter, frees every entry, id counter 0.
  void Clear();
  // A deep copy of aOther, its filter included; on a failure the list keeps its old content.
  void Assign(const TUsedSheets& aOther);

  std::int32_t Count() const { return static_cast<std::int32_t>(theItems.size()); }
  // The visible entry at a position; EArgumentOutOfRangeException "List index out of bounds (%d)" outside.
  TUsedSheet* GetItem(std::int32_t aIdx) const;
  TUsedSheet* operator[](std::int32_t aIdx) const { return GetItem(aIdx); }
  std::int32_t FindById(std::int32_t aId) const;
  TUsedSheet* GetById(std::int32_t aId) const;
  // The number of physical stock items: every visible entry as many times as its quantity.
  std::int32_t GetQuantity();
  TUsedSheet* GetAbsItem(std::int32_t aIdx);
  std::int32_t GetCurrentId() const { return theCurrentId; }

  // A requested id is used when it is 0 or more and free among the visible entries; otherwise the counter's.
  TUsedSheet* Add(std::int32_t aId);
  TUsedSheet* Insert(std::int32_t aIndex, std::int32_t aId);
  // EArgumentNilException "aOther" without aOther.
  TUsedSheet* AddCopy(const TUsedSheet* aOther, std::int32_t aId);
  // Takes ownership of a free-standing used sheet and empties aPrepared. EArgumentNilException "aPrepared";
  // EInvalidOpException "Cannot adopt a prepared sheet into a filtered list" (aPrepared stays the caller's).
  TUsedSheet* AdoptPrepared(std::unique_ptr<TUsedSheet>& aPrepared, std::int32_t aId);
  // Puts aPrepared in the place (id and page index) of aExisting, frees aExisting and empties aPrepared.
  TUsedSheet* ReplaceWithPrepared(TUsedSheet* aExisting, std::unique_ptr<TUsedSheet>& aPrepared);
  void Remove(TUsedSheet* aUsedSheet);
  void Delete(std::int32_t aIdx);
  // An id that no visible entry carries is an assertion failure.
  void DeleteById(std::int32_t aId);
  void DeleteLast();
  void Move(std::int32_t aCurIndex, std::int32_t aNewIndex);

  void RemapFormatsAndSheets(const TFormatMap& aFormatMap, const TSheetMap& aSheetMap);
  void DetachFormatsAndSheets(const std::shared_ptr<IFormats>& aFormats, const std::shared_ptr<ISheets>& aSheets,
                              TFormatMap& aFormatMap, TSheetMap& aSheetMap, TProjectMap& aProjectMap);

  // Written as module version 66: the entries with their money and, while filtered, every entry with its
  // visibility and the filter's arguments. Missing cuts are computed first.
  bool Save(TZrBinaryStream& aStream);
  // Reads version 66 and the older layouts down to 5; "Wrong module version!" otherwise. Sheets and formats are
  // looked up by id in the maps (EListError "Item not found" for a missing one).
  bool Load(TZrBinaryStream& aStream, const TSheetMap& aSheetMap, const TFormatMap& aFormatMap);

  bool IsFiltered() const { return theFiltered; }
  // Shows only the entries whose waste ratio is at most aMaxWaste (always judged over every entry).
  void Filter(double aMaxWaste, bool aIncludeRecyclableWaste);
  void ClearFilter();
  double GetFilterMaxWaste() const { return theFilterMaxWaste; }
  bool GetFilterIncludeRecyclableWaste() const { return theFilterIncludeRecyclableWaste; }
  // The output order (materials, standard sheets first, multi-piece layouts, larger sheets, less waste); the
  // page indexes are renumbered.
  void Sort();
  void MoveSinglePieceCuttingsToEnd();

  // ---- Statistics (visible entries, weighed by quantity) ----
  double CalcLayoutQuality() const;
  double CalcLayoutScore() const;
  // The quantity-weighted mean of the entries' waste quality; 0 when the quantities sum to 0 or less.
  double CalcWasteQuality() const;
  void CalcMoneyAndScore(double& aIncome, double& aCost, double& aIncomeBoost, double& aCostBoost,
                         double& aScore) const;
  std::int64_t GetTechnologicalWasteField() const;
  std::int64_t GetEdgingWasteField();
  std::int64_t GetKerfWasteField();
  void GetCutsInfo(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aCount, double& aLength);
  double CalcPerimeter() const;

  void BuildSheetList(std::vector<std::shared_ptr<ISheet>>& aList) const;
  void BuildProjectList(std::vector<std::shared_ptr<IProject>>& aList) const;
  void BuildFormatList(std::vector<std::shared_ptr<IFormat>>& aList) const;
  void BuildMaterialList(std::vector<std::shared_ptr<IMaterial>>& aList) const;
  void BuildBandList(std::vector<std::shared_ptr<IBand>>& aList) const;

  // Number the used objects from 1 in repository order.
  void BuildSheetNoMap(const std::shared_ptr<ISheets>& aSheets, TNoMap& aMap) const;
  void BuildFormatNoMap(const std::shared_ptr<IFormats>& aFormats, TNoMap& aMap) const;
  void BuildMaterialNoMap(const std::shared_ptr<IMaterials>& aMaterials, TNoMap& aMap) const;
  void BuildBandNoMap(const std::shared_ptr<IBands>& aBands, TNoMap& aMap) const;
  // Formats numbered from 1 within their project, projects by ascending id; a format id twice in aFormats raises
  // EListError "Duplicates not allowed".
  void BuildProjectFormatNoMap(const std::shared_ptr<IFormats>& aFormats, TProjectNoMap& aMap) const;

  // One picture "<aDirectory>/<n>.png" per visible entry, n counted from 1, the longer sheet side 1024 pixels.
  void SaveToPNG(const std::string& aDirectory) const;

 private:
  friend class TUsedSheet;

  void QuantityChanged() { theAbsItemsOK = false; }
  void RebuildAbsItems();
  void RecalcCurrentId();
  void Renumber(std::size_t aFrom = 0);
  std::int32_t ApplyIdRule(std::int32_t aId) const;
  void TakeId(std::int32_t aId);
  void CheckNotFiltered(const char* aMessage) const;
  void CheckIndex(std::int32_t aIdx) const;
  // Takes the entry out of the owned entries and frees it; drops it from a current stock-item list.
  void FreeEntry(TUsedSheet* aEntry);
  TUsedSheet* Own(std::unique_ptr<TUsedSheet> aEntry);
  void LoadEntries(TZrBinaryStream& aStream, std::uint16_t aVersion, const TSheetMap& aSheetMap,
                   const TFormatMap& aFormatMap);
  static void SaveEntry(TZrBinaryStream& aStream, TUsedSheet& aEntry);
  static int CompareUsedSheets(const TUsedSheet& aA, const TUsedSheet& aB);
  static int CompareBySizeAndWaste(const TUsedSheet& aA, const TUsedSheet& aB);

  // Every entry the list owns, visible or hidden, in no particular order.
  std::vector<std::unique_ptr<TUsedSheet>> theEntries;
  // The visible entries in list order.
  std::vector<TUsedSheet*> theItems;
  std::int32_t theCurrentId = 0;
  // While filtered: every entry in its unfiltered order.
  bool theFiltered = false;
  std::vector<TUsedSheet*> theSnapshot;
  double theFilterMaxWaste = 0.0;
  bool theFilterIncludeRecyclableWaste = false;
  bool theAbsItemsOK = false;
  std::vector<TUsedSheet*> theAbsItems;
};

// Appends the project of every format in repository order, each project once (by id, counting those aList
// holds already) in the order of first appearance; formats without project are skipped.
void CollectProjects(const std::shared_ptr<IFormats>& aFormats, std::vector<std::shared_ptr<IProject>>& aList);
