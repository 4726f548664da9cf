#!/usr/bin/env python3
"""Writes every include of a kernel header in the form qualified by its folder, found where the header lies now.

A header below Kernel/Common is named by its path from there ("Driver/uTask.h", "Velmar/Search/uKvVelmarBeam.h"),
one below Kernel/Engine by "Engine/" and its path from there ("Engine/uRects.h"). An include that names a kernel
header by its base name, or by a qualified path the header has left (it was moved to another folder), is rewritten;
every other include is left as it is: the system's headers, ZrBase's, the nesting library's, the tests' own helpers
("support/TempDir.h") and a header that lies beside the including file and is not the kernel's.

Running it again changes nothing. Two kernel headers with one base name make it fail without writing anything,
since a base name could not tell them apart. The files it changed are given to clang-format, which sorts their
include blocks again (--no-format leaves that out); their names are printed.

    scripts/qualify-includes.py [--check] [--no-format] [--root DIR]

--check writes nothing and fails when a file would change (for a check before a commit).
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys

# The folders whose sources may include a kernel header.
SCANNED = ["Kernel", "engine", "nesting", "libsrc", "configurator", "tests", "bench", "fuzz"]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".ipp"}
HEADER_SUFFIXES = {".h", ".hpp", ".inc", ".ipp"}

INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(".*)$')


class Ambiguous(Exception):
    pass


def kernel_headers(root):
    """Maps each kernel header's base name to its qualified include path; fails on a base name two headers share."""
    common = root / "Kernel" / "Common"
    engine = root / "Kernel" / "Engine"
    if (common / "Engine").exists():
        raise Ambiguous("Kernel/Common/Engine would be named like Kernel/Engine")
    found = {}
    for base, prefix in ((common, ""), (engine, "Engine/")):
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.is_file() and path.suffix in HEADER_SUFFIXES:
                found.setdefault(path.name, []).append(prefix + path.relative_to(base).as_posix())
    shared = {name: paths for name, paths in found.items() if len(paths) > 1}
    if shared:
        lines = [f"  {name}: {', '.join(paths)}" for name, paths in sorted(shared.items())]
        raise Ambiguous("kernel headers sharing a base name:\n" + "\n".join(lines))
    return {name: paths[0] for name, paths in found.items()}


def kernel_folder_names(root):
    common = root / "Kernel" / "Common"
    names = {path.name for path in common.iterdir() if path.is_dir()} if common.is_dir() else set()
    return names | {"Engine"}


def qualified(include, source, root, headers, folders):
    """The include path to write for one include of a source file, or None to leave it."""
    name = include.rsplit("/", 1)[-1]
    target = headers.get(name)
    if target is None or include == target:
        return None
    kernel_file = root / "Kernel" / ("" if target.startswith("Engine/") else "Common") / target
    if "/" in include:
        # A qualified path of another kind: the tests' own tree ("Kernel/Common/Velmar/X.h"), a library's folder.
        if include.split("/", 1)[0] not in folders:
            return None
        beside = None
    else:
        beside = source.parent / include
    # A header of that name beside the including file is found first; one that is not the kernel's stays.
    if beside is not None and beside.is_file() and beside.resolve() != kernel_file.resolve():
        return None
    return target


def rewrite(text, source, root, headers, folders):
    lines = text.splitlines(keepends=True)
    changed = False
    for index, line in enumerate(lines):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = qualified(match.group(2), source, root, headers, folders)
        if target is not None:
            lines[index] = match.group(1) + target + match.group(3) + ("\n" if line.endswith("\n") else "")
            changed = True
    return "".join(lines) if changed else None


def sources(root):
    for folder in SCANNED:
        base = root / folder
        if base.is_dir():
            for path in sorted(base.rglob("*")):
                if path.is_file() and path.suffix in SOURCE_SUFFIXES:
                    yield path


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="write nothing; fail when a file would change")
    parser.add_argument("--no-format", action="store_true", help="do not give the changed files to clang-format")
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args(argv)
    root = args.root.resolve()

    try:
        headers = kernel_headers(root)
    except Ambiguous as error:
        print(f"qualify-includes: {error}", file=sys.stderr)
        return 2
    folders = kernel_folder_names(root)

    changed = []
    for source in sources(root):
        text = source.read_text(encoding="utf-8")
        result = rewrite(text, source, root, headers, folders)
        if result is None:
            continue
        changed.append(source)
        if not args.check:
            source.write_text(result, encoding="utf-8")

    if args.check:
        print_names(changed, root)
        if changed:
            print("qualify-includes: the files above name kernel headers unqualified (run scripts/qualify-includes.py)",
                  file=sys.stderr)
        return 1 if changed else 0
    if changed and not args.no_format:
        formatter = shutil.which("clang-format")
        if formatter is None:
            print("qualify-includes: clang-format is not installed; the include blocks were not sorted again",
                  file=sys.stderr)
            print_names(changed, root)
            return 1
        for start in range(0, len(changed), 50):
            subprocess.run([formatter, "-i", *map(str, changed[start:start + 50])], check=True, cwd=root)
    print_names(changed, root)
    return 0


def print_names(paths, root):
    for path in paths:
        print(path.relative_to(root).as_posix())


if __name__ == "__main__":
    sys.exit(main())
