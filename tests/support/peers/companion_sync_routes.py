"""The sync half of the companion-server stand-in (companion_server.py imports
this file): the journal, snapshot, track and live-socket routes.

add_routes(app, world) adds them to the aiohttp application. `world` is the
stand-in's shared state: `world.data` (the JSON world), `world.account_for(request)`
(the bearer's account, 401 otherwise), `world.strict_query(...)`,
`await world.strict_json(...)` and `BadRequest` from companion_server for 400s.

World members read here:
  journal        [SyncChange objects, each with its "cursor"], ascending
  journal_floor  the lowest "after" the journal still reaches (default 0); below
                 it the changes route answers 410 with the code "cursor_expired"
  snapshot       the snapshot answer (default {"cursor": <last journal cursor>})
  snapshot_songs n: the snapshot answer is one playlist "bench" of n generated
                 songs "song-0" ... (for the benchmark; built once, on first use)
  tracks         {track id: SongItem} for /api/v2/tracks/<id> (the catalogue
                 routes answer the catalogue's songs too)
Members written: acks, the acknowledgement bodies in order.

Routes (all behind the bearer):
  GET /api/v2/sync/changes?after=&limit=   limit 1..500; the page of changes after
                                           `after`, next_cursor its last cursor
  GET /api/v2/sync/snapshot
  PUT /api/v2/sync/ack                     {"cursor": int, "device_id": text}; 422
                                           for a device no account has
  GET /api/v2/tracks/<id>                  404 {"code": "not_found"} when unknown
  GET /api/v2/sync/socket?after=           WebSocket; the server sends text frames
                                           only when a control route says so

Control routes:
  GET or POST /_test/sockets   {"opened": n, "open": n, "afters": [...], "pongs": n}
  POST /_test/socket/notice    {"count": n, "gap_ms": ms} text frames {"cursor": c}
                               to every open socket
  POST /_test/socket/ping      a ping frame to every open socket
  POST /_test/socket/close     a close frame to every open socket
  POST /_test/socket/drop      ends every open socket's TCP connection abruptly
"""
import asyncio
import json

from aiohttp import WSMsgType, web

PAGE_LIMIT = 500


def add_routes(app, world):
    sockets = SocketBoard()
    app.add_routes([
        web.get("/api/v2/sync/changes", lambda r: changes(world, r)),
        web.get("/api/v2/sync/snapshot", lambda r: snapshot(world, r)),
        web.put("/api/v2/sync/ack", lambda r: ack(world, r)),
        web.get("/api/v2/tracks/{id}", lambda r: track(world, r)),
        web.get("/api/v2/sync/socket", lambda r: sockets.serve(world, r)),
        web.get("/_test/sockets", lambda r: web.json_response(sockets.summary())),
        web.post("/_test/sockets", lambda r: web.json_response(sockets.summary())),
        web.post("/_test/socket/notice", lambda r: sockets.notice(world, r)),
        web.post("/_test/socket/ping", lambda r: sockets.each(r, lambda ws: ws.ping())),
        web.post("/_test/socket/close", lambda r: sockets.each(r, send_close)),
        web.post("/_test/socket/drop", lambda r: sockets.drop(r)),
    ])


def not_found(what):
    return web.json_response({"code": "not_found", "message": what + " not found"}, status=404)


def last_cursor(world):
    journal = world.data.get("journal", [])
    return journal[-1]["cursor"] if journal else 0


async def changes(world, request):
    world.account_for(request)
    query = world.strict_query(request, required=("after", "limit"),
                               limits={"after": (-2**63, 2**63 - 1), "limit": (1, PAGE_LIMIT)})
    after, limit = int(query["after"]), int(query["limit"])
    if after < world.data.get("journal_floor", 0):
        return web.json_response({"code": "cursor_expired", "message": "the journal no longer reaches this cursor"},
                                 status=410)
    newer = [c for c in world.data.get("journal", []) if c["cursor"] > after]
    page = newer[:limit]
    return web.json_response({"changes": page, "has_more": len(newer) > limit,
                              "next_cursor": page[-1]["cursor"] if page else after})


