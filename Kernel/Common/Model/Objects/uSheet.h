// The stock sheet, and the stock price rules: where a stock item's price per square metre comes from, how the
// costs of a stock item are read, and when two stock items cost the same.
#pragma once

#include <memory>

#include "Base/uKvDefaultUnits.h"
#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonText.h"
#include "Model/Events/uIdChangeEvent.h"
#include "Model/Events/uSheetDefectChangeEvent.h"

class TSheet : public ISheet {
 public:
  // The next temporary id, quantity 0, stack size 1, priority 10, cut-shift limits -1, price -1 (the
  // material's), edging 0 and minimum edge distance -1 on every side, no material, no defects or holes.
  TSheet();
  // The next temporary id and aOther's values as it reports them (for a linear material: the material's
  // width, oByLength, no edging at top and bottom), the same material, copies of the owned parts, new events.
  // A price that is neither -1 nor valid raises before anything is built.
  explicit TSheet(const ISheet& aOther);
  TSheet(const TSheet& aOther) : TSheet(static_cast<const ISheet&>(aOther)) {}
  TSheet& operator=(const TSheet&) = delete;
  ~TSheet() override;

  int64_t GetId() const override { return theId; }
  void SetId(int64_t aValue) override;
  uint32_t GetWidth() const override;
  void SetWidth(uint32_t aValue) override { SetPlain(theWidth, aValue); }
  uint32_t GetLength() const override { return theLength; }
  void SetLength(uint32_t aValue) override { SetPlain(theLength, aValue); }
  int32_t GetQuantity() const override { return theQuantity; }
  void SetQuantity(int32_t aValue) override { SetPlain(theQuantity, aValue); }
  uint32_t GetStackSize() const override { return theStackSize; }
  void SetStackSize(uint32_t aValue) override { SetPlain(theStackSize, aValue); }
  TOrnament GetOrnament() const override;
  void SetOrnament(TOrnament aValue) override { SetPlain(theOrnament, aValue); }
  std::string GetIdentifier() const override { return theIdentifier; }
  void SetIdentifier(const std::string& aValue) override { SetPlain(theIdentifier, aValue); }
  std::string GetDescription() const override { return theDescription; }
  void SetDescription(const std::string& aValue) override { SetPlain(theDescription, aValue); }
  std::shared_ptr<IMaterial> GetMaterial() const override { return theMaterial; }
  void SetMaterial(const std::shared_ptr<IMaterial>& aValue) override;
  std::shared_ptr<IRectangle> GetEdging() const override;
  std::shared_ptr<IRectangle> GetMinEdgeDistance() const override { return theMinEdgeDistance; }
  int32_t GetPriority() const override { return thePriority; }
  void SetPriority(int32_t aValue) override;
  int32_t GetCutShiftHorzLimit() const override { return theCutShiftHorzLimit; }
  void SetCutShiftHorzLimit(int32_t aValue) override { SetPlain(theCutShiftHorzLimit, aValue); }
  int32_t GetCutShiftVertLimit() const override { return theCutShiftVertLimit; }
  void SetCutShiftVertLimit(int32_t aValue) override { SetPlain(theCutShiftVertLimit, aValue); }
  int32_t GetEffectiveCutShiftHorzLimit() const override;
  int32_t GetEffectiveCutShiftVertLimit() const override;
  double GetExtractionCost() const override { return theExtractionCost; }
  void SetExtractionCost(double aValue) override { SetPlain(theExtractionCost, aValue); }
  std::string GetCustomData() const override { return theCustomData; }
  void SetCustomData(const std::string& aValue) override { SetPlain(theCustomData, aValue); }
  std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const override { return theAlgorithmData; }
  std::shared_ptr<ISheetDefects> GetDefects() const override { return theDefects; }
  std::shared_ptr<ISheetDefects> GetHoles() const override { return theHoles; }
  int32_t GetAvailableQuantity() const override { return theQuantity > 0 ? theQuantity : 0; }
  int64_t GetField() const override;
  int64_t GetTotalField() const override;
  bool IsStandard() const override;
  void Assign(const ISheet& aOther) override;

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }
  ISheetDefectChangeEvent& GetOnDefectAdded() override { return theOnDefectAdded; }
  ISheetDefectChangeEvent& GetOnDefectRemoved() override { return theOnDefectRemoved; }
  ISheetDefectChangeEvent& GetOnDefectChanged() override { return theOnDefectChanged; }

  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

  double GetPricePerSqM() const override { return thePricePerSqM; }
  void SetPricePerSqM(double aValue) override;

  std::shared_ptr<ISheet> Clone() const override { return std::make_shared<TSheet>(*this); }

 private:
  template <typename T>
  void SetPlain(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    DoChange();
  }
  void DoChange() { theChange.DoChange(this); }
  bool IsLinear() const;
  void CreateHandlers();
  void Subscribe();
  void SubscribeEntries(ISheetDefects& aList, const std::shared_ptr<INotifyEventHandler>& aHandler);
  void UnsubscribeEntries(ISheetDefects& aList, const std::shared_ptr<INotifyEventHandler>& aHandler);
  void DetachHandlers();

  void DefectAdded(const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex);
  void DefectRemoved(const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex);
  void DefectChanged(IKvObject* aDefect);
  void HoleAdded(const std::shared_ptr<ISheetDefect>& aHole);
  void HoleRemoved(const std::shared_ptr<ISheetDefect>& aHole);

  int64_t theId;
  int32_t theQuantity = 0;
  uint32_t theStackSize = 1;
  uint32_t theWidth = 0;
  uint32_t theLength = 0;
  std::string theIdentifier;
  std::string theDescription;
  TOrnament theOrnament = oNone;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IRectangle> theEdging;
  std::shared_ptr<IRectangle> theMinEdgeDistance;
  int32_t thePriority = 10;
  int32_t theCutShiftHorzLimit = -1;
  int32_t theCutShiftVertLimit = -1;
  double theExtractionCost = 0.0;
  double thePricePerSqM = -1.0;
  std::string theCustomData;
  std::shared_ptr<IKvAlgorithmData> theAlgorithmData;
  std::shared_ptr<ISheetDefects> theDefects;
  std::shared_ptr<ISheetDefects> theHoles;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
  TSheetDefectChangeEvent theOnDefectAdded;
  TSheetDefectChangeEvent theOnDefectRemoved;
  TSheetDefectChangeEvent theOnDefectChanged;
  std::shared_ptr<INotifyEventHandler> theOnMaterialChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnEdgingChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnMinEdgeDistanceChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnAlgorithmDataChangeHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnDefectAddedHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnDefectRemovedHandler;
  std::shared_ptr<INotifyEventHandler> theOnDefectChangedHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnHoleAddedHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnHoleRemovedHandler;
  std::shared_ptr<INotifyEventHandler> theOnHoleChangedHandler;
};

