// The process-wide worker pool of the parallel algorithms: enough threads that every extra worker the thread
// budget can grant runs at once. It starts on first use and its threads are joined at exit.
#pragma once

#include "uZrThreadPool.h"

TZrThreadPool& KvWorkerPool();
