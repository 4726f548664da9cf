"""Finds an algorithm family's name written as a string literal where the family's name does not belong.

A family is known to the rest of the kernel by the record it registers, not by its name: its name string appears
only in its own folder, in Algorithms (which registers the families), in the unit that selects the algorithm of a
material or sheet, and in the few places ALLOWED_MENTIONS lists with the reason for each.
"""

import pathlib
import re

# Each family's folder under Kernel/Common and the names it registers.
FAMILIES = {
    "Rectangles": ["rectangles"],
    "Guillotine2D": ["guillotine2D"],
    "Linear": ["linear"],
    "Stripes": ["stripes"],
    "AnyShapes": ["any-shapes"],
    "Ostra": ["ostra"],
    "Velmar": ["velmar"],
}

# Folders and files (relative to the repository) that may name every family.
ANY_FAMILY = [
    "Kernel/Common/Algorithms",  # registers the families from their records
    "Kernel/Common/Driver/uDmCommonBase.cpp",  # selects the algorithm of a material or stock sheet
]

# (file, name): the reason the name is written there.
ALLOWED_MENTIONS = {
    ("Kernel/Common/Json/uKvJsonCommon.h", "linear"): "the input's shape type, not the family",
    ("Kernel/Common/Stripes/Adapter/uKvStripesAlgorithm.cpp", "linear"): "a width-packing model of the stripes' options",
    ("Kernel/Common/Stripes/Adapter/uKvStripesAlgorithm.cpp", "ostra"): "the load message quotes algorithmData.ostra",
    ("engine/uNxOutputCheck.cpp", "linear"): "the output document's shape type, not the family",
}

# The kernel's and the engine's sources.
SOURCE_FOLDERS = ["Kernel", "engine"]

_RAW_START = re.compile(r'R"([^(\s"\\]{0,16})\(')


def string_literals(text):
    """Yields (line, contents) for each string literal of C++ source text, comments skipped."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and _RAW_START.match(text, i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            match = _RAW_START.match(text, i)
            close = ")" + match.group(1) + '"'
            end = text.find(close, match.end())
            end = n if end < 0 else end
            yield line, text[match.end():end]
            line += text.count("\n", i, end)
            i = end + len(close)
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                yield line, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def _owner(relative):
    parts = relative.split("/")
    if len(parts) > 2 and parts[0] == "Kernel" and parts[1] == "Common":
        return parts[2]
    return None


def _may_name_any(relative):
    return any(relative == place or relative.startswith(place + "/") for place in ANY_FAMILY)


def check_family_names(root):
    """The faults of the sources under root: one text per family name written out of place."""
    root = pathlib.Path(root)
    names = {name: folder for folder, folder_names in FAMILIES.items() for name in folder_names}
    faults = []
    for folder in SOURCE_FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".cpp", ".h") or not source.is_file():
                continue
            relative = source.relative_to(root).as_posix()
            if _may_name_any(relative):
                continue
            owner = _owner(relative)
            for line, literal in string_literals(source.read_text(encoding="utf-8")):
                family = names.get(literal)
                if family is None or family == owner or (relative, literal) in ALLOWED_MENTIONS:
                    continue
                faults.append(f'{relative}:{line}: "{literal}" names the family {family} outside its folder')
    return faults
