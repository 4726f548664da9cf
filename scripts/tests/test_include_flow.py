"""The include-flow check and the include qualifier, run on small kernel trees made in a temporary folder."""

import contextlib
import importlib.machinery
import io
import pathlib
import tempfile
import types
import unittest

SCRIPTS = pathlib.Path(__file__).resolve().parent.parent


def load(name):
    path = SCRIPTS / f"{name}.py"
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), str(path))
    module = types.ModuleType(loader.name)
    module.__file__ = str(path)
    loader.exec_module(module)
    return module


flow = load("check-include-flow")
qualify = load("qualify-includes")

# Three layers: Driver above Base, the Velmar family above Driver, Engine beside them.
ALLOWED = {"Base": [], "Engine": ["Base"], "Driver": ["Base", "Engine"], "Velmar": ["Base", "Driver"]}
CMAKE = "kv_folder(Base)\nkv_folder(Engine Base)\nkv_folder(Driver Base Engine)\nkv_folder(Velmar Base Driver)\n"


class KernelTree:
    def __init__(self, files, cmake=CMAKE):
        self._dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._dir.name)
        self.write("Kernel/CMakeLists.txt", cmake)
        for path in ("Kernel/Common/Base", "Kernel/Common/Driver", "Kernel/Common/Velmar", "Kernel/Engine"):
            (self.root / path).mkdir(parents=True, exist_ok=True)
        for path, text in files.items():
            self.write(path, text)

    def write(self, path, text):
        (self.root / path).parent.mkdir(parents=True, exist_ok=True)
        (self.root / path).write_text(text, encoding="utf-8")

    def read(self, path):
        return (self.root / path).read_text(encoding="utf-8")

    def close(self):
        self._dir.cleanup()


BASE_FILES = {
    "Kernel/Common/Base/uKvTools.h": "#pragma once\n",
    "Kernel/Engine/uRects.h": '#pragma once\n#include "Base/uKvTools.h"\n',
    "Kernel/Common/Driver/uTask.h": '#pragma once\n#include "Base/uKvTools.h"\n#include "Engine/uRects.h"\n',
    "Kernel/Common/Velmar/Search/uKvVelmarBeam.h": '#pragma once\n#include "Driver/uTask.h"\n',
}


def run_flow(tree):
    out, err = io.StringIO(), io.StringIO()
    code = flow.check(tree.root, ALLOWED, out, err)
    return code, out.getvalue(), err.getvalue()


class IncludeFlowTest(unittest.TestCase):
    def test_includes_along_the_flow_pass_and_print_their_edges(self):
        tree = KernelTree(BASE_FILES)
        self.addCleanup(tree.close)
        code, out, err = run_flow(tree)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(), ["Driver -> Base (1)", "Driver -> Engine (1)", "Engine -> Base (1)",
                                            "Velmar -> Driver (1)"])

    def test_faults(self):
        # (what the planted file holds, what the fault report must name)
        cases = [
            ("backward include into a family's phase subfolder",
             {"Kernel/Common/Driver/uJob.cpp": '#include "Velmar/Search/uKvVelmarBeam.h"\n'},
             "Driver -> Velmar: uJob.cpp -> Velmar/Search/uKvVelmarBeam.h"),
            ("backward include from the geometry",
             {"Kernel/Engine/uRects.cpp": '#include "Driver/uTask.h"\n'}, "Engine -> Driver"),
            ("kernel header named by its base name",
             {"Kernel/Common/Velmar/uKvVelmarRun.cpp": '#include "uTask.h"\n'},
             "uTask.h names a kernel header by its base name"),
            ("qualified path the header has left",
             {"Kernel/Common/Velmar/uKvVelmarRun.cpp": '#include "Velmar/uKvVelmarBeam.h"\n'},
             "Velmar/uKvVelmarBeam.h names no kernel header"),
        ]
        for label, files, expected in cases:
            with self.subTest(label):
                tree = KernelTree({**BASE_FILES, **files})
                self.addCleanup(tree.close)
                code, _, err = run_flow(tree)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)

    def test_cmake_table_that_differs_from_allowed_fails(self):
        cases = [
            ("a link too many", CMAKE.replace("kv_folder(Driver Base Engine)", "kv_folder(Driver Base Engine Velmar)"),
             "Driver: Kernel/CMakeLists.txt links Base Engine Velmar, ALLOWED has Base Engine"),
            ("a folder without a line", CMAKE.replace("kv_folder(Velmar Base Driver)\n", ""),
             "Velmar: no kv_folder line"),
        ]
        for label, cmake, expected in cases:
            with self.subTest(label):
                tree = KernelTree(BASE_FILES, cmake)
                self.addCleanup(tree.close)
                code, _, err = run_flow(tree)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)

    def test_repository_table_matches_allowed(self):
        self.assertEqual(flow.table_faults(SCRIPTS.parent, flow.ALLOWED), [])


