#!/usr/bin/env bash
# Configures and builds build-asan: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the layout check
# after every published sheet, the strip optimiser's validation suites (KV_STRIPES_VALIDATION), the unit tests and
# the libFuzzer targets in one tree, so that the sanitizer suite (scripts/run-asan.sh) and the fuzz run
# (scripts/run-fuzz.sh) share one build and the validation build costs no build of its own.
# Usage: scripts/asan-build.sh [TARGET ...]   (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
# -O1 with line tables only: the sanitizers' usual build, a good fifth quicker to compile than -O2 with full debug
# information, and its reports still name file and line.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENT_BUILD_BENCH=OFF \
  -DORLENT_BUILD_FUZZ=ON -DORLENT_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DORLENT_LAYOUT_CHECK=ON -DKV_STRIPES_VALIDATION=ON >/dev/null
if (($#)); then
  cmake --build build-asan --target "$@"
else
  cmake --build build-asan
fi
