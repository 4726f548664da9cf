"""Tests of the check that the units of an algorithm family include each other in no circle."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import family_phases  # noqa: E402


def circles(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for relative, text in files.items():
            path = root / "Kernel" / "Common" / "Fam" / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return family_phases.check_unit_circles(root, "Fam")


class UnitCirclesTest(unittest.TestCase):
    def test_cases(self):
        chain = {"A/uA.h": "#pragma once\n", "A/uA.cpp": '#include "Fam/A/uA.h"\n',
                 "B/uB.h": '#include "Fam/A/uA.h"\n', "B/uB.cpp": '#include "Fam/B/uB.h"\n#include "Fam/A/uA.h"\n'}
        cases = [
            ("a chain", chain, []),
            ("two units through their sources", {**chain, "A/uA.cpp": '#include "Fam/B/uB.h"\n'},
             ["Fam: the units uA, uB include each other in a circle"]),
            ("three units, one of them by base name", {**chain, "C/uC.h": '#include "uB.h"\n',
                                                        "A/uA.cpp": '#include "Fam/C/uC.h"\n'},
             ["Fam: the units uA, uB, uC include each other in a circle"]),
            ("a header outside the family", {**chain, "A/uA.cpp": '#include "Driver/uB.h"\n#include "uZr.h"\n'},
             []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(circles(files), expected)

    def test_repository_families_have_none(self):
        root = pathlib.Path(family_phases.__file__).resolve().parent.parent
        for family in family_phases.family_folders(root):
            with self.subTest(family):
                self.assertEqual(family_phases.check_unit_circles(root, family), [])


if __name__ == "__main__":
    unittest.main()
