#!/usr/bin/env python3
"""A loopback stand-in for the public metadata services, answering from a plan.

Usage: metadata_peer.py <root folder> <fixtures folder>. Prints
"http://127.0.0.1:<port>" once it listens.

Every request (any method) is appended to <root>/requests.jsonl as one JSON line:
{"method", "target" (path and query as sent), "headers" (lower-case names), "body"}.

Answers come from <root>/plan.json, read again for every request:
{"<METHOD> <path>" or "<path>": [answer, ...]}. The n-th request to a path gets
the n-th answer; the last one repeats. A path without a plan answers 404 with
the body "{}". Fields of an answer (all optional):
  status              HTTP status (200)
  headers             [[name, value], ...]
  body                the body text
  fixture             the body is this file of the fixtures folder
  json                the body is this value, written as JSON
  size                the body is a JSON string of exactly this many bytes
  hex                 the body is these bytes, written in hex (bodies that are
                      not UTF-8)
  chunked             true: no Content-Length, chunked transfer coding
  length              the Content-Length to declare (may differ from the body)
  byte_delay_ms       write one byte at a time, pausing this long after each
  delay_ms            wait this long before answering (requests then overlap)
  hold_until          wait, at most 60 s, until a file of this name exists in
                      <root> before answering (the test opens the gate)
  lastfm_secret       the request is a signed Last.fm form: its fields must come
                      in the order the method sends them and its api_sig must
                      match this shared secret, else the answer is Last.fm's
                      refusal (error 13 for the signature, 6 for the order)

Each logged request also carries "in_flight": the requests being answered at
that moment, itself included, so tests can bound how many run at once.
"""
import hashlib
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

import http_peer  # the threaded loopback server class, shared

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
FIXTURES = sys.argv[2] if len(sys.argv) > 2 else "."
LOCK = threading.Lock()
SEEN = {}
IN_FLIGHT = [0]


def plan_for(method, path):
    try:
        with open(os.path.join(ROOT, "plan.json"), encoding="utf-8") as f:
            plan = json.load(f)
    except (OSError, ValueError):
        plan = {}
    for key in (method + " " + path, path):
        if key in plan:
            with LOCK:
                n = SEEN.get(key, 0)
                SEEN[key] = n + 1
            answers = plan[key]
            return answers[min(n, len(answers) - 1)]
    return {"status": 404, "body": "{}"}


# The field order of each signed method; optional fields are left out when absent.
SIGNED_ORDER = {
    "track.scrobble": ["api_key", "artist", "method", "sk", "timestamp", "track", "album", "trackNumber",
                       "duration", "api_sig", "format"],
    "track.updateNowPlaying": ["api_key", "artist", "method", "sk", "track", "album", "duration", "api_sig",
                               "format"],
    "auth.getMobileSession": ["api_key", "method", "password", "username", "api_sig", "format"],
}
REQUIRED = {"api_key", "method", "api_sig", "format", "artist", "sk", "timestamp", "track", "password", "username"}


def lastfm_refusal(body, secret):
    """None when the signed form is well made, else Last.fm's refusal answer."""
    fields = urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True)
    names = [name for name, _ in fields]
    values = dict(fields)
    order = SIGNED_ORDER.get(values.get("method"), [])
    wanted = [n for n in order if n in values or (n in REQUIRED and n in order)]
    if names != wanted:
        return {"status": 400, "json": {"error": 6, "message": "field order " + ",".join(names)}}
    signed = sorted((n, v) for n, v in fields if n not in ("api_sig", "format"))
    text = "".join(n + v for n, v in signed) + secret
    if hashlib.md5(text.encode("utf-8")).hexdigest() != values.get("api_sig"):
        return {"status": 403, "json": {"error": 13, "message": "Invalid method signature supplied"}}
    return None


def body_of(answer):
    if "fixture" in answer:
        with open(os.path.join(FIXTURES, answer["fixture"]), "rb") as f:
            return f.read()
    if "json" in answer:
        return json.dumps(answer["json"]).encode()
    if "hex" in answer:
        return bytes.fromhex(answer["hex"])
    if "size" in answer:
        n = int(answer["size"])
        return b'"' + b"x" * max(n - 2, 0) + b'"' if n >= 2 else b"x" * n
    return answer.get("body", "").encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as separate writes; with Nagle on, the body waits
    # for the client's delayed ACK, 40 ms a request on keep-alive connections.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def record(self, body, in_flight=None):
        line = {"method": self.command, "target": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace")}
        if in_flight is not None:  # stand-ins built on this one may not count
            line["in_flight"] = in_flight
        with LOCK:
            with open(os.path.join(ROOT, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(line) + "\n")

    def answer(self):
        with LOCK:
            IN_FLIGHT[0] += 1
            in_flight = IN_FLIGHT[0]
        try:
            self.answer_counted(in_flight)
        finally:
            with LOCK:
                IN_FLIGHT[0] -= 1

    def answer_counted(self, in_flight):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body, in_flight)
        path = self.path.split("?", 1)[0]
        answer = plan_for(self.command, path)
        if "lastfm_secret" in answer:
            answer = lastfm_refusal(body, answer["lastfm_secret"]) or answer
        if "delay_ms" in answer:
            time.sleep(int(answer["delay_ms"]) / 1000.0)
        if "hold_until" in answer:
            gate = os.path.join(ROOT, answer["hold_until"])
            deadline = time.monotonic() + 60
            while not os.path.exists(gate) and time.monotonic() < deadline:
                time.sleep(0.02)
        self.respond(answer)

    def respond(self, answer):
        body = body_of(answer)
        self.send_response(int(answer.get("status", 200)))
        for name, value in answer.get("headers", []):
            self.send_header(name, value)
        chunked = answer.get("chunked", False)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(answer.get("length", len(body))))
        if "length" in answer and int(answer["length"]) != len(body):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.write_body(body, chunked, answer.get("byte_delay_ms"))
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def write_body(self, body, chunked, delay_ms):
        step = 1 if delay_ms else 65536
        for at in range(0, len(body), step):
            piece = body[at:at + step]
            if chunked:
                piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
            self.wfile.write(piece)
            if delay_ms:
                self.wfile.flush()
                time.sleep(delay_ms / 1000.0)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    # Through self, so a handler that grows out of this one answers its own way.
    def do_GET(self):
        self.answer()

    do_POST = do_GET
    do_PUT = do_GET
    do_DELETE = do_GET


def main(handler=Handler):
    server = http_peer.Server(("127.0.0.1", 0), handler)
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
