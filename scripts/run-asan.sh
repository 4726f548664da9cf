#!/usr/bin/env bash
# Builds the unit tests and the engine with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan (see
# scripts/asan-build.sh), with the layout check after every published sheet and the strip optimiser's validation
# suites, and runs the whole suite. Any sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/asan-build.sh
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
