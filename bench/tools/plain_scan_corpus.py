"""The "plain" library of the folder-scan benchmarks: what a scan of a library
with few tags and no pictures costs, beside the covers and long tags of the
other two.

Five formats in turn (MP3, FLAC, M4A, Ogg Vorbis, Opus), short tags only (title,
artist, album, track number), no picture in any file or folder, 2 s of audio per
file, albums of ten files under a folder per artist (music/<artist>/<album>/).
"""
import os
import shutil

from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TIT2, TPE1, TRCK
from mutagen.mp4 import MP4
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis

import make_tag_corpus as tagged

ALBUM_SIZE = 10
ARTISTS = 400


def fields(i):
    album = i // ALBUM_SIZE
    return {
        "title": f"Song {i}",
        "artist": f"Artist {album % ARTISTS}",
        "album": f"Album {album}",
        "track": i % ALBUM_SIZE + 1,
    }


def tag_file(path, ext, f):
    if ext == "mp3":
        tags = ID3()
        tags.add(TIT2(encoding=3, text=f["title"]))
        tags.add(TPE1(encoding=3, text=f["artist"]))
        tags.add(TALB(encoding=3, text=f["album"]))
        tags.add(TRCK(encoding=3, text=str(f["track"])))
        tags.save(path, v2_version=4)
        return
    if ext == "m4a":
        audio = MP4(path)
        audio["\xa9nam"] = f["title"]
        audio["\xa9ART"] = f["artist"]
        audio["\xa9alb"] = f["album"]
        audio["trkn"] = [(f["track"], 0)]
        audio.save()
        return
    audio = {"flac": FLAC, "ogg": OggVorbis, "opus": OggOpus}[ext](path)
    audio["TITLE"] = f["title"]
    audio["ARTIST"] = f["artist"]
    audio["ALBUM"] = f["album"]
    audio["TRACKNUMBER"] = str(f["track"])
    audio.save()


def make(out, music, count):
    src_dir = os.path.join(out, "_sources")
    os.makedirs(src_dir, exist_ok=True)
    sources = tagged.make_sources(src_dir, duration=2)
    for i in range(count):
        f = fields(i)
        ext = tagged.FORMATS[i % len(tagged.FORMATS)][0]
        folder = os.path.join(music, f["artist"], f["album"])
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{f['track']:02d} {f['title']}.{ext}")
        shutil.copyfile(sources[ext], path)
        tag_file(path, ext, f)
