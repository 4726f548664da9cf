/*
 * Checks how a group derives its gap from the settings, how it takes shapes and contours until
 * Initialize closes it, and how the polygon cache keeps its entries. A contour names its shape by
 * id, so the group tests register the shape first and then watch it through the reference that
 * Shape returns. The cache tests look at what Insert and Get hand back, first on one thread and
 * then on four that compete for the same keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "uKvNestingError.h"
#include "uKvNestingGroup.h"

namespace {

const KvGroupSettings theSettings{3.0, 4.0, 100.0, 200.0, 300.0, 400.0, 1};

TEST(KvNestingGroup, GapFromKerfAndMinimumCutDistance) {
  const struct {
    double theKerf, theMinCutDistance, theGap;
  } lCases[] = {
      {0.8, 0.5, 0.0},  // both at most 1 unit: nothing
      {3.0, 0.0, 1.5},  // no cut distance: half the kerf
      {3.0, 4.0, 5.0},  // with a cut distance: the whole kerf and half the distance
      {1.0, 4.0, 2.0},  // a kerf of 1 unit counts as 0
      {3.0, 1.0, 1.5},  // so does a cut distance of 1 unit
  };
  for (const auto& lCase : lCases) {
    // With 3 and 4 this is 3 + 4 / 2 = 5; with 1 and 4 the kerf drops out and 0 + 4 / 2 = 2 is
    // left.
    EXPECT_DOUBLE_EQ(KvNestingGap(lCase.theKerf, lCase.theMinCutDistance), lCase.theGap)
        << lCase.theKerf << " / " << lCase.theMinCutDistance;
    KvGroupSettings lSettings = theSettings;
    lSettings.Kerf = lCase.theKerf;
    lSettings.MinCutDistance = lCase.theMinCutDistance;
    EXPECT_DOUBLE_EQ(KvNestingGroup(lSettings).Gap(), lCase.theGap);
  }
}

TEST(KvNestingGroup, ShapesAndContours) {
  KvNestingGroup lGroup(theSettings);
  lGroup.AddShape({-9, 2.5, 0b1101, 15.0, true});
  // A second registration of the id changes nothing.
  lGroup.AddShape({-9, 7.0, 0b0010, 0.0, false});
  // This has to refer to the stored shape and not to a copy, as the contour counts below are read
  // through it after later calls.
  const KvShape& lShape = lGroup.Shape(-9);
  EXPECT_EQ(lShape.Offset, 2.5);
  // The mask sets bits 0, 2 and 3, yet bit 3 yields no variant.
  EXPECT_EQ(lShape.AllowedVariants, (std::set<int32_t>{0, 2}));
  EXPECT_EQ(lShape.RotationStep, 15.0);
  EXPECT_TRUE(lShape.MirroringAllowed);

  lGroup.AddContour(-9, std::vector<KvPoint>{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false);
  lGroup.AddContour(-9, std::vector<KvPoint>{}, true);
  EXPECT_EQ(lShape.Contours.size(), 2u);
  try {
    lGroup.AddContour(-10, std::vector<KvPoint>{{0, 0}}, false);
    ADD_FAILURE() << "an unknown shape took a contour";
  } catch (const KvNestingError& lError) {
    EXPECT_STREQ(lError.what(), "Unknown shape id -10");
  }
  // A refused contour adds nothing.
  EXPECT_THROW(lGroup.AddContour(-9, std::vector<KvPathPoint>{{0, {0, 0}}, {2, {1, 1}}}, false), KvNestingError);
  EXPECT_EQ(lShape.Contours.size(), 2u);
}

TEST(KvNestingGroup, NothingIsAddedOnceInitialised) {
  KvNestingGroup lGroup(theSettings);
  lGroup.AddShape({1, 0.0, 1, 0.0, false});
  EXPECT_FALSE(lGroup.IsInitialised());
  lGroup.Initialize();
  EXPECT_TRUE(lGroup.IsInitialised());
  for (const auto& lCall :
       std::vector<std::function<void()>>{[&] {
                                            lGroup.AddShape({2, 0.0, 1, 0.0, false});
                                          },
                                          [&] {
                                            // Shape 1 is known, so this refusal comes from the
                                            // initialised state and not from the id.
                                            lGroup.AddContour(1, std::vector<KvPoint>{{0, 0}, {1, 0}, {1, 1}}, false);
                                          },
                                          [&] {
                                            lGroup.AddContour(1, std::vector<KvPathPoint>{{0, {0, 0}}}, false);
                                          },
                                          [&] { lGroup.Initialize(); }}) {
    try {
      lCall();
      ADD_FAILURE() << "accepted after the initialisation";
    } catch (const KvNestingError& lError) {
      EXPECT_STREQ(lError.what(), "Group is already initialised");
    }
  }
  EXPECT_TRUE(lGroup.Shape(1).Contours.empty());
  // Id 2 was offered only after Initialize; the failing lookup shows that the refused AddShape
  // left nothing behind.
  EXPECT_THROW(lGroup.Shape(2), KvNestingError);
}

TEST(KvPolygonCache, InsertKeepsTheFirstEntry) {
  KvPolygonCache lCache;
  EXPECT_FALSE(lCache.Contains("7:0.000000:0"));
  EXPECT_THROW(lCache.Get("7:0.000000:0"), KvNestingError);
  const KvPaths lFirst{{{0, 0}, {1, 0}, {1, 1}}};
  EXPECT_EQ(*lCache.Insert("7:0.000000:0", lFirst), lFirst);
  // The empty offer is dropped and the stored triangle comes back, so a caller has to go on with
  // the returned polygons, not with its own.
  EXPECT_EQ(*lCache.Insert("7:0.000000:0", KvPaths{}), lFirst);
  EXPECT_TRUE(lCache.Contains("7:0.000000:0"));
  EXPECT_EQ(*lCache.Get("7:0.000000:0"), lFirst);
}

TEST(KvPolygonCache, ConcurrentReadersAndWritersAgree) {
  KvPolygonCache lCache;
  std::vector<std::thread> lThreads;
  for (int lThread = 0; lThread < 4; ++lThread)
    lThreads.emplace_back([&lCache, lThread] {
      for (int lKey = 0; lKey < 200; ++lKey) {
        const std::string lText = std::to_string(lKey);
        // Every thread offers its own polygons; whichever came first is what all of them read.
        const KvPaths lOffered{{{static_cast<double>(lThread), static_cast<double>(lKey)}}};
        const std::shared_ptr<const KvPaths> lKept = lCache.Insert(lText, lOffered);
        // Compares the pointers, not the points: an entry replaced by a later offer would be
        // noticed here.
        EXPECT_EQ(lCache.Get(lText), lKept);
        // Y holds the key and is equal in all four offers, while X depends on which thread came
        // first.
        EXPECT_EQ((*lKept)[0][0].Y, lKey);
      }
    });
  for (std::thread& lThread : lThreads) lThread.join();
  EXPECT_EQ(lCache.Size(), 200u);
}

}  // namespace
