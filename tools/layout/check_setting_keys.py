#!/usr/bin/env python3
"""Fails when a setting is spelled outside the one table of settings.

Every key of src/app/preferences/setting_table.hpp is declared there once; code
names it through its row. This check reads the table's keys and then every
source file under src/ (but the table itself and the migrations, which are
history and never change): a key written as a quoted text ("key" or 'key') in
code, not in a comment, is a fault. So is a statement reading one of the
setting tables ("FROM app_setting", "FROM profile_setting") outside
src/app/preferences/, unless its file is one of the few allowed below, whose
statements read the tables for another purpose.

Usage: check_setting_keys.py [SRC_DIR]
  SRC_DIR defaults to src beside tools/.
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

TABLE = os.path.join("app", "preferences", "setting_table.hpp")
SETTINGS_LAYER = os.path.join("app", "preferences") + os.sep
# Files whose statements read a setting table for another purpose than one key.
OTHER_PURPOSE = {
    # The archive preview counts every setting row it would bring.
    os.path.join("app", "profiles", "archive", "preview.cpp"),
}
ROW = re.compile(r'Setting \w+\{"([A-Za-z0-9_.]+)"')
TABLE_READ = re.compile(r"FROM (app_setting|profile_setting)\b")
SOURCE_ENDINGS = (".cpp", ".hpp", ".h", ".cc")


def code_of(line):
    """The line without a trailing // comment that is not inside a string."""
    quote = None
    for i, ch in enumerate(line):
        if quote:
            if ch == "\\":
                continue
            if ch == quote and (i == 0 or line[i - 1] != "\\"):
                quote = None
        elif ch in "\"'":
            quote = ch
        elif line.startswith("//", i):
            return line[:i]
    return line


def faults(src):
    with open(os.path.join(src, TABLE), encoding="utf-8") as f:
        keys = ROW.findall(f.read())
    quoted = re.compile(r"[\"'](" + "|".join(re.escape(k) for k in keys) + r")[\"']") if keys else None
    found = []
    for root, dirs, files in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d != "migrations")
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            if rel == TABLE:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
            for number, line in enumerate(lines, 1):
                code = code_of(line)
                if quoted:
                    for key in quoted.findall(code):
                        found.append(f"{rel}:{number}: setting key \"{key}\" spelled outside {TABLE}")
                if TABLE_READ.search(code) and not rel.startswith(SETTINGS_LAYER) and rel not in OTHER_PURPOSE:
                    found.append(f"{rel}:{number}: a setting table read outside app/preferences/")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    found = faults(src)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
