/*
 * Switches are read through a lookup function, so these tests feed them from a map and leave the
 * process environment alone. The trace counter and the comparer for stair strip lengths are
 * checked on their own.
 */
#include "Velmar/Model/uKvVelmarSwitches.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Absent names must yield nullptr, as an unset variable would. The returned text points into aEnv,
// so it is valid only while that map lives.
TVelmarSwitches Read(const std::map<std::string, std::string>& aEnv) {
  return ReadVelmarSwitches([&](const char* aName) -> const char* {
    const auto lIt = aEnv.find(aName);
    return lIt == aEnv.end() ? nullptr : lIt->second.c_str();
  });
}

}  // namespace

TEST(VelmarSwitches, OnlyTheExactTextSwitches) {
  EXPECT_TRUE(Read({{"KV_VELMAR_STAIRORDER", "asc"}}).StairOrderAsc);
  EXPECT_FALSE(Read({{"KV_VELMAR_STAIRORDER", "ASC"}}).StairOrderAsc);
  // Each switch has its own exact text: "1" does not turn on the stair order, and "true" does not
  // turn on a switch that expects "1".
  EXPECT_FALSE(Read({{"KV_VELMAR_STAIRORDER", "1"}}).StairOrderAsc);
  EXPECT_FALSE(Read({{"KV_VELMAR_NO_FILLER_STEP", "true"}}).NoFillerStep);
  const TVelmarSwitches lAll = Read({{"KV_VELMAR_NO_EDGE_GATE", "1"},
                                     {"KV_VELMAR_BASELINE_HOLES", "1"},
                                     {"KV_VELMAR_NO_SUGGESTED_SCORE", "1"},
                                     {"KV_VELMAR_NO_REMN_BUDGET", "1"},
                                     {"KV_VELMAR_SUG_TRACE", "1"}});
  EXPECT_TRUE(lAll.NoEdgeGate && lAll.BaselineHoles && lAll.NoSuggestedScore && lAll.NoRemnBudget && lAll.SugTrace);
  // Switches that were not named stay off, so setting five does not spill over to others.
  EXPECT_FALSE(lAll.NoEdgeWeld || lAll.NoBottomAlign || lAll.StairOrderAsc);
}

TEST(VelmarSwitches, TraceKeysKeepTheirFirstOrderAndMergeByKey) {
  TVelmarCogTrace lTrace;
  for (const int lKey : {7, 3, 7}) lTrace.Count(lKey);
  // Key 7 was counted first and stays ahead of 3; the lines are not sorted by key.
  EXPECT_EQ(lTrace.Lines(), (std::vector<std::string>{"COGTRACE 7 2", "COGTRACE 3 1"}));
  TVelmarCogTrace lOther;
  lOther.Count(5);
  lOther.Count(3);
  // Key 3 is already known, so its counts add up to 2 in its old place, while the new key 5 goes
  // to the end even though the other trace met it first.
  lTrace.Merge(lOther);
  EXPECT_EQ(lTrace.Lines(), (std::vector<std::string>{"COGTRACE 7 2", "COGTRACE 3 2", "COGTRACE 5 1"}));
}

TEST(VelmarSwitches, StairStripComparer) {
  // By default the longer strip comes first, hence -1; the ascending flag reverses that, and equal
  // lengths tie.
  EXPECT_EQ(CompareStairStripLengths(6000, 4000, false), -1);
  EXPECT_EQ(CompareStairStripLengths(6000, 4000, true), 1);
  EXPECT_EQ(CompareStairStripLengths(5000, 5000, true), 0);
}
