#!/usr/bin/env python3
"""Writes a library folder of tagged audio files for the folder-scan benchmarks.

Usage: make_scan_corpus.py OUT_DIR COUNT [--wide | --plain]

By default the files are those of make_tag_corpus.py (made in OUT_DIR/tagged);
their album folders are then moved into OUT_DIR/music, so that folder holds
exactly COUNT audio files and none of the source files, the cover or the marker
beside them. With --wide, OUT_DIR/music is the library of wide_scan_corpus.py
instead: other proportions (small albums, compilations, many artists, six
scripts, covers on every format, 2 s files); with --plain, the library of
plain_scan_corpus.py (short tags, no pictures). A file named DONE in OUT_DIR
marks a finished corpus.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def make_album_folders(out, music, count):
    tagged = os.path.join(out, "tagged")
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_tag_corpus.py")
    subprocess.run([sys.executable, tool, tagged, str(count)], check=True)
    os.makedirs(music, exist_ok=True)
    for name in sorted(os.listdir(tagged)):
        if name.startswith("album"):
            os.rename(os.path.join(tagged, name), os.path.join(music, name))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    wide = "--wide" in sys.argv[1:]
    plain = "--plain" in sys.argv[1:]
    out, count = args[0], int(args[1])
    if os.path.exists(os.path.join(out, "DONE")):
        return
    music = os.path.join(out, "music")
    if wide:
        import wide_scan_corpus
        wide_scan_corpus.make(out, music, count)
    elif plain:
        import plain_scan_corpus
        plain_scan_corpus.make(out, music, count)
    else:
        make_album_folders(out, music, count)
    files = sum(len(names) for _, _, names in os.walk(music))
    if files != count:
        sys.exit(f"make_scan_corpus: {music} holds {files} files, not {count}")
    open(os.path.join(out, "DONE"), "w").close()


if __name__ == "__main__":
    main()
