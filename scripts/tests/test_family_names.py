import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import family_names  # noqa: E402


class FamilyNamesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, relative, text, root=None):
        path = (root or self.root) / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def test_names_in_their_places_pass(self):
        self.write("Kernel/Common/Velmar/Phase/uKvVelmarX.cpp", 'const char* n = "velmar";\n')
        self.write("Kernel/Common/Algorithms/uKvAlgorithmFamily.cpp", 'f("ostra"); g("any-shapes");\n')
        self.write("Kernel/Common/Driver/uDmCommonBase.cpp", 'return "stripes";\n')
        self.write("Kernel/Common/Json/uKvJsonCommon.h", '{"none", "linear"}\n')
        self.write(
            "Kernel/Common/Layout/uLayoutChecker.cpp",
            '// the "velmar" layouts\n/* "guillotine2D"\n "stripes" */\nf("velmars", "Velmar", \'"\');\n'
            'auto j = R"({"algorithm": "velmar"})";\n',
        )
        self.assertEqual(family_names.check_family_names(self.root), [])

    def test_a_name_out_of_place_fails_with_its_file_and_line(self):
        cases = [
            ("Kernel/Common/Layout/uLayoutChecker.cpp", 'int a;\nif (n == "velmar") {}\n', 2, "Velmar"),
            ("Kernel/Common/Driver/uTask.cpp", 'if (n == "any-shapes") return;\n', 1, "AnyShapes"),
            ("Kernel/Common/Stripes/uKvStripesAlgorithm.cpp", 'Create("rectangles");\n', 1, "Rectangles"),
            ("Kernel/Common/Velmar/uKvVelmarX.cpp", '/* x */ s = "guillotine2D";\n', 1, "Guillotine2D"),
            ("engine/uNxOutput.cpp", 'auto q = "x\\"y"; auto n = "ostra";\n', 1, "Ostra"),
            ("Kernel/Common/Json/uKvJsonCommon.h", '{"stripes"}\n', 1, "Stripes"),
        ]
        for relative, text, line, family in cases:
            with self.subTest(relative=relative), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                self.write(relative, text, root)
                faults = family_names.check_family_names(root)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(f"{relative}:{line}: "), faults[0])
                self.assertIn(family, faults[0])

    def test_the_repository_is_clean(self):
        root = pathlib.Path(__file__).resolve().parent.parent.parent
        self.assertEqual(family_names.check_family_names(root), [])


if __name__ == "__main__":
    unittest.main()