def bench_snapshot(world, count):
    cached = world.data.get("_bench_body")
    if cached is None:
        songs = [{"id": "song-%d" % i, "title": "Title %d" % i, "artist": "Artist %d" % (i % 500),
                  "artist_id": "artist-%d" % (i % 500), "album": "Album %d" % (i % 4000),
                  "album_id": "album-%d" % (i % 4000), "duration_ms": 180000 + i, "track": i % 12 + 1,
                  "disc": 1, "year": 2000 + i % 20, "genre": "Genre", "suffix": "flac", "bitrate": 900,
                  "size": 30000000 + i, "artwork_hash": "art-%d" % (i % 4000), "library_id": "lib-1"}
                 for i in range(count)]
        cached = json.dumps({"cursor": last_cursor(world),
                             "playlists": [{"id": "bench", "name": "Bench", "songs": songs}]}).encode()
        world.data["_bench_body"] = cached
    return cached


async def snapshot(world, request):
    world.account_for(request)
    world.strict_query(request)
    if world.data.get("snapshot_songs"):
        return web.Response(body=bench_snapshot(world, world.data["snapshot_songs"]), content_type="application/json")
    return web.json_response(world.data.get("snapshot", {"cursor": last_cursor(world)}))


async def ack(world, request):
    world.account_for(request)
    world.strict_query(request)
    body = await world.strict_json(request, {"cursor": int, "device_id": str})
    devices = {a.get("device_id") for a in world.data.get("accounts", [])}
    if body["device_id"] not in devices:
        return web.json_response({"code": "unknown_device", "message": "this device is not registered"},
                                 status=422)
    world.data.setdefault("acks", []).append(body)
    return web.json_response({})


async def track(world, request):
    world.account_for(request)
    world.strict_query(request)
    raw = request.rel_url.raw_path[len("/api/v2/tracks/"):]
    world.check_escapes(raw)
    song = world.data.get("tracks", {}).get(request.match_info["id"])
    if song is None and hasattr(world, "catalogue_song"):
        song = world.catalogue_song(request.match_info["id"])
    return web.json_response(song) if song is not None else not_found("track")


async def send_close(ws):
    """A close frame only: the serving loop reads the client's answer, so the
    closing handshake completes the way a real server's does."""
    await ws._writer.close(1000, b"")


class SocketBoard:
    """The open live sockets, for the control routes to speak through."""

    def __init__(self):
        self.open = []
        self.opened = 0
        self.afters = []
        self.pongs = 0

    def summary(self):
        return {"opened": self.opened, "open": len(self.open), "afters": self.afters, "pongs": self.pongs}

    async def serve(self, world, request):
        world.account_for(request)
        query = world.strict_query(request, required=("after",), limits={"after": (-2**63, 2**63 - 1)})
        ws = web.WebSocketResponse(autoping=False)
        await ws.prepare(request)
        self.opened += 1
        self.afters.append(int(query["after"]))
        self.open.append(ws)
        try:
            async for message in ws:
                if message.type == WSMsgType.PING:
                    await ws.pong(message.data)
                elif message.type == WSMsgType.PONG:
                    self.pongs += 1
        finally:
            if ws in self.open:
                self.open.remove(ws)
        return ws

    async def notice(self, world, request):
        wanted = json.loads(await request.read() or b"{}")
        for i in range(int(wanted.get("count", 1))):
            if i and wanted.get("gap_ms"):
                await asyncio.sleep(wanted["gap_ms"] / 1000.0)
            for ws in list(self.open):
                await ws.send_str(json.dumps({"cursor": last_cursor(world)}))
        return web.json_response({"sent_to": len(self.open)})

    async def each(self, request, action):
        await request.read()
        for ws in list(self.open):
            await action(ws)
        return web.json_response({})

    async def drop(self, request):
        await request.read()
        for ws in list(self.open):
            transport = ws._req.transport if ws._req is not None else None
            if transport is not None:
                transport.abort()
        return web.json_response({})
