#!/usr/bin/python3
"""Tags for the scanner's tests, written and read by mutagen (an independent
tagger), so the tests see what other programs write and read.

  mutagen_tags.py dsf PATH            a bare DSF file (no ID3v2 block)
  mutagen_tags.py tag PATH JSON       add tags: {"KEY": ["value", ...], ...}
  mutagen_tags.py dump PATH           print the tags as JSON {"KEY": ["value", ...]}

Keys by format: Vorbis comments (FLAC, Opus) use the field name; ID3v2 (MP3,
DSF) uses the frame id, "TXXX:description", or "POPM:email" with the rating
as the value; MP4 uses the atom name or "----:mean:name"; "APE:key" adds an
APEv2 item to any file.
"""
import json
import struct
import sys

import mutagen
from mutagen import id3
from mutagen.mp4 import MP4FreeForm


def make_dsf(path):
    data = b"\x69" * 8192
    fmt = b"fmt " + struct.pack("<Q", 52) + struct.pack("<IIIIIIQII", 1, 0, 2, 2, 2822400, 1, len(data) * 4, 4096, 0)
    chunk = b"data" + struct.pack("<Q", 12 + len(data)) + data
    head = b"DSD " + struct.pack("<QQQ", 28, 28 + len(fmt) + len(chunk), 0)
    with open(path, "wb") as out:
        out.write(head + fmt + chunk)


def add_id3(tags, key, values):
    if key.startswith("TXXX:"):
        tags.add(id3.TXXX(encoding=3, desc=key[5:], text=values))
    elif key.startswith("POPM:"):
        tags.add(id3.POPM(email=key[5:], rating=int(values[0]), count=0))
    else:
        tags.add(getattr(id3, key)(encoding=3, text=values))


def tag(path, spec):
    ape = {k[4:]: v for k, v in spec.items() if k.startswith("APE:")}
    spec = {k: v for k, v in spec.items() if not k.startswith("APE:")}
    if ape:
        from mutagen.apev2 import APEv2, APENoHeaderError
        try:
            items = APEv2(path)
        except APENoHeaderError:
            items = APEv2()
        for key, values in ape.items():
            items[key] = values
        items.save(path)
    if not spec:
        return
    f = mutagen.File(path)
    if f.tags is None:
        f.add_tags()
    for key, values in spec.items():
        if isinstance(f.tags, id3.ID3):
            add_id3(f.tags, key, values)
        elif type(f).__name__ == "MP4":
            if key.startswith("----:"):
                f.tags[key] = [MP4FreeForm(v.encode("utf-8")) for v in values]
            else:
                f.tags[key] = values
        else:
            f.tags[key] = values
    f.save()


def dump(path):
    f = mutagen.File(path)
    out = {}
    if f.tags is None:
        pass
    elif isinstance(f.tags, id3.ID3):
        for frame in f.tags.values():
            if isinstance(frame, id3.POPM):
                out.setdefault(frame.HashKey, []).append(str(frame.rating))
            elif hasattr(frame, "text"):
                out.setdefault(frame.HashKey, []).extend(str(t) for t in frame.text)
    else:
        for key, values in f.tags.items():
            out.setdefault(key, []).extend(v.decode("utf-8") if isinstance(v, bytes) else str(v) for v in values)
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "dsf":
        make_dsf(sys.argv[2])
    elif sys.argv[1] == "tag":
        tag(sys.argv[2], json.loads(sys.argv[3]))
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
