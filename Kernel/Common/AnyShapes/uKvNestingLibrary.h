// The nesting library as the "any-shapes" algorithm calls it: a table of its functions, loaded on first use from
// the library file beside the program (never from a path of input or configuration), or filled by a test; and the
// library's text of a failed call raised as an exception.
#pragma once

#include <string>

#include "orlent_nesting.h"

// The functions of the library that the engine calls.
struct TKvNestingFunctions {
  TCreateNestingGroupFunc CreateNestingGroup = nullptr;
  TAddShapeFunc AddShape = nullptr;
  TAddShapePathFromPathPointsFunc AddShapePathFromPathPoints = nullptr;
  TInitializeNestingGroupFunc InitializeNestingGroup = nullptr;
  TDestroyNestingGroupFunc DestroyNestingGroup = nullptr;
  TCreateNestingInstanceFunc CreateNestingInstance = nullptr;
  TAddPieceFunc AddPiece = nullptr;
  TInstanceFunc Start = nullptr;
  TInstanceFunc Stop = nullptr;
  TInstanceFunc Pause = nullptr;
  TGetProgressFunc GetProgress = nullptr;
  TInstanceCountFunc GetResultPiecesCount = nullptr;
  TGetResultPieceFunc GetResultPiece = nullptr;
  TInstanceCountFunc GetUsableWasteRectanglesCount = nullptr;
  TGetUsableWasteRectangleFunc GetUsableWasteRectangle = nullptr;
  TInstanceFunc DestroyNestingInstance = nullptr;
  TNestingGetLastErrorFunc NestingGetLastError = nullptr;
};

class TKvNestingLibrary {
 public:
  static constexpr const char* cFileName = "liborlent-nesting-lib.so";

  // The table. Without one, loads the library file of DefaultPath first; a failure raises the load message and
  // the next call tries again.
  static TKvNestingFunctions Functions();
  // Loads the library file aPath (RTLD_NOW, RTLD_LOCAL) and makes its functions the table. "Cannot load the
  // nesting library \"<path>\": <reason>" when the file does not load, "Nesting library \"<path>\" has no function
  // \"<name>\"" when an export is missing; the table is then unchanged.
  static void LoadFrom(const std::string& aPath);
  // The library file in the folder of the running program (/proc/self/exe).
  static std::string DefaultPath();
  // For tests: a table of their own (every entry set), and back to no table (the next use loads the file).
  static void SetFunctions(const TKvNestingFunctions& aFunctions);
  static void ResetFunctions();
  // Whether a table is in place (loaded or set).
  static bool HasFunctions();

  // After a call of aFunctions that can fail: raises the library's text of the calling thread's last failure,
  // when there is one.
  static void CheckLastError(const TKvNestingFunctions& aFunctions);
};
