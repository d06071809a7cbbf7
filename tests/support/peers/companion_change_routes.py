"""The write half of the companion-server stand-in (companion_server.py imports
this file): the routes the change queue replays its changes to.

add_routes(app, world) adds them. Every route is behind the bearer and strict:
  - "X-Larkspin-Operation-Id" must be a lower-case version-4 UUID and
    "X-Larkspin-Device-Id" the device id of the bearer's account (400 otherwise);
  - the body holds exactly the members its kind sends ("clear" listing its words
    in their order), with the right types; ids in paths are percent-encoded as
    one segment each (the shared escape check);
  - an operation id seen before answers the first answer again and applies
    nothing; the same id with another method, path or body answers 422 with the
    code "operation_conflict".
Each accepted change is applied to the world and appended to its journal (the
structure the sync routes read: "journal" with ascending "cursor"s), with the
caller's device as origin, so the next sync pulls the echo.

Routes:
  PUT|DELETE /api/v2/favorites/<type>/<id>   no body
  PUT        /api/v2/ratings/<type>/<id>     {"rating": 0..5}
  POST       /api/v2/playlists               {"name", "track_ids"} -> {"id"}
  PATCH      /api/v2/playlists/<id>          name, comment, public, add, remove_indexes, clear ["comment"]
  DELETE     /api/v2/playlists/<id>
  POST       /api/v2/scrobbles               {"track_id", "submission", "played_at"}
  PUT        /api/v2/queue                   {"track_ids", "current", "position_ms", "client"}
  POST       /api/v2/shares                  {"track_ids", "description", "expires_at"} -> {"id", "url"}
  PATCH      /api/v2/shares/<id>             description, expires_at, clear ["description", "expires_at"]
  DELETE     /api/v2/shares/<id>
  PATCH      /api/v2/tracks/<id>             the six tag members -> the track (SongItem)

World members read: accounts, tracks ({id: SongItem}), playlists_next and
shares_next (the number in the next created id "pl-N" / "sh-N", default 1).
Members written: journal, playlists {id: {...}}, shares {id: {...}}, queue,
scrobbles [...], operations {operation id: answer}, applied (the number of
changes applied, which a repeat never raises).
"""
import json
import re

from aiohttp import web

UUID4 = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")
NULLABLE_TEXT = (str, None)
NULLABLE_INT = (int, None)
NULLABLE_LIST = (list, None)


def add_routes(app, world):
    def route(handler):
        return lambda request: write(world, request, handler)

    app.add_routes([
        web.put("/api/v2/favorites/{type}/{id}", route(favorite)),
        web.delete("/api/v2/favorites/{type}/{id}", route(favorite)),
        web.put("/api/v2/ratings/{type}/{id}", route(rating)),
        web.post("/api/v2/playlists", route(create_playlist)),
        web.patch("/api/v2/playlists/{id}", route(update_playlist)),
        web.delete("/api/v2/playlists/{id}", route(delete_playlist)),
        web.post("/api/v2/scrobbles", route(scrobble)),
        web.put("/api/v2/queue", route(save_queue)),
        web.post("/api/v2/shares", route(create_share)),
        web.patch("/api/v2/shares/{id}", route(update_share)),
        web.delete("/api/v2/shares/{id}", route(delete_share)),
        web.patch("/api/v2/tracks/{id}", route(edit_track)),
    ])


async def write(world, request, handler):
    account = world.account_for(request)
    world.strict_query(request)
    operation = single_header(world, request, "X-Larkspin-Operation-Id")
    if not UUID4.fullmatch(operation):
        raise world.BadRequest("X-Larkspin-Operation-Id is not a lower-case version-4 UUID")
    device = single_header(world, request, "X-Larkspin-Device-Id")
    if device != account.get("device_id"):
        raise world.BadRequest("X-Larkspin-Device-Id is not this account's device")
    body = await request.read()
    fingerprint = [request.method, request.rel_url.raw_path, body.decode("utf-8", "replace")]
    operations = world.data.setdefault("operations", {})
    seen = operations.get(operation)
    if seen is not None:
        if seen["fingerprint"] != fingerprint:
            return web.json_response({"code": "operation_conflict",
                                      "message": "this operation id was used for another change"}, status=422)
        return web.json_response(seen["answer"], status=seen["status"])
    status, answer = await handler(world, request, device)
    operations[operation] = {"fingerprint": fingerprint, "status": status, "answer": answer}
    if status < 300:
        world.data["applied"] = world.data.get("applied", 0) + 1
    return web.json_response(answer, status=status)


def single_header(world, request, name):
    values = request.headers.getall(name, [])
    if len(values) != 1:
        raise world.BadRequest("exactly one %s header is required" % name)
    return values[0]


def journal(world, device, entity_type, entity_id, action, payload):
    entries = world.data.setdefault("journal", [])
    cursor = entries[-1]["cursor"] + 1 if entries else 1
    entries.append({"cursor": cursor, "entity_type": entity_type, "entity_id": entity_id, "action": action,
                    "payload": payload, "origin_device_id": device, "changed_at": 1000 + cursor})


def no_body(world, request):
    if request.content_length or request.headers.get("Content-Type"):
        raise world.BadRequest("this request takes no body")


def check_clear(world, body, allowed):
    if "clear" not in body:
        return []
    clear = body["clear"]
    if not clear or any(word not in allowed for word in clear) or clear != [w for w in allowed if w in clear]:
        raise world.BadRequest("clear must list %s in this order" % " and ".join(allowed))
    return clear


