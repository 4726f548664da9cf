#!/usr/bin/env bash
# Checks the nesting library file: its dynamic symbols are exactly the functions its header exports, with no C++
# name among them; it needs no library but the clipping library and the C and C++ run time (and a sanitizer's run
# time in such a build); and its whole symbol table names none of the classes of the base library, the kernel or the
# engine program. Only the type descriptions of the exported functions' types, which UndefinedBehaviorSanitizer adds,
# may name the interface's own records (TKvAPIPoint and the like).
# Usage: check-library-symbols.sh NM READELF LIBRARY HEADER
set -euo pipefail
nm=$1 readelf=$2 library=$3 header=$4

expected=$(sed -n 's/^ORLENT_NESTING_EXPORT [^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
exported=$("$nm" -D --defined-only "$library" | awk '{print $NF}' | sort)
if [[ $(wc -l <<<"$expected") -ne 18 ]]; then
  echo "expected 18 exports in $header, found:"; echo "$expected"; exit 1
fi
if [[ "$exported" != "$expected" ]]; then
  echo "the library's exports differ from the header's (< header, > library):"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
if grep -q '^_Z' <<<"$exported"; then
  echo "C++ names among the exports:"; grep '^_Z' <<<"$exported"; exit 1
fi

needed=$("$readelf" -d "$library" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
allowed='^(libpolyclipping|libstdc\+\+|libm|libgcc_s|libc|ld-linux-x86-64|libasan|libubsan|libtsan)\.so'
if grep -Ev "$allowed" <<<"$needed"; then
  echo "the library needs the libraries above"; exit 1
fi

if "$nm" -C "$library" | grep -Ev 'typeinfo (name )?for void \(TNestingGroup\*' | grep -E 'TZr|TKv|TNx'; then
  echo "the symbols above name classes of the base library, the kernel or the engine"; exit 1
fi
echo "$(wc -l <<<"$exported") exports, as the header declares; needs: $(echo $needed)"
