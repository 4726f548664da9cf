// The format model object: the piece as stored, the values it derives under its material (width, grain,
// rotation step, surplus and margin in effect), its cutting size and area, its effective priority and its outline
// texts, with the subscriptions to its banding, algorithm data, project, material and shape.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Model/Events/uIdChangeEvent.h"

class TBanding;
class TKvAlgorithmData;
class TZrPathData;

// Reading (the getters, the totals, GetShapePath) is safe from several threads at once while nobody changes the
// format: the cutting size, area and outline texts are filled under a lock of the format's own, and the surplus
// and margin a reading may adopt from the material are atomic. Changes come from one thread at a time.
class TFormat : public IFormat {
 public:
  // Next temporary id; quantity and sizes 0, every grain direction, rotation step 30 degrees, weight -1 (not
  // given), weight modifier 1, no preview colour, effective priority 1, an empty banding and algorithm data.
  // The own priority is 0 (the project decides) when the configuration uses stock updates, else 1.
  TFormat();
  // aOther's values read through its getters (width, grain, rotation step and colour as derived there), a copy of
  // its shape and banding, the same material, and aProject as project (told FormatAdded); a new temporary id and
  // events without subscribers. Fires nothing.
  explicit TFormat(const IFormat& aOther, const std::shared_ptr<IProject>& aProject = nullptr);
  TFormat(const TFormat& aOther) : TFormat(static_cast<const IFormat&>(aOther)) {}
  TFormat& operator=(const TFormat&) = delete;
  // Unsubscribes everywhere and tells the project FormatRemoved.
  ~TFormat() override;

  std::int64_t GetId() const override { return theId; }
  void SetId(std::int64_t aValue) override;
  std::shared_ptr<IProject> GetProject() const override { return theProject; }
  void SetProject(const std::shared_ptr<IProject>& aValue) override;
  std::uint32_t GetLength() const override { return theLength; }
  void SetLength(std::uint32_t aValue) override;
  std::uint32_t GetWidth() const override;
  void SetWidth(std::uint32_t aValue) override;
  std::uint32_t GetQuantity() const override { return theQuantity; }
  void SetQuantity(std::uint32_t aValue) override { Store(theQuantity, aValue); }
  std::uint32_t GetProcessedQuantity() const override { return theProcessedQuantity; }
  void SetProcessedQuantity(std::uint32_t aValue) override { Store(theProcessedQuantity, aValue); }
  TOrnaments GetOrnament() const override;
  void SetOrnament(TOrnaments aValue) override { Store(theOrnament, aValue); }
  std::string GetIdentifier() const override { return theIdentifier; }
  void SetIdentifier(const std::string& aValue) override { Store(theIdentifier, aValue); }
  std::string GetDescription() const override { return theDescription; }
  void SetDescription(const std::string& aValue) override { Store(theDescription, aValue); }
  std::shared_ptr<IShape> GetShape() const override { return theShape; }
  void SetShape(const std::shared_ptr<IShape>& aValue) override;
  std::uint16_t GetRotationStep() const override;
  void SetRotationStep(std::uint16_t aValue) override { Store(theRotationStep, aValue); }
  std::uint16_t GetRotation() const override { return theRotation; }
  void SetRotation(std::uint16_t aValue) override;
  bool GetMirror() const override { return theMirror; }
  void SetMirror(bool aValue) override;
  std::shared_ptr<IMaterial> GetMaterial() const override { return theMaterial; }
  void SetMaterial(const std::shared_ptr<IMaterial>& aValue) override;
  std::uint32_t GetSurplus() const override;
  void SetSurplus(std::uint32_t aValue) override;
  std::uint32_t GetMargin() const override;
  void SetMargin(std::uint32_t aValue) override;
  std::shared_ptr<IBanding> GetBanding() const override;
  void GetGrinds() const override;
  std::string GetColor() const override;
  void SetColor(const std::string& aValue) override { Store(theColor, aValue); }
  std::int32_t GetPriority() const override { return thePriority; }
  void SetPriority(std::int32_t aValue) override;
  double GetWeight() const override { return theWeight; }
  void SetWeight(double aValue) override { Store(theWeight, aValue); }
  double GetWeightModifier() const override { return theWeightModifier; }
  void SetWeightModifier(double aValue) override { Store(theWeightModifier, aValue); }
  std::uint16_t GetGroup() const override { return theGroup; }
  void SetGroup(std::uint16_t aValue) override { Store(theGroup, aValue); }
  std::uint16_t GetOrder() const override { return theOrder; }
  void SetOrder(std::uint16_t aValue) override { Store(theOrder, aValue); }
  double GetSellingPrice() const override { return theSellingPrice; }
  void SetSellingPrice(double aValue) override { Store(theSellingPrice, aValue); }
  double GetStorageCost() const override { return theStorageCost; }
  void SetStorageCost(double aValue) override { Store(theStorageCost, aValue); }
  std::string GetCustomData() const override { return theCustomData; }
  void SetCustomData(const std::string& aValue) override { Store(theCustomData, aValue); }
  std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const override;
  std::int32_t GetEffectivePriority() const override { return theEffectivePriority; }
  std::uint32_t GetRemainingQuantity() const override;
  std::uint32_t GetTotalSurplus() const override;
  std::uint32_t GetTotalMargin() const override;
  std::int32_t GetTotalLength() const override { return TotalSize().first; }
  std::int32_t GetTotalWidth() const override { return TotalSize().second; }
  std::int64_t GetTotalField() const override;
  std::uint32_t GetGrossLength() const override;
  std::uint32_t GetGrossWidth() const override;
  std::string GetShapePath(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) const override;

