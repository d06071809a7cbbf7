#!/usr/bin/env python3
"""Every cached test fixture named in the sources under one name only.

The fixture cache keeps one recipe per name: making a set removes the sets an
earlier recipe of that name left. Two recipes under one name therefore delete
each other's files, and a test that runs beside the other maker loses its files
midway. Only names written as literals can be checked; a computed name must
carry its own distinguishing part."""
import os
import re
import sys

CALL = re.compile(r'(?:cached_fixture(?:_in)?|made_tone_album|python_fixture)\(\s*(?:[^,()]*\(\)[^,]*,\s*)?"([^"]+)"')
SUFFIXES = (".cpp", ".hpp")


def fixture_names(roots):
    """Each literal fixture name with the files that use it."""
    names = {}
    for root in roots:
        for folder, _, files in os.walk(root):
            for file in files:
                if not file.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for name in CALL.findall(f.read()):
                        names.setdefault(name, set()).add(path)
    return names


def shared_names(roots):
    return {name: sorted(paths) for name, paths in fixture_names(roots).items() if len(paths) > 1}


def main(argv):
    roots = argv[1:]
    if not roots:
        print("usage: check_fixture_names.py <folder>...", file=sys.stderr)
        return 2
    shared = shared_names(roots)
    for name, paths in sorted(shared.items()):
        print(f'fixture "{name}" is made by more than one file: {", ".join(paths)}')
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
