#!/usr/bin/env python3
"""Reads the tags and stream length of every audio file under a folder with
mutagen, as the comparison for the tag-reading benchmark. Prints one line:
"<files> <seconds>" (wall time of the reading loop alone, one thread)."""
import os
import sys
import time

import mutagen

EXTS = (".mp3", ".flac", ".m4a", ".ogg", ".opus")


def main():
    root = sys.argv[1]
    paths = sorted(os.path.join(d, n) for d, _, names in os.walk(root) for n in names
                   if n.endswith(EXTS) and not d.endswith("_sources"))
    start = time.perf_counter()
    seen = 0
    for path in paths:
        audio = mutagen.File(path)
        if audio is None:
            continue
        _ = audio.info.length
        if audio.tags is not None:
            for key in audio.tags.keys():
                _ = audio.tags[key]
        seen += 1
    elapsed = time.perf_counter() - start
    print(seen, elapsed)


if __name__ == "__main__":
    main()
