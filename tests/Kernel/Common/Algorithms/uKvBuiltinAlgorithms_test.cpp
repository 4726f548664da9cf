#include "uKvBuiltinAlgorithms.h"

#include <gtest/gtest.h>

#include "support/KvModelTestSupport.h"
#include "uDmCommonBase.h"
#include "uKvLinearAlgorithm.h"
#include "uKvRectanglesAlgorithm.h"

using KvModelTest::Outcome;

namespace {

TEST(BuiltinAlgorithmsTest, RegistrationRunsOncePerProcessAndLeavesEveryFamilyRegistered) {
  EXPECT_EQ(Outcome([] { RegisterBuiltinAlgorithms(); }), "ok");
  EXPECT_EQ(Outcome([] { RegisterBuiltinAlgorithms(); }), "ok");
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered(TKvRectanglesAlgorithm::cName));
  EXPECT_TRUE(TdmCommonBase::IsAlgorithmRegistered(TKvLinearAlgorithm::cName));
}

}  // namespace
