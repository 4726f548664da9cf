"""The README's map against the tree: a row of its layout table for every top-level source folder and every kernel
folder, and a row of its examples table for every file in examples/. Used by check-include-flow.py."""

import pathlib
import re

# Top-level folders that hold no sources of their own to find one's way in.
NOT_MAPPED = {"build", ".git", ".ci"}
LAYOUT_ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|", re.MULTILINE)


def section(text, title):
    start = text.find(f"\n## {title}\n")
    if start < 0:
        return ""
    end = text.find("\n## ", start + 1)
    return text[start : end if end >= 0 else len(text)]


def mapped_folders(root):
    folders = [p.name for p in sorted(root.iterdir()) if p.is_dir() and not p.name.startswith((".", "build"))]
    folders = [name for name in folders if name not in NOT_MAPPED]
    folders += [f"Kernel/Common/{p.name}" for p in sorted((root / "Kernel" / "Common").iterdir()) if p.is_dir()]
    folders.append("Kernel/Engine")
    return [name for name in folders if name != "Kernel"]


def faults(root):
    text = (root / "README.md").read_text(encoding="utf-8")
    rows = [row.rstrip("/") for row in LAYOUT_ROW.findall(section(text, "Layout"))]
    found = []
    for folder in mapped_folders(root):
        if not any(row == folder or row.startswith(folder + "/") for row in rows):
            found.append(f"README.md: the layout table has no row for {folder}/")
    examples = set(LAYOUT_ROW.findall(section(text, "Running an example")))
    for example in sorted((root / "examples").glob("*")):
        if f"examples/{example.name}" not in examples:
            found.append(f"README.md: the examples table has no row for examples/{example.name}")
    return found
