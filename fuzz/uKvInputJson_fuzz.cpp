// Input loader: any bytes either load into the kernel data module's repositories or raise one of the system's
// exceptions; nothing else escapes, and clearing afterwards leaves every repository empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uKvInputJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "uZrExceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  const TKvInputLimits lLimits = TKvInputJson::Limits();
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  dmNxCommon = &lModule;
  try {
    const std::string_view lText(reinterpret_cast<const char*>(aData), aSize);
    TKvInputJson::CheckInputSize(lText.size(), "input", lLimits.MaxInputSize);
    const TKvJson lDocument = TKvInputJson::ParseInputText(lText, "input", lLimits.MaxInputDepth);
    TKvInputJson::LoadInput(lModule, lDocument);
  } catch (const Exception&) {
  }
  TKvInputJson::ClearInput(lModule);
  if (lModule.RawDevices()->GetCount() != 0 || lModule.RawBands()->GetCount() != 0 ||
      lModule.RawMaterials()->GetCount() != 0 || lModule.RawSheets()->GetCount() != 0 ||
      lModule.RawFormats()->GetCount() != 0)
    __builtin_trap();
  dmNxCommon = lPrevious;
  return 0;
}
