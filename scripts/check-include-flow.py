#!/usr/bin/env python3
"""Prints the include edges between the kernel's folders and fails on one that runs against the flow.

The kernel's folders are the subfolders of Kernel/Common and Kernel/Engine; a family's folder may hold phase
subfolders, which belong to it. Every folder is on the include path, so an include names a file by its base name;
the kernel folder that holds the file is the one it comes from. Each edge
is printed as "from -> to (count)"; an edge that ALLOWED does not permit is marked and makes the exit code 1.
"""

import pathlib
import re
import sys
from collections import defaultdict

from family_names import check_family_names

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
    "Algorithms": ["Base", "Json", "Interfaces", "Layout", "Driver", "Rectangles", "Guillotine2D", "Linear", "Stripes", "AnyShapes", "Ostra", "Velmar"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def kernel_folders(root):
    folders = {path.name: path for path in sorted((root / "Kernel" / "Common").iterdir()) if path.is_dir()}
    folders["Engine"] = root / "Kernel" / "Engine"
    return folders


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    folders = kernel_folders(root)
    owner = {}
    for name, path in folders.items():
        for source in path.rglob("*.[ch]*"):
            owner[source.name] = name

    faults = [f"{name}: folder not in the allowed directions" for name in folders if name not in ALLOWED]
    faults += check_family_names(root)
    edges = defaultdict(list)
    for name, path in folders.items():
        for source in sorted(path.rglob("*.[ch]*")):
            for line in source.read_text(encoding="utf-8").splitlines():
                match = INCLUDE.match(line)
                target = owner.get(match.group(1)) if match else None
                if target is not None and target != name:
                    edges[(name, target)].append(f"{source.name} -> {match.group(1)}")

    for (source, target), includes in sorted(edges.items()):
        allowed = target in ALLOWED.get(source, [])
        print(f"{source} -> {target} ({len(includes)}){'' if allowed else '  AGAINST THE FLOW'}")
        if not allowed:
            faults.extend(f"{source} -> {target}: {include}" for include in includes)

    if faults:
        print("\nIncludes against the flow:", file=sys.stderr)
        for fault in faults:
            print(f"  {fault}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
