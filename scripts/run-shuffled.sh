#!/usr/bin/env bash
# Runs each test program of a build whole, in one process, with its tests in a shuffled order, so that state one
# test leaves behind for another shows (ctest runs each test in a process of its own and cannot see it).
# Usage: scripts/run-shuffled.sh [BUILD_DIR]   (default build). SHUFFLE_SEED sets the seed (1..99999); without it a
# random one is drawn and printed, so that a failing order can be run again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seed=${SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
echo "shuffled test programs, seed $seed (repeat with SHUFFLE_SEED=$seed $0 $build)"
failed=()
for program in "$build"/tests/*_tests; do
  [[ -x $program ]] || continue
  log=$(mktemp)
  if (cd "$build/tests" && "./$(basename "$program")" --gtest_shuffle --gtest_random_seed="$seed") >"$log" 2>&1; then
    echo "  $(basename "$program"): $(grep -E '^\[  PASSED  \]' "$log" || echo passed)"
  else
    echo "  $(basename "$program"): FAILED"
    # The output of each failed test from its start, else (a crash) the end of the log.
    awk '/^\[ RUN      \]/ { n = 0 } { buf[n++] = $0 }
         /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { for (i = 0; i < n; i++) print buf[i]; shown = 1 }
         END { if (!shown) for (i = (n > 40 ? n - 40 : 0); i < n; i++) print buf[i] }' "$log" | sed 's/^/    | /'
    failed+=("$(basename "$program")")
  fi
  rm -f "$log"
done
if ((${#failed[@]})); then
  echo "failed under seed $seed: ${failed[*]}" >&2
  exit 1
fi
