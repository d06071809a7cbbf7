"""The catalogue half of the companion-server stand-in (companion_server.py
imports this file): the library, artist and album listings, album and artist
detail, library track listings, search and the per-library change feeds.

The catalogue comes from world["catalogue"], built once when first asked for
(and again whenever that member is replaced through /_test/world):
  {"generate": {"libraries": n, "artists": n, "albums": n, "tracks_per_album": n,
                "singles": n, "clips": bool}}
     a deterministic world: libraries "lib-1"..., artists "artist-1"...,
     albums "album-1"... spread over the libraries, their tracks "t-<album>-<n>",
     singles "single-<n>" in no album; every fifth artist name carries a
     diacritic; with clips every seventh track has a clip, the others null
  or explicit members:
  {"libraries": [{"id", "name"}], "artists": [ArtistListItem],
   "albums": [AlbumListItem + "songs": [SongItem]], "singles": [SongItem]}
     an album's "song_count" defaults to its number of songs; a song's
     "library_id" places a single in a library.
  Either form may add "unavailable": [track ids] (listed by the library
  listing with "available": false).

Routes (all behind the bearer; limits are strict, a value outside answers 400):
  GET /api/v2/libraries
  GET /api/v2/artists?offset=&limit=          limit 1..200
  GET /api/v2/albums?offset=&limit=           limit 1..200
  GET /api/v2/albums/<id>                     the album with "songs"; 404 unknown
  GET /api/v2/artists/<id>                    the artist with "albums"; 404 unknown
  GET /api/v2/libraries/<id>/tracks?offset=&limit=   limit 1..500; [{"id", "available"}]
  GET /api/v2/search?q=&limit=                limit 1..50; songs whose title holds q
  GET /api/v2/libraries/<id>/events?after=&limit=    limit 1..500; {"events", "has_more"}
  PUT /api/v2/libraries/<id>/events/ack       {"device_id": text, "cursor": int};
                                              stored in world["feed_acks"]
  /api/v2/tracks/<id> (the sync half's route) also answers the catalogue's songs.

Control routes:
  GET or POST /_test/counters   {raw path: number of requests} over the request log
  POST /_test/catalogue    one edit of the built catalogue:
      {"op": "add_track", "album": id}            a new track on the album
      {"op": "set_track", "track": id, "fields": {...}}   merged into the song
      {"op": "remove_track", "track": id}         gone from every listing
      {"op": "set_album", "album": id, "fields": {...}}
      {"op": "event", "library": id, "event": {...}}      appended to the feed;
                                                  "cursor" defaults to the next one
      {"op": "feed_error", "library": id, "status": n, "code": text}
                                                  every feed read of it fails so;
                                                  status 0 clears it
"""
import hashlib
import json

from aiohttp import web

LIST_LIMIT = 200
SWEEP_LIMIT = 500
SEARCH_LIMIT = 50
EVENT_LIMIT = 500
INT64 = (-2**63, 2**63 - 1)


