#include "uKvUsableWaste.h"

uint32_t KvBoundedDraw(std::mt19937& aRandom, uint32_t aCount) {
  for (;;) {
    const uint32_t lValue = static_cast<uint32_t>(aRandom());
    if (lValue / aCount < 4294967295u / aCount || 4294967295u % aCount == aCount - 1) return lValue % aCount;
  }
}

std::vector<KvRect> KvUsableWasteRectangles(const KvWasteInput&, const std::vector<KvPaths>&, std::mt19937&,
                                            const std::function<double(double, double)>&) {
  return {};
}