// The price per square metre of aSheet: its own, or (while it is -1, not set) its material's, with
// aFromMaterial telling which. Raises EArgumentNilException "ResolveStockPricePerSqM: sheet is nil." without a
// sheet, EArgumentException "stock <id>: no costs.pricePerSqM and no material to take the price from." when the
// price must come from a material that is not there.
double ResolveStockPricePerSqM(const std::shared_ptr<ISheet>& aSheet, bool& aFromMaterial);
// ResolveStockPricePerSqM without the flag.
double GetStockPricePerSqM(const std::shared_ptr<ISheet>& aSheet);
// Reads costs.extractionCost and costs.pricePerSqM of a stock item's JSON object into aSheet. A price that is
// not finite or negative raises EArgumentException "stock <id>: costs.pricePerSqM must be a finite nonnegative
// price." (the extraction cost read before stays set); an absent price leaves the sheet's as it is.
void ReadStockCosts(const std::shared_ptr<ISheet>& aSheet, const TKvJson& aJson, const TDefaultUnits& aDefUnits);
// Exactly equal extraction costs and prices per square metre.
bool SameStockCosts(const std::shared_ptr<ISheet>& aSheet1, const std::shared_ptr<ISheet>& aSheet2);
// Finite and >= 0.
bool IsValidPrice(double aPrice);
// Exactly -1 (not set), or IsValidPrice.
bool IsValidPriceOrUnset(double aPrice);