class Catalogue:
    def __init__(self, spec):
        self.libraries = []
        self.artists = []
        self.albums = []  # album objects with "songs"
        self.singles = []
        self.unavailable = set(spec.get("unavailable", []))
        self.events = {}  # library id -> [event]
        self.feed_errors = {}
        if "generate" in spec:
            self.generate(spec["generate"])
        else:
            self.libraries = [dict(x) for x in spec.get("libraries", [])]
            self.artists = [dict(x) for x in spec.get("artists", [])]
            self.albums = [dict(x, songs=[dict(s) for s in x.get("songs", [])]) for x in spec.get("albums", [])]
            self.singles = [dict(x) for x in spec.get("singles", [])]
            for album in self.albums:
                album.setdefault("song_count", len(album["songs"]))
        self.reindex()

    def generate(self, g):
        n_libraries = g.get("libraries", 1)
        n_artists = max(g.get("artists", 1), 1)
        clips = g.get("clips", False)
        self.libraries = [{"id": "lib-%d" % (i + 1), "name": "Library %d" % (i + 1)} for i in range(n_libraries)]
        for i in range(n_artists):
            name = ("Ärtist %d" if i % 5 == 0 else "Artist %d") % (i + 1)
            self.artists.append({"id": "artist-%d" % (i + 1), "library_id": self.library_of(i),
                                 "name": name, "artwork_hash": "pic-%d" % (i + 1)})
        self.track_serial = 0
        for a in range(g.get("albums", 0)):
            artist = self.artists[a % n_artists]
            album = {"id": "album-%d" % (a + 1), "library_id": self.library_of(a), "title": "Album %d" % (a + 1),
                     "artist": artist["name"], "artist_id": artist["id"], "artwork_hash": "art-%d" % (a + 1),
                     "year": 1990 + a % 30, "is_compilation": a % 11 == 0, "created_at": 1700000000000 + a,
                     "songs": []}
            for n in range(g.get("tracks_per_album", 0)):
                album["songs"].append(self.make_song("t-%d-%d" % (a + 1, n + 1), album, n, clips))
            album["song_count"] = len(album["songs"])
            album["duration_ms"] = sum(s["duration_ms"] for s in album["songs"])
            self.albums.append(album)
        for s in range(g.get("singles", 0)):
            artist = self.artists[s % n_artists]
            song = self.make_song("single-%d" % (s + 1), None, s, clips)
            song.update({"artist": artist["name"], "artist_id": artist["id"], "library_id": self.library_of(s)})
            self.singles.append(song)
        self.clips = clips

    def library_of(self, i):
        return self.libraries[i % len(self.libraries)]["id"] if self.libraries else None

    def make_song(self, track_id, album, n, clips):
        self.track_serial = getattr(self, "track_serial", 0) + 1
        song = {"id": track_id, "title": "Track %s" % track_id, "duration_ms": 180000 + self.track_serial,
                "track": n + 1, "disc": 1, "genre": "Genre", "suffix": "flac", "bitrate": 900,
                "size": 20000000 + self.track_serial,
                "full_hash": hashlib.sha256(track_id.encode()).hexdigest()}
        if album is not None:
            song.update({"artist": album["artist"], "artist_id": album["artist_id"], "album": album["title"],
                         "album_id": album["id"], "year": album["year"], "artwork_hash": album["artwork_hash"],
                         "library_id": album["library_id"]})
        if clips:
            song["clip"] = {"format": "mp4", "byte_size": 1000 + n} if self.track_serial % 7 == 0 else None
        return song

    def reindex(self):
        self.songs = {}
        for album in self.albums:
            for song in album["songs"]:
                self.songs[song["id"]] = song
        for song in self.singles:
            self.songs[song["id"]] = song
        self.album_by_id = {a["id"]: a for a in self.albums}
        self.artist_by_id = {a["id"]: a for a in self.artists}
        self.album_bodies = {}

    def album_listing(self, album):
        return {k: v for k, v in album.items() if k != "songs"}

    def album_body(self, album_id):
        body = self.album_bodies.get(album_id)
        if body is None:
            album = self.album_by_id[album_id]
            body = json.dumps(album).encode()
            self.album_bodies[album_id] = body
        return body

    def library_tracks(self, library_id):
        out = []
        for album in self.albums:
            if album.get("library_id") == library_id:
                out.extend(s["id"] for s in album["songs"])
        out.extend(s["id"] for s in self.singles if s.get("library_id") == library_id)
        out.extend(t for t in sorted(self.unavailable) if t not in self.songs and library_id == self.library_of(0))
        return out

    def edit(self, op):
        kind = op["op"]
        if kind == "add_track":
            album = self.album_by_id[op["album"]]
            n = len(album["songs"])
            song = self.make_song("%s-extra-%d" % (album["id"], n + 1), album, n, getattr(self, "clips", False))
            album["songs"].append(song)
            album["song_count"] = album.get("song_count", 0) + 1
        elif kind == "set_track":
            self.songs[op["track"]].update(op["fields"])
        elif kind == "remove_track":
            for album in self.albums:
                album["songs"] = [s for s in album["songs"] if s["id"] != op["track"]]
            self.singles = [s for s in self.singles if s["id"] != op["track"]]
        elif kind == "set_album":
            self.album_by_id[op["album"]].update(op["fields"])
        elif kind == "event":
            feed = self.events.setdefault(op["library"], [])
            event = dict(op["event"])
            event.setdefault("cursor", (feed[-1]["cursor"] if feed else 0) + 1)
            feed.append(event)
        elif kind == "feed_error":
            if op.get("status"):
                self.feed_errors[op["library"]] = (op["status"], op.get("code", "error"))
            else:
                self.feed_errors.pop(op["library"], None)
        else:
            raise ValueError("unknown op " + kind)
        self.reindex()


def catalogue_of(world):
    spec = world.data.get("catalogue", {})
    built = getattr(world, "_catalogue", None)
    if built is None or world._catalogue_spec is not spec:
        built = Catalogue(spec)
        world._catalogue = built
        world._catalogue_spec = spec
    return built


def not_found(what):
    return web.json_response({"code": "not_found", "message": what + " not found"}, status=404)


def raw_segment(world, request, head, tail=""):
    raw = request.rel_url.raw_path[len(head):]
    if tail:
        raw = raw[: -len(tail)]
    world.check_escapes(raw)


def paged(world, request, limit):
    query = world.strict_query(request, required=("offset", "limit"),
                               limits={"offset": (0, 2**31), "limit": (1, limit)})
    return int(query["offset"]), int(query["limit"])


