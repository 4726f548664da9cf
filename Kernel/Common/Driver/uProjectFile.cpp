/*
 * Stores a project, its pieces and its stock sheets as one plain binary sequence and rebuilds them
 * from it. Records carry no field tags and no record length, so each reading routine must take the
 * same elements in the same order and width as its writing partner. References between objects are
 * stored as ids, with -1 for none, and turned back into objects through maps built once per load.
 * Save writes the file id, the version and the project record, then the formats section and the
 * sheets section; Load checks the leading values before it touches the model and then follows the
 * same path. Values with no object to receive them are still read, so that the next element starts
 * at the right byte.
 */
#include "Driver/uProjectFile.h"

#include <fstream>
#include <limits>

#include "Base/uKvEnumInfo.h"
#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonText.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheets.h"
#include "Shapes/uKvShape.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// Smallest stored sizes: an empty String is its 4-byte prefix.
constexpr std::int64_t cEmptyString = 4;
// Format record: ids 16, sizes 12, three texts, ornament 1, priority 4, material 8, surplus and margin 8,
// weights 20, group and order 4, shape type 1 and text, four band ids 32, algorithm data text, units 7, colour 4.
constexpr std::int64_t cMinFormatRecord =
    16 + 12 + 3 * cEmptyString + 1 + 4 + 8 + 8 + 20 + 4 + 1 + cEmptyString + 32 + cEmptyString + 7 + 4;
// A defect or hole: four Cardinals.
constexpr std::int64_t cDefectRecord = 16;
// Sheet record: ids 16, sizes 8, quantity and stack 8, ornament 1, two texts, edging and edge distances 32,
// priority and cut-shift limits 12, two prices 20, custom data and algorithm data texts, units 7, two counts 8.
constexpr std::int64_t cMinSheetRecord = 16 + 8 + 8 + 1 + 2 * cEmptyString + 32 + 12 + 20 + 2 * cEmptyString + 7 + 8;

// Looks up a stored id in one of the link maps. A missing map, an unknown id and an entry that
// itself holds a null pointer all give null, so callers need no separate test for these cases.
template <typename TMap>
typename TMap::mapped_type Find(const TMap* aMap, std::int64_t aId) {
  if (aMap == nullptr) return nullptr;
  const auto lIt = aMap->find(aId);
  return lIt == aMap->end() ? nullptr : lIt->second;
}

// Gives the id to store for a reference, with -1 standing for a null pointer. LoadFormats relies
// on that value to tell a format without a project from one whose project is unknown.
template <typename T>
std::int64_t IdOf(const std::shared_ptr<T>& aObject) {
  return aObject ? aObject->GetId() : -1;
}

// Turns a stored byte into an enum value. The range test comes before the cast, so an ordinal
// outside the enum never gets into a units record; with four values, 0 to 3 pass and 4 raises.
template <typename TEnum>
TEnum ReadUnit(std::uint8_t aOrdinal) {
  if (aOrdinal >= EnumCount<TEnum>()) throw Exception("Unknown units!");
  return static_cast<TEnum>(aOrdinal);
}

// Missing data is written as an empty text with the default units, so the record has the same
// elements whether or not the object carries algorithm data.
void WriteAlgorithmData(TZrBinaryStream& aStream, const std::shared_ptr<IKvAlgorithmData>& aData) {
  std::string lText;
  TDefaultUnits lUnits = KvDefaultUnits;
  if (aData) aData->GetDataAndUnits(lText, lUnits);
  aStream.WriteString(lText);
  TProjectFile::WriteUnits(aStream, lUnits);
}

// Takes the text and the seven unit bytes from the stream before looking at aData. With a null
// aData the values are dropped, but the stream still stands at the next element.
void ReadAlgorithmData(TZrBinaryStream& aStream, const std::shared_ptr<IKvAlgorithmData>& aData) {
  const std::string lText = aStream.ReadString();
  const TDefaultUnits lUnits = TProjectFile::ReadUnits(aStream);
  if (aData) aData->SetDataAndUnits(lText, lUnits);
}

