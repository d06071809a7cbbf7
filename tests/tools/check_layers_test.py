#!/usr/bin/env python3
"""The layer check on tiny trees: a clean tree passes, every kind of fault is named,
and the map of the modules must agree with the declarations."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "layout",
                       "check_layers.py")

DECLARATIONS = """
# comment with larkspin_module(core/ignored DEPENDS app/x)
larkspin_module(core/base)
larkspin_module(core/unicode DEPENDS core/base LIBS PkgConfig::ICU)
larkspin_module(core/db DEPENDS core/base LIBS SQLite::SQLite3)
larkspin_module(core/media DEPENDS core/base LIBS PkgConfig::AV)
larkspin_module(core/audio DEPENDS core/media
  LIBS spdlog::spdlog)
larkspin_module(app/base DEPENDS core/base)
larkspin_module(app/player DEPENDS app/base core/audio)
"""

CLEAN_FILES = {
    "core/base/error.hpp": "#pragma once\n",
    # A wrapped library's home includes its headers; everyone else includes the home's.
    "core/unicode/case_map.cpp": '#include <unicode/uchar.h>\n#include "core/base/error.hpp"\n',
    "core/unicode/case_map.hpp": "#pragma once\n",
    "core/db/sqlite.cpp": '#include <sqlite3.h>\n',
    "core/media/probe.hpp": '#include "core/base/error.hpp"\n#include <vector>\n',
    "core/media/ffmpeg/reader.cpp": '#include "core/media/probe.hpp"\n',
    # Reached through core/media: what is below a dependency is below the module.
    "core/audio/engine/engine.cpp": '#include "core/base/error.hpp"\n#include "core/media/probe.hpp"\n',
    "app/base/paths.hpp": '#include "core/base/error.hpp"\n',
    "app/player/announce.cpp": '#include "app/base/paths.hpp"\n#include "core/audio/engine/engine.cpp"\n'
                               '#include "not/ours.hpp"\n',
    "entry/main.cpp": '#include "app/player/announce.cpp"\n',
    # Sub-folders are named in their module's row (core/media) or README.
    "core/audio/README.md": "# core/audio\n- `engine/`: the engine.\n",
}


# The map of DECLARATIONS: prose and another kind of table around the module
# tables, a module table whose columns come in another order, and "Uses" cells
# in other orders than the declarations, with links and prose beside the names.
CLEAN_MAP = """# Architecture
Prose that names app/player and core/db is not a table; `src/entry/` holds the mains.

| Library | Home |
|---|---|
| ICU | `core/unicode` |

Application:

| Threads | Uses | Module |
| :-- | :-- | :-- |
| — | core/base | app/base |
| — | core/audio, app/base | `app/player` |

Core:

| Module | What it is | Uses | Threads |
|---|---|---|---|
| `core/base` | errors | — | — |
| `core/unicode` | ICU ([README](src/core/unicode/README.md)) | core/base | — |
| `core/db` | SQLite | core/base | — |
| `core/media` | decoders over `ffmpeg/reader.cpp` | core/base | "ls-read" |
| `core/audio` | the engine ([README](src/core/audio/README.md)) | core/media | "decoder" |
"""


def run_checker(tree):
    return subprocess.run([sys.executable, CHECKER, tree, os.path.join(tree, "ARCHITECTURE.md")],
                          capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def make_tree(self, declarations, files, map_text=CLEAN_MAP):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root]))
        with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
            f.write(declarations)
        if map_text is not None:
            with open(os.path.join(root, "ARCHITECTURE.md"), "w") as f:
                f.write(map_text)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_clean_tree_passes(self):
        result = run_checker(self.make_tree(DECLARATIONS, CLEAN_FILES))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_faults_are_named(self):
        cases = [
            ("wrong-way include", DECLARATIONS,
             {"core/media/bad.cpp": '\n#include "app/base/paths.hpp"\n'},
             'core/media/bad.cpp:2: includes "app/base/paths.hpp" of app/base, which core/media does not declare'),
            ("sibling not declared", DECLARATIONS,
             {"core/base/x.hpp": '#include "core/media/probe.hpp"\n'},
             'core/base/x.hpp:1: includes "core/media/probe.hpp" of core/media, which core/base does not declare'),
            ("file outside modules", DECLARATIONS, {"core/loose.hpp": "\n"},
             "core/loose.hpp: a source file outside any module folder"),
            ("source at the top of src", DECLARATIONS, {"main.cpp": "\n"},
             "main.cpp: a source file outside any module folder (an executable's own files belong in entry/)"),
            ("folder at the top of src", DECLARATIONS, {"tools/x.cpp": "\n"},
             "tools: a folder at the top of src/ that is neither a layer nor entry/"),
            ("undeclared folder", DECLARATIONS, {"core/extra/x.cpp": "\n"},
             "core/extra: a module folder that src/CMakeLists.txt does not declare"),
            ("layer order", DECLARATIONS + "larkspin_module(core/up DEPENDS app/base)\n",
             {"core/up/x.cpp": "\n"}, "core/up: depends on app/base, a module of a higher layer"),
            ("unknown dependency", DECLARATIONS + "larkspin_module(app/x DEPENDS app/nothing)\n",
             {"app/x/x.cpp": "\n"}, "app/x: depends on app/nothing, which is not a declared module"),
            ("platform implementation outside start-up",
             DECLARATIONS + "larkspin_module(platform/pulse DEPENDS core/base)\n"
             "larkspin_module(app/queue DEPENDS app/player platform/pulse)\n",
             {"platform/pulse/x.cpp": "\n", "app/queue/x.cpp": "\n"},
             "app/queue: reaches platform/pulse, which only app/startup may wire in"),
            ("ICU header outside its home", DECLARATIONS,
             {"core/media/tags.cpp": '#include "core/base/error.hpp"\n#include <unicode/ucnv.h>\n'},
             "core/media/tags.cpp:2: includes <unicode/ucnv.h>, but only core/unicode may use ICU"),
            ("SQLite header outside its home, quoted", DECLARATIONS,
             {"app/player/backup.cpp": '#include "sqlite3.h"\n'},
             "app/player/backup.cpp:1: includes <sqlite3.h>, but only core/db may use SQLite"),
            ("TagLib header outside its home", DECLARATIONS,
             {"app/player/rating.cpp": '  #  include <taglib/fileref.h>\n'},
             "app/player/rating.cpp:1: includes <taglib/fileref.h>, but only core/scanner may use TagLib"),
            ("ICU linked outside its home",
             DECLARATIONS.replace("core/audio DEPENDS core/media", "core/audio DEPENDS core/media LIBS PkgConfig::ICU"),
             {}, "core/audio: links PkgConfig::ICU, but only core/unicode may use ICU"),
            ("cycle", DECLARATIONS.replace("larkspin_module(core/base)", "larkspin_module(core/base DEPENDS core/audio)"),
             {}, "cycle between modules: core/base -> core/audio -> core/media -> core/base"),
        ]
        for name, declarations, extra, expected in cases:
            with self.subTest(name):
                files = dict(CLEAN_FILES)
                files.update(extra)
                result = run_checker(self.make_tree(declarations, files))
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stdout.splitlines())

    def test_map_faults_are_named(self):
        cases = [
            ("declared module without a row", CLEAN_MAP.replace("| `core/db` | SQLite | core/base | — |\n", ""),
             "core/db: a declared module that no module table of ARCHITECTURE.md lists"),
            ("row of a module that is not declared",
             CLEAN_MAP + "| `core/gone` | removed long ago | core/base | — |\n",
             "ARCHITECTURE.md:24: core/gone is not a module that src/CMakeLists.txt declares"),
            ("dependency missing from the uses cell",
             CLEAN_MAP.replace("| core/audio, app/base |", "| app/base |"),
             "ARCHITECTURE.md:13: app/player uses core/audio too (declared in DEPENDS)"),
            ("uses cell naming what the module does not declare",
             CLEAN_MAP.replace("| `core/db` | SQLite | core/base |", "| `core/db` | SQLite | core/base core/media |"),
             "ARCHITECTURE.md:21: core/db does not use core/media (not in its DEPENDS)"),
            ("module listed twice", CLEAN_MAP + "| `core/base` | again | — | — |\n",
             "ARCHITECTURE.md:24: core/base has a row already, at line 19"),
            ("no row for the executables' folder", CLEAN_MAP.replace("; `src/entry/` holds the mains", ""),
             "ARCHITECTURE.md: names no `src/entry/`, the executables' folder"),
        ]
        for name, map_text, expected in cases:
            with self.subTest(name):
                result = run_checker(self.make_tree(DECLARATIONS, CLEAN_FILES, map_text))
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stdout.splitlines())

    def test_unnamed_folders_are_named(self):
        cases = [
            ("folder in no row or README", {"core/db/pool/open.cpp": "\n"},
             "core/db/pool: a folder that neither its row of ARCHITECTURE.md nor core/db/README.md names"),
            ("nested folder whose parent only is named", {"core/audio/engine/ring/ring.cpp": "\n"},
             "core/audio/engine/ring: a folder that neither its row of ARCHITECTURE.md nor core/audio/README.md names"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                files = dict(CLEAN_FILES)
                files.update(extra)
                result = run_checker(self.make_tree(DECLARATIONS, files))
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stdout.splitlines())
        with self.subTest("named by the README, nested by its last name; command folders by their rule"):
            files = dict(CLEAN_FILES)
            files.update({"core/db/pool/open.cpp": "\n", "core/db/README.md": "- `pool/`: connections; `open/`\n",
                          "core/db/pool/open/x.cpp": "\n"})
            declarations = DECLARATIONS + "larkspin_module(app/commands DEPENDS app/base)\n"
            files["app/commands/player/play.cpp"] = "\n"
            map_text = CLEAN_MAP.replace("| — | core/base | app/base |", "| — | core/base | app/base |\n| — | app/base | app/commands |")
            result = run_checker(self.make_tree(declarations, files, map_text))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_missing_map_fails(self):
        tree = self.make_tree(DECLARATIONS, CLEAN_FILES, map_text=None)
        result = run_checker(tree)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(any(line.startswith("ARCHITECTURE.md: not found") for line in result.stdout.splitlines()),
                        result.stdout)

    def test_project_tree_passes(self):
        # With no arguments the checker reads src/ and ARCHITECTURE.md of this tree.
        result = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
