#!/usr/bin/env python3
"""Checks that the phase folders of an algorithm family include in one direction only.

A family's folder (Kernel/Common/<family>) holds its units in phase subfolders that are read in a fixed order: a
unit may include headers from its own phase and from earlier ones, never from a later phase. Every kernel folder is
on the include path, so an include names a header by its base name; it is resolved by location: a header beside the
including file first, otherwise the family's header of that name wherever it lives. Includes of headers outside
the family are not this check's business (scripts/check-include-flow.py holds the directions between folders).

usage: family_phases.py   (checks every family in PHASES; exit code 1 on a fault)
"""

import pathlib
import re
import sys

# The phase subfolders of each family, earliest first.
PHASES = {
    "Guillotine2D": ["Model", "Finish", "Search", "Adapter"],
    "Stripes": ["Model", "Search", "Finish", "Adapter"],
    "Ostra": ["Model", "Search", "Reuse", "Run", "Adapter"],
    "Velmar": ["Model", "Stairs", "Finish", "Search", "Fill", "Run", "Adapter"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".h")


def family_sources(family_dir):
    return sorted(path for path in family_dir.rglob("*") if path.is_file() and path.suffix in SOURCE_SUFFIXES)


def phase_of(family_dir, path):
    """The name of the family's subfolder that holds path, or None for a file at the family's top."""
    parts = path.relative_to(family_dir).parts
    return parts[0] if len(parts) > 1 else None


def check_phase_order(root, family, phases):
    """Returns one fault text per include that runs from an earlier phase into a later one of the family.

    Source files outside the listed phase folders are faults as well, since their place in the order is unknown.
    """
    family_dir = pathlib.Path(root) / "Kernel" / "Common" / family
    rank = {name: index for index, name in enumerate(phases)}
    sources = family_sources(family_dir)
    headers = {}
    for path in sources:
        if path.suffix == ".h":
            headers.setdefault(path.name, []).append(path)

    faults = []
    for name, paths in sorted(headers.items()):
        if len(paths) > 1:
            places = ", ".join(str(path.relative_to(family_dir)) for path in paths)
            faults.append(f"{family}: header {name} lives in more than one place ({places})")
    for path in sources:
        where = phase_of(family_dir, path)
        shown = path.relative_to(family_dir)
        if where not in rank:
            faults.append(f"{family}/{shown}: not in a phase folder of {family} ({', '.join(phases)})")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            base = pathlib.PurePosixPath(match.group(1)).name
            beside = path.parent / base
            target = beside if beside.is_file() else (headers.get(base) or [None])[0]
            if target is None:
                continue
            target_phase = phase_of(family_dir, target)
            if target_phase in rank and rank[target_phase] > rank[where]:
                faults.append(f"{family}/{shown}:{number}: {where} includes {base} of the later phase {target_phase}")
    return faults


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    faults = []
    for family, phases in PHASES.items():
        faults.extend(check_phase_order(root, family, phases))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
