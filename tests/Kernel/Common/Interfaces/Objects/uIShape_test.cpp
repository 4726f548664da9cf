#include "Interfaces/Objects/uIShape.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "Shapes/uKvShape.h"

namespace {

// Two interfaces of one object share one IKvObject only when every interface derives from it virtually.
class IOtherInterface : public virtual IKvObject {};
class TBoth : public IOtherInterface, public IShape {};

TEST(IShapeTest, IsAnAbstractModelInterfaceWithOneByteKinds) {
  static_assert(std::is_abstract_v<IShape>);
  static_assert(std::is_convertible_v<TBoth*, IKvObject*>);  // unambiguous only with a virtual base
  static_assert(sizeof(TShapeType) == 1 && sizeof(TShapeParamKind) == 1);
  EXPECT_EQ(EnumCount<TShapeType>(), 13u);
  EXPECT_EQ(static_cast<int>(stHoop), 12);
  EXPECT_EQ(static_cast<int>(spkLength), 0);
  EXPECT_EQ(static_cast<int>(spkEnum), 3);
}

}  // namespace