// The edge bands that a shape text names, taken from the band map (the text's own look-up goes to the process's
// data module, which need not hold the bands of the file).
void LinkShapeBands(IShape& aShape, const std::string& aText, const TProjectFileLinks& aLinks) {
  TKvJson lJson;
  try {
    lJson = TKvJsonText::Parse(aText);
  } catch (const Exception&) {
    // A text that does not parse as JSON names no bands that could be linked, so the shape stays
    // as its class created it and the load goes on.
    return;
  }
  const auto lVeneers = lJson.is_object() ? lJson.find("veneers") : lJson.end();
  // The object test stands first because lVeneers may only be dereferenced once it is known to
  // point at a real entry.
  if (!lJson.is_object() || lVeneers == lJson.end() || !lVeneers->is_object()) return;
  std::string lName, lCaption;
  bool lEnabled = false;
  // Edges are matched by name, not by position in the text. An edge whose name is absent, or whose
  // value is not an integer, keeps the band it already has; an integer id that the band map lacks
  // sets a null band.
  for (std::int32_t i = 0; i < aShape.GetEdgeCount(); ++i) {
    aShape.GetEdgeInfo(i, lName, lCaption, lEnabled);
    const auto lId = lVeneers->find(lName);
    if (lId == lVeneers->end() || !lId->is_number_integer()) continue;
    aShape.SetEdgeBandByIndex(i, Find(aLinks.Bands, lId->get<std::int64_t>()));
  }
}

// Builds the shape from its stored type and text. Type stNone gives no shape and ignores the text,
// which the caller has already taken from the stream. The range test must precede the use of
// ShapeClasses, since the type indexes that table; a type in range without a registered class is
// refused as well.
std::shared_ptr<IShape> ReadShape(std::uint8_t aType, const std::string& aText, const TProjectFileLinks& aLinks) {
  if (aType == stNone) return nullptr;
  if (aType >= EnumCount<TShapeType>() || ShapeClasses[aType] == nullptr) throw Exception("Unknown shape type!");
  std::shared_ptr<IShape> lShape = ShapeClasses[aType]->CreateFromString(aText, KvDefaultUnits);
  LinkShapeBands(*lShape, aText, aLinks);
  return lShape;
}

// Serves both defects and holes. A null list is written as count 0, which reads back as an empty
// list. Each entry takes 16 bytes, the size that ReadDefects passes to ReadCount.
void WriteDefects(TZrBinaryStream& aStream, const std::shared_ptr<ISheetDefects>& aDefects) {
  const std::int32_t lCount = aDefects ? aDefects->GetCount() : 0;
  aStream.WriteInteger(lCount);
  for (std::int32_t i = 0; i < lCount; ++i) {
    const std::shared_ptr<ISheetDefect> lD = aDefects->GetItems(i);
    aStream.WriteCardinal(lD->GetPosX());
    aStream.WriteCardinal(lD->GetPosY());
    aStream.WriteCardinal(lD->GetLength());
    aStream.WriteCardinal(lD->GetWidth());
  }
}

// Entries are created by the sheet list aTarget and added to aDefects. When aDefects is null they
// are still read and then dropped, which keeps the stream aligned for what follows.
void ReadDefects(TZrBinaryStream& aStream, ISheets& aTarget, const std::shared_ptr<ISheetDefects>& aDefects) {
  const std::int32_t lCount = aStream.ReadCount(cDefectRecord);
  for (std::int32_t i = 0; i < lCount; ++i) {
    std::shared_ptr<ISheetDefect> lD = aTarget.CreateDefect();
    lD->BeginUpdate();
    lD->SetPosX(aStream.ReadCardinal());
    lD->SetPosY(aStream.ReadCardinal());
    lD->SetLength(aStream.ReadCardinal());
    lD->SetWidth(aStream.ReadCardinal());
    lD->EndUpdate();
    if (aDefects) aDefects->Add(lD);
  }
}

// Writes four Integers in the order west, north, east, south. The caller picks the value that
// stands for a missing rectangle: SaveSheets uses 0 for the edging and -1 for the smallest edge
// distance.
void WriteSides(TZrBinaryStream& aStream, const std::shared_ptr<IRectangle>& aSides, std::int32_t aAbsent) {
  aStream.WriteInteger(aSides ? aSides->GetWest() : aAbsent);
  aStream.WriteInteger(aSides ? aSides->GetNorth() : aAbsent);
  aStream.WriteInteger(aSides ? aSides->GetEast() : aAbsent);
  aStream.WriteInteger(aSides ? aSides->GetSouth() : aAbsent);
}

