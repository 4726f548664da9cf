// The saved state of a task: what it was created with, the formats and sheets it keeps of its own, and its
// result.
#include <memory>

#include "Driver/uProjectFile.h"
#include "Driver/uTask.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uUsedSheets.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheets.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uSheet.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// Lower end of the version range that Load accepts; StreamVersion is the upper end.
constexpr std::uint16_t cLowestVersion = 20;
// From here the weight modifiers carry 64-bit format ids and the cut-shift limits follow them.
constexpr std::uint16_t cInt64WeightModifiers = 55;
// From here the start formats carry their whole configuration.
constexpr std::uint16_t cFullStartFormats = 44;
// From here the own formats and sheets are stored.
constexpr std::uint16_t cOwnFormatsAndSheets = 43;
// From here the start sheet and start format ids are 64-bit.
constexpr std::uint16_t cInt64StartIds = 66;

// Bytes counted for one extended value when Load works out the size of a weight modifier entry.
constexpr std::int64_t cExtendedSize = 10;

// Older streams hold ids in 32 bits. They are widened here, so the callers handle 64-bit ids
// whatever the version.
std::int64_t ReadId(TZrBinaryStream& aStream, bool aWide) {
  return aWide ? aStream.ReadInt64() : aStream.ReadInteger();
}

}  // namespace

// Writes the newest layout only, without version branches. Load reads the blocks in this same
// order, so a block added or moved here needs the same change there, together with a new version
// limit.
bool TTask::Save(TZrBinaryStream& aStream) {
  aStream.WriteModuleVersion(StreamVersion);
  aStream.WriteInteger(theDepth);
  aStream.WriteInteger(static_cast<std::int32_t>(theStartSheets.size()));
  for (const std::int64_t lId : theStartSheets) aStream.WriteInt64(lId);
  theStartFormats.Save(aStream);
  aStream.WriteInteger(static_cast<std::int32_t>(theWeightModifiers.size()));
  for (const auto& [lId, lValue] : theWeightModifiers) {
    aStream.WriteInt64(lId);
    aStream.WriteExtended(lValue);
  }
  // A missing limit map is written as count 0, just like an empty one. Load turns both into a null
  // pointer.
  aStream.WriteInteger(
      theCutShiftTotalLimitPerMaterial ? static_cast<std::int32_t>(theCutShiftTotalLimitPerMaterial->size()) : 0);
  if (theCutShiftTotalLimitPerMaterial)
    for (const auto& [lId, lLimit] : *theCutShiftTotalLimitPerMaterial) {
      aStream.WriteInt64(lId);
      aStream.WriteInteger(lLimit);
    }
  TProjectFile::SaveFormats(aStream, *theRestFormats);
  TProjectFile::SaveSheets(aStream, *theRestSheets);
  return theUsedSheets->Save(aStream);
}

