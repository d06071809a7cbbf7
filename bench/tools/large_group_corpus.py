#!/usr/bin/env python3
"""Writes the libraries of the large-group benchmark: the same COUNT files in
three shapes.

Usage: large_group_corpus.py OUT_DIR COUNT

- OUT_DIR/one_album/music: every file tagged as one album of one artist and one
  genre, in folders of 400 files;
- OUT_DIR/many_albums/music: the files in 500 albums of 50 artists and 20 genres
  (each album one artist and one genre), in folders of 400 files;
- OUT_DIR/one_folder/music: the files of many_albums, hard-linked into one
  folder.

Each file is a copy of a short MP3 or FLAC source (in turn) with a title, artist,
album, genre and track number of its own, so no two files have the same bytes.
A file named DONE in OUT_DIR marks a finished corpus.
"""
import os
import shutil
import subprocess
import sys

from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCON, TIT2, TPE1, TRCK

FORMATS = [
    ("mp3", ["-c:a", "libmp3lame", "-b:a", "64k"]),
    ("flac", ["-c:a", "flac", "-sample_fmt", "s16"]),
]
FOLDER_SIZE = 400
ALBUMS = 500
ARTISTS = 50
GENRES = 20


def make_sources(folder):
    sources = {}
    for ext, codec in FORMATS:
        path = os.path.join(folder, "source." + ext)
        if not os.path.exists(path):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=0.2:sample_rate=44100", "-ac", "1", *codec,
                            "-map_metadata", "-1", path], check=True)
        sources[ext] = path
    return sources


def fields(i, count, one_album):
    if one_album:
        return {"title": f"Song {i}", "artist": "The Artist", "album": "The Album", "genre": "The Genre",
                "track": str(i + 1)}
    per_album = max(1, count // ALBUMS)
    album = min(i // per_album, ALBUMS - 1)
    return {"title": f"Song {i}", "artist": f"Artist {album % ARTISTS}", "album": f"Album {album}",
            "genre": f"Genre {album % GENRES}", "track": str(i % per_album + 1)}


def tag_file(path, ext, f):
    if ext == "mp3":
        tags = ID3()
        tags.add(TIT2(encoding=3, text=f["title"]))
        tags.add(TPE1(encoding=3, text=f["artist"]))
        tags.add(TALB(encoding=3, text=f["album"]))
        tags.add(TCON(encoding=3, text=f["genre"]))
        tags.add(TRCK(encoding=3, text=f["track"]))
        tags.save(path, v2_version=4)
        return
    audio = FLAC(path)
    audio["TITLE"] = f["title"]
    audio["ARTIST"] = f["artist"]
    audio["ALBUM"] = f["album"]
    audio["GENRE"] = f["genre"]
    audio["TRACKNUMBER"] = f["track"]
    audio.save()


def file_name(i):
    return f"{i:06d} Song {i}.{FORMATS[i % len(FORMATS)][0]}"


def make_tagged(music, sources, count, one_album):
    for i in range(count):
        ext = FORMATS[i % len(FORMATS)][0]
        folder = os.path.join(music, f"part {i // FOLDER_SIZE:03d}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, file_name(i))
        shutil.copyfile(sources[ext], path)
        tag_file(path, ext, fields(i, count, one_album))


def link_flat(music, tagged_music, count):
    os.makedirs(music, exist_ok=True)
    for i in range(count):
        name = file_name(i)
        os.link(os.path.join(tagged_music, f"part {i // FOLDER_SIZE:03d}", name), os.path.join(music, name))


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    if os.path.exists(os.path.join(out, "DONE")):
        return
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    sources = make_sources(out)
    make_tagged(os.path.join(out, "one_album", "music"), sources, count, True)
    make_tagged(os.path.join(out, "many_albums", "music"), sources, count, False)
    link_flat(os.path.join(out, "one_folder", "music"), os.path.join(out, "many_albums", "music"), count)
    for shape in ("one_album", "many_albums", "one_folder"):
        music = os.path.join(out, shape, "music")
        files = sum(len(names) for _, _, names in os.walk(music))
        if files != count:
            sys.exit(f"large_group_corpus: {music} holds {files} files, not {count}")
    open(os.path.join(out, "DONE"), "w").close()


if __name__ == "__main__":
    main()