void ReadSides(TZrBinaryStream& aStream, const std::shared_ptr<IRectangle>& aSides) {
  // All four values are read before the null test, in the order WriteSides wrote them. Declarators
  // are evaluated from left to right, so west comes before north and east before south.
  const std::int32_t lWest = aStream.ReadInteger(), lNorth = aStream.ReadInteger();
  const std::int32_t lEast = aStream.ReadInteger(), lSouth = aStream.ReadInteger();
  if (!aSides) return;
  aSides->BeginUpdate();
  aSides->SetWest(lWest);
  aSides->SetNorth(lNorth);
  aSides->SetEast(lEast);
  aSides->SetSouth(lSouth);
  aSides->EndUpdate();
}

// The materials and bands of the model by id, for the look-ups of a whole file.
TProjectFileMaterialMap MaterialMapOf(const std::shared_ptr<IMaterials>& aMaterials) {
  TProjectFileMaterialMap lMap;
  if (aMaterials)
    for (std::int32_t i = 0; i < aMaterials->GetCount(); ++i) {
      const std::shared_ptr<IMaterial> lM = aMaterials->GetItems(i);
      // Assignment through the index lets the last material win if two share an id.
      lMap[lM->GetId()] = lM;
    }
  return lMap;
}

TProjectFileBandMap BandMapOf(const std::shared_ptr<IBands>& aBands) {
  TProjectFileBandMap lMap;
  if (aBands)
    for (std::int32_t i = 0; i < aBands->GetCount(); ++i) {
      const std::shared_ptr<IBand> lB = aBands->GetItems(i);
      lMap[lB->GetId()] = lB;
    }
  return lMap;
}

}  // namespace

// ---- Elements ----------------------------------------------------------------------------------------------------

void TProjectFile::WriteUnits(TZrBinaryStream& aStream, const TDefaultUnits& aUnits) {
  // The order of these seven bytes is part of the stored format; ReadUnits assigns them by index,
  // so a change here needs the same change there.
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Time));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Percent));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Length));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Field));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Angle));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Price));
  aStream.WriteByte(static_cast<std::uint8_t>(aUnits.Weight));
}

TDefaultUnits TProjectFile::ReadUnits(TZrBinaryStream& aStream) {
  std::uint8_t lBytes[7];
  // The whole record is taken first and checked afterwards, one unit kind at a time, each against
  // the size of its own enum.
  for (std::uint8_t& lB : lBytes) lB = aStream.ReadByte();
  TDefaultUnits lUnits;
  lUnits.Time = ReadUnit<TTimeUnits>(lBytes[0]);
  lUnits.Percent = ReadUnit<TPercentUnits>(lBytes[1]);
  lUnits.Length = ReadUnit<TLengthUnits>(lBytes[2]);
  lUnits.Field = ReadUnit<TFieldUnits>(lBytes[3]);
  lUnits.Angle = ReadUnit<TAngleUnits>(lBytes[4]);
  lUnits.Price = ReadUnit<TPriceUnits>(lBytes[5]);
  lUnits.Weight = ReadUnit<TWeightUnits>(lBytes[6]);
  return lUnits;
}

std::int64_t TProjectFile::BytesLeft(TZrBinaryStream& aStream) { return aStream.BytesLeft(); }

std::int32_t TProjectFile::ReadCount(TZrBinaryStream& aStream, std::int64_t aMinRecordSize) {
  return aStream.ReadCount(aMinRecordSize);
}

// ---- Formats -----------------------------------------------------------------------------------------------------

