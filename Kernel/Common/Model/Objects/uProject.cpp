/*
 * Keeps a project's settings and a running total over its formats, without storing the formats
 * themselves. Each reported format is measured into a record keyed by its id; later reports
 * subtract that record and add the new measurement, so the totals move without rescanning. While
 * theLoading is set, records and material counters still follow the reports, but the sums and
 * change events wait, and UpdateStats then builds the sums from the formats. A format has to be
 * reported as added before it can be changed, renumbered or, outside module destruction, removed.
 * The priority calculation at the end works from the target date and the configuration.
 */
#include "Model/Objects/uProject.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/uIKvProjectData.h"
#include "Model/Lists/uKvRepository.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrBinaryStream.h"

namespace {

// One sequence serves both constructors, so a copy never takes over the id of its source.
TKvTemporaryIds theTemporaryIds;

// What a format contributes now: its quantities and, with a material, its total field (sheet material) or total
// length (any other kind). Read before anything is changed, so that a failing getter changes nothing.
TProject::TFormatInfo Measure(const IFormat& aFormat) {
  TProject::TFormatInfo lInfo;
  lInfo.theQuantity = static_cast<std::int32_t>(aFormat.GetQuantity());
  lInfo.theProcessedQuantity = static_cast<std::int32_t>(aFormat.GetProcessedQuantity());
  if (const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial()) {
    lInfo.theHasMaterial = true;
    lInfo.theMaterialId = lMaterial->GetId();
    lInfo.theMaterialKind = lMaterial->GetKind();
    if (lInfo.theMaterialKind == mk2D)
      lInfo.theField2D = aFormat.GetTotalField();
    else
      lInfo.theLength1D = aFormat.GetTotalLength();
  }
  return lInfo;
}

// While the process's kernel data module is being destroyed, formats that go only drop their records.
bool ModuleDestroying() {
  const IKvProjectData* lData = KvProjectData();
  return lData != nullptr && lData->IsDestroying();
}

// The current local date and time as days since 30 December 1899.
double LocalNow() {
  // The fraction of a second stays in lNow; lTime is needed only to look up the zone offset.
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  // tm_gmtoff is the number of seconds east of UTC, daylight saving included. Two hours ahead it
  // is 7200, so 10:00 UTC is converted as 12:00.
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

[[noreturn]] void RaiseNotRecorded() { throw EListError("Item not found"); }
[[noreturn]] void RaiseRecorded() { throw EListError("Duplicates not allowed"); }

}  // namespace

TProject::TProject() : theId(theTemporaryIds.Next()) {}

// Fills the fields directly instead of through the setters, so no change event fires during
// construction. The formats of aOther are not taken over, which is why its statistics stay behind.
TProject::TProject(const IProject& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theDescription(aOther.GetDescription()),
      thePriority(aOther.GetPriority()),
      theCreateDate(aOther.GetCreateDate()),
      theTargetDate(aOther.GetTargetDate()),
      theState(aOther.GetState()) {}

std::shared_ptr<IProject> TProject::Clone() const {
  return std::make_shared<TProject>(static_cast<const IProject&>(*this));
}

void TProject::SetId(std::int64_t aValue) {
  if (aValue == theId) return;
  const std::int64_t lOldId = theId;
  // Stored before the event, so a handler that calls GetId already reads the new id. The old one
  // travels as an argument, because handlers may need it to find their entry.
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

// Copies settings only: the id, the format records and the statistics stay those of this project.
void TProject::Assign(const IProject& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetDescription(aOther.GetDescription());
    SetPriority(aOther.GetPriority());
    SetCreateDate(aOther.GetCreateDate());
    SetTargetDate(aOther.GetTargetDate());
    SetState(aOther.GetState());
  } catch (...) {
    // BeginUpdate and EndUpdate have to stay paired even when a getter or setter throws.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A material seen for the first time starts from the 0 that operator[] inserts, so its counter
// becomes 1.
void TProject::CountMaterial(std::int64_t aMaterialId) { ++theMaterialGroupCounters[aMaterialId]; }

// Erasing a counter at 0 keeps the size of the map equal to the number of different materials in
// use. With two formats on material 7 the counter is 2: the first removal leaves 1 and the group
// stays, the second erases the entry. An unknown id is ignored.
void TProject::UncountMaterial(std::int64_t aMaterialId) {
  const auto lCounter = theMaterialGroupCounters.find(aMaterialId);
  if (lCounter == theMaterialGroupCounters.end()) return;
  if (--lCounter->second <= 0) theMaterialGroupCounters.erase(lCounter);
}

// For a record with quantity 3, processed quantity 1 and field 2000, sign 1 raises the piece count
// by 3, the processed count by 1, the piece field by 6000 and the processed field by 2000. Sign -1
// with the same record undoes exactly that.
void TProject::AddToSums(const TFormatInfo& aInfo, std::int64_t aSign) {
  thePieceCount += static_cast<std::int32_t>(aSign * aInfo.theQuantity);
  theProcessedCount += static_cast<std::int32_t>(aSign * aInfo.theProcessedQuantity);
  // A record holds either a field or a length (the other is 0), so both are applied.
  thePieceField2D += aSign * aInfo.theField2D * aInfo.theQuantity;
  theProcessedField2D += aSign * aInfo.theField2D * aInfo.theProcessedQuantity;
  thePieceLength1D += aSign * aInfo.theLength1D * aInfo.theQuantity;
  theProcessedLength1D += aSign * aInfo.theLength1D * aInfo.theProcessedQuantity;
}

void TProject::FormatAdded(const IFormat& aFormat) {
  const std::int64_t lId = aFormat.GetId();
  // Checked first: a refused format leaves the counters and sums as they were.
  if (theFormatInfos.contains(lId)) RaiseRecorded();
  const TFormatInfo lInfo = Measure(aFormat);
  if (lInfo.theHasMaterial) CountMaterial(lInfo.theMaterialId);
  if (!theLoading) {
    theMaterialGroupCount = static_cast<std::int32_t>(theMaterialGroupCounters.size());
    AddToSums(lInfo, 1);
  }
  theFormatInfos.emplace(lId, lInfo);
  if (!theLoading) DoChange();
}

// Works from the stored record and asks aFormat only for its id, so what comes off is what was
// once added, even if the format has changed since.
void TProject::FormatRemoved(const IFormat& aFormat) {
  if (ModuleDestroying()) {
    theFormatInfos.erase(aFormat.GetId());
    return;
  }
  const auto lFound = theFormatInfos.find(aFormat.GetId());
  if (lFound == theFormatInfos.end()) RaiseNotRecorded();
  const TFormatInfo& lInfo = lFound->second;
  if (lInfo.theHasMaterial) UncountMaterial(lInfo.theMaterialId);
  if (!theLoading) {
    theMaterialGroupCount = static_cast<std::int32_t>(theMaterialGroupCounters.size());
    AddToSums(lInfo, -1);
  }
  // Erased only now, because lInfo refers into this entry.
  theFormatInfos.erase(lFound);
  if (!theLoading) DoChange();
}

void TProject::FormatChanged(const IFormat& aFormat) {
  const auto lFound = theFormatInfos.find(aFormat.GetId());
  if (lFound == theFormatInfos.end()) RaiseNotRecorded();
  const TFormatInfo lNew = Measure(aFormat);
  TFormatInfo& lRecord = lFound->second;
  // The counters move only if the material really differs. From material 5 to 8, 5 loses one and 8
  // gains one; with the same material on both sides nothing is touched.
  if (lNew.theHasMaterial) {
    if (!lRecord.theHasMaterial || lRecord.theMaterialId != lNew.theMaterialId) {
      if (lRecord.theHasMaterial) UncountMaterial(lRecord.theMaterialId);
      CountMaterial(lNew.theMaterialId);
    }
  } else if (lRecord.theHasMaterial) {
    UncountMaterial(lRecord.theMaterialId);
  }
  if (!theLoading) {
    theMaterialGroupCount = static_cast<std::int32_t>(theMaterialGroupCounters.size());
    // The recorded contribution comes off as it was counted, whatever the material is now.
    AddToSums(lRecord, -1);
    AddToSums(lNew, 1);
  }
  lRecord = lNew;
  if (!theLoading) DoChange();
}

// Only the key changes: the contribution is the same, so neither sums nor change event are
// involved. Both ids are checked before the node is taken out, so a refused renumbering leaves the
// map intact.
void TProject::FormatIdChanged(const IFormat& aFormat, std::int64_t aNewId, std::int64_t aOldId) {
  if (aNewId == aOldId) return;
  const auto lFound = theFormatInfos.find(aOldId);
  if (lFound == theFormatInfos.end()) RaiseNotRecorded();
  if (theFormatInfos.contains(aNewId)) RaiseRecorded();
  // Moving the node keeps the record itself and avoids a copy under the new key.
  auto lNode = theFormatInfos.extract(lFound);
  lNode.key() = aNewId;
  theFormatInfos.insert(std::move(lNode));
}

void TProject::UpdateStats(IFormats& aFormats) {
  // Everything is read first, so that a format that is not held changes nothing.
  std::vector<TFormatInfo> lInfos;
  lInfos.reserve(theFormatInfos.size());
  for (const auto& [lId, lRecord] : theFormatInfos) {
    const std::shared_ptr<IFormat> lFormat = aFormats.GetById(lId);
    if (!lFormat) RaiseNotRecorded();
    lInfos.push_back(Measure(*lFormat));
  }
  // Taken from the counters, which are kept up to date during loading too, and not from the
  // formats just read.
  theMaterialGroupCount = static_cast<std::int32_t>(theMaterialGroupCounters.size());
  thePieceCount = 0;
  thePieceField2D = 0;
  thePieceLength1D = 0;
  theProcessedCount = 0;
  theProcessedField2D = 0;
  theProcessedLength1D = 0;
  for (const TFormatInfo& lInfo : lInfos) AddToSums(lInfo, 1);
  DoChange();
}

// With aScan the source is searched for formats that point to this project, whatever the records
// say; without it the recorded ids are looked up in the source.
void TProject::GetFormats(IFormats& aTarget, IFormats& aSource, bool aScan) {
  if (aScan) {
    const std::int32_t lCount = aSource.GetCount();
    for (std::int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
      const std::shared_ptr<IFormat> lFormat = aSource.GetItems(lIndex);
      if (lFormat->GetProject().get() == static_cast<IProject*>(this)) aTarget.Add(lFormat);
    }
    return;
  }
  // Recorded ids that the source does not hold are passed over.
  std::vector<std::shared_ptr<IFormat>> lFormats;
  for (const auto& [lId, lRecord] : theFormatInfos)
    if (std::shared_ptr<IFormat> lFormat = aSource.GetById(lId)) lFormats.push_back(std::move(lFormat));
  // Added in a second pass, so theFormatInfos is no longer being iterated when aTarget.Add runs.
  for (const std::shared_ptr<IFormat>& lFormat : lFormats) aTarget.Add(lFormat);
}

TProjectPriority CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject) {
  if (!aProject) return prpNormal;
  const TProjectPriority lOwn = aProject->GetPriority();
  if (lOwn != prpDefault) return lOwn;
  const TKvGlobalConfig* lGlobal = KvGlobalConfig();
  // Declared at function level because lConfig may refer to it until the end.
  const TConfig lDefaults;
  const TConfig& lConfig = lGlobal ? *lGlobal->GetConfig() : lDefaults;
  // With limits of 10 and 3 days, 12 days left give prpNormal, 5 give prpHigh and 2 give
  // prpCritical; exactly 10 or exactly 3 is still prpHigh. An overdue target date makes the value
  // negative.
  const double lDaysLeft = aProject->GetTargetDate() - LocalNow();
  if (lDaysLeft > lConfig.HighPriorityWhenDaysLeft) return prpNormal;
  if (lDaysLeft < lConfig.CriticalPriorityWhenDaysLeft) return prpCritical;
  return prpHigh;
}
