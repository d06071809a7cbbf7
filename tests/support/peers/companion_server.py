#!/usr/bin/env python3
"""A loopback stand-in for the companion server: HTTP and WebSocket on one
127.0.0.1 port, one process per test fixture.

Usage: companion_server.py <root folder> [--world FILE] [--media FOLDER]
                           [--cert FILE --key FILE]
Prints "http://127.0.0.1:<port>" once it listens (with --cert it speaks TLS on
that port all the same; the test helper writes the scheme).

The world (a JSON object, from --world or the defaults below) holds the accounts,
the tokens already handed out and whatever the sync routes read. Members read
here:
  server_version   the "serverVersion" of the ping answer
  client_id        the only client id that /authorize and the token exchange take
  accounts         [{"id", "username", "device_id"}]
  sign_in_as       the account id that /authorize signs in
  expires_in       lifetime in seconds of an access token handed out
  tokens           [{"access", "refresh", "account"}] valid at the start

Routes of this file (the sync routes live in companion_sync_routes.py, the
write routes of the change queue in companion_change_routes.py, the catalogue
routes in companion_catalogue_routes.py and the media routes in
companion_media_routes.py, each plugged in by its add_routes(app, world)):
  GET  /rest/ping?v=&c=&f=        a Subsonic ping answer of our own type
  GET  /authorize?<six members>   302 to redirect_uri with code and state (or
                                  with error, see /_test/authorize)
  POST /api/v2/oauth/token        the code exchange: codes are single-use and
                                  bound to redirect_uri and the S256 challenge
  POST /api/v2/auth/refresh       rotates the pair; a refresh token works once
  GET  /api/v2/media/<name>       a file of the media folder, with byte ranges

Strictness: a raw path with an escape that is not canonical answers 400 (past
the scripted answers); routes behind a bearer answer 401 for a missing, unknown or expired
access token; bad queries (a missing or unknown member, a duplicate, a value out
of its limits, an escape that is not canonical: lower-case hex or an escaped
letter, digit or "-._") and bad JSON bodies (wrong Content-Type, a missing, extra
or mistyped member) answer 400 with the error body {"code", "message"}.

Every request but the control routes is logged, oldest first, as
{"method", "target" (raw path and query as sent), "path" (raw), "query" (raw),
 "headers" (lower-case names), "body"}.

Control routes ("/_test/..."; never logged, never behind a bearer):
  GET  /_test/requests           the log
  POST /_test/clear_requests     empties the log
  POST /_test/plan               {"<METHOD> <raw path>" or "<raw path>": [answer, ...]}
                                 replaces the scripted answers: the n-th request to
                                 a path gets the n-th answer, the last repeats;
                                 counting restarts only for keys not seen before
  GET  /_test/world              the world as it stands (tokens handed out too)
  POST /_test/world              merges the members given into the world
  POST /_test/expire             {"access": token} expires that access token;
                                 {} expires every access token handed out so far
  POST /_test/authorize          {"error": text} the next authorisations answer
                                 with that error; {"account": id} sign in as that
                                 account; {"state": text} echo this state instead;
                                 {} back to normal
A scripted answer (all members optional):
  status, headers [[name, value]], body, json, hex (body bytes in hex),
  fixture    the body is this file of the media folder
  delay_ms   wait this long first
  hang       true: never answer
  drop       true: announce the whole length, send half the body, close
  length     the Content-Length to declare
  pass       true: after delay_ms, answer as the route would (no scripted body)
  bearer     true: a missing, unknown or expired bearer gets 401 first
A request to a path with neither a script nor a route answers 404
{"code": "not_found", "message": "no plan"}.
"""
import argparse
import asyncio
import base64
import hashlib
import json
import os
import re
import secrets
import ssl
import sys
from urllib.parse import unquote_to_bytes

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Run as a script this module is "__main__": the sync routes' "import
# companion_server" must find this very module, or their BadRequest would be
# another class than the one the middleware answers with 400.
sys.modules.setdefault("companion_server", sys.modules[__name__])

DEFAULT_WORLD = {
    "server_version": "0.9.0",
    "client_id": "larkspin-desktop",
    "accounts": [{"id": "acct-1", "username": "user", "device_id": "device-1"}],
    "sign_in_as": "acct-1",
    "expires_in": 3600,
    "tokens": [{"access": "access-1", "refresh": "refresh-1", "account": "acct-1"}],
}
NO_PLAN = {"status": 404, "json": {"code": "not_found", "message": "no plan"}}
UNRESERVED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._")
ESCAPE = re.compile(rb"%(..)")


