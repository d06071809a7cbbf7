#!/usr/bin/env python3
"""Writes the media server benchmark's library: COUNT MP3 files in one folder,
all of one album by one artist, each with its own title and track number.

Usage: make_dlna_corpus.py OUT_DIR COUNT

The files land in OUT_DIR/music/Bench Folder; one short source file is made
with ffmpeg and copied, then tagged by mutagen. A file named DONE in OUT_DIR
marks a finished corpus.
"""
import os
import shutil
import subprocess
import sys

from mutagen.id3 import ID3, TALB, TIT2, TPE1, TPE2, TRCK

FOLDER = "Bench Folder"
ALBUM = "Bench Album"
ARTIST = "Bench Artist"


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    if os.path.exists(os.path.join(out, "DONE")):
        return
    folder = os.path.join(out, "music", FOLDER)
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(out, "source.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=2:sample_rate=44100", "-ac", "2", "-c:a", "libmp3lame",
                    "-b:a", "128k", "-map_metadata", "-1", source], check=True)
    for i in range(1, count + 1):
        path = os.path.join(folder, f"{i:04d} Track {i}.mp3")
        shutil.copyfile(source, path)
        tags = ID3()
        tags.add(TIT2(encoding=3, text=f"Track {i}"))
        tags.add(TPE1(encoding=3, text=ARTIST))
        tags.add(TPE2(encoding=3, text=ARTIST))
        tags.add(TALB(encoding=3, text=ALBUM))
        tags.add(TRCK(encoding=3, text=str(i)))
        tags.save(path, v2_version=4)
    os.remove(source)
    open(os.path.join(out, "DONE"), "w").close()


if __name__ == "__main__":
    main()
