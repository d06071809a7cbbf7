"""The upload half of the companion-server stand-in (companion_server.py imports
this file): the offer of a file by digest, its chunks and the commit.

World members read here:
  upload_chunk_bytes   the chunk size of new sessions (default 4)
  upload_verdicts      {full hash: verdict object}: answered as given for an
                       offer of that digest (a "present" with or without
                       "track_id", a refusal, an "accepted" without a session ...)
  server_hashes        {full hash: track id}: offers of these digests are
                       "present" with that track id
  commit_full_hash     answered by every commit in place of the digest of the
                       received bytes (a wrong or differently cased digest)
Members written:
  upload_sessions      {session id: {"full_hash", "size", "extension",
                       "library", "chunk_bytes", "next_chunk", "data" (hex),
                       "committed"}}; a second offer of the same digest
                       continues the session where it stands, as a server that
                       kept the chunks of an interrupted upload does
  uploaded_tracks      {track id: {"full_hash", "size", "library"}}

Routes (all behind the bearer, strict):
  POST /api/v2/libraries/<id>/uploads  {"offers": [{"full_hash", "size_bytes",
                                       "extension"}]} (exactly these members)
                                       -> {"verdicts": [one per offer]}
  PUT  /api/v2/uploads/<sid>/chunks/<n>  Content-Type application/octet-stream;
                                       n must be the session's next chunk (409
                                       otherwise) and the body exactly that
                                       chunk's length (400 otherwise)
                                       -> the session
  POST /api/v2/uploads/<sid>/commit    409 until every byte arrived
                                       -> {"track_id", "full_hash"} (b3sum of
                                       the received bytes)
"""
import subprocess

from aiohttp import web


def add_routes(app, world):
    app.add_routes([
        web.post("/api/v2/libraries/{library}/uploads", lambda r: negotiate(world, r)),
        web.put("/api/v2/uploads/{session}/chunks/{index}", lambda r: chunk(world, r)),
        web.post("/api/v2/uploads/{session}/commit", lambda r: commit(world, r)),
    ])


OFFER_MEMBERS = {"full_hash": str, "size_bytes": int, "extension": str}


def session_view(sid, session):
    return {"session_id": sid, "next_chunk": session["next_chunk"],
            "received_bytes": len(session["data"]) // 2, "chunk_bytes": session["chunk_bytes"],
            "expires_at": 4102444800000}


def sessions(world):
    return world.data.setdefault("upload_sessions", {})


def open_session(world, library, offer):
    for sid, session in sessions(world).items():
        if session["full_hash"] == offer["full_hash"] and not session["committed"]:
            return sid, session
    sid = "up-%d" % (len(sessions(world)) + 1)
    session = {"full_hash": offer["full_hash"], "size": offer["size_bytes"], "extension": offer["extension"],
               "library": library, "chunk_bytes": world.data.get("upload_chunk_bytes", 4), "next_chunk": 0,
               "data": "", "committed": False}
    sessions(world)[sid] = session
    return sid, session


async def negotiate(world, request):
    world.account_for(request)
    body = await world.strict_json(request, {"offers": list})
    verdicts = []
    for offer in body["offers"]:
        if not isinstance(offer, dict) or set(offer) != set(OFFER_MEMBERS) or \
                not all(world.has_type(offer[k], t) for k, t in OFFER_MEMBERS.items()):
            raise world.BadRequest("an offer holds exactly full_hash, size_bytes and extension")
        digest = offer["full_hash"]
        scripted = world.data.get("upload_verdicts", {}).get(digest)
        if scripted is not None:
            verdicts.append(scripted)
        elif digest in world.data.get("server_hashes", {}):
            verdicts.append({"full_hash": digest, "decision": "present",
                             "track_id": world.data["server_hashes"][digest]})
        else:
            sid, session = open_session(world, request.match_info["library"], offer)
            verdicts.append({"full_hash": digest, "decision": "accepted", "session": session_view(sid, session)})
    return web.json_response({"verdicts": verdicts})


def known_session(world, request):
    session = sessions(world).get(request.match_info["session"])
    if session is None:
        raise web.HTTPNotFound()
    return request.match_info["session"], session


async def chunk(world, request):
    world.account_for(request)
    sid, session = known_session(world, request)
    if request.headers.get("Content-Type", "") != "application/octet-stream":
        raise world.BadRequest("Content-Type must be application/octet-stream")
    index = int(request.match_info["index"])
    if index != session["next_chunk"]:
        return web.json_response({"code": "wrong_chunk", "message": "expected chunk %d" % session["next_chunk"]},
                                 status=409)
    data = await request.read()
    size, step = session["size"], session["chunk_bytes"]
    want = min(step, size - index * step)
    if len(data) != want:
        raise world.BadRequest("chunk %d must hold %d bytes, not %d" % (index, want, len(data)))
    session["data"] += data.hex()
    session["next_chunk"] += 1
    return web.json_response(session_view(sid, session))


async def commit(world, request):
    world.account_for(request)
    sid, session = known_session(world, request)
    data = bytes.fromhex(session["data"])
    if len(data) != session["size"]:
        return web.json_response({"code": "incomplete", "message": "not every chunk arrived"}, status=409)
    digest = subprocess.run(["b3sum", "--no-names"], input=data, capture_output=True, check=True).stdout[:64].decode()
    session["committed"] = True
    track_id = "track-" + sid
    world.data.setdefault("uploaded_tracks", {})[track_id] = {"full_hash": digest, "size": len(data),
                                                              "library": session["library"]}
    return web.json_response({"track_id": track_id, "full_hash": world.data.get("commit_full_hash", digest)})
