#!/usr/bin/env python3
"""Writes a library folder of tagged audio files for the folder-scan benchmarks.

Usage: make_scan_corpus.py OUT_DIR COUNT

The files are those of make_tag_corpus.py (made in OUT_DIR/tagged); their album
folders are then moved into OUT_DIR/music, so that folder holds exactly COUNT
audio files and none of the source files, the cover or the marker beside them.
A file named DONE in OUT_DIR marks a finished corpus.
"""
import os
import subprocess
import sys


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    if os.path.exists(os.path.join(out, "DONE")):
        return
    tagged = os.path.join(out, "tagged")
    music = os.path.join(out, "music")
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_tag_corpus.py")
    subprocess.run([sys.executable, tool, tagged, str(count)], check=True)
    os.makedirs(music, exist_ok=True)
    for name in sorted(os.listdir(tagged)):
        if name.startswith("album"):
            os.rename(os.path.join(tagged, name), os.path.join(music, name))
    files = sum(len(names) for _, _, names in os.walk(music))
    if files != count:
        sys.exit(f"make_scan_corpus: {music} holds {files} files, not {count}")
    open(os.path.join(out, "DONE"), "w").close()


if __name__ == "__main__":
    main()