void TProjectFile::SaveFormats(TZrBinaryStream& aStream, const IFormats& aFormats) {
  // The section starts with its own version, so it can be read apart from a whole file. A change
  // to the elements below must be matched in LoadFormats, in cMinFormatRecord and in
  // ModuleVersion.
  aStream.WriteWord(ModuleVersion);
  aStream.WriteInteger(aFormats.GetCount());
  for (std::int32_t i = 0; i < aFormats.GetCount(); ++i) {
    const std::shared_ptr<IFormat> lF = aFormats.GetItems(i);
    aStream.WriteInt64(lF->GetId());
    aStream.WriteInt64(IdOf(lF->GetProject()));
    aStream.WriteCardinal(lF->GetQuantity());
    aStream.WriteCardinal(lF->GetWidth());
    aStream.WriteCardinal(lF->GetLength());
    aStream.WriteString(lF->GetColor());
    aStream.WriteString(lF->GetIdentifier());
    aStream.WriteString(lF->GetDescription());
    aStream.WriteByte(lF->GetOrnament());
    aStream.WriteInteger(lF->GetPriority());
    aStream.WriteInt64(IdOf(lF->GetMaterial()));
    aStream.WriteCardinal(lF->GetSurplus());
    aStream.WriteCardinal(lF->GetMargin());
    aStream.WriteExtended(lF->GetWeight());
    aStream.WriteExtended(lF->GetWeightModifier());
    aStream.WriteWord(lF->GetGroup());
    aStream.WriteWord(lF->GetOrder());
    const std::shared_ptr<IShape> lShape = lF->GetShape();
    // The 0 written for a missing shape has to be the ordinal of stNone, which ReadShape turns
    // back into no shape. The text is written in either case, empty without a shape.
    aStream.WriteByte(lShape ? static_cast<std::uint8_t>(lShape->GetShapeType()) : 0);
    aStream.WriteString(lShape ? lShape->SaveToString(luDefault, auDefault) : std::string());
    const std::shared_ptr<IBanding> lBanding = lF->GetBanding();
    // A missing banding and a banding with an empty side both store -1, so reading cannot tell the
    // two apart.
    aStream.WriteInt64(lBanding ? IdOf(lBanding->GetWest()) : -1);
    aStream.WriteInt64(lBanding ? IdOf(lBanding->GetNorth()) : -1);
    aStream.WriteInt64(lBanding ? IdOf(lBanding->GetEast()) : -1);
    aStream.WriteInt64(lBanding ? IdOf(lBanding->GetSouth()) : -1);
    WriteAlgorithmData(aStream, lF->GetAlgorithmData());
    aStream.WriteInteger(lF->GetPreviewColor());
  }
}

