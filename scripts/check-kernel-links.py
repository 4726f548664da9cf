#!/usr/bin/env python3
"""Fails when a kernel folder's library calls a symbol that only a library it may not link defines.

Each kernel folder is a static library linking the libraries of the folders ALLOWED (scripts/check-include-flow.py)
lets it include from. A library that needs a symbol defined in a library outside those (a lower layer calling into
an upper one) links only when the program's link line happens to bring the other library in; such a call has to go
through a hook the upper layer sets. nm lists each library's undefined symbols and the symbols each one defines;
every use of a symbol that a library outside the user's own and the ones it may link defines is printed.

    scripts/check-kernel-links.py [--nm NM] FOLDER=LIBRARY...
"""

import argparse
import importlib.machinery
import pathlib
import subprocess
import sys
import types

# The kinds of symbol nm reports that one library defines for another (text, data, bss, read-only data).
DEFINED = set("TDBRG")


def allowed_table():
    path = pathlib.Path(__file__).resolve().parent / "check-include-flow.py"
    loader = importlib.machinery.SourceFileLoader("check_include_flow", str(path))
    module = types.ModuleType(loader.name)
    module.__file__ = str(path)
    loader.exec_module(module)
    return module.ALLOWED


def closure(folder, allowed):
    """The folder and every folder its library links, directly or through another."""
    seen = set()
    pending = [folder]
    while pending:
        current = pending.pop()
        if current not in seen:
            seen.add(current)
            pending.extend(allowed.get(current, []))
    return seen


def symbols(nm, library):
    """The symbols the library defines and the ones it needs from elsewhere."""
    output = subprocess.run([nm, "--format=posix", library], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in output.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined - defined


def faults(libraries, allowed, read):
    """The uses of a symbol defined only outside the user's link closure, as (user, definer, symbol)."""
    tables = {folder: read(path) for folder, path in libraries.items()}
    definers = {}
    for folder, (defined, _) in tables.items():
        for name in defined:
            definers.setdefault(name, set()).add(folder)
    found = []
    for folder, (_, undefined) in sorted(tables.items()):
        reachable = closure(folder, allowed)
        for name in sorted(undefined):
            owners = definers.get(name, set())
            if owners and not owners & reachable:
                found.extend((folder, owner, name) for owner in sorted(owners))
    return found


def demangle(names):
    try:
        return subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                              text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return names


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("libraries", nargs="+", metavar="FOLDER=LIBRARY")
    args = parser.parse_args(argv)
    libraries = dict(item.split("=", 1) for item in args.libraries)
    allowed = allowed_table()
    unknown = sorted(set(libraries) - set(allowed))
    if unknown:
        print(f"check-kernel-links: folders not in ALLOWED: {', '.join(unknown)}", file=sys.stderr)
        return 1
    found = faults(libraries, allowed, lambda path: symbols(args.nm, path))
    if found:
        print("Kernel libraries calling a library they may not link:", file=sys.stderr)
        for (user, owner, _), name in zip(found, demangle([name for _, _, name in found])):
            print(f"  {user} -> {owner}: {name}", file=sys.stderr)
        return 1
    print(f"check-kernel-links: {len(libraries)} libraries, every symbol they use from another is one they may link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
