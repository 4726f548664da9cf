#!/usr/bin/env bash
# Sets up the machine, builds the engine in Release and runs the first example job: the kitchen cabinets on
# white chipboard. The console shows the progress and the statistics; the result goes to build/example-output.json.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target OrlentEngine
output=build/example-output.json
rm -f "$output"
# Standard input from /dev/null: the closing "Press ENTER" prompt returns at once.
./build/engine/OrlentEngine -c examples/config.json -i examples/kitchen-cabinets.json -o "$output" </dev/null
echo
echo "Output written to $output ($(wc -c <"$output") bytes)."
