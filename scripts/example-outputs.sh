#!/usr/bin/env bash
# Runs every example job under a combination limit on one processor and writes its output, with the run's date and
# clock readings taken out, to OUT_DIR: two such folders from two builds differ only where a layout does. The sheet
# examples also run under every sheet family (NAME.FAMILY.json).
#   scripts/example-outputs.sh ENGINE OUT_DIR [COMBINATIONS]
set -euo pipefail
engine=$1
out=$2
combinations=${3:-2000000}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
config="$out/config.json"
cat >"$config" <<JSON
{"version": 3, "profiles": [{"name": "identical", "active": true,
  "algorithms": {"deduction": true, "lastStockItem": true, "grouping": true, "adaptive": {"enabled": true, "level": 1}},
  "limits": {"single": {"maxCombinations": {"enabled": true, "limit": $combinations}}},
  "advanced": {"dynamicMethodSwitch": {"enabled": false}}}]}
JSON
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
run() {  # run INPUT NAME [FAMILY]
  local input=$1 name=$2 family=${3:-}
  python3 - "$input" "$out/$name.in.json" "$family" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    doc = json.load(f)
if sys.argv[3]:
    for material in doc["materials"]:
        material["algorithm"] = sys.argv[3]
with open(sys.argv[2], "w") as f:
    json.dump(doc, f)
PY
  taskset -c "$cpu" "$engine" -q "-c:$config" "-i:$out/$name.in.json" "-o:$out/$name.raw.json" || true
  rm "$out/$name.in.json"
  [ -f "$out/$name.raw.json" ] || return 0
  python3 - "$out/$name.raw.json" "$out/$name.json" <<'PY'
import json, sys
def strip(node):
    if isinstance(node, dict):
        return {k: strip(v) for k, v in node.items() if k not in ("optimizationDate", "optimizationTimeMs")}
    if isinstance(node, list):
        return [strip(v) for v in node]
    return node
with open(sys.argv[1]) as f:
    doc = json.load(f)
with open(sys.argv[2], "w") as f:
    json.dump(strip(doc), f, indent=1, sort_keys=False)
    f.write("\n")
PY
  rm "$out/$name.raw.json"
}
for input in "$root"/examples/*.json; do
  name=$(basename "$input" .json)
  [ "$name" = config ] && continue
  run "$input" "$name"
  if python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if all(m.get("kind") == "2d" and "algorithm" not in m for m in d["materials"]) else 1)' "$input"; then
    for family in rectangles guillotine2D stripes ostra; do run "$input" "$name.$family" "$family"; done
  fi
done
