// The binary project file: a project's formats (pieces) and stock sheets, and the two section routines that a
// task's own saved state uses for the formats and sheets it keeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Base/uKvDefaultUnits.h"

class IBand;
class IBands;
class IFormats;
class IMaterial;
class IMaterials;
class IProject;
class ISheets;
class TZrBinaryStream;

using TProjectFileProjectMap = std::map<std::int64_t, std::shared_ptr<IProject>>;
using TProjectFileMaterialMap = std::map<std::int64_t, std::shared_ptr<IMaterial>>;
using TProjectFileBandMap = std::map<std::int64_t, std::shared_ptr<IBand>>;

// Where the project, material and band ids stored with formats and sheets are found while a section is read. A
// stored project id other than -1 (none) that is not found gives the default project; a material or band id that
// is not found gives none. Maps that are not given find nothing.
struct TProjectFileLinks {
  const TProjectFileProjectMap* Projects = nullptr;
  const TProjectFileMaterialMap* Materials = nullptr;
  const TProjectFileBandMap* Bands = nullptr;
  std::shared_ptr<IProject> DefProject;
};

// What a whole file is read into or written from. Save writes Project (title, description, priority, dates and
// state), every format of Formats and every sheet of Sheets. Load takes those values into Project, adds the
// read formats to Formats and the read sheets to Sheets (both under their stored ids); formats of the stored
// project belong to Project; materials and bands are looked up by id in Materials and Bands.
struct TProjectFileModel {
  std::shared_ptr<IProject> Project;
  std::shared_ptr<IFormats> Formats;
  std::shared_ptr<ISheets> Sheets;
  std::shared_ptr<IMaterials> Materials;
  std::shared_ptr<IBands> Bands;
};

class TProjectFile {
 public:
  TProjectFile() = delete;

  // The first four bytes of a project file, "SSID", read as a little-endian LongInt.
  static constexpr std::int32_t FileId = 0x44495353;
  // The module version that the sections and the file record are written with, and the only one they read.
  static constexpr std::uint16_t ModuleVersion = 65;

  // True when the file can be opened and begins with FileId; never raises.
  static bool IsMyFile(const std::string& aFileName);

  // The whole file. Load raises "Wrong file format!" for a file that does not begin with FileId, the section
  // messages below, and EFOpenError / EFCreateError when the file cannot be opened or created.
  static void Load(const std::string& aFileName, const TProjectFileModel& aModel);
  static void Save(const std::string& aFileName, const TProjectFileModel& aModel);

  // The formats section: module version, count, then one record per format in list order.
  static void SaveFormats(TZrBinaryStream& aStream, const IFormats& aFormats);
  // Adds the read formats to aTarget under their stored ids. Raises "Wrong module version!", "Unknown shape
  // type!", "Unknown ornament!", and "Error reading file!" for a short section or a count the stream cannot
  // hold; the formats read before a failure stay in aTarget.
  static void LoadFormats(TZrBinaryStream& aStream, IFormats& aTarget, const TProjectFileLinks& aLinks);

  // The stock sheets section, with each sheet's edging, edge distances, costs, defects and holes.
  static void SaveSheets(TZrBinaryStream& aStream, const ISheets& aSheets);
  // As LoadFormats, for sheets ("Wrong module version!", "Unknown ornament!", "Error reading file!", and the
  // sheet's own refusal of a priority or price out of range).
  static void LoadSheets(TZrBinaryStream& aStream, ISheets& aTarget, const TProjectFileLinks& aLinks);

  // The default-units record as seven Byte elements, and back; an ordinal out of range of its unit kind raises
  // "Unknown units!".
  static void WriteUnits(TZrBinaryStream& aStream, const TDefaultUnits& aUnits);
  static TDefaultUnits ReadUnits(TZrBinaryStream& aStream);

  // Bytes the stream has left to read, or -1 when it cannot tell.
  static std::int64_t BytesLeft(TZrBinaryStream& aStream);
  // An Integer element counting records of at least aMinRecordSize bytes each; "Error reading file!" for a
  // negative count or one that the rest of the stream cannot hold.
  static std::int32_t ReadCount(TZrBinaryStream& aStream, std::int64_t aMinRecordSize);
};
