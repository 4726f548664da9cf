/*
 * Checks the piece stack's last-in, first-out order, the independence of a copy, and its faults.
 * Area builds the items, which are compared as whole values.
 */
#include "Engine/uStack.h"

#include <gtest/gtest.h>

#include "uZrExceptions.h"

namespace {

TPieceStackItem Area(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) {
  TPieceStackItem lItem;
  lItem.X = aX;
  lItem.Y = aY;
  lItem.Length = aLength;
  lItem.Width = aWidth;
  return lItem;
}

TEST(TPieceStack, PopsInReverseOrderAndCopiesAreIndependent) {
  TPieceStack lStack;
  EXPECT_TRUE(lStack.GetEmpty());
  lStack.Push(Area(0, 0, 10, 20));
  lStack.Push(Area(10, 0, 5, 20));
  TPieceStack lCopy(lStack);
  // Had the copy shared storage with lStack, the second Pop below would yield 1, 1, 1, 1.
  lCopy.SetItem(0, Area(1, 1, 1, 1));
  EXPECT_EQ(lStack.Pop(), Area(10, 0, 5, 20));
  EXPECT_EQ(lStack.Pop(), Area(0, 0, 10, 20));
  EXPECT_TRUE(lStack.GetEmpty());
  ASSERT_EQ(lCopy.Count(), 2);
  EXPECT_EQ(lCopy.GetItem(0), Area(1, 1, 1, 1));
  EXPECT_EQ(lCopy.GetItem(1), Area(10, 0, 5, 20));
}

TEST(TPieceStack, PopOfEmptyStackRaisesAndIndexFaultsAssert) {
  TPieceStack lStack;
  try {
    lStack.Pop();
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOpException& lError) {
    EXPECT_EQ(lError.Message(), "The piece stack is empty!");
  }
  lStack.Push(Area(0, 0, 1, 1));
  // With one item only index 0 is valid, so 1, equal to the count, already faults.
  EXPECT_THROW(lStack.SetItem(1, Area(0, 0, 2, 2)), EAssertionFailed);
  EXPECT_THROW(lStack.SetItem(-1, Area(0, 0, 2, 2)), EAssertionFailed);
  EXPECT_THROW(lStack.GetItem(1), EAssertionFailed);
  // The refused writes must leave the stored item unchanged.
  EXPECT_EQ(lStack.GetItem(0), Area(0, 0, 1, 1));
}

}  // namespace
