/*
 * Checks that built-in registration can be repeated and that the lookups by family name agree with
 * the family records. RegisterBuiltinAlgorithms fills process-wide registries, which the tests
 * read back through TdmCommonBase, TKvAlgorithm and LayoutFamilyRulesOf. Each test registers for
 * itself, so it can run alone or in any order. One test compares the answers with the records,
 * another with literal values, so a changed layout rule in a record still passes the former but
 * fails the latter.
 */
#include "Algorithms/uKvBuiltinAlgorithms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Algorithms/uKvAlgorithmFamily.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithm.h"
#include "Layout/uLayoutFamilyRules.h"
#include "Linear/uKvLinearAlgorithm.h"
#include "Rectangles/uKvRectanglesAlgorithm.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

TEST(BuiltinAlgorithmsTest, RegistrationRunsOncePerProcessAndLeavesEveryFamilyRegistered) {
  EXPECT_EQ(Outcome([] { RegisterBuiltinAlgorithms(); }), "ok");
  // The repeat must come back without an exception, since the other tests of this process register
  // again too.
  EXPECT_EQ(Outcome([] { RegisterBuiltinAlgorithms(); }), "ok");
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered(TKvRectanglesAlgorithm::cName));
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered(TKvLinearAlgorithm::cName));
}

// Every registry holds what the family's record says, and nothing else registers a family: the driver's answers
// and the layout checker's rules are the record's (or the defaults where the record leaves them).
TEST(BuiltinAlgorithmsTest, EveryRegistryIsFilledFromTheFamilysRecord) {
  RegisterBuiltinAlgorithms();
  std::set<std::string> lNames;
  for (const TKvAlgorithmFamily& lFamily : AlgorithmFamilies()) {
    SCOPED_TRACE(lFamily.Name);
    // insert().second is false when the name is already in the set; the lookups below go by name
    // alone and could not tell two such records apart.
    EXPECT_TRUE(lNames.insert(lFamily.Name).second) << "two records of one name";
    EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered(lFamily.Name));
    // An unset optional counts as true, so a family opts out only by storing false; the two
    // answers below follow the same rule.
    EXPECT_EQ(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize(lFamily.Name),
              lFamily.RequiresPieceMinCutSize.value_or(true));
    EXPECT_EQ(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(lFamily.Name),
              lFamily.SupportsSheetOptimizationPurpose.value_or(true));
    EXPECT_EQ(TKvAlgorithm::AlgorithmGroupsPieces(lFamily.Name), lFamily.GroupsPieces.value_or(true));
    EXPECT_EQ(TKvAlgorithm::HasPreGroupingPolicy(lFamily.Name), lFamily.PreGrouping != nullptr);
    const TLayoutFamilyRules lRules = LayoutFamilyRulesOf(lFamily.Name);
    EXPECT_EQ(lRules.FullCutsOnDevice, lFamily.LayoutRules.FullCutsOnDevice);
    EXPECT_EQ(lRules.StripRollCuts, lFamily.LayoutRules.StripRollCuts);
    EXPECT_EQ(lRules.DeviceCutRules, lFamily.LayoutRules.DeviceCutRules);
    EXPECT_EQ(lRules.DeviceFirstCutDirection, lFamily.LayoutRules.DeviceFirstCutDirection);
    EXPECT_EQ(lRules.DeviceCutLengthLimits, lFamily.LayoutRules.DeviceCutLengthLimits);
    EXPECT_EQ(lRules.PiecesInsideEdging, lFamily.LayoutRules.PiecesInsideEdging);
    EXPECT_EQ(lRules.Spacing, lFamily.LayoutRules.Spacing);
  }
}

// The layout rules that set the families apart, as the checker holds their layouts to them.
TEST(BuiltinAlgorithmsTest, TheFamiliesLayoutRules) {
  RegisterBuiltinAlgorithms();
  struct TCase {
    const char* Name;
    bool FullCuts, StripRoll, DeviceRules, FirstDirection, LengthLimits;
  };
  // Values follow the field order of TCase. The unknown name pins the defaults: full cuts, first
  // direction and length limits on, the other two off.
  const std::vector<TCase> lCases = {
      {"rectangles", true, false, false, true, true}, {"guillotine2D", true, false, true, true, true},
      {"stripes", true, false, true, false, false},   {"linear", true, false, false, true, true},
      {"any-shapes", true, false, false, true, true}, {"ostra", true, false, false, true, true},
      {"velmar", false, true, false, true, true},     {"no-such-family", true, false, false, true, true},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    const TLayoutFamilyRules lRules = LayoutFamilyRulesOf(c.Name);
    EXPECT_EQ(lRules.FullCutsOnDevice, c.FullCuts);
    EXPECT_EQ(lRules.StripRollCuts, c.StripRoll);
    EXPECT_EQ(lRules.DeviceCutRules, c.DeviceRules);
    EXPECT_EQ(lRules.DeviceFirstCutDirection, c.FirstDirection);
    EXPECT_EQ(lRules.DeviceCutLengthLimits, c.LengthLimits);
  }
  // Since an unset GroupsPieces reads as true, this holds only while the record stores an explicit
  // false.
  EXPECT_FALSE(TKvAlgorithm::AlgorithmGroupsPieces("any-shapes"));
  EXPECT_TRUE(TKvAlgorithm::AlgorithmGroupsPieces("rectangles"));
}

}  // namespace
