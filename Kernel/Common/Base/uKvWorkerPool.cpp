#include "uKvWorkerPool.h"

#include "uKvThreadBudget.h"

TZrThreadPool& KvWorkerPool() {
  static TZrThreadPool lPool(TKvThreadBudget::MaxBudget + 1);
  return lPool;
}
