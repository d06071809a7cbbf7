"""The media half of the companion-server stand-in (companion_server.py imports
this file): stream, clip and canvas tickets, the streams themselves with byte
ranges, the transcoding status and its ffmpeg-made renditions, and artwork.

World members read here:
  media_tracks     {track id: {"file": name in the media folder,
                                "content_length": false (send the body chunked,
                                                         without a length)}}
  ticket_ttl_ms    how long a stream ticket lasts (default 600000); an expired
                   or unknown ticket answers 404
  transcode_status the status answer; absent: 404
  clips            {track id: {"url", "expires_at"}}; unknown ids answer 404
  canvases         {track id: {"url"}}; unknown ids answer 404
  artwork          {hash: {"file": name, "content_type": text or absent}}
Members written: tickets_issued, the number of stream tickets handed out.

Routes:
  POST /api/v2/tracks/<id>/stream-ticket   (bearer) {"url": "/api/v2/stream/<ticket>"}
  GET  /api/v2/stream/<ticket>[?format=&bitrate=]
                                           the track's file (Range answered with
                                           206); with format, an ffmpeg rendition
                                           of it. A request carrying
                                           Authorization is refused with 400:
                                           a ticket must never need the token.
  POST /api/v2/tracks/<id>/clip-ticket     (bearer)
  POST /api/v2/tracks/<id>/canvas-ticket   (bearer)
  GET  /api/v2/transcode/status            (bearer)
  GET  /api/v2/artwork/<hash>              (bearer) the file with its content type
"""
import asyncio
import os
import secrets
import time

from aiohttp import web

PIECE = 256 * 1024


def add_routes(app, world):
    world.tickets = {}
    app.add_routes([
        web.post("/api/v2/tracks/{id}/stream-ticket", lambda r: stream_ticket(world, r)),
        web.get("/api/v2/stream/{ticket}", lambda r: stream(world, r)),
        web.post("/api/v2/tracks/{id}/clip-ticket", lambda r: keyed_ticket(world, r, "clips")),
        web.post("/api/v2/tracks/{id}/canvas-ticket", lambda r: keyed_ticket(world, r, "canvases")),
        web.get("/api/v2/transcode/status", lambda r: transcode_status(world, r)),
        web.get("/api/v2/artwork/{hash}", lambda r: artwork(world, r)),
    ])


def not_found(message="unknown"):
    return web.json_response({"code": "not_found", "message": message}, status=404)


async def stream_ticket(world, request):
    world.account_for(request)
    track_id = request.match_info["id"]
    if track_id not in world.data.get("media_tracks", {}):
        return not_found("unknown track")
    ticket = secrets.token_hex(12)
    ttl = world.data.get("ticket_ttl_ms", 600000) / 1000.0
    world.tickets[ticket] = (track_id, time.monotonic() + ttl)
    world.data["tickets_issued"] = world.data.get("tickets_issued", 0) + 1
    return web.json_response({"url": "/api/v2/stream/" + ticket, "expires_in": int(ttl)})


async def transcoded(path, fmt, bitrate):
    codec = {"mp3": ["-c:a", "libmp3lame", "-f", "mp3"], "opus": ["-c:a", "libopus", "-f", "ogg"]}[fmt]
    proc = await asyncio.create_subprocess_exec(
        "ffmpeg", "-v", "error", "-i", path, "-vn", *codec, "-b:a", "%sk" % bitrate, "-",
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.DEVNULL)
    out, _ = await proc.communicate()
    return out


async def stream(world, request):
    if "Authorization" in request.headers:
        return web.json_response({"code": "bad_request", "message": "a ticket needs no token"}, status=400)
    entry = world.tickets.get(request.match_info["ticket"])
    if entry is None or entry[1] < time.monotonic():
        return not_found("unknown or expired ticket")
    track = world.data["media_tracks"][entry[0]]
    path = os.path.join(world.media, track["file"])
    fmt = request.query.get("format")
    if fmt:
        body = await transcoded(path, fmt, request.query.get("bitrate", "128"))
        return web.Response(body=body, content_type="audio/mpeg" if fmt == "mp3" else "audio/ogg")
    size = os.path.getsize(path)
    wanted = request.headers.get("Range", "")
    start = int(wanted[len("bytes="):].split("-")[0] or 0) if wanted.startswith("bytes=") else 0
    response = web.StreamResponse(status=206 if wanted else 200)
    response.headers["Accept-Ranges"] = "bytes"
    response.headers["Content-Type"] = "application/octet-stream"
    if wanted:
        response.headers["Content-Range"] = "bytes %d-%d/%d" % (start, size - 1, size)
    if track.get("content_length", True):
        response.content_length = size - start
    else:
        response.enable_chunked_encoding()
    await response.prepare(request)
    with open(path, "rb") as f:
        f.seek(start)
        while True:
            piece = f.read(PIECE)
            if not piece:
                break
            await response.write(piece)
    await response.write_eof()
    return response


async def keyed_ticket(world, request, member):
    world.account_for(request)
    entry = world.data.get(member, {}).get(request.match_info["id"])
    if entry is None:
        return not_found("no " + member[:-1])
    return web.json_response(entry)


async def transcode_status(world, request):
    world.account_for(request)
    status = world.data.get("transcode_status")
    if status is None:
        return not_found("no transcoding")
    return web.json_response(status)


async def artwork(world, request):
    world.account_for(request)
    entry = world.data.get("artwork", {}).get(request.match_info["hash"])
    if entry is None:
        return not_found("no picture")
    with open(os.path.join(world.media, entry["file"]), "rb") as f:
        body = f.read()
    response = web.Response(body=body)
    if "content_type" in entry:
        response.headers["Content-Type"] = entry["content_type"]
    else:
        response.headers.popall("Content-Type", None)
    return response
