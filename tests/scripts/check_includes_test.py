#!/usr/bin/env python3
"""The include check on small source trees, and on this repository's own.

    tests/scripts/check_includes_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(REPO, "scripts", "check_includes.py")

MODULES = """
mirel_module(mod_x x RECURSE)
mirel_module(mod_y y DEPS mod_x)
"""


def run_check(root):
    p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def make_tree(root, files, pending=None):
    """files: path under src/ -> the paths it includes ("<...>" as written, else quoted)."""
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write(MODULES)
    os.makedirs(os.path.join(root, "src", "x"), exist_ok=True)
    os.makedirs(os.path.join(root, "src", "y"), exist_ok=True)
    for path, includes in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            if path.endswith(".hpp"):
                f.write("#pragma once\n")
            for inc in includes:
                f.write(f"#include {inc}\n" if inc.startswith("<") else f'#include "{inc}"\n')
    if pending is not None:
        os.makedirs(os.path.join(root, "scripts"), exist_ok=True)
        with open(os.path.join(root, "scripts", "include_loops_pending.txt"), "w") as f:
            f.write("# loops being taken apart\n" + "".join(line + "\n" for line in pending))


class CheckIncludesTest(unittest.TestCase):
    def test_trees(self):
        cases = [
            # (name, files, pending lines, passes, text the output holds)
            ("a file and its own header are one file",
             {"x/a.hpp": ["x/b.hpp"], "x/a.cpp": ["x/a.hpp"], "x/b.hpp": [], "x/b.cpp": ["x/b.hpp"]},
             None, True, "includes follow the module graph"),
            ("two files of one folder include each other",
             {"x/a.hpp": [], "x/a.cpp": ["x/a.hpp", "x/b.hpp"], "x/b.hpp": [], "x/b.cpp": ["x/b.hpp", "x/a.hpp"]},
             None, False, "files include one another round a loop: x/a.*, x/b.*"),
            ("a header-only loop through a source",
             {"x/a.hpp": ["x/b.hpp"], "x/b.hpp": [], "x/b.cpp": ["x/b.hpp", "x/a.hpp"]},
             None, False, "files include one another round a loop: x/a.*, x/b.*"),
            ("three files round a loop in a sub-folder",
             {"x/s/a.hpp": ["x/s/b.hpp"], "x/s/b.hpp": ["x/s/c.hpp"], "x/s/c.hpp": [],
              "x/s/c.cpp": ["x/s/c.hpp", "x/s/a.hpp"]},
             None, False, "files include one another round a loop: x/s/a.*, x/s/b.*, x/s/c.*"),
            ("the same names in two folders are different files",
             {"x/a.hpp": [], "x/s/a.hpp": ["x/a.hpp"], "x/s/a.cpp": ["x/s/a.hpp"]},
             None, True, "includes follow the module graph"),
            ("a listed file loop passes",
             {"x/a.hpp": [], "x/a.cpp": ["x/b.hpp"], "x/b.hpp": [], "x/b.cpp": ["x/a.hpp"]},
             ["x/a.* x/b.*"], True, "pending loop (listed in scripts/include_loops_pending.txt): x/a.*, x/b.*"),
            ("a listed loop that is gone fails",
             {"x/a.hpp": [], "x/a.cpp": ["x/a.hpp"]},
             ["x/a.* x/b.*"], False, "x/a.* x/b.* no longer include one another; remove the line"),
            ("a listed loop covers only its own files",
             {"x/a.hpp": [], "x/a.cpp": ["x/b.hpp"], "x/b.hpp": [], "x/b.cpp": ["x/c.hpp"],
              "x/c.hpp": [], "x/c.cpp": ["x/a.hpp"]},
             ["x/a.* x/b.*"], False, "files include one another round a loop: x/a.*, x/b.*, x/c.*"),
            ("two folders include each other",
             {"x/a.hpp": [], "x/a.cpp": ["y/b.hpp"], "y/b.hpp": ["x/a.hpp"]},
             None, False, "folders include one another round a loop: x, y"),
            ("an angled include of the project's header follows the module graph too",
             {"x/a.hpp": [], "x/a.cpp": ["<y/b.hpp>"], "y/b.hpp": []},
             None, False, "src/x/a.cpp: includes y/b.hpp of mod_y, outside the dependencies of mod_x"),
            ("angled includes of the project's headers close a loop",
             {"x/a.hpp": [], "x/a.cpp": ["<x/a.hpp>", "<x/b.hpp>"], "x/b.hpp": [], "x/b.cpp": ["<x/a.hpp>"]},
             None, False, "files include one another round a loop: x/a.*, x/b.*"),
            ("angled includes of other headers, or of a name beside the file, are not the project's",
             {"x/a.hpp": [], "x/a.cpp": ["<x/a.hpp>", "<string>", "<b.hpp>", "<y>"], "x/b.hpp": ["<x/a.hpp>"],
              "y/b.hpp": []},
             None, True, "includes follow the module graph"),
        ]
        for name, files, pending, passes, text in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, files, pending)
                rc, out = run_check(root)
                self.assertEqual(rc == 0, passes, out)
                self.assertIn(text, out)

    def test_this_repository_passes(self):
        rc, out = run_check(REPO)
        self.assertEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main()
