#!/usr/bin/env python3
"""A loopback HTTP server whose answers go wrong in chosen ways.

Usage: http_peer.py <root folder>. Prints "http://127.0.0.1:<port>" once it
listens. Routes (files are read from the root folder):

  /file/<name>          ranges honoured (206 + Content-Range)
  /norange/<name>       claims byte ranges, answers every request with 200
  /wrongrange/<name>    a range request starts one byte later than asked
  /norangeheader/<name> 206 without Content-Range
  /noaccept/<name>      no Accept-Ranges header
  /drop/<name>          announces the full length, sends half, closes
  /stall/<name>?after=N sends N bytes, then nothing for 30 s
  /bytes/<n>            n bytes with Content-Length; ?nolength=1 without it
  /status/<code>        that status, empty body; ?to=<url> adds a Location
  /redirect/<n>/<path>  302 n times (relative Location), then <path>
  /goto?to=<url>        302 to the absolute <url>
  /headers              the request headers as the body, "name: value" lines
  /echo                 any method: the method, the request headers and the
                        request body ("METHOD\nname: value\n...\n\nbody")
  /answerheaders        a repeated header and one whose value is not ASCII
  /icy/<metaint>?titles=A|B|&blocks=N&ctype=...
                        icy-metaint stream: audio byte i is i % 251; after each
                        metaint audio bytes one block with the next title of
                        the list (cycling); an empty entry sends L = 0, "~" an
                        empty StreamTitle; ?always=1 sends metadata even when
                        the client did not ask; stops
                        after N blocks and one more audio run.

  /typed/<name>?ctype=T&icy=N
                        the file with Content-Type T (none without ctype) and,
                        with icy, the header icy-name N
  /json/stations/search the file stations.json as a station directory's listing
  /dump/<name>/<mode>/json/stations/search
                        the file <name> as the listing, by <mode>: "whole"
                        (with its length), "drop" (announces the length, sends
                        half, closes), "claim<N>" (announces N bytes, sends
                        none), "flood<N>" (no length: an array holding one
                        string of N bytes)

Episode streams (one block below, "episode streams"):
  /dropat/<name>?at=N&then=206|200
                        without a range, or from byte 0: 200 with Accept-Ranges and
                        the full length, N bytes, then the connection closes; any
                        other range is answered as /file/ does (then=206, the
                        default) or with the whole file as a 200 (then=200);
                        404 when there is no such file
  /typedrange/<name>?type=T
                        as /file/, with Content-Type T
  /slowfile/<name>      as /file/, the body in 64 KiB pieces 50 ms apart
  /ranges               the Range header of every earlier request, one a line
                        ("-" for none)
  /connections          the connections open now, this one not counted
Client limits (one block below, "client limits"):
  /chunked/<n>          n bytes, chunked transfer coding (no length)
  /chunkedfile/<name>   the file, chunked transfer coding (no length)
  /declared/<n>         declares Content-Length n, then sends nothing for 30 s
  /trickle/<n>?every=S  declares n bytes and sends one every S seconds (1.0)
  /late/<name>?for=S    nothing for S seconds, then the file with its length
  /pause/<name>?after=N&for=S
                        the file with its length: N bytes, nothing for S
                        seconds, then the rest
  /requestline          the request line as the body (a proxy sees absolute form)
  /requests             the number of requests received before this one
  /held                 200, empty, once /release has been asked (30 s at most)
  /release              lets every /held request, waiting or later, answer
PROPFIND (any other method or route answers 501):
  /multistatus/<name>/  207 with the file <name> of the root as the body
With a certificate and key as the second and third arguments, it serves https
(still printing "http://127.0.0.1:<port>").
"""
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
# Requests seen, "/requests" itself excepted: tests show that a refused address
# never reached the server.
REQUESTS = [0]
REQUESTS_LOCK = threading.Lock()
RANGES = []
OPEN_CONNECTIONS = [0]
# Set by /release: a test holds a client inside a request until then.
RELEASED = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as separate writes; with Nagle on, the body waits
    # for the client's delayed ACK, 40 ms a request on keep-alive connections.
    disable_nagle_algorithm = True
    # The head and the body go out in separate writes; on a kept-alive connection
    # Nagle's algorithm would hold the body for the client's delayed ACK (40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with REQUESTS_LOCK:
            OPEN_CONNECTIONS[0] += 1

    def finish(self):
        try:
            super().finish()
        finally:
            with REQUESTS_LOCK:
                OPEN_CONNECTIONS[0] -= 1

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        parts = url.path.split("/")[1:]
        route = parts[0] if parts else ""
        rest = "/".join(parts[1:])
        if route not in ("requests", "ranges", "connections", "release"):
            with REQUESTS_LOCK:
                REQUESTS[0] += 1
                RANGES.append(self.headers.get("Range") or "-")
        try:
            getattr(self, "route_" + route.replace("-", "_"))(rest, query)
        except AttributeError:
            self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    # Other methods reach the same routes; /echo reads and returns their bodies.
    do_POST = do_PUT = do_DELETE = do_PATCH = do_BREW = do_GET

    def do_PROPFIND(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
        if len(parts) != 2 or parts[0] != "multistatus":
            self.send_error(501)
            return
        body = self.read_file(parts[1])
        self.head(207, [("Content-Type", "application/xml"), ("Content-Length", str(len(body)))])
        self.wfile.write(body)

    def head(self, status, headers):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()

    def read_file(self, name):
        with open(os.path.join(ROOT, name), "rb") as f:
            return f.read()

    def range_start(self):
        r = self.headers.get("Range")
        if not r or not r.startswith("bytes="):
            return None
        return int(r[len("bytes="):].split("-")[0])

    def send_ranged(self, data, start_shift=0, content_range=True, accept=True, ctype="audio/mpeg", pace=None):
        start = self.range_start()
        extra = [("Accept-Ranges", "bytes")] if accept else []
        if start is None:
            self.head(200, extra + [("Content-Length", str(len(data))), ("Content-Type", ctype)])
            self.write_paced(data, pace)
            return
        start += start_shift
        body = data[start:]
        headers = extra + [("Content-Length", str(len(body))), ("Content-Type", ctype)]
        if content_range:
            headers.append(("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data))))
        self.head(206, headers)
        self.write_paced(body, pace)

    def write_paced(self, body, pace):
        if pace is None:
            self.wfile.write(body)
            return
        for i in range(0, len(body), 65536):
            self.wfile.write(body[i:i + 65536])
            self.wfile.flush()
            time.sleep(pace)

    def route_typed(self, name, q):
        data = self.read_file(name)
        headers = [("Content-Length", str(len(data)))]
        if "ctype" in q:
            headers.append(("Content-Type", q["ctype"][0]))
        if "icy" in q:
            headers.append(("icy-name", q["icy"][0]))
        self.head(200, headers)
        self.wfile.write(data)

    def route_json(self, rest, q):
        if rest != "stations/search":
            self.send_error(404)
            return
        self.route_dump("stations.json/whole/json/stations/search", q)

    def route_dump(self, rest, q):
        name, mode = rest.split("/")[0:2]
        if mode.startswith("claim"):
            self.head(200, [("Content-Type", "application/json"), ("Content-Length", mode[len("claim"):]),
                            ("Connection", "close")])
            self.close_connection = True
            return
        if mode.startswith("flood"):
            self.head(200, [("Content-Type", "application/json"), ("Connection", "close")])
            self.close_connection = True
            left = int(mode[len("flood"):])
            self.wfile.write(b'["')
            piece = b"x" * (1 << 20)
            while left > 0:
                self.wfile.write(piece[: min(left, len(piece))])
                left -= len(piece)
            self.wfile.write(b'"]')
            return
        data = self.read_file(name)
        self.head(200, [("Content-Type", "application/json"), ("Content-Length", str(len(data)))])
        if mode == "drop":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(data)

    def route_file(self, name, q):
        self.send_ranged(self.read_file(name))

    def route_wrongrange(self, name, q):
        self.send_ranged(self.read_file(name), start_shift=1)

    def route_norangeheader(self, name, q):
        self.send_ranged(self.read_file(name), content_range=False)

    def route_noaccept(self, name, q):
        self.send_ranged(self.read_file(name), accept=False)

    def route_norange(self, name, q):
        data = self.read_file(name)
        self.head(200, [("Accept-Ranges", "bytes"), ("Content-Length", str(len(data))), ("Content-Type", "audio/mpeg")])
        self.wfile.write(data)

    def route_drop(self, name, q):
        data = self.read_file(name)
        self.head(200, [("Accept-Ranges", "bytes"), ("Content-Length", str(len(data)))])
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def route_stall(self, name, q):
        data = self.read_file(name)
        after = int(q.get("after", ["1000"])[0])
        self.head(200, [("Content-Length", str(len(data)))])
        self.wfile.write(data[:after])
        self.wfile.flush()
        time.sleep(30)

    def route_bytes(self, n, q):
        n = int(n)
        headers = [("Content-Type", "application/octet-stream")]
        if q.get("nolength"):
            headers.append(("Connection", "close"))
            self.close_connection = True
        else:
            headers.append(("Content-Length", str(n)))
        self.head(200, headers)
        chunk = bytes(i % 256 for i in range(65536))
        left = n
        while left > 0:
            piece = chunk[: min(left, len(chunk))]
            self.wfile.write(piece)
            left -= len(piece)

    def route_status(self, code, q):
        headers = [("Content-Length", "0")]
        if "to" in q:
            headers.append(("Location", q["to"][0]))
        self.head(int(code), headers)

    def route_redirect(self, rest, q):
        n, _, path = rest.partition("/")
        n = int(n)
        target = "/redirect/%d/%s" % (n - 1, path) if n > 1 else "/" + path
        self.head(302, [("Location", target), ("Content-Length", "0")])

    def route_goto(self, rest, q):
        self.head(302, [("Location", q["to"][0]), ("Content-Length", "0")])

    def route_headers(self, rest, q):
        body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)

    def route_echo(self, rest, q):
        length = int(self.headers.get("Content-Length") or 0)
        sent = self.rfile.read(length) if length else b""
        head = self.command + "\n" + "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()) + "\n"
        body = head.encode("latin-1") + sent
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)

    def route_answerheaders(self, rest, q):
        self.send_response(200)
        self.send_header("X-Twice", "one")
        self.send_header("X-Twice", "two")
        self.send_header("X-Accent", "caf\u00e9")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def route_icy(self, metaint, q):
        metaint = int(metaint)
        titles = q.get("titles", ["Artist - Song"])[0].split("|")
        blocks = int(q.get("blocks", ["4"])[0])
        headers = [("Content-Type", q.get("ctype", ["audio/mpeg"])[0]), ("icy-br", q.get("br", ["128,128"])[0]),
                   ("Connection", "close")]
        if self.headers.get("Icy-MetaData") == "1" or q.get("always"):
            headers.append(("icy-metaint", str(metaint)))
        self.close_connection = True
        self.head(200, headers)
        counter = 0
        out = bytearray()
        for b in range(blocks + 1):
            out += bytes((counter + i) % 251 for i in range(metaint))
            counter += metaint
            if b == blocks:
                break
            text = titles[b % len(titles)]
            if text == "":
                out.append(0)
                continue
            if text == "~":
                text = ""
            meta = ("StreamTitle='%s';StreamUrl='';" % text).encode()
            length = (len(meta) + 15) // 16
            out.append(length)
            out += meta + b"\0" * (length * 16 - len(meta))
        self.wfile.write(bytes(out))


    # --- episode streams -------------------------------------------------------
    def route_dropat(self, name, q):
        if not os.path.isfile(os.path.join(ROOT, name)):
            self.send_error(404)
            return
        data = self.read_file(name)
        start = self.range_start()
        if start in (None, 0):
            at = int(q.get("at", [str(len(data) // 2)])[0])
            self.head(200, [("Accept-Ranges", "bytes"), ("Content-Length", str(len(data))),
                            ("Content-Type", "audio/mpeg")])
            self.wfile.write(data[:at])
            self.wfile.flush()
            self.close_connection = True
            return
        if q.get("then", ["206"])[0] == "200":
            self.head(200, [("Accept-Ranges", "bytes"), ("Content-Length", str(len(data)))])
            self.wfile.write(data)
            return
        self.send_ranged(data)

    def route_typedrange(self, name, q):
        self.send_ranged(self.read_file(name), ctype=q.get("type", ["audio/mpeg"])[0])

    def route_slowfile(self, name, q):
        self.send_ranged(self.read_file(name), pace=0.05)

    def route_ranges(self, rest, q):
        with REQUESTS_LOCK:
            body = "".join(r + "\n" for r in RANGES).encode()
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)

    def route_connections(self, rest, q):
        with REQUESTS_LOCK:
            body = str(OPEN_CONNECTIONS[0] - 1).encode()
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)

    # --- client limits ---------------------------------------------------------
    def send_chunked(self, pieces):
        self.close_connection = True
        self.head(200, [("Content-Type", "application/octet-stream"), ("Transfer-Encoding", "chunked"),
                        ("Connection", "close")])
        for piece in pieces:
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")

    def route_chunked(self, n, q):
        # Made piece by piece: some tests ask for a gigabyte they never read.
        chunk = bytes(i % 256 for i in range(65536))
        n = int(n)
        self.send_chunked(chunk[: min(65536, n - at)] for at in range(0, n, 65536))

    def route_chunkedfile(self, name, q):
        data = self.read_file(name)
        self.send_chunked(data[at:at + 65536] for at in range(0, len(data), 65536))

    def route_declared(self, n, q):
        self.head(200, [("Content-Length", n), ("Content-Type", "application/octet-stream")])
        self.wfile.flush()
        time.sleep(30)

    def route_trickle(self, n, q):
        n = int(n)
        every = float(q.get("every", ["1.0"])[0])
        self.head(200, [("Content-Length", str(n))])
        for _ in range(n):
            self.wfile.write(b"x")
            self.wfile.flush()
            time.sleep(every)

    def route_late(self, name, q):
        time.sleep(float(q["for"][0]))
        data = self.read_file(name)
        self.head(200, [("Content-Length", str(len(data)))])
        self.wfile.write(data)

    def route_pause(self, name, q):
        data = self.read_file(name)
        after = int(q["after"][0])
        self.head(200, [("Content-Length", str(len(data)))])
        self.wfile.write(data[:after])
        self.wfile.flush()
        time.sleep(float(q["for"][0]))
        self.wfile.write(data[after:])

    def route_requestline(self, rest, q):
        body = self.requestline.encode()
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)
    def route_requests(self, rest, q):
        body = str(REQUESTS[0]).encode()
        self.head(200, [("Content-Length", str(len(body)))])
        self.wfile.write(body)

    def route_held(self, rest, q):
        RELEASED.wait(30)
        self.head(200, [("Content-Length", "0")])

    def route_release(self, rest, q):
        RELEASED.set()
        self.head(200, [("Content-Length", "0")])
    # --- end of client limits ----------------------------------------------------


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    # The same line either way: callers read the port from it.
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