def run_qualify(tree, *args):
    with contextlib.redirect_stdout(io.StringIO()) as out, contextlib.redirect_stderr(io.StringIO()) as err:
        code = qualify.main(["--root", str(tree.root), "--no-format", *args])
    return code, out.getvalue(), err.getvalue()


class QualifyIncludesTest(unittest.TestCase):
    def test_rewrites_kernel_includes_and_leaves_the_others(self):
        files = {
            "Kernel/Common/Base/uKvTools.h": "#pragma once\n",
            "Kernel/Engine/uRects.h": '#pragma once\n#include "uKvTools.h"\n',
            # Moved into a phase subfolder: the old qualified path is written again.
            "Kernel/Common/Velmar/Search/uKvVelmarBeam.h": '#include "Velmar/uKvVelmarBeam.h"\n',
            "engine/uServer.cpp": '#include <vector>\n#include "uRects.h"  // geometry\n#include "ZrLog.h"\n',
            # The tests' own helpers: by their path from tests/, and one beside the including file.
            "tests/Kernel/Common/Velmar/VelmarTestLayouts.h": '#include "uKvVelmarBeam.h"\n',
            "tests/Kernel/Common/Velmar/uKvTools.h": "#pragma once\n",
            "tests/Kernel/Common/Velmar/uKvVelmarBeam_test.cpp":
                '#include "Kernel/Common/Velmar/VelmarTestLayouts.h"\n#include "uKvTools.h"\n'
                '#include "support/TempDir.h"\n',
        }
        tree = KernelTree(files)
        self.addCleanup(tree.close)
        code, out, err = run_qualify(tree)
        self.assertEqual(code, 0, err)
        expected = {
            "Kernel/Engine/uRects.h": '#pragma once\n#include "Base/uKvTools.h"\n',
            "Kernel/Common/Velmar/Search/uKvVelmarBeam.h": '#include "Velmar/Search/uKvVelmarBeam.h"\n',
            "engine/uServer.cpp": '#include <vector>\n#include "Engine/uRects.h"  // geometry\n#include "ZrLog.h"\n',
            "tests/Kernel/Common/Velmar/VelmarTestLayouts.h": '#include "Velmar/Search/uKvVelmarBeam.h"\n',
        }
        for path, text in {**files, **expected}.items():
            with self.subTest(path):
                self.assertEqual(tree.read(path), text)
        self.assertEqual(sorted(out.split()), sorted(expected))

        # A second run finds nothing to do, and --check agrees.
        self.assertEqual(run_qualify(tree), (0, "", ""))
        self.assertEqual(run_qualify(tree, "--check")[0], 0)

    def test_check_fails_without_writing(self):
        tree = KernelTree({**BASE_FILES, "engine/uServer.cpp": '#include "uTask.h"\n'})
        self.addCleanup(tree.close)
        code, out, _ = run_qualify(tree, "--check")
        self.assertEqual((code, out), (1, "engine/uServer.cpp\n"))
        self.assertEqual(tree.read("engine/uServer.cpp"), '#include "uTask.h"\n')

    def test_base_name_two_kernel_headers_share_fails_without_writing(self):
        tree = KernelTree({**BASE_FILES, "Kernel/Common/Velmar/uTask.h": "#pragma once\n",
                           "engine/uServer.cpp": '#include "uKvTools.h"\n'})
        self.addCleanup(tree.close)
        code, _, err = run_qualify(tree)
        self.assertEqual(code, 2)
        self.assertIn("uTask.h: Driver/uTask.h, Velmar/uTask.h", err)
        self.assertEqual(tree.read("engine/uServer.cpp"), '#include "uKvTools.h"\n')


if __name__ == "__main__":
    unittest.main()
