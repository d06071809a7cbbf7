#!/usr/bin/env python3
"""A loopback stand-in for the companion server, answering its documented
"/api/v2/..." paths from a plan.

Usage: companion_peer.py <root folder> <media folder>. Prints
"http://127.0.0.1:<port>" once it listens.

Requests are logged in order to <root>/requests.jsonl and answered from
<root>/plan.json exactly as metadata_peer.py does (see there for the fields of
an answer), with two more fields:
  delay_ms    wait this long before answering
  hang        true: never answer (the connection stays open until the client
              gives up)
A path without a plan answers 404 with the error body
{"code": "not_found", "message": "no plan"}, except the audio paths:
  GET /api/v2/media/<name>   the file <name> of the media folder, with byte ranges
                             (206 and Content-Range for "Range: bytes=N-")
"""
import os
import sys
import threading

import metadata_peer

MEDIA = sys.argv[2] if len(sys.argv) > 2 else "."
MEDIA_PREFIX = "/api/v2/media/"
NO_PLAN = {"status": 404, "json": {"code": "not_found", "message": "no plan"}}


def planned(method, path):
    answer = metadata_peer.plan_for(method, path)
    # metadata_peer's own default carries no error body.
    if answer == {"status": 404, "body": "{}"}:
        return NO_PLAN
    return answer


class Handler(metadata_peer.Handler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.record(self.rfile.read(length) if length else b"")
        path = self.path.split("?", 1)[0]
        if self.command == "GET" and path.startswith(MEDIA_PREFIX):
            return self.send_media(path[len(MEDIA_PREFIX):])
        answer = planned(self.command, path)
        if answer.get("hang"):
            threading.Event().wait()
        if answer.get("delay_ms"):
            threading.Event().wait(answer["delay_ms"] / 1000.0)
        self.respond(answer)

    def send_media(self, name):
        file = os.path.join(MEDIA, os.path.basename(name))
        if not os.path.isfile(file):
            return self.respond(NO_PLAN)
        with open(file, "rb") as f:
            data = f.read()
        start = 0
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes="):
            start = int(wanted[len("bytes="):].split("-")[0] or 0)
        body = data[start:]
        self.send_response(206 if wanted else 200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(body)))
        if wanted:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


if __name__ == "__main__":
    metadata_peer.main(Handler)
