#!/usr/bin/env bash
# Builds the unit tests and the engine with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan, with the
# layout check after every published sheet, and runs the whole suite. Any sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENT_BUILD_BENCH=OFF \
  -DORLENT_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" \
  -DORLENT_LAYOUT_CHECK=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
