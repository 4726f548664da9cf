// The input limits of the configuration's internals.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "uNxConfigLoader.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

// Wraps the fragment in a version 3 document, so {"maxInputSize":0} is loaded as
// {"version":3,"internals":{"maxInputSize":0}}. The caller's configuration is changed in place and
// keeps its values from one call to the next.
std::string LoadInternals(TNxGlobalConfig& aConfig, const std::string& aInternals) {
  std::istringstream lStream(R"({"version":3,"internals":)" + aInternals + "}");
  try {
    return TNxConfigLoader::Load(lStream, aConfig, {cpInternals}) ? "ok" : "false";
  } catch (const Exception& lError) {
    return lError.Message();
  }
}

TEST(NxConfigLoaderInputLimitsTest, TheLimitsAreReadAndMustBePositive) {
  TNxGlobalConfig lConfig{""};
  lConfig.SetDefaults();
  EXPECT_EQ(lConfig.GetMaxInputSize(), 256u * 1024 * 1024);
  EXPECT_EQ(lConfig.GetMaxInputDepth(), 512);
  EXPECT_EQ(lConfig.GetMaxTotalPieceQuantity(), 10'000'000u);
  EXPECT_EQ(lConfig.GetInternals()->MaxRunningTaskPieces, 1'500'000u);

  // None of these values is a default, so the checks after a refused value can tell "kept" from
  // "set back to the default". The cases below rest on them, hence the assertion.
  ASSERT_EQ(LoadInternals(lConfig, R"({"maxInputSize":1000,"maxInputDepth":20,"maxTotalPieceQuantity":30,)"
                                   R"("maxRunningTaskPieces":40})"),
            "ok");
  EXPECT_EQ(lConfig.GetInternals()->MaxRunningTaskPieces, 40u);
  EXPECT_EQ(lConfig.GetMaxInputSize(), 1000u);
  EXPECT_EQ(lConfig.GetMaxInputDepth(), 20);
  EXPECT_EQ(lConfig.GetMaxTotalPieceQuantity(), 30u);

  // The type is checked before the range. -1 does not fit the unsigned type of maxInputSize and
  // gets the message on the type, while -5 fits the signed type of maxInputDepth and is refused as
  // not greater than zero.
  const std::pair<const char*, const char*> lCases[] = {
      {R"({"maxInputSize":0})", "internals.maxInputSize must be greater than zero."},
      {R"({"maxInputDepth":0})", "internals.maxInputDepth must be greater than zero."},
      {R"({"maxInputDepth":-5})", "internals.maxInputDepth must be greater than zero."},
      {R"({"maxTotalPieceQuantity":0})", "internals.maxTotalPieceQuantity must be greater than zero."},
      {R"({"maxRunningTaskPieces":0})", "internals.maxRunningTaskPieces must be greater than zero."},
      {R"({"maxInputSize":"1MB"})", "internals.maxInputSize: expected TJSONNumber."},
      {R"({"maxInputSize":-1})", "internals.maxInputSize: expected an integer within the UInt64 range."},
      {R"({"maxInputDepth":1.5})", "internals.maxInputDepth: expected an integer within the Integer range."},
  };
  for (const auto& [lInternals, lMessage] : lCases) {
    EXPECT_EQ(LoadInternals(lConfig, lInternals), lMessage) << lInternals;
    // A refused value leaves the one read before.
    EXPECT_EQ(lConfig.GetMaxInputSize(), 1000u) << lInternals;
    EXPECT_EQ(lConfig.GetMaxInputDepth(), 20) << lInternals;
    EXPECT_EQ(lConfig.GetMaxTotalPieceQuantity(), 30u) << lInternals;
  }
}

}  // namespace