  void Assign(const IFormat& aOther, const std::shared_ptr<IProject>& aProject) override;
  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }
  void UpdateEffectivePriority(bool aNotify) override;
  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override;
  std::int32_t GetPreviewColor() const override { return thePreviewColor; }
  void SetPreviewColor(std::int32_t aValue) override { Store(thePreviewColor, aValue); }

 private:
  template <typename T>
  void Store(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    DoChange();
  }
  // The change step: remembered while the update lock is held; else the project is told FormatChanged and
  // OnChange fires.
  void DoChange();

  void CreateHandlers();
  void SubscribeOwnParts();
  void SubscribeProject();
  void SubscribeMaterial();
  void SubscribeShape();

  bool IsLinear() const;
  TCuttingDimensions CuttingDimensions() const;
  // A reading that finds the material's surplus (margin) not editable and different from the own one takes it
  // over and runs the change step; of several threads reading at once exactly one does, and the others return
  // only once the values in effect are updated.
  void AdoptMaterialSurplus() const;
  void AdoptMaterialMargin() const;
  // Store the surplus (margin) in effect; a different value invalidates the totals and the outline texts.
  void UpdateTotalSurplus() const;
  void UpdateTotalMargin() const;
  // The two steps above for one value: aOwn the format's own value, aTotal the one in effect.
  void AdoptMaterialValue(std::uint32_t aMaterialValue, std::atomic<std::uint32_t>& aOwn,
                          std::atomic<std::uint32_t>& aTotal) const;
  void UpdateTotal(const std::atomic<std::uint32_t>& aOwn, std::atomic<std::uint32_t>& aTotal) const;
  void InvalidateTotals(bool aSize, bool aField) const;
  void ClearPathCache() const;

  std::pair<std::int32_t, std::int32_t> TotalSize() const;
  // The net or gross outline of the shape (as the material cuts) for the own length and width, grown by aSurplus
  // minus aMargin.
  TZrPathData ShapeOutline(std::uint32_t aSurplus, std::uint32_t aMargin) const;
  std::string BuildShapePath(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) const;
  // The shape's edge bands into the banding (a rectangle shape), or its bounds into length and width (an "any"
  // shape).
  void TakeFromShape();
  // The banding's bands into the edges of a rectangle shape.
  void GiveBandsToShape();

  void ShapeChanged();
  void BandingChanged();
  void MaterialChanged();
  void ProjectChanged();

  std::int64_t theId;
  std::shared_ptr<IProject> theProject;
  std::uint32_t theQuantity = 0;
  std::uint32_t theProcessedQuantity = 0;
  std::uint32_t theLength = 0;
  std::uint32_t theWidth = 0;
  std::string theIdentifier;
  std::string theDescription;
  TOrnaments theOrnament = AllOrnaments;
  std::int32_t thePriority;
  std::shared_ptr<IShape> theShape;
  std::uint16_t theRotationStep = 300;
  std::uint16_t theRotation = 0;
  bool theMirror = false;
  std::shared_ptr<IMaterial> theMaterial;
  mutable std::atomic<std::uint32_t> theSurplus{0};
  mutable std::atomic<std::uint32_t> theTotalSurplus{0};
  mutable std::atomic<std::uint32_t> theMargin{0};
  mutable std::atomic<std::uint32_t> theTotalMargin{0};
  std::shared_ptr<TBanding> theBanding;
  std::string theColor;
  std::int32_t theEffectivePriority = FormatPriorityNormal;
  double theWeight = -1.0;
  double theWeightModifier = 1.0;
  std::uint16_t theGroup = 0;
  std::uint16_t theOrder = 0;
  double theSellingPrice = 0;
  double theStorageCost = 0;
  std::int32_t thePreviewColor = -1;
  std::string theCustomData;
  std::shared_ptr<TKvAlgorithmData> theAlgorithmData;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;

  // Serialises the readings that adopt the material's surplus or margin.
  mutable std::mutex theAdoptLock;
  // The lazily filled values: written under theCacheLock, the total size and field also read without it (the
  // size packed into one word, so that a reader sees a length and width that belong together).
  mutable std::mutex theCacheLock;
  mutable std::atomic<std::uint64_t> theTotalSize{0};
  mutable std::atomic<bool> theTotalSizeReady{false};
  mutable std::atomic<std::int64_t> theTotalField{0};
  mutable std::atomic<bool> theTotalFieldReady{false};
  // Outline texts by request key (rotation, mirror, totals, normalisation).
  mutable std::map<std::int64_t, std::string> theShapePathCache;

  // Subscriptions of this format; their closures call back through `this`, and the destructor (or the setter
  // that lets the other object go) removes exactly these handlers.
  std::shared_ptr<INotifyEventHandler> theOnAlgorithmDataChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnBandingChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnProjectChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnMaterialChangeHandler;
  std::shared_ptr<INotifyEventHandler> theOnShapeChangeHandler;
};
