// The output of an optimisation: the result of the best task as one JSON object (header, statistics, one entry
// per used sheet with its pieces, remnants and cuts) and the per-job file with the outline of every input piece.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonText.h"

class IFormats;
class TUsedSheet;
class TUsedSheets;

// What the output reads of the task whose result it writes: its used sheets in output order and the figures of
// one stock item of each (not multiplied by the used sheet's quantity).
class INxOutputTask {
 public:
  virtual ~INxOutputTask() = default;
  virtual TUsedSheets& GetUsedSheets() = 0;
  // Total, used, wasted and recyclable area of one stock item of a sheet material.
  virtual void CalcFields(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                          std::int64_t& aRecyclable) = 0;
  // The same as lengths, for one-dimensional stock.
  virtual void CalcLengths(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                           std::int64_t& aRecyclable) = 0;
  // Number and total length of the cuts of one stock item (computed when none are held).
  virtual void GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) = 0;
};

// The figures of a plain list of used sheets, from the layout model itself: the stock fields of each entry; for
// one-dimensional stock the same fields over the bar's width (a mitred piece counts the area of its outline).
class TNxUsedSheetsOutputTask : public INxOutputTask {
 public:
  explicit TNxUsedSheetsOutputTask(TUsedSheets& aUsedSheets) : theUsedSheets(aUsedSheets) {}
  TUsedSheets& GetUsedSheets() override { return theUsedSheets; }
  void CalcFields(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                  std::int64_t& aRecyclable) override;
  void CalcLengths(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                   std::int64_t& aRecyclable) override;
  void GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) override;

 private:
  TUsedSheets& theUsedSheets;
};

// The header members the engine object supplies.
struct TNxOutputHeader {
  // Major, minor, release and build joined by points.
  std::string ApplicationVersion;
  // End of the last optimisation as a day count (days since 1899-12-30, UTC); 0 before any has ended, and then
  // the date and the duration are written as null.
  double OptimizationDate = 0;
  std::int64_t OptimizationTimeMs = 0;
  // The input's pieces. With them the statistics of a result say how many pieces it places and leaves, and
  // which are left ("usedPieceCount", "leftPieceCount", "leftPieces"), as a plan short of pieces must say so.
  const IFormats* Pieces = nullptr;
};

class TNxOutput {
 public:
  TNxOutput() = delete;

  // Fills aData with the output object. Without aTask only the header members are written. Missing cuts of a
  // used sheet are computed and kept on it. Failures pass on; aData may then hold a part of the object.
  static void SaveOutput(INxOutputTask* aTask, TKvJson& aData, const TNxOutputHeader& aHeader,
                         const TDefaultUnits& aDefUnits);
  // The object as compact UTF-8 JSON text (no byte-order mark) in the file, replacing it whole (an earlier file
  // stays when the write fails); to standard output (flushed) when the trimmed file name is empty. EFCreateError
  // naming the file and the system's reason when it cannot be written. Result true.
  static bool SaveOutput(INxOutputTask* aTask, const std::string& aFileName, const TNxOutputHeader& aHeader,
                         const TDefaultUnits& aDefUnits);

  // The shapes of the input pieces: [{"pieceId", "path"}] in repository order, each path the gross outline
  // unturned, unmirrored and not moved; characters below 32 and above 127 escaped.
  static TKvJson BuildShapes(const IFormats& aFormats);
  static std::string ShapesText(const IFormats& aFormats);
  // Writes "<aStorePath>/<aJobId>/shapes.json", creating the folders; false (nothing written) when the store
  // folder cannot be created. Other failures pass on.
  static bool SaveShapes(const IFormats& aFormats, const std::string& aStorePath, std::int64_t aJobId);

  // The output units: the default of each kind resolved (mm, sqmm, radians).
  static TDefaultUnits ResolveUnits(const TDefaultUnits& aDefUnits);
  // The output form of a day count: "YYYY-MM-DDThh:mm:ss.zzzZ".
  static std::string DateText(double aDateTime);
};
