#!/usr/bin/env python3
"""Prints the include edges between the kernel's folders and fails on one that runs against the flow.

The kernel's folders are the subfolders of Kernel/Common and Kernel/Engine; a family's folder may hold phase
subfolders, which belong to it. An include names a kernel header by its path from Kernel/Common
("Driver/uTask.h", "Velmar/Search/uKvVelmarBeam.h") or as "Engine/uRects.h": the first part of the path is the
folder it comes from. Each edge is printed as "from -> to (count)"; an edge that ALLOWED does not permit is marked
and makes the exit code 1. So do an include that names a kernel header by its base name or by a path it no longer
has (scripts/qualify-includes.py writes them again), and a difference between ALLOWED and the kv_folder table of
Kernel/CMakeLists.txt, whose libraries link as ALLOWED lets their folders include.
"""

import argparse
import pathlib
import re
import sys
from collections import defaultdict

from family_names import check_family_names
from family_phases import PHASES, check_phase_order, check_unit_circles, family_folders
from readme_map import faults as readme_map_faults

# The folders each folder may include from, one line each; a folder always includes from itself.
ALLOWED = {
    "Base": [],
    "Json": ["Base"],
    "Interfaces": ["Base", "Json"],
    "Settings": ["Base", "Json", "Interfaces"],
    "Shapes": ["Base", "Json", "Interfaces", "Settings"],
    "Engine": ["Base"],
    "Model": ["Base", "Json", "Interfaces", "Settings", "Shapes"],
    "Layout": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Engine", "Model"],
    "Input": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model"],
    "Driver": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Engine", "Model", "Layout", "Input"],
    "Rectangles": ["Base", "Interfaces", "Settings", "Shapes", "Engine", "Model", "Layout", "Driver"],
    "Guillotine2D": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "Linear": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "Stripes": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "AnyShapes": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "Ostra": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "Velmar": ["Base", "Json", "Interfaces", "Settings", "Shapes", "Model", "Layout", "Driver"],
    "Algorithms": ["Base", "Json", "Interfaces", "Layout", "Driver", "Rectangles", "Guillotine2D", "Linear", "Stripes",
                   "AnyShapes", "Ostra", "Velmar"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


KV_FOLDER = re.compile(r"^\s*kv_folder\(([^)]*)\)", re.MULTILINE)


def kernel_folders(root):
    folders = {path.name: path for path in sorted((root / "Kernel" / "Common").iterdir()) if path.is_dir()}
    folders["Engine"] = root / "Kernel" / "Engine"
    return folders


def cmake_table(root):
    """The kv_folder lines of Kernel/CMakeLists.txt: folder -> the folders its library links."""
    text = (root / "Kernel" / "CMakeLists.txt").read_text(encoding="utf-8")
    table = {}
    for match in KV_FOLDER.finditer(text):
        names = match.group(1).split()
        if names and names[0] != "${folder}":
            table[names[0]] = names[1:]
    return table


def table_faults(root, allowed):
    table = cmake_table(root)
    faults = []
    for name in sorted(set(allowed) | set(table)):
        if name not in table:
            faults.append(f"{name}: no kv_folder line in Kernel/CMakeLists.txt")
        elif name not in allowed:
            faults.append(f"{name}: kv_folder line in Kernel/CMakeLists.txt but not in ALLOWED")
        elif sorted(table[name]) != sorted(allowed[name]):
            faults.append(f"{name}: Kernel/CMakeLists.txt links {' '.join(table[name]) or 'nothing'}, "
                          f"ALLOWED has {' '.join(allowed[name]) or 'nothing'}")
    return faults


def include_target(include, folders, base_names):
    """The folder an include comes from, or None for a header outside the kernel; a fault text for a bad one."""
    first = include.split("/", 1)[0]
    if "/" in include and first in folders:
        relative = include.split("/", 1)[1]
        if (folders[first] / relative).is_file():
            return first, None
        return first, "names no kernel header (run scripts/qualify-includes.py)"
    name = include.rsplit("/", 1)[-1]
    if "/" not in include and name in base_names:
        return base_names[name], "names a kernel header by its base name (run scripts/qualify-includes.py)"
    return None, None


def check(root, allowed=ALLOWED, out=sys.stdout, err=sys.stderr, root_checks=False):
    folders = kernel_folders(root)
    base_names = {}
    for name, path in folders.items():
        for source in path.rglob("*.h"):
            base_names[source.name] = name

    faults = [f"{name}: folder not in the allowed directions" for name in folders if name not in allowed]
    faults.extend(table_faults(root, allowed))
    if root_checks:
        # The names of the families, the order of their phase folders, no circle of units in a family and the
        # README's map of the tree.
        faults += check_family_names(root)
        for family, phases in PHASES.items():
            faults += check_phase_order(root, family, phases)
        for family in family_folders(root):
            faults += check_unit_circles(root, family)
        faults += readme_map_faults(root)
    edges = defaultdict(list)
    for name, path in folders.items():
        for source in sorted(path.rglob("*.[ch]*")):
            for line in source.read_text(encoding="utf-8").splitlines():
                match = INCLUDE.match(line)
                if not match:
                    continue
                target, fault = include_target(match.group(1), folders, base_names)
                if fault is not None:
                    faults.append(f"{source.relative_to(root).as_posix()}: {match.group(1)} {fault}")
                if target is not None and target != name:
                    edges[(name, target)].append(f"{source.name} -> {match.group(1)}")

    for (source, target), includes in sorted(edges.items()):
        permitted = target in allowed.get(source, [])
        print(f"{source} -> {target} ({len(includes)}){'' if permitted else '  AGAINST THE FLOW'}", file=out)
        if not permitted:
            faults.extend(f"{source} -> {target}: {include}" for include in includes)

    if faults:
        print("\nIncludes against the flow:", file=err)
        for fault in faults:
            print(f"  {fault}", file=err)
        return 1
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args(argv)
    return check(args.root.resolve(), root_checks=True)


if __name__ == "__main__":
    sys.exit(main())
