#!/usr/bin/env python3
"""The constant-name check on a tiny tree, then on the project's own sources."""
import os
import tempfile
import unittest

from planted_tree import PROJECT, plant, run_checker


def run(*roots):
    return run_checker("check_constant_names.py", *roots)


class ConstantNames(unittest.TestCase):
    def test_upper_case_constants_are_named_and_the_house_form_and_macros_pass(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "a/fine.hpp": "inline constexpr std::size_t kBodyCap = 4;\n"
                              "#define LARKSPIN_VERSION_TEXT \"1\"\n"
                              "constexpr int kTen = 10;\n"
                              "void f(const Foo& BAR);\n",
            })
            self.assertEqual(run(root).returncode, 0, run(root).stdout)
            plant(root, {
                "b/bad.hpp": "\ninline constexpr std::uint64_t BODY_CAP = 4'194'304;\n",
                "b/bad.cpp": "void g() {\n    static const Clock::time_point BUSY_BASE = now();\n}\n"
                             "constexpr std::array<Mood, 2> MOODS{Mood::A, Mood::B};\n",
            })
            result = run(root)
            self.assertEqual(result.returncode, 1)
            lines = result.stdout.splitlines()
            self.assertIn(os.path.join(root, "b/bad.hpp") + ":2: constant BODY_CAP is in upper case; "
                          "the house writes constants as kName", lines)
            self.assertTrue(any(":2: constant BUSY_BASE" in line for line in lines), result.stdout)
            self.assertTrue(any(":4: constant MOODS" in line for line in lines), result.stdout)
            self.assertEqual(len(lines), 3, result.stdout)

    def test_the_projects_sources_hold_none(self):
        roots = [os.path.join(PROJECT, d) for d in ("src", "tests", "bench", "tools", "fuzz")]
        result = run(*roots)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
