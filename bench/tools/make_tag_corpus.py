#!/usr/bin/env python3
"""Writes a corpus of tagged audio files for the tag-reading benchmark.

Usage: make_tag_corpus.py OUT_DIR COUNT

Five short source files (MP3, FLAC, M4A, Ogg Vorbis, Opus) are made once with
ffmpeg; every corpus file is a copy of one of them with tags of its own written by
mutagen: title, artists, album, album artist, numbers, date, genres, MusicBrainz
ids, ReplayGain values, a rating, a custom field and, on every fifth file, a
front cover. A file named DONE marks a finished corpus.
"""
import os
import shutil
import subprocess
import sys

from mutagen.flac import FLAC, Picture
from mutagen.id3 import APIC, ID3, POPM, TALB, TCON, TDRC, TIT2, TPE1, TPE2, TRCK, TPOS, TXXX
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis

FORMATS = [
    ("mp3", ["-c:a", "libmp3lame", "-b:a", "128k"]),
    ("flac", ["-c:a", "flac"]),
    ("m4a", ["-c:a", "aac", "-b:a", "128k"]),
    ("ogg", ["-c:a", "libvorbis", "-q:a", "3"]),
    ("opus", ["-c:a", "libopus", "-b:a", "96k"]),
]
MBID = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3"


def make_sources(folder, duration=4):
    sources = {}
    for ext, codec in FORMATS:
        path = os.path.join(folder, "source." + ext)
        if not os.path.exists(path):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            f"sine=frequency=440:duration={duration}:sample_rate=44100", "-ac", "2", *codec,
                            "-map_metadata", "-1", path], check=True)
        sources[ext] = path
    return sources


def make_cover(folder):
    """A 500x500 JPEG test picture, made once in `folder`; answers its bytes."""
    cover_path = os.path.join(folder, "cover.jpg")
    if not os.path.exists(cover_path):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=500x500:rate=1",
                        "-frames:v", "1", cover_path], check=True)
    return open(cover_path, "rb").read()


def fields(i):
    return {
        "title": f"Song {i}",
        "artist": [f"Artist {i % 97}", f"Guest {i % 13}"] if i % 3 == 0 else [f"Artist {i % 97}"],
        "album": f"Album {i // 12}",
        "albumartist": f"Artist {(i // 12) % 97}",
        "track": str(i % 12 + 1),
        "disc": "1",
        "date": str(1970 + i % 50),
        "genre": ["Rock", "Pop"] if i % 2 else ["Jazz"],
        "rg_track": f"{-(i % 9) - 0.5:.2f} dB",
        "rg_peak": "0.988",
        "custom": f"catalogue-{i}",
    }


def tag_id3(path, f, cover):
    tags = ID3()
    tags.add(TIT2(encoding=3, text=f["title"]))
    tags.add(TPE1(encoding=3, text=f["artist"]))
    tags.add(TALB(encoding=3, text=f["album"]))
    tags.add(TPE2(encoding=3, text=f["albumartist"]))
    tags.add(TRCK(encoding=3, text=f["track"]))
    tags.add(TPOS(encoding=3, text=f["disc"]))
    tags.add(TDRC(encoding=3, text=f["date"]))
    tags.add(TCON(encoding=3, text=f["genre"]))
    tags.add(TXXX(encoding=3, desc="MusicBrainz Artist Id", text=[MBID] * len(f["artist"])))
    tags.add(TXXX(encoding=3, desc="REPLAYGAIN_TRACK_GAIN", text=f["rg_track"]))
    tags.add(TXXX(encoding=3, desc="REPLAYGAIN_TRACK_PEAK", text=f["rg_peak"]))
    tags.add(TXXX(encoding=3, desc="CATALOGNUMBER", text=f["custom"]))
    tags.add(POPM(email="", rating=196, count=3))
    if cover:
        tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=cover))
    tags.save(path, v2_version=4)


def tag_vorbis(audio, f, cover):
    audio["TITLE"] = f["title"]
    audio["ARTIST"] = f["artist"]
    audio["ALBUM"] = f["album"]
    audio["ALBUMARTIST"] = f["albumartist"]
    audio["TRACKNUMBER"] = f["track"]
    audio["DISCNUMBER"] = f["disc"]
    audio["DATE"] = f["date"]
    audio["GENRE"] = f["genre"]
    audio["MUSICBRAINZ_ARTISTID"] = [MBID] * len(f["artist"])
    audio["REPLAYGAIN_TRACK_GAIN"] = f["rg_track"]
    audio["REPLAYGAIN_TRACK_PEAK"] = f["rg_peak"]
    audio["CATALOGNUMBER"] = f["custom"]
    audio["RATING"] = "4"
    if cover and isinstance(audio, FLAC):
        pic = Picture()
        pic.type = 3
        pic.mime = "image/jpeg"
        pic.data = cover
        audio.add_picture(pic)
    audio.save()


def tag_mp4(path, f, cover):
    audio = MP4(path)
    audio["\xa9nam"] = f["title"]
    audio["\xa9ART"] = f["artist"]
    audio["\xa9alb"] = f["album"]
    audio["aART"] = f["albumartist"]
    audio["trkn"] = [(int(f["track"]), 12)]
    audio["disk"] = [(1, 1)]
    audio["\xa9day"] = f["date"]
    audio["\xa9gen"] = f["genre"]
    audio["----:com.apple.iTunes:MusicBrainz Artist Id"] = [MP4FreeForm(MBID.encode())]
    audio["----:com.apple.iTunes:replaygain_track_gain"] = [MP4FreeForm(f["rg_track"].encode())]
    audio["----:com.apple.iTunes:CATALOGNUMBER"] = [MP4FreeForm(f["custom"].encode())]
    if cover:
        audio["covr"] = [MP4Cover(cover, imageformat=MP4Cover.FORMAT_JPEG)]
    audio.save()


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    if os.path.exists(os.path.join(out, "DONE")):
        return
    os.makedirs(out, exist_ok=True)
    src_dir = os.path.join(out, "_sources")
    os.makedirs(src_dir, exist_ok=True)
    sources = make_sources(src_dir)
    cover_bytes = make_cover(src_dir)
    for i in range(count):
        ext = FORMATS[i % len(FORMATS)][0]
        folder = os.path.join(out, f"album{i // 12:03d}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{i:04d}.{ext}")
        shutil.copyfile(sources[ext], path)
        f = fields(i)
        cover = cover_bytes if i % 5 == 0 else None
        if ext == "mp3":
            tag_id3(path, f, cover)
        elif ext == "flac":
            tag_vorbis(FLAC(path), f, cover)
        elif ext == "m4a":
            tag_mp4(path, f, cover)
        elif ext == "ogg":
            tag_vorbis(OggVorbis(path), f, cover)
        else:
            tag_vorbis(OggOpus(path), f, cover)
    open(os.path.join(out, "DONE"), "w").close()


if __name__ == "__main__":
    main()
