// The main of the kernel's test program: like the program entry, it registers the built-in algorithms once,
// before any test (or any worker thread) runs.
#include <gtest/gtest.h>

#include "Algorithms/uKvBuiltinAlgorithms.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RegisterBuiltinAlgorithms();
  return RUN_ALL_TESTS();
}