// Reads each record into a new format and adds it to the target only once it is complete. Most
// values go into locals first; the algorithm data and the preview colour, which end the record,
// are read while the format is already being updated.
void TProjectFile::LoadFormats(TZrBinaryStream& aStream, IFormats& aTarget, const TProjectFileLinks& aLinks) {
  aStream.ReadModuleVersion({ModuleVersion});
  // The smallest record is 137 bytes, all texts being empty. With 1370 bytes left, a count of 10
  // is accepted and 11 is refused before any format is created.
  const std::int32_t lCount = aStream.ReadCount(cMinFormatRecord);
  for (std::int32_t i = 0; i < lCount; ++i) {
    std::shared_ptr<IFormat> lF = aTarget.CreateFormat();
    const std::int64_t lId = aStream.ReadInt64();
    const std::int64_t lProjectId = aStream.ReadInt64();
    const std::uint32_t lQuantity = aStream.ReadCardinal();
    const std::uint32_t lWidth = aStream.ReadCardinal();
    const std::uint32_t lLength = aStream.ReadCardinal();
    const std::string lColor = aStream.ReadString();
    const std::string lIdentifier = aStream.ReadString();
    const std::string lDescription = aStream.ReadString();
    const std::uint8_t lOrnament = aStream.ReadByte();
    // A format's ornament is a set of bits, so it is tested against the mask of known bits; a
    // sheet stores a single ordinal instead and is tested by range.
    if ((lOrnament & ~AllOrnaments) != 0) throw Exception("Unknown ornament!");
    const std::int32_t lPriority = aStream.ReadInteger();
    const std::int64_t lMaterialId = aStream.ReadInt64();
    const std::uint32_t lSurplus = aStream.ReadCardinal();
    const std::uint32_t lMargin = aStream.ReadCardinal();
    const double lWeight = aStream.ReadExtended();
    const double lWeightModifier = aStream.ReadExtended();
    const std::uint16_t lGroup = aStream.ReadWord();
    const std::uint16_t lOrder = aStream.ReadWord();
    const std::uint8_t lShapeType = aStream.ReadByte();
    const std::string lShapeText = aStream.ReadString();
    std::int64_t lBandIds[4];  // west, north, east, south
    for (std::int64_t& lBandId : lBandIds) lBandId = aStream.ReadInt64();

    // From here every way out must pass through EndUpdate. The reads above can raise without that,
    // because the update has not begun.
    lF->BeginUpdate();
    try {
      lF->SetId(lId);
      std::shared_ptr<IProject> lProject = Find(aLinks.Projects, lProjectId);
      // With a project map holding only id 7, a stored 7 gives that project and a stored 9 gives
      // DefProject. A stored -1 gives neither, and the format keeps whatever project CreateFormat
      // left it with.
      if (!lProject && lProjectId != -1) lProject = aLinks.DefProject;
      if (lProject) lF->SetProject(lProject);
      lF->SetMaterial(Find(aLinks.Materials, lMaterialId));
      lF->SetQuantity(lQuantity);
      lF->SetWidth(lWidth);
      lF->SetLength(lLength);
      lF->SetColor(lColor);
      lF->SetIdentifier(lIdentifier);
      lF->SetDescription(lDescription);
      lF->SetOrnament(lOrnament);
      lF->SetPriority(lPriority);
      lF->SetSurplus(lSurplus);
      lF->SetMargin(lMargin);
      lF->SetWeight(lWeight);
      lF->SetWeightModifier(lWeightModifier);
      lF->SetGroup(lGroup);
      lF->SetOrder(lOrder);
      lF->SetShape(ReadShape(lShapeType, lShapeText, aLinks));
      // The band ids have already been read, so a format without a banding object simply drops
      // them.
      if (const std::shared_ptr<IBanding> lBanding = lF->GetBanding()) {
        lBanding->SetWest(Find(aLinks.Bands, lBandIds[0]));
        lBanding->SetNorth(Find(aLinks.Bands, lBandIds[1]));
        lBanding->SetEast(Find(aLinks.Bands, lBandIds[2]));
        lBanding->SetSouth(Find(aLinks.Bands, lBandIds[3]));
      }
      ReadAlgorithmData(aStream, lF->GetAlgorithmData());
      lF->SetPreviewColor(aStream.ReadInteger());
    } catch (...) {
      // Closes the update before passing the failure on, for instance an unknown shape type or
      // unit. The unfinished format is not added to the target.
      lF->EndUpdate();
      throw;
    }
    lF->EndUpdate();
    aTarget.Add(lF);
  }
}

// ---- Sheets ------------------------------------------------------------------------------------------------------

void TProjectFile::SaveSheets(TZrBinaryStream& aStream, const ISheets& aSheets) {
  // Carries its own version like the formats section. The elements below must stay in step with
  // LoadSheets and cMinSheetRecord.
  aStream.WriteWord(ModuleVersion);
  aStream.WriteInteger(aSheets.GetCount());
  for (std::int32_t i = 0; i < aSheets.GetCount(); ++i) {
    const std::shared_ptr<ISheet> lS = aSheets.GetItems(i);
    aStream.WriteInt64(lS->GetId());
    aStream.WriteInt64(IdOf(lS->GetMaterial()));
    aStream.WriteCardinal(lS->GetLength());
    aStream.WriteCardinal(lS->GetWidth());
    aStream.WriteInteger(lS->GetQuantity());
    aStream.WriteCardinal(lS->GetStackSize());
    aStream.WriteByte(static_cast<std::uint8_t>(lS->GetOrnament()));
    aStream.WriteString(lS->GetIdentifier());
    aStream.WriteString(lS->GetDescription());
    WriteSides(aStream, lS->GetEdging(), 0);
    WriteSides(aStream, lS->GetMinEdgeDistance(), -1);
    aStream.WriteInteger(lS->GetPriority());
    aStream.WriteInteger(lS->GetCutShiftHorzLimit());
    aStream.WriteInteger(lS->GetCutShiftVertLimit());
    aStream.WriteExtended(lS->GetExtractionCost());
    aStream.WriteExtended(lS->GetPricePerSqM());
    aStream.WriteString(lS->GetCustomData());
    WriteAlgorithmData(aStream, lS->GetAlgorithmData());
    WriteDefects(aStream, lS->GetDefects());
    WriteDefects(aStream, lS->GetHoles());
  }
}

