#!/usr/bin/env python3
"""Writes a zip archive from a JSON list of entries.

Usage: make_zip.py <out.zip> <entries.json>. Each entry is an object with
"name" and one of "file" (a path whose bytes are stored), "text" (stored as
UTF-8), "size" (that many bytes of a repeating pattern) or "link" (a symbolic
link to that target, as a Unix archiver stores one). A NUL in a name is written
as it stands, which zipfile itself refuses to do.
"""
import json
import sys
import zipfile

PLACEHOLDER = "\u0001"


def main():
    out, spec = sys.argv[1], sys.argv[2]
    with open(spec) as f:
        entries = json.load(f)
    patched = []
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            name = e["name"]
            if "\0" in name:
                patched.append(name)
                name = name.replace("\0", PLACEHOLDER)
            if "link" in e:
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (0o120777 << 16)
                z.writestr(info, e["link"])
            elif "file" in e:
                z.write(e["file"], name)
            elif "size" in e:
                pattern = bytes(range(256))
                n = e["size"]
                z.writestr(name, (pattern * (n // 256 + 1))[:n])
            else:
                z.writestr(name, e.get("text", "").encode())
    if patched:
        with open(out, "rb") as f:
            data = f.read()
        for name in patched:
            data = data.replace(name.replace("\0", PLACEHOLDER).encode(), name.encode())
        with open(out, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