def add_routes(app, world):
    world.catalogue_song = lambda track_id: catalogue_of(world).songs.get(track_id)
    app.add_routes([
        web.get("/api/v2/libraries", lambda r: libraries(world, r)),
        web.get("/api/v2/artists", lambda r: artists(world, r)),
        web.get("/api/v2/albums", lambda r: albums(world, r)),
        web.get("/api/v2/albums/{id}", lambda r: album_detail(world, r)),
        web.get("/api/v2/artists/{id}", lambda r: artist_detail(world, r)),
        web.get("/api/v2/libraries/{id}/tracks", lambda r: library_tracks(world, r)),
        web.get("/api/v2/libraries/{id}/events", lambda r: events(world, r)),
        web.put("/api/v2/libraries/{id}/events/ack", lambda r: events_ack(world, r)),
        web.get("/api/v2/search", lambda r: search(world, r)),
        web.get("/_test/counters", lambda r: counters(world, r)),
        web.post("/_test/counters", lambda r: counters(world, r)),
        web.post("/_test/catalogue", lambda r: edit(world, r)),
    ])


async def libraries(world, request):
    world.account_for(request)
    world.strict_query(request)
    return web.json_response(catalogue_of(world).libraries)


async def artists(world, request):
    world.account_for(request)
    offset, limit = paged(world, request, LIST_LIMIT)
    return web.json_response(catalogue_of(world).artists[offset:offset + limit])


async def albums(world, request):
    world.account_for(request)
    offset, limit = paged(world, request, LIST_LIMIT)
    cat = catalogue_of(world)
    return web.json_response([cat.album_listing(a) for a in cat.albums[offset:offset + limit]])


async def album_detail(world, request):
    world.account_for(request)
    world.strict_query(request)
    raw_segment(world, request, "/api/v2/albums/")
    cat = catalogue_of(world)
    album_id = request.match_info["id"]
    if album_id not in cat.album_by_id:
        return not_found("album")
    return web.Response(body=cat.album_body(album_id), content_type="application/json")


async def artist_detail(world, request):
    world.account_for(request)
    world.strict_query(request)
    raw_segment(world, request, "/api/v2/artists/")
    cat = catalogue_of(world)
    artist = cat.artist_by_id.get(request.match_info["id"])
    if artist is None:
        return not_found("artist")
    own = [{"id": a["id"], "title": a["title"], "artist": a.get("artist"), "artwork_hash": a.get("artwork_hash"),
            "year": a.get("year")} for a in cat.albums if a.get("artist_id") == artist["id"]]
    return web.json_response({"id": artist["id"], "name": artist["name"],
                              "artwork_hash": artist.get("artwork_hash"), "albums": own})


async def library_tracks(world, request):
    world.account_for(request)
    offset, limit = paged(world, request, SWEEP_LIMIT)
    raw_segment(world, request, "/api/v2/libraries/", "/tracks")
    cat = catalogue_of(world)
    library_id = request.match_info["id"]
    if library_id not in {lib["id"] for lib in cat.libraries}:
        return not_found("library")
    ids = cat.library_tracks(library_id)[offset:offset + limit]
    return web.json_response([{"id": t, "available": t not in cat.unavailable} for t in ids])


async def events(world, request):
    world.account_for(request)
    query = world.strict_query(request, required=("after", "limit"),
                               limits={"after": INT64, "limit": (1, EVENT_LIMIT)})
    raw_segment(world, request, "/api/v2/libraries/", "/events")
    cat = catalogue_of(world)
    library_id = request.match_info["id"]
    if library_id in cat.feed_errors:
        status, code = cat.feed_errors[library_id]
        return web.json_response({"code": code, "message": "feed refused"}, status=status)
    after, limit = int(query["after"]), int(query["limit"])
    newer = [e for e in cat.events.get(library_id, []) if e["cursor"] > after]
    return web.json_response({"events": newer[:limit], "has_more": len(newer) > limit})


async def events_ack(world, request):
    world.account_for(request)
    world.strict_query(request)
    raw_segment(world, request, "/api/v2/libraries/", "/events/ack")
    body = await world.strict_json(request, {"device_id": str, "cursor": int})
    world.data.setdefault("feed_acks", []).append(dict(body, library=request.match_info["id"]))
    return web.json_response({})


async def search(world, request):
    world.account_for(request)
    query = world.strict_query(request, required=("q", "limit"), limits={"limit": (1, SEARCH_LIMIT)})
    wanted = query["q"].lower()
    cat = catalogue_of(world)
    hits = [s for s in cat.songs.values() if wanted in s.get("title", "").lower()][: int(query["limit"])]
    return web.json_response({"songs": hits})


async def counters(world, request):
    counts = {}
    for entry in world.log:
        counts[entry["path"]] = counts.get(entry["path"], 0) + 1
    return web.json_response(counts)


async def edit(world, request):
    op = json.loads(await request.read() or b"{}")
    catalogue_of(world).edit(op)
    return web.json_response({})
