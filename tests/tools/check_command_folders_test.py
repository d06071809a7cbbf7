#!/usr/bin/env python3
"""The command folder check on tiny trees: a clean tree passes, each kind of
misplaced or misnamed command is named, and the project's own commands (with the
built front's list, when given) pass."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "tools", "layout", "check_command_folders.py")
PROJECT_COMMANDS = os.path.join(HERE, "..", "..", "src", "app", "commands")


def group(register, *commands, handlers=None, claimed=()):
    """A command source file: a handler per command and its registration."""
    handlers = handlers or {}
    lines = ['#include "app/dispatch/command_builder.hpp"', "", "namespace larkspin::commands {", "", "namespace {", ""]
    for c in commands:
        lines.append(f"tl::expected<void, AppError> {handlers.get(c, c)}(\n    std::shared_ptr<AppState> state) {{")
        lines += ["    return {};", "}", ""]
    lines += ["}  // namespace", "", f"void {register}(dispatch::CommandTable& table) {{", "    using namespace dispatch;"]
    for c in commands:
        if c in claimed:
            lines.append(f'    table.add(claimed_blocking_command("{c}", claim_run, {handlers.get(c, c)}, app_param));')
        else:
            lines.append(f'    table.add(async_command("{c}", {handlers.get(c, c)}, inject<AppState>("state")));')
    lines += ["}", "", "}  // namespace larkspin::commands", ""]
    return "\n".join(lines)


def header(*registers):
    return "#pragma once\n" + "".join(f"void {r}(dispatch::CommandTable& table);\n" for r in registers)


CLEAN = {
    "player/player_commands.hpp": header("register_player_eq_commands"),
    "player/eq.cpp": group("register_player_eq_commands", "player_get_eq", "player_set_eq_band"),
    "library/library_commands.hpp": header("register_library_commands"),
    # A plural folds to its singular; a leading "update" is the verb.
    "library/libraries.cpp": group("register_library_commands", "list_libraries", "update_library",
                                   "analyze_library", claimed=("analyze_library",)),
    "update/update_commands.hpp": header("register_update_commands"),
    "update/updater.cpp": group("register_update_commands", "install_update", "get_update_channel"),
    # Shared helpers beside the folders hold no commands.
    "caller_path.hpp": "#pragma once\n",
}


class CommandFolderCheck(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root]))
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def run_check(self, files, *extra):
        return subprocess.run([sys.executable, CHECKER, self.tree(files), *extra], capture_output=True, text=True)

    def fake_program(self, names):
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        path = os.path.join(folder, "larkspin")
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + "".join(f"echo '{n}                 (no arguments)'\n" for n in names))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def test_clean_tree_passes(self):
        result = self.run_check(CLEAN)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_faults_are_named(self):
        cases = [
            # (what changes, the fault line expected)
            ({"player/eq.cpp": group("register_player_eq_commands", "player_get_eq", "player_set_eq_band",
                                     handlers={"player_set_eq_band": "eq_set_band"})},
             "player_set_eq_band: its handler is eq_set_band, not a function named as the command"),
            ({"player/eq.cpp": group("register_player_eq_commands", "player_get_eq"),
              "library/eq.cpp": group("register_player_eq_band_commands", "player_set_eq_band")},
             "player_set_eq_band: registered in library/eq.cpp, not in player/"),
            ({"library/libraries.cpp": group("register_library_commands", "list_libraries", "update_library",
                                             "analyze_library", "set_ui_zoom")},
             "set_ui_zoom: no word of the name names a folder of src/app/commands"),
            ({"library/libraries.cpp": group("register_library_commands", "list_libraries", "update_library",
                                             "analyze_library", "install_update")},
             "install_update: registered in library/libraries.cpp, not in update/"),
            ({"update/updater.cpp": group("register_update_commands", "install_update", "get_update_channel",
                                          "update_library")},
             "update_library: registered in update/updater.cpp, not in library/"),
            ({"library/libraries.cpp": group("register_library_commands", "list_libraries", "update_library",
                                             "analyze_library", handlers={"analyze_library": "claim_run"},
                                             claimed=("analyze_library",))},
             "analyze_library: its handler is claim_run, not a function named as the command"),
            ({"library/library_commands.hpp": header("register_other_commands")},
             "library/libraries.cpp: register_library_commands is not declared in library/library_commands.hpp"),
            ({"update/update_commands.hpp": None}, "update/: no header update/update_commands.hpp declaring its groups"),
        ]
        for change, fault in cases:
            with self.subTest(fault=fault):
                files = dict(CLEAN)
                for rel, text in change.items():
                    if text is None:
                        files.pop(rel)
                    else:
                        files[rel] = text
                result = self.run_check(files)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(fault, result.stdout.splitlines())

    def test_handler_defined_elsewhere_is_named(self):
        # Registered in its folder under its own name, but the function of that
        # name lives in another folder.
        files = dict(CLEAN)
        files["player/eq.cpp"] = group("register_player_eq_commands", "player_get_eq").replace(
            'table.add(async_command("player_get_eq", player_get_eq, inject<AppState>("state")));',
            'table.add(async_command("player_get_eq", player_get_eq, inject<AppState>("state")));\n'
            '    table.add(async_command("player_set_eq_band", player_set_eq_band, inject<AppState>("state")));')
        files["library/band.cpp"] = group("register_band_commands", "player_set_eq_band").split(
            "void register_band_commands")[0]
        result = self.run_check(files)
        self.assertIn("player_set_eq_band: no function player_set_eq_band is defined in player/",
                      result.stdout.splitlines())

    def test_program_list_must_match_the_sources(self):
        names = ["player_get_eq", "player_set_eq_band", "list_libraries", "update_library", "analyze_library",
                 "install_update", "get_update_channel"]
        self.assertEqual(self.run_check(CLEAN, self.fake_program(names)).returncode, 0)
        result = self.run_check(CLEAN, self.fake_program(names[1:] + ["podcast_refresh"]))
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.splitlines()
        self.assertIn("podcast_refresh: listed by the program but registered nowhere the check can read", lines)
        self.assertIn("player_get_eq: registered in the sources but not listed by the program", lines)

    def test_project_commands_pass(self):
        program = os.environ.get("LARKSPIN_FRONT")
        args = [sys.executable, CHECKER, PROJECT_COMMANDS] + ([program] if program else [])
        result = subprocess.run(args, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
