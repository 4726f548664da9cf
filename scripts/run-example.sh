#!/usr/bin/env bash
# Sets up the machine, builds the engine in Release and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target OrlentEngine
./build/engine/OrlentEngine -h
