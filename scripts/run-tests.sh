#!/usr/bin/env bash
# Sets up the machine, checks the format, builds the project in Release with warnings as errors and runs every
# test; then the sanitizer builds and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
python3 scripts/check-function-length.py
./scripts/check-include-flow.py  # the include edges between the kernel folders, none against the flow
./scripts/check-environment-page.py  # every environment variable the sources read has its row in ENVIRONMENT.md
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLENT_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
./scripts/run-shuffled.sh build  # each test program whole in one process, in a shuffled order
# The thread tests under ThreadSanitizer; the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer with
# the layout check, and the fuzz targets from the same build for a fixed number of runs.
./scripts/run-tsan.sh
./scripts/run-asan.sh
./scripts/run-fuzz.sh
