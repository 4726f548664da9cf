// The project model object: its settings, and the running statistics that its formats keep up to date by
// reporting their additions, removals, changes and renumberings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Base/uKvModelObject.h"
#include "Interfaces/Objects/uIProject.h"
#include "Model/Events/uIdChangeEvent.h"

class TProject : public IProject {
 public:
  // What the project last counted for one format.
  struct TFormatInfo {
    std::int32_t theQuantity = 0;
    std::int32_t theProcessedQuantity = 0;
    // Total field on sheet material (mk2D), else 0.
    std::int64_t theField2D = 0;
    // Total length on any other material, else 0.
    std::int64_t theLength1D = 0;
    // 0 and mkUnknown without a material.
    std::int64_t theMaterialId = 0;
    TMaterialKind theMaterialKind = mkUnknown;
    // The format had a material (of any kind, mkUnknown too): it is counted in the material counters.
    bool theHasMaterial = false;
  };

  // Next temporary id, no title, priority prpDefault, dates 0, state prsNew, empty statistics.
  TProject();
  // aOther's title, description, priority, dates and state with a new temporary id, empty statistics, flags
  // false and events without subscribers.
  explicit TProject(const IProject& aOther);
  TProject(const TProject& aOther) : TProject(static_cast<const IProject&>(aOther)) {}
  TProject& operator=(const TProject&) = delete;

  std::int64_t GetId() const override { return theId; }
  void SetId(std::int64_t aValue) override;
  std::string GetTitle() const override { return theTitle; }
  void SetTitle(const std::string& aValue) override { Store(theTitle, aValue); }
  std::string GetDescription() const override { return theDescription; }
  void SetDescription(const std::string& aValue) override { Store(theDescription, aValue); }
  TProjectPriority GetPriority() const override { return thePriority; }
  void SetPriority(TProjectPriority aValue) override { Store(thePriority, aValue); }
  double GetCreateDate() const override { return theCreateDate; }
  void SetCreateDate(double aValue) override { Store(theCreateDate, aValue); }
  double GetTargetDate() const override { return theTargetDate; }
  void SetTargetDate(double aValue) override { Store(theTargetDate, aValue); }
  TProjectState GetState() const override { return theState; }
  void SetState(TProjectState aValue) override { Store(theState, aValue); }
  std::int32_t GetPieceCount() const override { return thePieceCount; }
  void SetPieceCount(std::int32_t aValue) override { Store(thePieceCount, aValue); }
  std::int64_t GetPieceField2D() const override { return thePieceField2D; }
  void SetPieceField2D(std::int64_t aValue) override { Store(thePieceField2D, aValue); }
  std::int64_t GetPieceLength1D() const override { return thePieceLength1D; }
  void SetPieceLength1D(std::int64_t aValue) override { Store(thePieceLength1D, aValue); }
  std::int32_t GetProcessedCount() const override { return theProcessedCount; }
  void SetProcessedCount(std::int32_t aValue) override { Store(theProcessedCount, aValue); }
  std::int64_t GetProcessedField2D() const override { return theProcessedField2D; }
  void SetProcessedField2D(std::int64_t aValue) override { Store(theProcessedField2D, aValue); }
  std::int64_t GetProcessedLength1D() const override { return theProcessedLength1D; }
  void SetProcessedLength1D(std::int64_t aValue) override { Store(theProcessedLength1D, aValue); }
  std::int32_t GetMaterialGroupCount() const override { return theMaterialGroupCount; }
  void SetMaterialGroupCount(std::int32_t aValue) override { Store(theMaterialGroupCount, aValue); }
  bool GetLoading() const override { return theLoading; }
  void SetLoading(bool aValue) override { theLoading = aValue; }
  bool GetLoaded() const override { return theLoaded; }
  void SetLoaded(bool aValue) override { theLoaded = aValue; }

  INotifyEvent& GetOnChange() override { return theChange.OnChange(); }
  IIdChangeEvent& GetOnIdChange() override { return theOnIdChange; }

  std::shared_ptr<IProject> Clone() const override;
  void Assign(const IProject& aOther) override;
  void UpdateStats(IFormats& aFormats) override;
  void FormatAdded(const IFormat& aFormat) override;
  void FormatRemoved(const IFormat& aFormat) override;
  void FormatChanged(const IFormat& aFormat) override;
  void FormatIdChanged(const IFormat& aFormat, std::int64_t aNewId, std::int64_t aOldId) override;
  void GetFormats(IFormats& aTarget, IFormats& aSource, bool aScan) override;

  void BeginUpdate() override { theChange.BeginUpdate(); }
  void EndUpdate() override { theChange.EndUpdate(this); }

 private:
  template <typename T>
  void Store(T& aField, const T& aValue) {
    if (aField == aValue) return;
    aField = aValue;
    DoChange();
  }
  void DoChange() { theChange.DoChange(this); }

  void CountMaterial(std::int64_t aMaterialId);
  void UncountMaterial(std::int64_t aMaterialId);
  // Adds (aSign 1) or takes off (aSign -1) a format's contribution to the six sums.
  void AddToSums(const TFormatInfo& aInfo, std::int64_t aSign);

  std::int64_t theId;
  std::string theTitle;
  std::string theDescription;
  TProjectPriority thePriority = prpDefault;
  double theCreateDate = 0;
  double theTargetDate = 0;
  TProjectState theState = prsNew;
  std::map<std::int64_t, TFormatInfo> theFormatInfos;
  std::map<std::int64_t, std::int32_t> theMaterialGroupCounters;
  std::int32_t thePieceCount = 0;
  std::int64_t thePieceField2D = 0;
  std::int64_t thePieceLength1D = 0;
  std::int32_t theProcessedCount = 0;
  std::int64_t theProcessedField2D = 0;
  std::int64_t theProcessedLength1D = 0;
  std::int32_t theMaterialGroupCount = 0;
  bool theLoading = false;
  bool theLoaded = false;
  TKvChangeSupport theChange;
  TIdChangeEvent theOnIdChange;
};

// prpNormal without a project; the project's own priority unless it is prpDefault; else by the days left until
// the target date: more than the configuration's HighPriorityWhenDaysLeft prpNormal, fewer than its
// CriticalPriorityWhenDaysLeft prpCritical, prpHigh between. Without a configuration its defaults apply.
TProjectPriority CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject);
