#include "Algorithms/uKvBuiltinAlgorithms.h"

#include <mutex>

#include "Algorithms/uKvAlgorithmFamily.h"

void RegisterBuiltinAlgorithms() {
  static std::once_flag lOnce;
  std::call_once(lOnce, [] {
    // Every registry is filled from the families' records, one family after the other.
    for (const TKvAlgorithmFamily& lFamily : AlgorithmFamilies()) RegisterAlgorithmFamily(lFamily);
  });
}
