#!/usr/bin/env python3
"""Writes the network-scan corpus: 2,000 tagged FLAC files in 100 folders.

One short FLAC is made by ffmpeg and copied; mutagen gives every copy its own
tags, so each file is a distinct track with its own fingerprint.
"""
import os
import shutil
import subprocess
import sys

from mutagen.flac import FLAC

FOLDERS = 100
PER_FOLDER = 20


def main(out):
    os.makedirs(out, exist_ok=True)
    seed = os.path.join(out, "seed.flac")
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5',
                    '-ac', '2', seed], check=True)
    for folder in range(FOLDERS):
        album = os.path.join(out, "corpus", "Album %03d" % folder)
        os.makedirs(album, exist_ok=True)
        for track in range(PER_FOLDER):
            path = os.path.join(album, "%02d.flac" % (track + 1))
            shutil.copyfile(seed, path)
            tags = FLAC(path)
            tags['title'] = 'Track %d of album %d' % (track + 1, folder)
            tags['artist'] = 'Artist %d' % (folder % 17)
            tags['album'] = 'Album %03d' % folder
            tags['tracknumber'] = str(track + 1)
            tags.save()
    os.remove(seed)
    open(os.path.join(out, "done"), "w").close()


if __name__ == "__main__":
    main(sys.argv[1])