async def favorite(world, request, device):
    no_body(world, request)
    await request.read()
    kind, entity = request.match_info["type"], request.match_info["id"]
    starred = request.method == "PUT"
    journal(world, device, "favorite", entity, "upsert" if starred else "delete",
            {"entity_type": kind, "entity_id": entity, "starred": starred})
    return 200, {}


async def rating(world, request, device):
    body = await world.strict_json(request, {"rating": int})
    if not 0 <= body["rating"] <= 5:
        return 422, {"code": "invalid_rating", "message": "a rating is 0 to 5"}
    kind, entity = request.match_info["type"], request.match_info["id"]
    journal(world, device, "rating", entity, "upsert" if body["rating"] else "delete",
            {"entity_type": kind, "entity_id": entity, "rating": body["rating"]})
    return 200, {}


def next_id(world, counter, prefix):
    n = world.data.get(counter, 1)
    world.data[counter] = n + 1
    return "%s-%d" % (prefix, n)


def playlist_payload(pid, playlist):
    return {"id": pid, "name": playlist["name"], "comment": playlist.get("comment"),
            "public": playlist.get("public", False), "track_ids": playlist["track_ids"]}


async def create_playlist(world, request, device):
    body = await world.strict_json(request, {"name": str, "track_ids": list})
    pid = next_id(world, "playlists_next", "pl")
    playlist = {"name": body["name"], "comment": None, "public": False, "track_ids": list(body["track_ids"])}
    world.data.setdefault("playlists", {})[pid] = playlist
    journal(world, device, "playlist", pid, "upsert", playlist_payload(pid, playlist))
    return 201, {"id": pid}


async def update_playlist(world, request, device):
    body = await world.strict_json(request, {}, {"name": str, "comment": str, "public": bool, "add": list,
                                                 "remove_indexes": list, "clear": list})
    pid = request.match_info["id"]
    playlist = world.data.get("playlists", {}).get(pid)
    if playlist is None:
        return 404, {"code": "not_found", "message": "playlist not found"}
    clear = check_clear(world, body, ["comment"])
    for key in ("add", "remove_indexes"):
        if key in body and not body[key]:
            raise world.BadRequest(key + " is sent only when not empty")
    if "name" in body:
        playlist["name"] = body["name"]
    if "comment" in body:
        playlist["comment"] = body["comment"]
    if "comment" in clear:
        playlist["comment"] = None
    if "public" in body:
        playlist["public"] = body["public"]
    removed = set(body.get("remove_indexes", []))
    playlist["track_ids"] = [t for i, t in enumerate(playlist["track_ids"]) if i not in removed]
    playlist["track_ids"] += body.get("add", [])
    journal(world, device, "playlist", pid, "upsert", playlist_payload(pid, playlist))
    return 200, {}


async def delete_playlist(world, request, device):
    no_body(world, request)
    pid = request.match_info["id"]
    world.data.get("playlists", {}).pop(pid, None)
    journal(world, device, "playlist", pid, "delete", None)
    return 200, {}


async def scrobble(world, request, device):
    body = await world.strict_json(request, {"track_id": str, "submission": bool, "played_at": int})
    world.data.setdefault("scrobbles", []).append(body)
    journal(world, device, "scrobble", body["track_id"], "upsert", body)
    return 200, {}


async def save_queue(world, request, device):
    body = await world.strict_json(request, {"track_ids": list, "current": NULLABLE_TEXT, "position_ms": int,
                                             "client": NULLABLE_TEXT})
    world.data["queue"] = body
    journal(world, device, "queue", "queue", "upsert", body)
    return 200, {}


async def create_share(world, request, device):
    body = await world.strict_json(request, {"track_ids": list, "description": NULLABLE_TEXT,
                                             "expires_at": NULLABLE_INT})
    sid = next_id(world, "shares_next", "sh")
    share = dict(body)
    world.data.setdefault("shares", {})[sid] = share
    journal(world, device, "share", sid, "upsert", dict(share, id=sid))
    return 201, {"id": sid, "url": "https://share.example/" + sid}


async def update_share(world, request, device):
    body = await world.strict_json(request, {}, {"description": str, "expires_at": int, "clear": list})
    sid = request.match_info["id"]
    share = world.data.get("shares", {}).get(sid)
    if share is None:
        return 404, {"code": "not_found", "message": "share not found"}
    clear = check_clear(world, body, ["description", "expires_at"])
    for key in ("description", "expires_at"):
        if key in body:
            share[key] = body[key]
        if key in clear:
            share[key] = None
    journal(world, device, "share", sid, "upsert", dict(share, id=sid))
    return 200, {}


async def delete_share(world, request, device):
    no_body(world, request)
    sid = request.match_info["id"]
    world.data.get("shares", {}).pop(sid, None)
    journal(world, device, "share", sid, "delete", None)
    return 200, {}


async def edit_track(world, request, device):
    body = await world.strict_json(request, {"title": NULLABLE_TEXT, "artists": NULLABLE_LIST,
                                             "genres": NULLABLE_LIST, "year": NULLABLE_INT,
                                             "track_number": NULLABLE_INT, "disc_number": NULLABLE_INT})
    tid = request.match_info["id"]
    song = world.data.setdefault("tracks", {}).get(tid)
    if song is None:
        return 404, {"code": "not_found", "message": "track not found"}
    if body["title"] is not None:
        song["title"] = body["title"]
    song["artist"] = "; ".join(body["artists"]) if body["artists"] else None
    song["genre"] = "; ".join(body["genres"]) if body["genres"] else None
    song["year"], song["track"], song["disc"] = body["year"], body["track_number"], body["disc_number"]
    return 200, song
