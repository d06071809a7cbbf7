"""The "wide" library of the folder-scan benchmarks: proportions unlike the
tag corpus's twelve-file albums of one artist, so a scan is not only measured on
the library it was tuned on.

Albums of one to seven files (3.5 on average), one album in five a compilation
(album artist "Various Artists", the compilation flag set, a different artist
on every track), tracks of up to three artists out of a large pool, titles,
artists and folder names in six scripts (Latin with accents, Cyrillic, Greek,
Han with kana, Hangul, Arabic), an embedded front cover (a different one per
album) on every fifth file whatever its format, and 2 s of audio per file.
Folders are music/<album artist>/<album>/, so the tree has two levels.
"""
import base64
import os
import shutil
import struct

from mutagen.flac import FLAC, Picture
from mutagen.id3 import TCMP
from mutagen.mp4 import MP4
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis

import make_tag_corpus as tagged

ALBUM_SIZES = [3, 5, 2, 4, 6, 1, 7, 3, 4, 2, 5, 3]  # 3.75 on average
ARTIST_POOL = 1500

WORDS = [
    ["Élan", "Café", "Noël", "Señora", "Straße", "Øresund", "Crème", "Über", "Ça", "Ærø", "Mañana", "Lúcio"],
    ["Ночь", "Звезда", "Река", "Весна", "Город", "Ветер", "Песня", "Море", "Свет", "Дорога", "Зима", "Огонь"],
    ["Θάλασσα", "Ήλιος", "Νύχτα", "Αγάπη", "Όνειρο", "Φως", "Δρόμος", "Ψυχή", "Άνεμος", "Χρόνος", "Πέτρα", "Ουρανός"],
    ["東京", "さくら", "夜空", "カラス", "北京", "ひかり", "長い道", "ゆめ", "山水", "ミライ", "重慶", "かぜ"],
    ["서울", "바다", "사랑", "하늘", "별빛", "노래", "꿈", "봄날", "바람", "우리", "달빛", "시간"],
    ["القمر", "بحر", "ليل", "نور", "حب", "طريق", "سماء", "ريح", "قلب", "شمس", "مدينة", "زمن"],
]


def phrase(seed, words=2):
    script = WORDS[seed % len(WORDS)]
    return " ".join(script[(seed // (k + 1) + 7 * k) % len(script)] for k in range(words))


def artist_name(n):
    return f"{phrase(n * 31 + n // 6)} {n}"


def albums(count):
    """Yields (album index, first file index, size) until `count` files."""
    first, album = 0, 0
    while first < count:
        size = min(ALBUM_SIZES[album % len(ALBUM_SIZES)], count - first)
        yield album, first, size
        first += size
        album += 1


def fields(i, album, position, size):
    compilation = album % 5 == 2
    main = (album * 7) % ARTIST_POOL
    if compilation:
        artists = [artist_name((main + 11 * position + 1) % ARTIST_POOL)]
    else:
        artists = [artist_name(main)]
    if i % 3 == 0:
        artists.append(artist_name((main + 97 * position + 3) % ARTIST_POOL))
    if i % 7 == 0:
        artists.append(artist_name((main + 13 * position + 5) % ARTIST_POOL))
    return {
        "title": f"{phrase(i * 3 + position, 3)} {i}",
        "artist": artists,
        "album": f"{phrase(album * 5 + 1)} {album}",
        "albumartist": "Various Artists" if compilation else artist_name(main),
        "track": str(position + 1),
        "tracks": size,
        "disc": "1",
        "date": str(1960 + album % 60),
        "genre": [["Rock", "Pop", "Jazz", "Folk", "Électronique", "Классика", "K-Pop", "演歌"][album % 8]]
        + (["Soul"] if i % 4 == 0 else []),
        "rg_track": f"{-(i % 9) - 0.5:.2f} dB",
        "rg_peak": "0.988",
        "custom": f"catalogue-{i}",
        "compilation": compilation,
    }


def album_cover(base, album):
    """The base JPEG with a comment segment naming the album: a cover of its own."""
    text = f"album {album}".encode()
    return base[:2] + b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text + base[2:]


def picture(cover):
    pic = Picture()
    pic.type = 3
    pic.mime = "image/jpeg"
    pic.data = cover
    return pic


def tag_file(path, ext, f, cover):
    if ext == "mp3":
        tagged.tag_id3(path, f, cover)
        if f["compilation"]:
            from mutagen.id3 import ID3
            tags = ID3(path)
            tags.add(TCMP(encoding=3, text="1"))
            tags.save(path, v2_version=4)
        return
    if ext == "m4a":
        tagged.tag_mp4(path, f, cover)
        audio = MP4(path)
        audio["trkn"] = [(int(f["track"]), f["tracks"])]
        if f["compilation"]:
            audio["cpil"] = True
        audio.save()
        return
    audio = {"flac": FLAC, "ogg": OggVorbis, "opus": OggOpus}[ext](path)
    if f["compilation"]:
        audio["COMPILATION"] = "1"
    audio["TRACKTOTAL"] = str(f["tracks"])
    if cover and ext != "flac":
        audio["METADATA_BLOCK_PICTURE"] = base64.b64encode(picture(cover).write()).decode("ascii")
    tagged.tag_vorbis(audio, f, cover)


def folder_name(text):
    return text.replace("/", "_")


def make(out, music, count):
    src_dir = os.path.join(out, "_sources")
    os.makedirs(src_dir, exist_ok=True)
    sources = tagged.make_sources(src_dir, duration=2)
    base_cover = tagged.make_cover(src_dir)
    for album, first, size in albums(count):
        for position in range(size):
            i = first + position
            f = fields(i, album, position, size)
            # The format turns with the file and again every fifth file, so the
            # covers (every fifth file) fall on every format.
            ext = tagged.FORMATS[(i + i // 5) % len(tagged.FORMATS)][0]
            folder = os.path.join(music, folder_name(f["albumartist"]), folder_name(f["album"]))
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, f"{position + 1:02d} {folder_name(f['title'])}.{ext}")
            shutil.copyfile(sources[ext], path)
            tag_file(path, ext, f, album_cover(base_cover, album) if i % 5 == 0 else None)
