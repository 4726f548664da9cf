// Saved task state and project-file sections: any bytes either load or raise one of the system's exceptions;
// nothing else escapes and nothing is allocated beyond what the bytes can hold. The first byte chooses the
// reader: even for a task's saved state, odd for a formats section followed by a sheets section.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "Driver/uProjectFile.h"
#include "Driver/uTask.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheets.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheet.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// The stock and pieces the stored ids refer to: material 10, sheets 100 and 101, formats 1001 and 1002.
struct TModel {
  TModel() {
    theMaterial->SetId(10);
    theMaterial->SetKind(mk2D);
    for (const std::int64_t lId : {100, 101}) {
      auto lSheet = std::make_shared<TSheet>();
      lSheet->SetId(lId);
      lSheet->SetMaterial(theMaterial);
      lSheet->SetLength(280000);
      lSheet->SetWidth(207000);
      lSheet->SetQuantity(3);
      theSheets[lId] = lSheet;
    }
    for (const std::int64_t lId : {1001, 1002}) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetId(lId);
      lFormat->SetMaterial(theMaterial);
      lFormat->SetLength(72000);
      lFormat->SetWidth(56000);
      lFormat->SetQuantity(4);
      theFormats[lId] = lFormat;
    }
    theMaterials[10] = theMaterial;
  }

  std::shared_ptr<TMaterial> theMaterial = std::make_shared<TMaterial>();
  TTask::TStreamSheetMap theSheets;
  TTask::TStreamFormatMap theFormats;
  TTask::TStreamMaterialMap theMaterials;
  TTask::TStreamProjectMap theProjects;
  TTask::TStreamBandMap theBands;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  static TModel lModel;
  if (aSize == 0) return 0;
  std::istringstream lIn(std::string(reinterpret_cast<const char*>(aData) + 1, aSize - 1));
  TZrBinaryStream lStream(static_cast<std::istream&>(lIn));
  try {
    if (aData[0] % 2 == 0) {
      TTask lTask(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      lTask.Load(lStream, lModel.theSheets, lModel.theFormats, lModel.theProjects, lModel.theMaterials, lModel.theBands,
                 nullptr);
      // What was read saves again.
      std::ostringstream lOut;
      TZrBinaryStream lSave(static_cast<std::ostream&>(lOut));
      lTask.Save(lSave);
    } else {
      const TProjectFileLinks lLinks{&lModel.theProjects, &lModel.theMaterials, &lModel.theBands, nullptr};
      TFormatsMemory lFormats;
      TSheetsMemory lSheets;
      TProjectFile::LoadFormats(lStream, lFormats, lLinks);
      TProjectFile::LoadSheets(lStream, lSheets, lLinks);
      std::ostringstream lOut;
      TZrBinaryStream lSave(static_cast<std::ostream&>(lOut));
      TProjectFile::SaveFormats(lSave, lFormats);
      TProjectFile::SaveSheets(lSave, lSheets);
    }
  } catch (const Exception&) {
  }
  return 0;
}
