/*
 * Binds the exports of the nesting library into a table of function pointers that the whole
 * process shares. Functions loads the table on first use, LoadFrom and SetFunctions replace it,
 * and ResetFunctions empties it, each under TableLock. Callers get a copy of the table and make
 * their library calls outside the lock.
 */
#include "AnyShapes/uKvNestingLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace {

// Not recursive: LoadLocked runs with it held and must not take it again.
std::mutex& TableLock() {
  static std::mutex lLock;
  return lLock;
}

std::optional<TKvNestingFunctions>& Table() {
  static std::optional<TKvNestingFunctions> lTable;
  return lTable;
}

// One export: its name and where its address goes.
template <typename TFunc>
void Bind(void* aHandle, const std::string& aPath, const char* aName, TFunc& aSlot) {
  void* lAddress = dlsym(aHandle, aName);
  // Throwing here means that BindAll never returns a half-filled table.
  if (lAddress == nullptr) throw Exception(fmt::format("Nesting library \"{}\" has no function \"{}\"", aPath, aName));
  aSlot = reinterpret_cast<TFunc>(lAddress);
}

TKvNestingFunctions BindAll(void* aHandle, const std::string& aPath) {
  TKvNestingFunctions lF;
  Bind(aHandle, aPath, "CreateNestingGroup", lF.CreateNestingGroup);
  Bind(aHandle, aPath, "AddShape", lF.AddShape);
  Bind(aHandle, aPath, "AddShapePathFromPathPoints", lF.AddShapePathFromPathPoints);
  Bind(aHandle, aPath, "InitializeNestingGroup", lF.InitializeNestingGroup);
  Bind(aHandle, aPath, "DestroyNestingGroup", lF.DestroyNestingGroup);
  Bind(aHandle, aPath, "CreateNestingInstance", lF.CreateNestingInstance);
  Bind(aHandle, aPath, "AddPiece", lF.AddPiece);
  Bind(aHandle, aPath, "Start", lF.Start);
  Bind(aHandle, aPath, "Stop", lF.Stop);
  Bind(aHandle, aPath, "Pause", lF.Pause);
  Bind(aHandle, aPath, "GetProgress", lF.GetProgress);
  Bind(aHandle, aPath, "GetResultPiecesCount", lF.GetResultPiecesCount);
  Bind(aHandle, aPath, "GetResultPiece", lF.GetResultPiece);
  Bind(aHandle, aPath, "GetUsableWasteRectanglesCount", lF.GetUsableWasteRectanglesCount);
  Bind(aHandle, aPath, "GetUsableWasteRectangle", lF.GetUsableWasteRectangle);
  Bind(aHandle, aPath, "DestroyNestingInstance", lF.DestroyNestingInstance);
  Bind(aHandle, aPath, "NestingGetLastError", lF.NestingGetLastError);
  return lF;
}

// Called with the table lock held.
void LoadLocked(const std::string& aPath) {
  // Clears an older error, so that the text read after dlopen belongs to that call.
  dlerror();
  // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and not a later
  // call.
  void* lHandle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lHandle == nullptr) {
    const char* lReason = dlerror();
    throw Exception(fmt::format("Cannot load the nesting library \"{}\": {}", aPath,
                                lReason != nullptr ? lReason : "unknown reason"));
  }
  try {
    // Assigned only after every export is bound; a throw leaves the former table in place.
    Table() = BindAll(lHandle, aPath);
  } catch (...) {
    dlclose(lHandle);
    throw;
  }
  // The library stays loaded for the life of the process: instances of other runs may still point into it.
}

}  // namespace

TKvNestingFunctions TKvNestingLibrary::Functions() {
  const std::lock_guard lGuard(TableLock());
  // Loading under the lock makes simultaneous first callers wait for one load.
  if (!Table()) LoadLocked(DefaultPath());
  return *Table();
}

void TKvNestingLibrary::LoadFrom(const std::string& aPath) {
  const std::lock_guard lGuard(TableLock());
  LoadLocked(aPath);
}

std::string TKvNestingLibrary::DefaultPath() {
  std::array<char, 4096> lBuffer{};
  const ssize_t lLength = readlink("/proc/self/exe", lBuffer.data(), lBuffer.size() - 1);
  std::string lProgram = lLength > 0 ? std::string(lBuffer.data(), static_cast<std::size_t>(lLength)) : std::string();
  const std::size_t lSlash = lProgram.rfind('/');
  // /opt/app/bin/tool gives /opt/app/bin; when readlink fails, lProgram is empty and the folder is
  // ".".
  const std::string lFolder = lSlash == std::string::npos ? std::string(".") : lProgram.substr(0, lSlash);
  return lFolder + "/" + cFileName;
}

void TKvNestingLibrary::SetFunctions(const TKvNestingFunctions& aFunctions) {
  const std::lock_guard lGuard(TableLock());
  Table() = aFunctions;
}

void TKvNestingLibrary::ResetFunctions() {
  const std::lock_guard lGuard(TableLock());
  // Only the table goes: the library is not closed, so copies handed out earlier keep valid
  // addresses.
  Table().reset();
}

bool TKvNestingLibrary::HasFunctions() {
  const std::lock_guard lGuard(TableLock());
  return Table().has_value();
}

void TKvNestingLibrary::CheckLastError(const TKvNestingFunctions& aFunctions) {
  // Asks the table that the caller used, so it needs no lock; an unset entry counts as no error.
  const char* lText = aFunctions.NestingGetLastError != nullptr ? aFunctions.NestingGetLastError() : nullptr;
  if (lText == nullptr || *lText == '\0') return;
  throw Exception(lText);
}
