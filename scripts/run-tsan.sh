#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer in build-tsan and runs the ones that exercise threads (test names
# mentioning threads or concurrency, the session statistics with their writer and sender threads and the control
# interface; TSAN_FILTER overrides the pattern).
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${TSAN_FILTER:-"Thread|thread|Concurren|NxSessionStats|NxControl"}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENT_BUILD_BENCH=OFF \
  -DORLENT_SANITIZE=thread >/dev/null
cmake --build build-tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R "$filter"
