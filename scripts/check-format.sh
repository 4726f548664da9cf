#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from what clang-format makes of it with the committed
# .clang-format; the differences are printed. `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 -r -P "$(nproc)" -n 25 clang-format --dry-run --Werror || {
  echo "check-format: the files above are not formatted (clang-format -i FILE)" >&2
  exit 1
}
