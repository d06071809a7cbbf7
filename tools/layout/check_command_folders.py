#!/usr/bin/env python3
"""Fails when a command is not where its name says.

A command's folder is the first word of its name (split at "_", a plural folded to
its singular) that names a folder of src/app/commands/; a leading "update" is the
verb and never counts ("update_library" is in library/, "install_update" in
update/). For every command registered with table.add(...) under src/app/commands:

- some word of its name names a folder;
- the file that registers it is in that folder;
- its handler is the function of the command's own name, defined in that folder.

Every folder declares its groups in <folder>/<folder>_commands.hpp: each
register_* function defined in the folder is declared there.

Given the built front (`larkspin`), its `call --list` must list exactly the
commands found in the sources, so a command registered some other way is not
missed.

Usage: check_command_folders.py [COMMANDS_DIR [PROGRAM]]
  COMMANDS_DIR defaults to src/app/commands beside tools/.
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import subprocess
import sys

# Leading words that are verbs although a folder is spelled like them.
LEADING_VERBS = ("update",)
REGISTRATION = re.compile(
    r'table\.add\(\s*(?:dispatch::)?([a-z_]+)\(\s*"([a-z0-9_]+)"\s*,\s*((?:[\w:<>]|\(\))+)\s*(?:,\s*([\w:<>]+))?')
REGISTER_DEFINITION = re.compile(r"^void (register_\w+)\(dispatch::CommandTable& table\)\s*\{", re.MULTILINE)


def folder_word(word, folders):
    """The folder a word names: itself, or its singular (-s, -es, -ies to -y)."""
    candidates = [word]
    if word.endswith("ies"):
        candidates.append(word[:-3] + "y")
    if word.endswith("es"):
        candidates.append(word[:-2])
    if word.endswith("s"):
        candidates.append(word[:-1])
    return next((c for c in candidates if c in folders), None)


def folder_of(name, folders):
    words = name.split("_")
    for index, word in enumerate(words):
        if index == 0 and word in LEADING_VERBS and len(words) > 1:
            continue
        found = folder_word(word, folders)
        if found:
            return found
    return None


def handler_of(builder, first, second):
    """The handler argument: the claimed and in-turn builders take a claim or a
    lane first."""
    if builder.startswith("claimed") or builder.endswith("in_turn"):
        return second
    return first


def closing(text, start, opening, close):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == close:
            depth -= 1
            if depth == 0:
                return i
    return -1


def defines_function(text, name):
    """Whether the text defines a namespace-level function `name` (a line that
    starts in the first column, then a body after its parameters)."""
    for m in re.finditer(r"^[A-Za-z][^\n;{}]*?\b" + re.escape(name) + r"\(", text, re.MULTILINE):
        if m.group(0).lstrip().startswith("table.add"):
            continue
        end = closing(text, m.end() - 1, "(", ")")
        if end < 0:
            continue
        after = re.match(r"[^;{]*\{", text[end + 1:])
        if after:
            return True
    return False


def read_sources(commands_dir):
    """{relative path: text} of the .cpp and .hpp files under the commands folder."""
    sources = {}
    for root, _, files in os.walk(commands_dir):
        for f in files:
            if f.endswith((".cpp", ".hpp")):
                path = os.path.join(root, f)
                with open(path, encoding="utf-8") as handle:
                    sources[os.path.relpath(path, commands_dir)] = handle.read()
    return sources


def top_folder(rel):
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def registrations(sources):
    """(name, handler, relative file) of every table.add in a .cpp file."""
    found = []
    for rel, text in sorted(sources.items()):
        if not rel.endswith(".cpp"):
            continue
        for m in REGISTRATION.finditer(text):
            found.append((m.group(2), handler_of(m.group(1), m.group(3), m.group(4)), rel))
    return found


def command_faults(sources, folders):
    faults = []
    folder_texts = {}
    for rel, text in sources.items():
        if rel.endswith(".cpp") and top_folder(rel):
            folder_texts.setdefault(top_folder(rel), []).append(text)
    for name, handler, rel in registrations(sources):
        folder = folder_of(name, folders)
        if folder is None:
            faults.append(f"{name}: no word of the name names a folder of src/app/commands")
            continue
        if top_folder(rel) != folder:
            faults.append(f"{name}: registered in {rel}, not in {folder}/")
        if handler != name:
            faults.append(f"{name}: its handler is {handler}, not a function named as the command")
        if not any(defines_function(text, name) for text in folder_texts.get(folder, [])):
            faults.append(f"{name}: no function {name} is defined in {folder}/")
    return faults


def header_faults(sources, folders):
    faults = []
    for folder in sorted(folders):
        header = os.path.join(folder, f"{folder}_commands.hpp")
        declared = sources.get(header)
        if declared is None:
            faults.append(f"{folder}/: no header {header} declaring its groups")
            continue
        for rel, text in sorted(sources.items()):
            if rel.endswith(".cpp") and top_folder(rel) == folder:
                for fn in REGISTER_DEFINITION.findall(text):
                    if not re.search(r"\bvoid " + fn + r"\(", declared):
                        faults.append(f"{rel}: {fn} is not declared in {header}")
    return faults


def listed_commands(program):
    out = subprocess.run([program, "call", "--list"], capture_output=True, text=True, timeout=60, check=True)
    return {line.split()[0] for line in out.stdout.splitlines() if line.strip()}


def list_faults(sources, program):
    registered = {name for name, _, _ in registrations(sources)}
    listed = listed_commands(program)
    faults = [f"{name}: listed by the program but registered nowhere the check can read"
              for name in sorted(listed - registered)]
    faults += [f"{name}: registered in the sources but not listed by the program" for name in sorted(registered - listed)]
    return faults


def check(commands_dir, program=None):
    folders = {d for d in os.listdir(commands_dir) if os.path.isdir(os.path.join(commands_dir, d))}
    sources = read_sources(commands_dir)
    faults = command_faults(sources, folders) + header_faults(sources, folders)
    if program:
        faults += list_faults(sources, program)
    return faults


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    commands_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "src", "app", "commands")
    program = argv[2] if len(argv) > 2 else None
    faults = check(os.path.normpath(commands_dir), program)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
