#!/usr/bin/env bash
# Sets up the machine, builds the project in Release and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The thread tests again under ThreadSanitizer, and the fuzz targets for a fixed number of runs.
./scripts/run-tsan.sh
./scripts/run-fuzz.sh
