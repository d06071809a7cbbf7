#!/usr/bin/env python3
"""The fixture-name check on tiny trees, then on the project's own tests and benches."""
import os
import tempfile
import unittest

from planted_tree import PROJECT, plant, run_checker


def run(*roots):
    return run_checker("check_fixture_names.py", *roots)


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
