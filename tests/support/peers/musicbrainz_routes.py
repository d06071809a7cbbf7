"""MusicBrainz web service and Cover Art Archive routes of http_peer.py.

Each route carries a script in its path: the answers its successive requests
get, so a test chooses failures and recoveries without any state of its own.

  /mb/<script>/ws/2/<path>?<query>
      MusicBrainz. <path> is release/<id>, release, artist/<id> or artist.
  /caa/<script>/<release|release-group>/<id>/front-500
      Cover Art Archive front image.

<script> is "<tag>~<answer>,<answer>,..." (percent-decoded; the tag only keeps
scripts of different tests apart). Request n of one script gets answer n, the
last answer repeats. Answers:
  ok          the fixture of the path (JSON for MusicBrainz, image bytes for the archive)
  trail       the fixture followed by " x"
  bad         200 with a body that is not JSON
  <code>      that status with an empty body (404, 500, 503, ...)
  <code>r<v>  that status with "Retry-After: <v>"
  len<n>      200 with n bytes, Content-Length announced
  chunk<n>    200 with n bytes, chunked (no length)
  goto<url>   302 to <url> (percent-decode it: "goto" + quoted url)

Every request appends one line to <root>/musicbrainz_requests.log before it is
answered: "GET <path and query without the /mb/<script> or /caa/<script>
prefix>\tUser-Agent: <...>\tAccept: <...>".
"""
import json
import os
import threading
import urllib.parse

_lock = threading.Lock()
_counts = {}

RELEASE = {
    "id": "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11", "title": "Blue Train", "status": "Official",
    "date": "1958-01", "country": "US",
    "artist-credit": [{"name": "John Coltrane", "joinphrase": "", "artist": {"id": "a1", "name": "John Coltrane"}}],
    "release-group": {"id": "rg1", "first-release-date": "1957", "genres": [{"name": "hard bop", "count": 4}]},
    "cover-art-archive": {"front": True, "count": 1},
    "media": [{"position": 1, "format": "CD", "tracks": [
        {"id": "t1", "position": 1, "title": "Blue Train", "length": 643000,
         "recording": {"id": "r1", "relations": []}}]}],
}
RELEASE_SEARCH = {"created": "2026-01-01T00:00:00.000Z", "count": 2, "offset": 0, "releases": [
    {"id": "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11", "score": 100, "title": "Blue Train", "track-count": 5},
    {"id": "5b2a0c1e-6a0f-4f0e-8a5d-3f1d2c9b7e42", "score": 81, "title": "Blue Train (Remastered)"}]}
ARTIST = {"id": "a1", "name": "John Coltrane", "type": "Person", "country": "US",
          "life-span": {"begin": "1926-09-23", "end": "1967-07-17"}, "genres": [{"name": "jazz", "count": 9}]}
ARTIST_SEARCH = {"count": 1, "artists": [dict(ARTIST, score=100)]}
# A tiny JPEG head; the archive client hands bytes back unexamined.
FRONT = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 4


def _fixture(kind, path):
    if kind == "caa":
        return FRONT
    pieces = path.split("/")
    if pieces[0] == "release":
        body = RELEASE if len(pieces) > 1 else RELEASE_SEARCH
    elif pieces[0] == "artist":
        body = ARTIST if len(pieces) > 1 else ARTIST_SEARCH
    else:
        body = {}
    return json.dumps(body).encode()


def _next_answer(script):
    answers = script.partition("~")[2].split(",")
    with _lock:
        n = _counts.get(script, 0)
        _counts[script] = n + 1
    return answers[min(n, len(answers) - 1)]


def _log(handler, line):
    with _lock:
        with open(os.path.join(handler.root, "musicbrainz_requests.log"), "a") as f:
            f.write(line + "\n")


def _answer(handler, kind, rest):
    script_raw, _, path = rest.partition("/")
    script = urllib.parse.unquote(script_raw)
    query = urllib.parse.urlsplit(handler.path).query
    shown = "/" + path + ("?" + query if query else "")
    _log(handler, "GET %s\tUser-Agent: %s\tAccept: %s" % (
        shown, handler.headers.get("User-Agent", ""), handler.headers.get("Accept", "")))
    answer = _next_answer(script)
    if kind == "mb":
        path = path[len("ws/2/"):] if path.startswith("ws/2/") else path
    body = b""
    headers = []
    status = 200
    if answer == "ok":
        body = _fixture(kind, path)
    elif answer == "trail":
        body = _fixture(kind, path) + b" x"
    elif answer == "bad":
        body = b"{\"releases\": ["
    elif answer.startswith("len"):
        return _send_bytes(handler, int(answer[len("len"):]), chunked=False)
    elif answer.startswith("chunk"):
        return _send_bytes(handler, int(answer[len("chunk"):]), chunked=True)
    elif answer.startswith("goto"):
        status = 302
        headers.append(("Location", urllib.parse.unquote(answer[len("goto"):])))
    else:
        code, _, retry = answer.partition("r")
        status = int(code)
        if retry:
            headers.append(("Retry-After", retry))
    ctype = "image/jpeg" if kind == "caa" else "application/json"
    handler.head(status, headers + [("Content-Type", ctype), ("Content-Length", str(len(body)))])
    handler.wfile.write(body)


def _send_bytes(handler, n, chunked):
    if chunked:
        handler.head(200, [("Content-Type", "application/json"), ("Transfer-Encoding", "chunked")])
        left = n
        while left > 0:
            piece = min(left, 65536)
            handler.wfile.write(b"%x\r\n" % piece + b" " * piece + b"\r\n")
            left -= piece
        handler.wfile.write(b"0\r\n\r\n")
    else:
        handler.head(200, [("Content-Type", "application/json"), ("Content-Length", str(n))])
        left = n
        while left > 0:
            piece = min(left, 65536)
            handler.wfile.write(b" " * piece)
            left -= piece


def route_mb(handler, rest, query):
    _answer(handler, "mb", rest)


def route_caa(handler, rest, query):
    _answer(handler, "caa", rest)


def install(handler_class, root):
    handler_class.root = root
    handler_class.route_mb = route_mb
    handler_class.route_caa = route_caa
