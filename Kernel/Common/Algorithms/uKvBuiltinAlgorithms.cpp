#include "uKvBuiltinAlgorithms.h"

#include <mutex>

#include "uKvAnyShapeAlgorithm.h"
#include "uKvGuillotine2DAlgorithm.h"
#include "uKvLinearAlgorithm.h"
#include "uKvOstraAlgorithm.h"
#include "uKvRectanglesAlgorithm.h"
#include "uKvStripesAlgorithm.h"
#include "uKvVelmarAlgorithm.h"

void RegisterBuiltinAlgorithms() {
  static std::once_flag lOnce;
  std::call_once(lOnce, [] {
    // One line per algorithm family, each registering its class with TdmCommonBase and its policies with
    // TKvAlgorithm.
    RegisterRectanglesAlgorithm();
    RegisterVelmarAlgorithm();
    RegisterStripesAlgorithm();
    RegisterLinearAlgorithm();
    RegisterGuillotine2DAlgorithm();
    RegisterAnyShapeAlgorithm();
    RegisterOstraAlgorithm();
  });
}
