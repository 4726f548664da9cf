// A test fixture whose kernel data module is its own.
#pragma once

#include <gtest/gtest.h>

#include "Driver/uDmNxCommon.h"

namespace KvModuleTest {

// theModule is the kernel data module for the test's duration; the module installed before comes back after. A
// fixture that prepares more calls SetUp and TearDown of this class first and last.
class TModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    thePrevious = dmNxCommon;
    dmNxCommon = &theModule;
  }
  void TearDown() override { dmNxCommon = thePrevious; }

  TdmNxCommon theModule;

 private:
  TdmNxCommon* thePrevious = nullptr;
};

}  // namespace KvModuleTest
