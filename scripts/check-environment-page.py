#!/usr/bin/env python3
"""Fails when ENVIRONMENT.md and the sources disagree on the environment variables the programs read.

A variable counts as read when a source under Kernel/, engine/, nesting/, libsrc/ or configurator/ passes its name
as a string literal to getenv, or names it in a string literal of the shape of the project's switches (KV_..., ZR_...,
ORLENT_..., XDG_...). Every such name needs a row of the page (a table cell holding it in backticks), and every row's
name must be read somewhere.
"""

import pathlib
import re
import sys

FOLDERS = ["Kernel", "engine", "nesting", "libsrc", "configurator"]
SWITCH = re.compile(r'"((?:KV|ZR|ORLENT|XDG)_[A-Z0-9_]+)"')
GETENV = re.compile(r'getenv\(\s*"([A-Z0-9_]+)"')
ROW = re.compile(r"^\|\s*`([A-Z0-9_]+)`\s*\|", re.MULTILINE)


def names_read(root):
    names = {}
    for folder in FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".cpp", ".h", ".c"):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for pattern in (SWITCH, GETENV):
                for name in pattern.findall(text):
                    names.setdefault(name, source.relative_to(root).as_posix())
    return names


def faults(root):
    read = names_read(root)
    page = root / "ENVIRONMENT.md"
    listed = set(ROW.findall(page.read_text(encoding="utf-8"))) if page.exists() else set()
    found = [f"{name}: read by {read[name]} but missing from ENVIRONMENT.md" for name in sorted(read) if name not in listed]
    found += [f"{name}: listed in ENVIRONMENT.md but read by no source" for name in sorted(listed - set(read))]
    return found


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = faults(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