void TProjectFile::LoadSheets(TZrBinaryStream& aStream, ISheets& aTarget, const TProjectFileLinks& aLinks) {
  aStream.ReadModuleVersion({ModuleVersion});
  // The smallest sheet record is 128 bytes, with empty texts and no defects or holes. With 1280
  // bytes left, the largest count accepted is 10.
  const std::int32_t lCount = aStream.ReadCount(cMinSheetRecord);
  for (std::int32_t i = 0; i < lCount; ++i) {
    std::shared_ptr<ISheet> lS = aTarget.CreateSheet();
    const std::int64_t lId = aStream.ReadInt64();
    const std::int64_t lMaterialId = aStream.ReadInt64();
    // Unlike LoadFormats, most values go straight from the stream into the sheet. Each read is a
    // statement of its own, which fixes the order, and a failed read ends in the catch block
    // below.
    lS->BeginUpdate();
    try {
      lS->SetId(lId);
      lS->SetMaterial(Find(aLinks.Materials, lMaterialId));
      lS->SetLength(aStream.ReadCardinal());
      lS->SetWidth(aStream.ReadCardinal());
      lS->SetQuantity(aStream.ReadInteger());
      lS->SetStackSize(aStream.ReadCardinal());
      const std::uint8_t lOrnament = aStream.ReadByte();
      if (lOrnament >= EnumCount<TOrnament>()) throw Exception("Unknown ornament!");
      lS->SetOrnament(static_cast<TOrnament>(lOrnament));
      lS->SetIdentifier(aStream.ReadString());
      lS->SetDescription(aStream.ReadString());
      ReadSides(aStream, lS->GetEdging());
      ReadSides(aStream, lS->GetMinEdgeDistance());
      lS->SetPriority(aStream.ReadInteger());
      lS->SetCutShiftHorzLimit(aStream.ReadInteger());
      lS->SetCutShiftVertLimit(aStream.ReadInteger());
      lS->SetExtractionCost(aStream.ReadExtended());
      lS->SetPricePerSqM(aStream.ReadExtended());
      lS->SetCustomData(aStream.ReadString());
      ReadAlgorithmData(aStream, lS->GetAlgorithmData());
      // Entries the new sheet may already hold are removed, so that it ends up with exactly the
      // stored ones. The section is read even if the sheet has no such list.
      if (lS->GetDefects()) lS->GetDefects()->Clear();
      ReadDefects(aStream, aTarget, lS->GetDefects());
      if (lS->GetHoles()) lS->GetHoles()->Clear();
      ReadDefects(aStream, aTarget, lS->GetHoles());
    } catch (...) {
      lS->EndUpdate();
      throw;
    }
    lS->EndUpdate();
    aTarget.Add(lS);
  }
}

// ---- Whole file --------------------------------------------------------------------------------------------------

bool TProjectFile::IsMyFile(const std::string& aFileName) {
  try {
    std::ifstream lFile(aFileName, std::ios::binary);
    if (!lFile) return false;
    TZrBinaryStream lStream(static_cast<std::istream&>(lFile));
    // Only the leading four bytes are examined; the version and the rest are left to Load, which
    // can still refuse a file accepted here.
    return lStream.ReadLongInt() == FileId;
  } catch (...) {
    // An exception from reading, as for a file too short to hold the id, counts as "not this
    // format".
    return false;
  }
}