class BadRequest(Exception):
    """A request the strict helpers refuse; answered 400 with an error body."""

    def __init__(self, message, code="bad_request"):
        super().__init__(message)
        self.code = code
        self.message = message


def error_body(status, code, message):
    return web.json_response({"code": code, "message": message}, status=status)


class World:
    """The server's state, shared by every route of both route files."""

    BadRequest = BadRequest  # raise world.BadRequest(message) for a 400 with an error body

    def __init__(self, data, media):
        self.data = data
        self.media = media
        self.log = []
        self.plan = {}
        self.seen = {}
        self.codes = {}  # code -> (redirect_uri, challenge, account id)
        self.authorize_override = {}
        self.access = {}  # access token -> {"account", "expired"}
        self.refresh = {}  # refresh token -> account id
        self.issued = 0
        for pair in data.get("tokens", []):
            self.access[pair["access"]] = {"account": pair["account"], "expired": False}
            self.refresh[pair["refresh"]] = pair["account"]

    # ---- accounts and tokens -------------------------------------------------
    def account(self, account_id):
        for account in self.data.get("accounts", []):
            if account["id"] == account_id:
                return account
        raise BadRequest("unknown account " + account_id, "invalid_grant")

    def account_for(self, request):
        """The account of the request's bearer token; raises 401 otherwise."""
        header = request.headers.getall("Authorization", [])
        if len(header) != 1 or not header[0].startswith("Bearer "):
            raise web.HTTPUnauthorized(text=json.dumps({"code": "unauthorized", "message": "no bearer token"}),
                                       content_type="application/json")
        entry = self.access.get(header[0][len("Bearer "):])
        if entry is None or entry["expired"]:
            raise web.HTTPUnauthorized(text=json.dumps({"code": "unauthorized", "message": "stale bearer token"}),
                                       content_type="application/json")
        return self.account(entry["account"])

    def issue_pair(self, account_id):
        self.issued += 1
        access = "at-%d-%s" % (self.issued, secrets.token_hex(8))
        refresh = "rt-%d-%s" % (self.issued, secrets.token_hex(8))
        self.access[access] = {"account": account_id, "expired": False}
        self.refresh[refresh] = account_id
        account = self.account(account_id)
        return {"access_token": access, "refresh_token": refresh,
                "expires_in": self.data.get("expires_in", 3600), "device_id": account.get("device_id", "device-1"),
                "user": {"id": account["id"], "username": account["username"]}}

    def snapshot(self):
        out = dict(self.data)
        out["tokens"] = [{"access": a, "account": e["account"], "expired": e["expired"]}
                         for a, e in self.access.items()]
        out["refresh_tokens"] = list(self.refresh.keys())
        return out

    # ---- strict helpers --------------------------------------------------
    @staticmethod
    def check_escapes(raw):
        for match in ESCAPE.finditer(raw.encode()):
            hexed = match.group(1)
            if not re.fullmatch(rb"[0-9A-F]{2}", hexed):
                raise BadRequest("non-canonical escape %" + hexed.decode("latin-1"))
            if int(hexed, 16) in UNRESERVED:
                raise BadRequest("needless escape %" + hexed.decode())

    def strict_query(self, request, required=(), optional=(), limits=None):
        """The query's members as a dict of texts. `limits` maps a member to the
        (low, high) integer range it must fall in."""
        raw = request.rel_url.raw_query_string
        self.check_escapes(raw)
        members = {}
        for part in raw.split("&") if raw else []:
            name, _, value = part.partition("=")
            name = unquote_to_bytes(name.replace("+", " ")).decode("utf-8", "replace")
            value = unquote_to_bytes(value.replace("+", " ")).decode("utf-8", "replace")
            if name in members:
                raise BadRequest("query member %s given twice" % name)
            if name not in required and name not in optional:
                raise BadRequest("unknown query member " + name)
            members[name] = value
        for name in required:
            if name not in members:
                raise BadRequest("missing query member " + name)
        for name, (low, high) in (limits or {}).items():
            if name in members:
                try:
                    number = int(members[name])
                except ValueError:
                    raise BadRequest("query member %s is not an integer" % name)
                if number < low or number > high:
                    raise BadRequest("query member %s out of range" % name)
        return members

    async def strict_json(self, request, members, optional=None):
        """The body as a dict. `members` (and `optional`) map each member to its
        type: str, int, bool, float, list, dict, or a tuple of them (None in a
        tuple allows null)."""
        if request.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
            raise BadRequest("Content-Type must be application/json")
        try:
            body = json.loads(await request.read())
        except ValueError:
            raise BadRequest("body is not JSON")
        if not isinstance(body, dict):
            raise BadRequest("body is not a JSON object")
        optional = optional or {}
        for name in body:
            if name not in members and name not in optional:
                raise BadRequest("unknown member " + name)
        for name, kind in list(members.items()) + list(optional.items()):
            if name not in body:
                if name in members:
                    raise BadRequest("missing member " + name)
                continue
            if not self.has_type(body[name], kind):
                raise BadRequest("member %s has the wrong type" % name)
        return body

    @staticmethod
    def has_type(value, kind):
        kinds = kind if isinstance(kind, tuple) else (kind,)
        for one in kinds:
            if one is None and value is None:
                return True
            if one is int and isinstance(value, int) and not isinstance(value, bool):
                return True
            if one is float and isinstance(value, (int, float)) and not isinstance(value, bool):
                return True
            if one not in (None, int, float) and isinstance(value, one):
                return True
        return False

    # ---- scripted answers --------------------------------------------------
    def scripted(self, method, raw_path):
        for key in (method + " " + raw_path, raw_path):
            if key in self.plan:
                n = self.seen.get(key, 0)
                self.seen[key] = n + 1
                answers = self.plan[key]
                return answers[min(n, len(answers) - 1)]
        return None