// Reads what Save wrote, with the version deciding which blocks exist and how wide their ids are.
// The blocks carry no markers, so one field read at the wrong width would shift everything after
// it. Version 50, for example, has 4-byte start ids, full start formats, modifiers of 4 + 10
// bytes, no cut-shift limits, and its own formats and sheets.
bool TTask::Load(TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap, const TStreamFormatMap& aFormatMap,
                 const TStreamProjectMap& aProjectMap, const TStreamMaterialMap& aMaterialMap,
                 const TStreamBandMap& aBandMap, const std::shared_ptr<IProject>& aDefProject) {
  const std::uint16_t lVersion = aStream.ReadModuleVersionInRanges({{cLowestVersion, StreamVersion}});
  const bool lWideStartIds = lVersion >= cInt64StartIds;
  const std::int64_t lIdSize = lWideStartIds ? 8 : 4;

  theDepth = aStream.ReadInteger();
  theStartSheets.clear();
  // ReadCount is given the bytes of one entry, so the size must follow the id width of the
  // version.
  const std::int32_t lSheetCount = aStream.ReadCount(lIdSize);
  for (std::int32_t i = 0; i < lSheetCount; ++i) theStartSheets.push_back(ReadId(aStream, lWideStartIds));

  theStartFormats.Clear();
  if (lVersion >= cFullStartFormats) {
    theStartFormats.Load(aStream, lWideStartIds);
  } else {
    // In the old layout an entry is two 32-bit numbers, hence 8 bytes.
    const std::int32_t lCount = aStream.ReadCount(8);
    for (std::int32_t i = 0; i < lCount; ++i) {
      // The id is read in a statement of its own, because the order in which function arguments
      // are evaluated is not fixed and two reads in one call could swap.
      const std::int64_t lId = aStream.ReadInteger();
      theStartFormats.Add(lId, aStream.ReadInteger());
    }
  }

  theWeightModifiers.clear();
  const bool lWideModifiers = lVersion >= cInt64WeightModifiers;
  const std::int32_t lModifierCount = aStream.ReadCount((lWideModifiers ? 8 : 4) + cExtendedSize);
  for (std::int32_t i = 0; i < lModifierCount; ++i) {
    // The id must be read first. In an assignment the right side is evaluated before the left, so
    // a read inside the brackets would come after the value's.
    const std::int64_t lId = ReadId(aStream, lWideModifiers);
    theWeightModifiers[lId] = aStream.ReadExtended();
  }
  // Drops limits from an earlier load; for versions below 55, or a count of 0, the pointer stays
  // null.
  theCutShiftTotalLimitPerMaterial.reset();
  if (lWideModifiers) {
    const std::int32_t lCount = aStream.ReadCount(8 + 4);
    if (lCount > 0) {
      auto lLimits = std::make_unique<std::map<std::int64_t, std::int32_t>>();
      for (std::int32_t i = 0; i < lCount; ++i) {
        const std::int64_t lId = aStream.ReadInt64();
        (*lLimits)[lId] = aStream.ReadInteger();
      }
      theCutShiftTotalLimitPerMaterial = std::move(lLimits);
    }
  }

  if (lVersion >= cOwnFormatsAndSheets) {
    const TProjectFileLinks lLinks{&aProjectMap, &aMaterialMap, &aBandMap, aDefProject};
    // Formats are first read into a temporary list under the ids they had when saved. The map
    // leads from such an id to the present format, whose id the copy then takes.
    TFormatsMemory lFormats;
    TProjectFile::LoadFormats(aStream, lFormats, lLinks);
    for (std::int32_t i = 0; i < lFormats.GetCount(); ++i) {
      const std::shared_ptr<IFormat> lRead = lFormats.GetItems(i);
      const auto lMapped = aFormatMap.find(lRead->GetId());
      // An id that is absent from the map or leads to null ends the load, since the copy would
      // have no valid id to take.
      if (lMapped == aFormatMap.end() || !lMapped->second) throw Exception("It should never happen!");
      auto lCopy = std::make_shared<TFormat>(*lRead, lRead->GetProject());
      lCopy->SetId(lMapped->second->GetId());
      theRestFormats->Add(lCopy);
    }
    TSheetsMemory lSheets;
    TProjectFile::LoadSheets(aStream, lSheets, lLinks);
    // Sheets follow the same path as the formats above: read, look up by saved id, copy, and give
    // the copy the present id.
    for (std::int32_t i = 0; i < lSheets.GetCount(); ++i) {
      const std::shared_ptr<ISheet> lRead = lSheets.GetItems(i);
      const auto lMapped = aSheetMap.find(lRead->GetId());
      if (lMapped == aSheetMap.end() || !lMapped->second) throw Exception("It should never happen!");
      auto lCopy = std::make_shared<TSheet>(*lRead);
      lCopy->SetId(lMapped->second->GetId());
      theRestSheets->Add(lCopy);
    }
  }
  return LoadUsedSheets(aStream, aSheetMap, aFormatMap);
}

// The last step of Load, and also the whole reading done by the shorter CreateFromStream. The task
// becomes published and finished here only when the used sheets were loaded.
bool TTask::LoadUsedSheets(TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap,
                           const TStreamFormatMap& aFormatMap) {
  const bool lLoaded = theUsedSheets->Load(aStream, aSheetMap, aFormatMap);
  if (lLoaded) {
    theFinishPublicationState = tfpsPublished;
    SetState(tsFinished);
  }
  return lLoaded;
}

// For streams that hold just the used sheets: no version or start data is read, so the depth comes
// from the caller. The results per material, the money and the configuration hash are worked out
// again after loading.
std::unique_ptr<TTask> TTask::CreateFromStream(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig,
                                               TZrBinaryStream& aStream, const TStreamSheetMap& aSheetMap,
                                               const TStreamFormatMap& aFormatMap) {
  auto lTask = std::make_unique<TTask>(aDepth, aJob, aTryConfig, nullptr, nullptr, nullptr, nullptr);
  lTask->LoadUsedSheets(aStream, aSheetMap, aFormatMap);
  lTask->CountResultsPerMaterial();
  lTask->CalcTaskMoney();
  lTask->theFinishPublicationState = tfpsPublished;
  lTask->SetState(tsFinished);
  lTask->CalcConfigHash();
  return lTask;
}

// For streams written by Save. The depth 0 given to the constructor is a placeholder that Load
// overwrites with the stored one.
std::unique_ptr<TTask> TTask::CreateFromStream(TJob* aJob, const TTryConfig* aTryConfig, TZrBinaryStream& aStream,
                                               const TStreamSheetMap& aSheetMap, const TStreamFormatMap& aFormatMap,
                                               const TStreamProjectMap& aProjectMap,
                                               const TStreamMaterialMap& aMaterialMap, const TStreamBandMap& aBandMap,
                                               const std::shared_ptr<IProject>& aDefProject) {
  auto lTask = std::make_unique<TTask>(0, aJob, aTryConfig, nullptr, nullptr, nullptr, nullptr);
  lTask->Load(aStream, aSheetMap, aFormatMap, aProjectMap, aMaterialMap, aBandMap, aDefProject);
  lTask->CountResultsPerMaterial();
  lTask->CalcTaskMoney();
  lTask->theFinishPublicationState = tfpsPublished;
  lTask->SetState(tsFinished);
  lTask->CalcConfigHash();
  return lTask;
}