void TProjectFile::Save(const std::string& aFileName, const TProjectFileModel& aModel) {
  // Opening with trunc empties an existing file before the first element is written.
  std::ofstream lFile(aFileName, std::ios::binary | std::ios::trunc);
  if (!lFile) throw EFCreateError("Failed to create file \"" + aFileName + "\"!");
  TZrBinaryStream lStream(static_cast<std::ostream&>(lFile));
  lStream.WriteLongInt(FileId);
  lStream.WriteWord(ModuleVersion);
  const std::shared_ptr<IProject>& lP = aModel.Project;
  // Without a project the record keeps its full layout: id -1, empty texts, zero dates and
  // ordinals 0 for priority and state.
  lStream.WriteInt64(IdOf(lP));
  lStream.WriteString(lP ? lP->GetTitle() : std::string());
  lStream.WriteString(lP ? lP->GetDescription() : std::string());
  lStream.WriteByte(lP ? static_cast<std::uint8_t>(lP->GetPriority()) : 0);
  lStream.WriteDateTime(lP ? lP->GetCreateDate() : 0.0);
  lStream.WriteDateTime(lP ? lP->GetTargetDate() : 0.0);
  lStream.WriteByte(lP ? static_cast<std::uint8_t>(lP->GetState()) : 0);
  if (aModel.Formats)
    SaveFormats(lStream, *aModel.Formats);
  else {
    // A missing list is stored as an empty section, version and count 0, because Load expects both
    // sections in every file.
    lStream.WriteWord(ModuleVersion);
    lStream.WriteInteger(0);
  }
  if (aModel.Sheets)
    SaveSheets(lStream, *aModel.Sheets);
  else {
    lStream.WriteWord(ModuleVersion);
    lStream.WriteInteger(0);
  }
  // Written data may still sit in the stream's buffer. Flushing first makes a late failure, such
  // as a full disk, show in the stream state, where the next test can raise it; the destructor
  // would not report it.
  lFile.flush();
  if (!lFile) throw EStreamError("Stream write error");
}

void TProjectFile::Load(const std::string& aFileName, const TProjectFileModel& aModel) {
  std::ifstream lFile(aFileName, std::ios::binary);
  if (!lFile) throw EFOpenError("Cannot open file \"" + aFileName + "\"!");
  TZrBinaryStream lStream(static_cast<std::istream&>(lFile));
  if (lStream.ReadLongInt() != FileId) throw Exception("Wrong file format!");
  lStream.ReadModuleVersion({ModuleVersion});
  const std::int64_t lProjectId = lStream.ReadInt64();
  const std::string lTitle = lStream.ReadString();
  const std::string lDescription = lStream.ReadString();
  const std::uint8_t lPriority = lStream.ReadByte();
  const double lCreateDate = lStream.ReadDateTime();
  const double lTargetDate = lStream.ReadDateTime();
  const std::uint8_t lState = lStream.ReadByte();
  // Both ordinals are checked before the casts and before the project is changed, so a refused
  // project record leaves the model as it was. A failure in a later section comes after the
  // project has taken its new values.
  if (lPriority >= EnumCount<TProjectPriority>() || lState >= EnumCount<TProjectState>())
    throw Exception("Wrong file format!");
  // The stored id is not given to the project, which keeps its own. It serves below only as the
  // key for linking the formats.
  if (const std::shared_ptr<IProject>& lP = aModel.Project) {
    lP->BeginUpdate();
    lP->SetTitle(lTitle);
    lP->SetDescription(lDescription);
    lP->SetPriority(static_cast<TProjectPriority>(lPriority));
    lP->SetCreateDate(lCreateDate);
    lP->SetTargetDate(lTargetDate);
    lP->SetState(static_cast<TProjectState>(lState));
    lP->EndUpdate();
  }
  // Ties the id from the file to the project of the model. If the file stores 5 and the model's
  // project has id 12, formats stored with 5 are attached to project 12.
  const TProjectFileProjectMap lProjects{{lProjectId, aModel.Project}};
  const TProjectFileMaterialMap lMaterials = MaterialMapOf(aModel.Materials);
  const TProjectFileBandMap lBands = BandMapOf(aModel.Bands);
  // The links hold plain pointers to the three maps, which therefore must outlive both section
  // reads. DefProject is the same project, so formats stored with another project id, other than
  // -1, end up there too.
  const TProjectFileLinks lLinks{&lProjects, &lMaterials, &lBands, aModel.Project};
  if (aModel.Formats)
    LoadFormats(lStream, *aModel.Formats, lLinks);
  else {
    // The sheets section follows directly and its start is not recorded anywhere, so unwanted
    // formats must be read through to reach it. The temporary list takes them and is discarded
    // with the block.
    TFormatsMemory lIgnored;
    LoadFormats(lStream, lIgnored, lLinks);
  }
  if (aModel.Sheets)
    LoadSheets(lStream, *aModel.Sheets, lLinks);
  else {
    // Nothing follows this section, but reading it into a temporary list still raises the same
    // errors for a damaged file as a load that keeps the sheets.
    TSheetsMemory lIgnored;
    LoadSheets(lStream, lIgnored, lLinks);
  }
}
