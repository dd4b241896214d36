#!/usr/bin/env python3
"""Serves the browser build's site on this machine only (127.0.0.1) and prints its address.

    web/serve.py SITE_DIR [--port N]      (0 picks a free port; `make run-web` uses 8080)

Files go out gzip-compressed to browsers that accept it (each compressed once, when first
asked for or changed), with the types browsers need (application/wasm streams and compiles
as it arrives). Only files inside SITE_DIR are served.
"""
import argparse
import gzip
import http.server
import os
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".json": "application/json",
}


class CompressedFiles:
    """Each file's gzip form, kept until the file changes."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cache = {}

    def get(self, path, stamp, raw):
        with self._lock:
            hit = self._cache.get(path)
            if hit and hit[0] == stamp:
                return hit[1]
        packed = gzip.compress(raw, compresslevel=9, mtime=0)
        with self._lock:
            self._cache[path] = (stamp, packed)
        return packed


def make_handler(root, compressed):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "ironcog-site"

        def do_HEAD(self):
            self._serve(send_body=False)

        def do_GET(self):
            self._serve(send_body=True)

        def _serve(self, send_body):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            if path.endswith("/"):
                path += "index.html"
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                self.send_error(404, "Not found")
                return
            with open(full, "rb") as f:
                body = f.read()
            stat = os.stat(full)
            encoding = None
            if "gzip" in self.headers.get("Accept-Encoding", ""):
                body = compressed.get(full, (stat.st_mtime_ns, stat.st_size), body)
                encoding = "gzip"
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            if send_body:
                self.wfile.write(body)

        def log_message(self, fmt, *args):
            pass  # the page's own console says what happens

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    root = os.path.realpath(args.site)
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit(f"serve.py: {root} holds no index.html (run `make web` first)")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(root, CompressedFiles()))
    print(f"Ironcog is served at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
