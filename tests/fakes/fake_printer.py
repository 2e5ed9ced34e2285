#!/usr/bin/env python3
"""Fake printer web server for the fetch tests, on loopback (or inside a test namespace).

Serves plain HTTP on --http-port and, with --cert/--key, HTTPS on --https-port
(0 picks a free port).  Prints one line "READY http=<port> https=<port>" when
listening.  Runs until it is killed.

Pages:
  /auth.xml        the basic-auth credentials received, as <auth>user:password</auth>;
                   401 with a challenge when none were sent
  /slow.xml        a 3-piece document, one piece every 1.5 seconds (?gap=SECONDS: another gap)
  /stall.xml       the first piece of a document, then nothing
  /silent          accepts the request and never answers
  /big.bin         200000 bytes of a repeating pattern
  /sized.bin?bytes=N
                   N bytes of "x" (at most 64 MiB), announced by Content-Length; with
                   &unannounced=1 without it, the end marked by closing the connection
  /redirect.xml    302 to /target.xml
  /target.xml      the redirect's target
  /to-https.xml    301 to the same path over https on --https-port (--https-host)
  /storedJobs.xml  a stored-jobs page (the secure retry's page), or the bytes of
                   --stored-jobs-file; --stored-jobs-status 401 answers with a challenge
                   instead, any other status with that status and the page
  /colour.xml      a colour-modes page
  /not-xml         plain text
  /drip.xml        a document sent one byte every 1.5 seconds (?gap=SECONDS: another gap)
  /device.xml?custompapertypes=1
                   the custom paper types: one <customPaperType> per
                   --custom-paper-type TYPE:NAME (an empty TYPE or NAME leaves
                   that element out), or the bytes of --custom-paper-types-file
  /device.xml?devicestatus=1
                   the device status page: the bytes of --device-status-file
                   (404 without one)
  /downloadedvcds.html
                   the downloaded colour modes: one response per
                   --color-mode SLOT:NAME[:TYPE[:DESCRIPTION]], the count
                   --color-mode-count (default: the number of modes), or the
                   bytes of --color-modes-file
  /permissions.xml the colour permissions: "colorAccessPinSet" No without
                   --color-pin; else "userColorPermissions" Yes when the
                   basic-auth password is that PIN and the user is no
                   --color-denied-user (left out with --no-color-permission), or the
                   bytes of --color-permissions-file; with --refuse-wrong-pin a password
                   other than the PIN gets 401 with a challenge instead

With --drip SECONDS every page's body (headers at once) goes one byte every SECONDS, a printer
that is never idle long but never done either.  With --tls-delay SECONDS the https server
waits that long before each handshake.

With --log-requests every request is reported as a line "request <path>"; with
--log-auth the basic-auth credentials of each request that sends them as a line
"auth <path> <user>:<password>".
"""
import argparse
import base64
from xml.sax.saxutils import escape
import http.server
import ssl
import sys
import threading
import time

SLOW_PIECES = [b"<slow>", b"<piece>one</piece>", b"<piece>two</piece></slow>"]
STALL_FIRST = b"<stall><piece>first</piece>"
STORED_JOBS = (b'<?xml version="1.0"?>\n<nrg>\n  <personalJobs>\n    <job><name>Report</name>'
               b"<id>12</id></job>\n  </personalJobs>\n  <sharedJobs/>\n</nrg>\n")
COLOUR = (b'<?xml version="1.0"?>\n<MULTIRSP>\n  <PROPERTY NAME="ColorModeCount"><VALUE>1</VALUE>'
          b'</PROPERTY>\n  <RSP>\n    <INSTANCE>\n      <PROPERTY NAME="ColorModeName"><VALUE>Vivid'
          b"</VALUE></PROPERTY>\n    </INSTANCE>\n  </RSP>\n</MULTIRSP>\n")
