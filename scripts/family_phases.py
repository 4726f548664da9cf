#!/usr/bin/env python3
"""Checks that the phase folders of an algorithm family include in one direction only.

A family's folder (Kernel/Common/<family>) holds its units in phase subfolders that are read in a fixed order: a
unit may include headers from its own phase and from earlier ones, never from a later phase. An include names a
header by its path from the kernel; its base name finds it: a header beside the including file first, otherwise the
family's header of that name wherever it lives (a family keeps each header name once). Includes of headers outside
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


def check_unit_circles(root, family):
    """Returns one fault text per circle of units in the family: units (a header and its source) each of which
    reaches the next one's header by its includes, the last one the first's."""
    family_dir = pathlib.Path(root) / "Kernel" / "Common" / family
    units = {}
    for path in family_sources(family_dir):
        units.setdefault(path.stem, []).append(path)
    reaches = {}
    for unit, paths in units.items():
        reaches[unit] = set()
        for path in paths:
            for line in path.read_text(encoding="utf-8").splitlines():
                match = INCLUDE.match(line)
                # A family header by its path from the kernel, or by its base name.
                if match and (match.group(1).startswith(family + "/") or "/" not in match.group(1)):
                    target = pathlib.PurePosixPath(match.group(1)).stem
                    if target in units and target != unit:
                        reaches[unit].add(target)
    # The strongly connected components of the include graph (Tarjan's method, without recursion).
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    for start in sorted(units):
        if start in index:
            continue
        work = [(start, iter(sorted(reaches[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, targets = work[-1]
            target = next(targets, None)
            if target is not None:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(reaches[target]))))
                elif target in on_stack:
                    low[unit] = min(low[unit], index[target])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == unit:
                        break
                if len(component) > 1:
                    circles.append(sorted(component))
    return [f"{family}: the units {', '.join(circle)} include each other in a circle" for circle in sorted(circles)]


def family_folders(root):
    """Every algorithm family's folder below Kernel/Common (those the family-name check knows)."""
    from family_names import FAMILIES

    return [family for family in FAMILIES if (pathlib.Path(root) / "Kernel" / "Common" / family).is_dir()]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    faults = []
    for family, phases in PHASES.items():
        faults.extend(check_phase_order(root, family, phases))
    for family in family_folders(root):
        faults.extend(check_unit_circles(root, family))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
