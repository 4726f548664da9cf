/*
 * Exercises the 128-bit hash set through growth and clearing, and the swapping and clearing of
 * solutions, including calls that must change nothing.
 */
#include "Stripes/Model/uKvStripTypes.h"

#include <cstdint>

#include <gtest/gtest.h>

using namespace strip;

namespace {

TEST(KvStripTypesTest, HashSetKeepsEveryKeyOnceAcrossGrowth) {
  TUInt128HashSet lSet;
  EXPECT_EQ(lSet.SlotCount(), 256);
  // Keys whose low halves collide in the slot index, and the all-zero key, which lives in a flag.
  for (std::uint64_t i = 1; i <= 1000; ++i) EXPECT_FALSE(lSet.Add(i << 32 | i, i * 7)) << i;
  EXPECT_FALSE(lSet.Add(0, 0));
  EXPECT_TRUE(lSet.Add(0, 0));
  EXPECT_EQ(lSet.Count(), 1001);
  // 1000 keys exceed 768, three quarters of 1024 slots, so doubling from 256 has to reach 2048.
  EXPECT_GE(lSet.SlotCount(), 2048) << "doubled before three quarters were used";
  for (std::uint64_t i = 1; i <= 1000; ++i) EXPECT_TRUE(lSet.Add(i << 32 | i, i * 7)) << i;
  // The low half 5 was stored with 5 x 7 = 35, so 36 makes a new key.
  EXPECT_FALSE(lSet.Add(5ull << 32 | 5, 36)) << "the high half is part of the key";
  lSet.Clear();
  EXPECT_EQ(lSet.Count(), 0);
  EXPECT_FALSE(lSet.Add(0, 0));
  EXPECT_FALSE(lSet.Add(1ull << 32 | 1, 7));
}

TEST(KvStripTypesTest, SolutionSwapsWithAnotherButNotWithItself) {
  TSolution a;
  TSolution b;
  a.Items.push_back({1, 0, 0, 10, 10, 1});
  a.UsedArea = 100;
  b.RemnantLength = 7;
  a.SwapContents(&b);
  EXPECT_TRUE(a.Items.empty());
  EXPECT_EQ(a.RemnantLength, 7);
  EXPECT_EQ(b.UsedArea, 100);
  // Swapping with itself or with null leaves the one item in place.
  b.SwapContents(&b);
  b.SwapContents(nullptr);
  EXPECT_EQ(b.Items.size(), 1u);
  b.Clear();
  EXPECT_TRUE(b.Items.empty());
  EXPECT_EQ(b.UsedArea, 0);
}

}  // namespace
