"""The README map check on small trees: a folder or an example without its row fails; the repository passes."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import readme_map  # noqa: E402

README = """# Project

## Running an example

| file | what it is |
|---|---|
| `examples/a.json` | a |

## Layout

| folder | what lives there |
|---|---|
| `engine/` | the program |
| `Kernel/Common/Base/` | bases |
| `Kernel/Engine/` | geometry |
"""


class ReadmeMapTest(unittest.TestCase):
    def tree(self, folders, examples, readme=README):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        for folder in folders:
            (root / folder).mkdir(parents=True)
        (root / "examples").mkdir(exist_ok=True)
        for example in examples:
            (root / "examples" / example).write_text("{}")
        (root / "README.md").write_text(readme.replace("| `engine/` |", "| `examples/` | jobs |\n| `engine/` |"))
        return root

    def test_cases(self):
        base = ["engine", "Kernel/Common/Base", "Kernel/Engine"]
        cases = [
            ("every row there", base, ["a.json"], []),
            ("a kernel folder without a row", base + ["Kernel/Common/Velmar"], ["a.json"],
             ["README.md: the layout table has no row for Kernel/Common/Velmar/"]),
            ("a top-level folder without a row", base + ["fuzz"], ["a.json"],
             ["README.md: the layout table has no row for fuzz/"]),
            ("an example without a row", base, ["a.json", "b.json"],
             ["README.md: the examples table has no row for examples/b.json"]),
        ]
        for name, folders, examples, expected in cases:
            with self.subTest(name):
                self.assertEqual(readme_map.faults(self.tree(folders, examples)), expected)

    def test_repository_map_is_whole(self):
        self.assertEqual(readme_map.faults(pathlib.Path(readme_map.__file__).resolve().parent.parent), [])


if __name__ == "__main__":
    unittest.main()
