#!/usr/bin/env python3
"""Records what reaches a host that nobody should ask: a print server's web port and SNMP port.

Usage: request_recorder.py ADDRESS HTTP_PORT UDP_PORT

Listens on ADDRESS at HTTP_PORT (TCP) and UDP_PORT (UDP) and prints, for each HTTP request,
"http <method> <path>" and, when it carries one, "authorization <header value>"; for each
datagram "udp <length> from <address>".  HTTP requests are answered 404.  Prints READY once
listening; ends on SIGTERM.
"""
import http.server
import socket
import sys
import threading

address, http_port, udp_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])


class Recorder(http.server.BaseHTTPRequestHandler):
    def handle_one(self):
        print("http %s %s" % (self.command, self.path), flush=True)
        auth = self.headers.get("Authorization")
        if auth:
            print("authorization %s" % auth, flush=True)
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_HEAD = handle_one

    def log_message(self, *args):
        pass


http_server = http.server.ThreadingHTTPServer((address, http_port), Recorder)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind((address, udp_port))


def datagrams():
    while True:
        data, peer = udp.recvfrom(65536)
        print("udp %d from %s" % (len(data), peer[0]), flush=True)


threading.Thread(target=datagrams, daemon=True).start()
print("READY", flush=True)
http_server.serve_forever()
