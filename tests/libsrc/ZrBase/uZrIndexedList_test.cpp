// The checked indexed list: every access by position is checked, and each failure policy fails the way its
// lists always did, before anything changes.
#include "uZrIndexedList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using TThrowing = TZrIndexedList<int>;
using TAsserting = TZrIndexedList<int, TZrListIndexAssert<"Kernel/Test/uUnit">>;

// "ok", or the class and message of the exception aCall raised.
std::string Outcome(const std::function<void()>& aCall) {
  try {
    aCall();
    return "ok";
  } catch (const Exception& lError) {
    return lError.ClassName() + ": " + lError.Message();
  }
}

template <typename TList>
TList ThreeItems() {
  // Each call builds a new list, so the faults in the test below can't influence one another
  // through leftover changes.
  return TList(std::vector<int>{10, 20, 30});
}

template <typename TList>
std::vector<int> ItemsOf(const TList& aList) {
  return std::vector<int>(aList.begin(), aList.end());
}

// One faulty call, written twice because the two lists are distinct types that differ in their
// failure policy. Index is the position that the throwing policy has to name in its message; the
// asserting policy names the unit instead.
struct TFault {
  std::string Name;
  std::function<void(TThrowing&)> OnThrowing;
  std::function<void(TAsserting&)> OnAsserting;
  std::int32_t Index;
};

TEST(TZrIndexedListTest, APositionOutsideFailsByThePolicyAndChangesNothing) {
  // With three items, At, Delete, Extract and Move accept positions 0 to 2, so 3 is the first one
  // outside. Insert also accepts 3, which appends, so its first bad position is 4.
  const TFault cFaults[] = {
      {"At below", [](TThrowing& l) { l.At(-1); }, [](TAsserting& l) { l.At(-1); }, -1},
      {"At past the end", [](TThrowing& l) { l.At(3); }, [](TAsserting& l) { l.At(3); }, 3},
      {"Delete past the end", [](TThrowing& l) { l.Delete(3); }, [](TAsserting& l) { l.Delete(3); }, 3},
      {"Extract below", [](TThrowing& l) { l.Extract(-1); }, [](TAsserting& l) { l.Extract(-1); }, -1},
      {"Insert beyond the end", [](TThrowing& l) { l.Insert(4, 1); }, [](TAsserting& l) { l.Insert(4, 1); }, 4},
      {"Insert below", [](TThrowing& l) { l.Insert(-1, 1); }, [](TAsserting& l) { l.Insert(-1, 1); }, -1},
      {"Move from outside", [](TThrowing& l) { l.Move(5, 0); }, [](TAsserting& l) { l.Move(5, 0); }, 5},
      {"Move to outside", [](TThrowing& l) { l.Move(0, 3); }, [](TAsserting& l) { l.Move(0, 3); }, 3},
  };
  for (const TFault& lFault : cFaults) {
    SCOPED_TRACE(lFault.Name);
    TThrowing lThrowing = ThreeItems<TThrowing>();
    EXPECT_EQ(Outcome([&] { lFault.OnThrowing(lThrowing); }),
              "EArgumentOutOfRangeException: List index out of bounds (" + std::to_string(lFault.Index) + ")");
    // The items are compared after the failure because a check made too late, for instance after
    // Move had taken the item out, would still give the right message but leave a damaged list.
    EXPECT_EQ(ItemsOf(lThrowing), (std::vector<int>{10, 20, 30}));
    TAsserting lAsserting = ThreeItems<TAsserting>();
    EXPECT_EQ(Outcome([&] { lFault.OnAsserting(lAsserting); }),
              "EAssertionFailed: Assertion failure (Kernel/Test/uUnit)");
    EXPECT_EQ(ItemsOf(lAsserting), (std::vector<int>{10, 20, 30}));
  }
}

TEST(TZrIndexedListTest, TheLastEntryOfAnEmptyListIsOutside) {
  TThrowing lList;
  // Last asks for position count - 1, which is 0 - 1 = -1 here, and that is the number the message
  // must show.
  EXPECT_EQ(Outcome([&] { lList.Last(); }), "EArgumentOutOfRangeException: List index out of bounds (-1)");
}

TEST(TZrIndexedListTest, EditsByPosition) {
  TThrowing lList = ThreeItems<TThrowing>();
  EXPECT_EQ(lList.Add(40), 3);
  lList.Insert(4, 50);  // at the end
  lList.Insert(0, 5);
  EXPECT_EQ(ItemsOf(lList), (std::vector<int>{5, 10, 20, 30, 40, 50}));
  EXPECT_EQ(lList.Extract(2), 20);
  lList.Delete(0);
  EXPECT_EQ(ItemsOf(lList), (std::vector<int>{10, 30, 40, 50}));
  // The target is the position the item has once the move is done. Taking 10 out leaves {30, 40,
  // 50}, and putting it back at 3 makes it the last of four.
  lList.Move(0, 3);
  EXPECT_EQ(ItemsOf(lList), (std::vector<int>{30, 40, 50, 10}));
  lList.Move(3, 1);
  EXPECT_EQ(ItemsOf(lList), (std::vector<int>{30, 10, 40, 50}));
  EXPECT_EQ(lList.IndexOf(40), 2);
  EXPECT_EQ(lList.IndexOf(20), -1);
  EXPECT_EQ(lList.Last(), 50);
}

TEST(TZrIndexedListTest, ClearKeepsTheBufferUnlessFreed) {
  TThrowing lList = ThreeItems<TThrowing>();
  lList.Reserve(64);
  lList.Clear();
  EXPECT_TRUE(lList.Empty());
  // Reserve promises a minimum, so the capacity may be larger than 64.
  EXPECT_GE(lList.Capacity(), 64);
  lList.Clear(true);
  EXPECT_EQ(lList.Capacity(), 0);
}

}  // namespace
