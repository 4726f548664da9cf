/*
 * Creates the shared pool on first call, with 17 threads.
 */
#include "Base/uKvWorkerPool.h"

#include "Base/uKvThreadBudget.h"

TZrThreadPool& KvWorkerPool() {
  static TZrThreadPool lPool(TKvThreadBudget::MaxBudget + 1);
  return lPool;
}
