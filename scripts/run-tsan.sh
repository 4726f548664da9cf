#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer in build-tsan and runs the tests labelled "thread" (the ones that
# start threads; tests/CMakeLists.txt gives the label).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENT_BUILD_BENCH=OFF \
  -DORLENT_SANITIZE=thread >/dev/null
cmake --build build-tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -L thread
