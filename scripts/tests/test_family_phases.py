"""Tests of the phase-order check of the algorithm families (python3 -m unittest discover scripts/tests)."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import family_phases  # noqa: E402

PHASES = ["Early", "Late"]

# A clean family: the later phase includes the earlier one, and a source includes a header outside the family.
CLEAN = {
    "Early/uA.h": "#pragma once\n#include <vector>\n",
    "Early/uA.cpp": '#include "uA.h"\n#include "uZrExceptions.h"\n',
    "Late/uB.h": '#pragma once\n#include "uA.h"\n',
    "Late/uB.cpp": '#include "uB.h"\n#include "uA.h"\n',
    "README.md": "the phases\n",
}


def check_tree(changes):
    """The faults of the clean family with the files in changes written over it."""
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for relative, text in {**CLEAN, **changes}.items():
            path = root / "Kernel" / "Common" / "Fam" / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return family_phases.check_phase_order(root, "Fam", PHASES)


class PhaseOrderTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(check_tree({}), [])

    def test_planted_faults_are_found(self):
        cases = [
            ("header into a later phase", "Early/uA.h", '#pragma once\n#include "uB.h"\n', "Early/uA.h:2"),
            ("source into a later phase", "Early/uA.cpp", '#include "uA.h"\n\n#include "uB.h"\n', "Early/uA.cpp:3"),
            ("include written with a path", "Early/uA.cpp", '#include "Kernel/Common/Fam/Late/uB.h"\n', "uA.cpp:1"),
            ("source at the family top", "uLoose.cpp", '#include "uA.h"\n', "not in a phase folder"),
            ("source in an unlisted folder", "Other/uC.cpp", '#include "uA.h"\n', "not in a phase folder"),
            ("one header name in two phases", "Late/uA.h", "#pragma once\n", "more than one place"),
        ]
        for name, relative, text, expected in cases:
            with self.subTest(name):
                faults = check_tree({relative: text})
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])

    def test_fault_names_both_phases(self):
        self.assertEqual(check_tree({"Early/uA.cpp": '#include "uB.h"\n'}),
                         ["Fam/Early/uA.cpp:1: Early includes uB.h of the later phase Late"])

    def test_the_repository_families_keep_their_order(self):
        root = pathlib.Path(__file__).resolve().parent.parent.parent
        for family, phases in family_phases.PHASES.items():
            with self.subTest(family):
                self.assertEqual(family_phases.check_phase_order(root, family, phases), [])


if __name__ == "__main__":
    unittest.main()