BIG = bytes(range(251)) * (200000 // 251) + bytes(range(200000 % 251))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakePrinter/1.0"

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def send_body(self, body, status=200, content_type="text/xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.server.drip:
            self.drip(body, self.server.drip)
            return
        self.wfile.write(body)
        self.wfile.flush()

    def drip(self, body, gap):
        """The body one byte every gap seconds (headers already sent); ends when the client goes."""
        self.close_connection = True
        try:
            for i in range(len(body)):
                if i:
                    time.sleep(gap)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
        except OSError:
            pass

    def do_GET(self):
        if self.server.log_requests:
            print("request %s" % self.path, flush=True)
        if self.server.log_auth:
            auth = self.headers.get("Authorization")
            if auth and auth.startswith("Basic "):
                creds = base64.b64decode(auth[6:]).decode("latin-1")
                print("auth %s %s" % (self.path, creds), flush=True)
        path, _, query = self.path.partition("?")
        if path == "/auth.xml":
            auth = self.headers.get("Authorization")
            if not auth or not auth.startswith("Basic "):
                self.send_body(b"<denied/>", 401, headers=[("WWW-Authenticate", 'Basic realm="printer"')])
                return
            creds = base64.b64decode(auth[6:]).decode("latin-1")
            self.send_body(b"<auth>" + creds.encode("latin-1") + b"</auth>")
        elif path == "/slow.xml":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(sum(len(p) for p in SLOW_PIECES)))
            self.end_headers()
            gap = 1.5
            for part in query.split("&"):
                if part.startswith("gap="):
                    gap = min(float(part[4:]), 10.0)
            for i, piece in enumerate(SLOW_PIECES):
                if i:
                    time.sleep(gap)
                self.wfile.write(piece)
                self.wfile.flush()
        elif path == "/stall.xml":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(STALL_FIRST)
            self.wfile.flush()
            time.sleep(600)
        elif path == "/drip.xml":
            body = b"<drip>" + b"<piece/>" * 100 + b"</drip>"
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            gap = 1.5
            for part in query.split("&"):
                if part.startswith("gap="):
                    gap = min(float(part[4:]), 10.0)
            self.drip(body, gap)
        elif path == "/silent":
            time.sleep(600)
        elif path == "/sized.bin":
            fields = dict(part.partition("=")[::2] for part in query.split("&"))
            body = b"x" * min(int(fields.get("bytes", "0")), 64 << 20)
            if fields.get("unannounced") == "1":
                self.close_connection = True
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Connection", "close")
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    pass
            else:
                self.send_body(body, content_type="application/octet-stream")
        elif path == "/big.bin":
            self.send_body(BIG, content_type="application/octet-stream")
        elif path == "/redirect.xml":
            self.send_body(b"", 302, headers=[("Location", "/target.xml")])
        elif path == "/target.xml":
            self.send_body(b"<target>reached</target>")
        elif path == "/to-https.xml":
            location = "https://%s:%d%s" % (self.server.https_host, self.server.https_port, self.path)
            self.send_body(b"", 301, headers=[("Location", location)])
        elif path == "/storedJobs.xml":
            status = self.server.stored_jobs_status
            if status == 401:
                self.send_body(b"<denied/>", 401, headers=[("WWW-Authenticate", 'Basic realm="printer"')])
            else:
                self.send_body(self.server.stored_jobs, status)
        elif path == "/colour.xml":
            self.send_body(COLOUR)
        elif path == "/device.xml" and "custompapertypes=1" in query.split("&"):
            self.send_body(self.server.custom_paper_types)
        elif path == "/device.xml" and "devicestatus=1" in query.split("&"):
            if self.server.device_status is None:
                self.send_body(b"<missing/>", 404)
            else:
                self.send_body(self.server.device_status)
        elif path == "/downloadedvcds.html":
            self.send_body(self.server.color_modes)
        elif path == "/permissions.xml":
            page = self.color_permissions()
            if page is None:
                self.send_body(b"<denied/>", 401, headers=[("WWW-Authenticate", 'Basic realm="printer"')])
            else:
                self.send_body(page)
        elif path == "/not-xml":
            self.send_body(b"this is not xml <", content_type="text/plain")
        else:
            self.send_body(b"<missing/>", 404)


    def color_permissions(self):
        """The permissions page for the credentials of this request."""
        user, password = "", ""
        auth = self.headers.get("Authorization")
        if auth and auth.startswith("Basic "):
            user, _, password = base64.b64decode(auth[6:]).decode("latin-1").partition(":")
        args = self.server.args
        if args.color_permissions_file:
            with open(args.color_permissions_file, "rb") as f:
                return f.read()
        if not args.color_pin:
            return b"<nrg><colorAccessPinSet>No</colorAccessPinSet></nrg>\n"
        if args.refuse_wrong_pin and password != args.color_pin:
            return None
        lines = ["<nrg>", "  <colorAccessPinSet>Yes</colorAccessPinSet>"]
        if not args.no_color_permission:
            allowed = password == args.color_pin and user not in args.color_denied_user
            lines.append("  <userColorPermissions>%s</userColorPermissions>"
                         % ("Yes" if allowed else "No"))
        lines += ["</nrg>", ""]
        return "\n".join(lines).encode("utf-8")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    accept_delay = 0.0

    def get_request(self):
        # For the https server the handshake is part of accepting, so this delays it.
        if self.accept_delay:
            time.sleep(self.accept_delay)
        return super().get_request()


def custom_paper_types_page(args):
    """The printer's custom-paper-types page, as bytes."""
    if args.custom_paper_types_file:
        with open(args.custom_paper_types_file, "rb") as f:
            return f.read()
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<device>", "  <customPaperTypes>"]
    for spec in args.custom_paper_type:
        number, _, name = spec.partition(":")
        parts = []
        if number:
            parts.append("<type>%s</type>" % escape(number))
        if name:
            parts.append("<name>%s</name>" % escape(name))
        lines.append("    <customPaperType>%s</customPaperType>" % "".join(parts))
    lines += ["  </customPaperTypes>", "</device>", ""]
    return "\n".join(lines).encode("utf-8")


def color_modes_page(args):
    """The printer's downloaded colour modes, as bytes."""
    if args.color_modes_file:
        with open(args.color_modes_file, "rb") as f:
            return f.read()
    count = args.color_mode_count if args.color_mode_count is not None else len(args.color_mode)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<MULTIRSP>",
             '  <PROPERTY NAME="ColorModeCount"><VALUE>%d</VALUE></PROPERTY>' % count]
    for spec in args.color_mode:
        parts = spec.split(":", 3)
        names = ["ColorModeSlotIndex", "ColorModeName", "VCDType", "ColorModeDescription"]
        lines.append("  <RSP><INSTANCE>")
        for name, value in zip(names, parts):
            lines.append('    <PROPERTY NAME="%s"><VALUE>%s</VALUE></PROPERTY>' % (name, escape(value)))
        lines.append("  </INSTANCE></RSP>")
    lines += ["</MULTIRSP>", ""]
    return "\n".join(lines).encode("utf-8")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--http-port", type=int, default=0)
    ap.add_argument("--https-port", type=int, default=0)
    ap.add_argument("--https-host", default="127.0.0.1", help="host named in the https redirect")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--custom-paper-type", action="append", default=[], metavar="TYPE:NAME",
                    help="a custom paper type the printer defines (repeatable, in page order)")
    ap.add_argument("--custom-paper-types-file", help="serve this file as the custom paper types")
    ap.add_argument("--device-status-file", help="serve this file as the device status page")
    ap.add_argument("--color-mode", action="append", default=[],
                    metavar="SLOT:NAME[:TYPE[:DESCRIPTION]]",
                    help="a downloaded colour mode (repeatable, in page order)")
    ap.add_argument("--color-mode-count", type=int, help="the count the colour-mode page gives")
    ap.add_argument("--color-modes-file", help="serve this file as the colour-mode page")
    ap.add_argument("--color-pin", default="", help="the printer's colour-access PIN (none: not set)")
    ap.add_argument("--color-denied-user", action="append", default=[],
                    help="a user who may not print in colour (repeatable)")
    ap.add_argument("--no-color-permission", action="store_true",
                    help="leave userColorPermissions out of the permissions page")
    ap.add_argument("--color-permissions-file", help="serve this file as the permissions page")
    ap.add_argument("--drip", type=float, default=0.0, metavar="SECONDS",
                    help="send every page's body one byte every SECONDS")
    ap.add_argument("--tls-delay", type=float, default=0.0, metavar="SECONDS",
                    help="wait this long before each https handshake")
    ap.add_argument("--refuse-wrong-pin", action="store_true",
                    help="answer a wrong PIN on the permissions page with 401")
    ap.add_argument("--stored-jobs-file", help="serve this file as the stored-jobs page")
    ap.add_argument("--stored-jobs-status", type=int, default=200,
                    help="HTTP status of the stored-jobs page (401: a challenge)")
    ap.add_argument("--log-requests", action="store_true")
    ap.add_argument("--log-auth", action="store_true")
    args = ap.parse_args()
    device_status = None
    if args.device_status_file:
        with open(args.device_status_file, "rb") as f:
            device_status = f.read()
    custom_paper_types = custom_paper_types_page(args)
    color_modes = color_modes_page(args)
    stored_jobs = STORED_JOBS
    if args.stored_jobs_file:
        with open(args.stored_jobs_file, "rb") as f:
            stored_jobs = f.read()

    servers = [Server((args.address, args.http_port), Handler)]
    https_port = 0
    if args.cert:
        secure = Server((args.address, args.https_port), Handler)
        secure.accept_delay = args.tls_delay
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        https_port = secure.server_address[1]
        servers.append(secure)
    for s in servers:
        s.https_port = https_port
        s.https_host = args.https_host
        s.custom_paper_types = custom_paper_types
        s.device_status = device_status
        s.color_modes = color_modes
        s.args = args
        s.log_requests = args.log_requests
        s.log_auth = args.log_auth
        s.stored_jobs = stored_jobs
        s.stored_jobs_status = args.stored_jobs_status
        s.drip = args.drip
        threading.Thread(target=s.serve_forever, daemon=True).start()

    print("READY http=%d https=%d" % (servers[0].server_address[1], https_port), flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main())
