// Path text reader: any input either reads or raises EConvertError; what reads writes a text that reads back
// to the same points, and measures and flattens without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "uZrExceptions.h"
#include "uZrPathData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  TZrPathData lPath;
  try {
    lPath.SetData(std::string_view(reinterpret_cast<const char*>(aData), aSize));
  } catch (const EConvertError&) {
    return 0;
  }
  const std::string lText = lPath.GetData();
  if (!(TZrPathData(lText) == lPath)) __builtin_trap();
  (void)lPath.GetBounds();
  (void)lPath.FlattenToPolygons();
  try {
    (void)lPath.FlattenToIntPolygons(TZrPathData::DefaultFlatness, 100);
  } catch (const ERangeError&) {
  }
  return 0;
}
