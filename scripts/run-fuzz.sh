#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, address and undefined-behaviour sanitizers in build-asan (see
# scripts/asan-build.sh), and runs each for a fixed number of inputs (FUZZ_RUNS, default 20000) from its seed inputs
# in fuzz/corpus/<name>/.
# Any crash, hang (FUZZ_TIMEOUT seconds per input, default 10) or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-20000}
timeout=${FUZZ_TIMEOUT:-10}

./scripts/asan-build.sh fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in build-asan/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=(fuzz/corpus/$name)
  echo "fuzz: $name, $runs runs"
  "$target" -runs="$runs" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 -seed=1 \
    -artifact_prefix="$work/" "$work" "${seeds[@]}" 2>"$work/log" || {
    tail -n 60 "$work/log" >&2
    echo "fuzz: $name failed; artifacts in $work" >&2
    exit 1
  }
  grep -E "^#[0-9]+\s+DONE" "$work/log" || tail -n 2 "$work/log"
  rm -rf "$work"
done
