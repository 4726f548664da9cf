// The nesting library's table: loaded from a file by its path only, with a message naming the file and the reason
// when the file does not load or lacks a function; and the "any-shapes" adapter on the real library, where the
// results are the library's own.
#include "AnyShapes/uKvNestingLibrary.h"

#include <string>

#include <gtest/gtest.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"
#include "AnyShapes/uKvAnyShapeAlgorithm.h"
#include "Driver/uDmNxCommon.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceConfigList.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uLayoutChecker.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

std::string LoadError(const std::string& aPath) {
  try {
    TKvNestingLibrary::LoadFrom(aPath);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(KvNestingLibrary, TheDefaultFileLiesBesideTheProgram) {
  const std::string lPath = TKvNestingLibrary::DefaultPath();
  const std::string lSuffix = "/tests/liborlent-nesting-lib.so";
  ASSERT_GE(lPath.size(), lSuffix.size());
  EXPECT_EQ(lPath.substr(lPath.size() - lSuffix.size()), lSuffix) << lPath;
}

TEST(KvNestingLibrary, AFileThatDoesNotLoadOrLacksAFunctionIsNamedInTheMessage) {
  TKvNestingLibrary::ResetFunctions();
  const std::string lMissing = "/nonexistent/liborlent-nesting-lib.so";
  EXPECT_EQ(LoadError(lMissing).rfind("Cannot load the nesting library \"" + lMissing + "\": " + lMissing, 0), 0u)
      << LoadError(lMissing);
  // A library that loads but is not the nesting library.
  EXPECT_EQ(LoadError("libm.so.6"), "Nesting library \"libm.so.6\" has no function \"CreateNestingGroup\"");
  EXPECT_FALSE(TKvNestingLibrary::HasFunctions()) << "a failed load left a table";
  EXPECT_EQ(LoadError(ORLENT_NESTING_LIBRARY), "");
  EXPECT_TRUE(TKvNestingLibrary::HasFunctions());
  TKvNestingLibrary::ResetFunctions();
}

// A small job on the real library: every piece placed inside the sheet, no overlap, cuts along the outlines; a
// cancel before the run and a Configure without Run leave no instance behind.
TEST(KvNestingLibrary, TheAdapterDrivesTheRealLibrary) {
  RegisterBuiltinAlgorithms();
  TKvNestingLibrary::LoadFrom(ORLENT_NESTING_LIBRARY);
  TLayoutFixture lFixture(R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Router", "materialKind": "2d", "canCutAnyShapes": true}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 600, "quantity": 1}],
    "pieces": [{"id": 1, "materialId": 10, "quantity": 3, "shapeType": "any",
                "shape": {"format": "svg-path", "scale": 100, "path": "M0,0 L200,0 L200,50 L50,50 L50,150 L0,150 Z"}},
               {"id": 2, "materialId": 10, "length": 150, "width": 150, "quantity": 2, "shapeType": "circle",
                "shape": {}}]})");
  TKvPieceConfigList lFormats;
  lFormats.Add(1, 3);
  lFormats.Add(2, 2);
  TKvAnyShapeAlgorithm::Initialize(lFormats);
  EXPECT_EQ(TKvAnyShapeAlgorithm::GroupCount(), 1);
  TKvAlgorithmPieces lPieces;
  for (const std::int64_t lId : {1, 2})
    for (std::uint32_t q = 0; q < lFixture.Piece(lId)->GetQuantity(); ++q)
      lPieces.Add(new TKvAlgorithmPiece(lFixture.Piece(lId), false, 0, 0, 900, 0, 0, 0));
  const TTryConfig lTry("test");
  {
    TKvAnyShapeAlgorithm lAlgorithm(nullptr);
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    lAlgorithm.Cancel();
    bool lFinished = false;
    lAlgorithm.SetOnFinished([&](TKvAlgorithm*) { lFinished = true; });
    lAlgorithm.Run();
    EXPECT_TRUE(lFinished);
    EXPECT_FALSE(lAlgorithm.HasInstance());
    lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
    lAlgorithm.Reset();
    EXPECT_FALSE(lAlgorithm.HasInstance());
  }
  TKvAnyShapeAlgorithm lAlgorithm(nullptr);
  TUsedSheets lList;
  lAlgorithm.SetOnFoundBetter([&](TKvAlgorithm* aSender) {
    lList.Clear();
    lList.AddCopy(&aSender->GetUsedSheet(), -1);
  });
  lAlgorithm.Configure(lFixture.Sheet(100), lTry, lPieces, 0);
  lAlgorithm.Run();
  ASSERT_EQ(lList.Count(), 1);
  EXPECT_EQ(lList.GetItem(0)->GetUsedFormats().Count(), 5);
  const TLayoutChecker lChecker(lFixture.Module());
  EXPECT_EQ(LayoutFaultsText(lChecker.CheckSheet(*lList.GetItem(0))), "no faults");
  TKvAnyShapeAlgorithm::Finalize();
  TKvNestingLibrary::ResetFunctions();
}

}  // namespace
