"""The environment page check on small trees: a variable read but not listed, or listed but not read, fails."""

import importlib.machinery
import pathlib
import tempfile
import types
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "check-environment-page.py"
loader = importlib.machinery.SourceFileLoader("check_environment_page", str(SCRIPT))
check = types.ModuleType(loader.name)
check.__file__ = str(SCRIPT)
loader.exec_module(check)

PAGE = "| variable | meaning |\n|---|---|\n| `KV_ONE` | one |\n"


class EnvironmentPageTest(unittest.TestCase):
    def tree(self, source, page=PAGE):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "Kernel").mkdir()
        (root / "Kernel" / "a.cpp").write_text(source)
        (root / "ENVIRONMENT.md").write_text(page)
        return root

    def test_cases(self):
        cases = [
            ("listed and read", 'auto x = std::getenv("KV_ONE");', PAGE, []),
            ("read, not listed", 'getenv("KV_ONE"); getenv("HOME");', PAGE, ["HOME: read by Kernel/a.cpp"]),
            ("switch literal, not listed", 'Holds(env, "KV_TWO", "1"); getenv("KV_ONE");', PAGE, ["KV_TWO: read"]),
            ("listed, not read", "int x;", PAGE, ["KV_ONE: listed in ENVIRONMENT.md but read by no source"]),
        ]
        for name, source, page, expected in cases:
            with self.subTest(name):
                found = check.faults(self.tree(source, page))
                self.assertEqual(len(found), len(expected), found)
                for fault, start in zip(found, expected):
                    self.assertTrue(fault.startswith(start), fault)

    def test_repository_page_is_whole(self):
        self.assertEqual(check.faults(SCRIPT.parent.parent), [])


if __name__ == "__main__":
    unittest.main()