def answer_body(answer, world):
    if "fixture" in answer:
        with open(os.path.join(world.media, answer["fixture"]), "rb") as f:
            return f.read()
    if "json" in answer:
        return json.dumps(answer["json"]).encode()
    if "hex" in answer:
        return bytes.fromhex(answer["hex"])
    return answer.get("body", "").encode()


async def scripted_response(request, answer, world=None):
    body = answer_body(answer, world)
    status = int(answer.get("status", 200))
    response = web.StreamResponse(status=status)
    for name, value in answer.get("headers", []):
        response.headers.add(name, value)
    if "json" in answer and "Content-Type" not in response.headers:
        response.content_type = "application/json"
    response.content_length = int(answer.get("length", len(body)))
    if answer.get("drop"):
        response.content_length = len(body)
        await response.prepare(request)
        await response.write(body[: len(body) // 2])
        request.transport.close()
        return response
    if "length" in answer and int(answer["length"]) != len(body):
        response.force_close()
    await response.prepare(request)
    await response.write(body)
    await response.write_eof()
    return response


import companion_catalogue_routes  # noqa: E402  (the catalogue half plugs in here)
import companion_change_routes  # noqa: E402  (the write half plugs in here)
import companion_sync_routes  # noqa: E402  (the sync half plugs in here)
import companion_media_routes  # noqa: E402  (the media half plugs in here)


def make_app(world):
    @web.middleware
    async def log_and_script(request, handler):
        raw_path = request.rel_url.raw_path
        if raw_path.startswith("/_test/"):
            return await handler(request)
        body = await request.read()
        world.log.append({"method": request.method, "target": request.raw_path, "path": raw_path,
                          "query": request.rel_url.raw_query_string,
                          "headers": {k.lower(): v for k, v in request.headers.items()},
                          "body": body.decode("utf-8", "replace")})
        answer = world.scripted(request.method, raw_path)
        if answer is not None:
            if answer.get("bearer"):
                world.account_for(request)  # 401 before the scripted answer
            if answer.get("hang"):
                await asyncio.Event().wait()
            if answer.get("delay_ms"):
                await asyncio.sleep(answer["delay_ms"] / 1000.0)
            if not answer.get("pass"):
                return await scripted_response(request, answer, world)
        try:
            World.check_escapes(raw_path)
            return await handler(request)
        except BadRequest as refused:
            return error_body(400, refused.code, refused.message)
        except web.HTTPNotFound:
            return await scripted_response(request, NO_PLAN)

    app = web.Application(middlewares=[log_and_script], client_max_size=64 * 1024 * 1024)
    app.add_routes([
        web.get("/rest/ping", lambda r: ping(world, r)),
        web.get("/authorize", lambda r: authorize(world, r)),
        web.post("/api/v2/oauth/token", lambda r: token_exchange(world, r)),
        web.post("/api/v2/auth/refresh", lambda r: refresh(world, r)),
        web.get("/api/v2/media/{name}", lambda r: media(world, r)),
        web.get("/_test/requests", lambda r: web.json_response(world.log)),
        web.post("/_test/clear_requests", lambda r: control(r, world.log.clear)),
        web.post("/_test/plan", lambda r: set_plan(world, r)),
        web.get("/_test/world", lambda r: web.json_response(world.snapshot())),
        web.post("/_test/world", lambda r: merge_world(world, r)),
        web.post("/_test/expire", lambda r: expire(world, r)),
        web.post("/_test/authorize", lambda r: authorize_override(world, r)),
    ])
    companion_sync_routes.add_routes(app, world)
    companion_change_routes.add_routes(app, world)
    companion_catalogue_routes.add_routes(app, world)
    companion_media_routes.add_routes(app, world)
    return app


async def control(request, action):
    await request.read()
    action()
    return web.json_response({})


async def set_plan(world, request):
    world.plan = json.loads(await request.read() or b"{}")
    return web.json_response({})


async def merge_world(world, request):
    world.data.update(json.loads(await request.read() or b"{}"))
    return web.json_response({})


async def expire(world, request):
    wanted = json.loads(await request.read() or b"{}")
    for token, entry in world.access.items():
        if "access" not in wanted or wanted["access"] == token:
            entry["expired"] = True
    return web.json_response({})


async def authorize_override(world, request):
    world.authorize_override = json.loads(await request.read() or b"{}")
    return web.json_response({})


async def ping(world, request):
    world.strict_query(request, required=("v", "c", "f"))
    return web.json_response({"subsonic-response": {
        "status": "ok", "version": "1.16.1", "type": "larkspin",
        "serverVersion": world.data.get("server_version", "0.9.0"), "openSubsonic": True}})


def s256(verifier):
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


async def authorize(world, request):
    query = world.strict_query(request, required=(
        "client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state", "device_name"))
    if query["client_id"] != world.data.get("client_id", "larkspin-desktop"):
        raise BadRequest("unknown client_id", "invalid_client")
    if query["code_challenge_method"] != "S256":
        raise BadRequest("code_challenge_method must be S256")
    if not re.fullmatch(r"[A-Za-z0-9_-]{43}", query["code_challenge"]):
        raise BadRequest("code_challenge is not a S256 challenge")
    if not re.fullmatch(r"http://127\.0\.0\.1:[0-9]+/ls/callback", query["redirect_uri"]):
        raise BadRequest("redirect_uri is not a loopback callback")
    override = world.authorize_override
    state = override.get("state", query["state"])
    if "error" in override:
        target = "%s?error=%s&state=%s" % (query["redirect_uri"], override["error"], state)
    else:
        account = override.get("account", world.data.get("sign_in_as", "acct-1"))
        code = "code-" + secrets.token_hex(12)
        world.codes[code] = (query["redirect_uri"], query["code_challenge"], account)
        target = "%s?code=%s&state=%s" % (query["redirect_uri"], code, state)
    raise web.HTTPFound(target)


async def token_exchange(world, request):
    body = await world.strict_json(request, {"client_id": str, "code": str, "code_verifier": str,
                                             "redirect_uri": str})
    if body["client_id"] != world.data.get("client_id", "larkspin-desktop"):
        raise BadRequest("unknown client_id", "invalid_client")
    bound = world.codes.pop(body["code"], None)  # single use, even when refused below
    if bound is None:
        raise BadRequest("unknown or used code", "invalid_grant")
    redirect_uri, challenge, account = bound
    if body["redirect_uri"] != redirect_uri:
        raise BadRequest("redirect_uri differs from the authorisation's", "invalid_grant")
    if s256(body["code_verifier"]) != challenge:
        raise BadRequest("code_verifier does not match the challenge", "invalid_grant")
    return web.json_response(world.issue_pair(account))


async def refresh(world, request):
    body = await world.strict_json(request, {"refresh_token": str})
    account = world.refresh.pop(body["refresh_token"], None)
    if account is None:
        return error_body(401, "invalid_token", "unknown or used refresh token")
    return web.json_response(world.issue_pair(account))


async def media(world, request):
    name = os.path.basename(request.match_info["name"])
    path = os.path.join(world.media, name)
    if not os.path.isfile(path):
        return await scripted_response(request, NO_PLAN)
    with open(path, "rb") as f:
        data = f.read()
    wanted = request.headers.get("Range", "")
    start = int(wanted[len("bytes="):].split("-")[0] or 0) if wanted.startswith("bytes=") else 0
    headers = {"Accept-Ranges": "bytes", "Content-Type": "audio/mpeg"}
    if wanted:
        headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(data) - 1, len(data))
    return web.Response(status=206 if wanted else 200, body=data[start:], headers=headers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--world")
    parser.add_argument("--media", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    data = json.loads(json.dumps(DEFAULT_WORLD))
    if args.world:
        with open(args.world, encoding="utf-8") as f:
            data.update(json.load(f))
    world = World(data, args.media)
    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    async def serve():
        runner = web.AppRunner(make_app(world), access_log=None, handle_signals=True)
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=tls)
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        print("http://127.0.0.1:%d" % port, flush=True)
        await asyncio.Event().wait()

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
