#!/usr/bin/env python3
"""Moves files or folders with git and rewrites every quoted include that names them.

Usage: apply_moves.py MOVES_FILE [--rewrite-only]
MOVES_FILE holds one "old new" pair per line (paths from the repository root). With
--rewrite-only nothing is moved: only include paths are rewritten (useful after a
merge brings in files that still name the old paths).
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCAN = ("src", "tests", "bench", "tools")
SUFFIXES = (".cpp", ".hpp", ".h", ".txt", ".cmake")


def include_form(path):
    # Sources include by path from src/ ("core/db/pool.hpp"); test helpers from tests/.
    for prefix in ("src/", "tests/"):
        if path.startswith(prefix):
            return path[len(prefix):]
    return path


def file_pairs(moves):
    """Expands folder moves into per-file pairs, using the tree as it is now or was."""
    pairs = []
    for old, new in moves:
        full_old, full_new = os.path.join(ROOT, old), os.path.join(ROOT, new)
        base = full_old if os.path.isdir(full_old) else full_new if os.path.isdir(full_new) else None
        if base is None:
            pairs.append((old, new))
            continue
        for dirpath, _, files in os.walk(base):
            for f in files:
                rel = os.path.relpath(os.path.join(dirpath, f), base)
                pairs.append((os.path.join(old, rel), os.path.join(new, rel)))
    return pairs


def main():
    moves = [tuple(l.split()) for l in open(sys.argv[1]) if l.strip() and not l.startswith("#")]
    rewrite_only = "--rewrite-only" in sys.argv
    pairs = file_pairs(moves)
    if not rewrite_only:
        for old, new in moves:
            if os.path.exists(os.path.join(ROOT, old)):
                os.makedirs(os.path.dirname(os.path.join(ROOT, new)), exist_ok=True)
                subprocess.run(["git", "mv", old, new], cwd=ROOT, check=True)
    table = {f'"{include_form(o)}"': f'"{include_form(n)}"' for o, n in pairs}
    table.update({f"/{o}\"": f"/{n}\"" for o, n in pairs})
    for top in SCAN:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if not f.endswith(SUFFIXES):
                    continue
                p = os.path.join(dirpath, f)
                text = open(p, encoding="utf-8", errors="surrogateescape").read()
                new = text
                for a, b in table.items():
                    if a in new:
                        new = new.replace(a, b)
                if new != text:
                    open(p, "w", encoding="utf-8", errors="surrogateescape").write(new)


if __name__ == "__main__":
    main()
