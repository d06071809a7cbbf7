#!/usr/bin/env python3
"""The fixture-name check on tiny trees, then on the project's own tests and benches."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "tools", "layout", "check_fixture_names.py")
PROJECT = os.path.join(HERE, "..", "..")


def run(*roots):
    return subprocess.run([sys.executable, CHECKER, *roots], capture_output=True, text=True)


def plant(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class FixtureNames(unittest.TestCase):
    def test_one_name_used_by_two_files_is_named_and_one_file_reusing_its_own_passes(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "a/one_test.cpp": 'auto x = cached_fixture("tones", recipe, make);\n'
                                  'auto y = cached_fixture("tones", recipe, make);\n',
                "b/two.cpp": 'auto z = cached_fixture_in(build_dir() / "f", "covers", r, m);\n',
            })
            self.assertEqual(run(root).returncode, 0)
            plant(root, {"b/three.hpp": 'auto w = cached_fixture(\n    "tones", other, make);\n'})
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn('fixture "tones" is made by more than one file', result.stdout)
            self.assertIn("one_test.cpp", result.stdout)
            self.assertIn("three.hpp", result.stdout)
            self.assertNotIn("covers", result.stdout)

    def test_a_tone_album_names_its_fixture_too(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "a/one_test.cpp": 'auto x = cached_fixture("duets", recipe, make);\n',
                "b/two_test.cpp": 'auto y = made_tone_album("duets", {{440, 550}});\n',
            })
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn('fixture "duets" is made by more than one file', result.stdout)

    def test_the_projects_tests_and_benches_share_no_name(self):
        result = run(os.path.join(PROJECT, "tests"), os.path.join(PROJECT, "bench"))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
