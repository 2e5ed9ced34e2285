#!/usr/bin/env python3
"""Ask a scheduler on a local socket for every attribute of every job, as a user would.

Usage: ipp_job_attributes.py SOCKET [USER]

Sends one Get-Jobs request (which-jobs all, requested-attributes all) over the domain socket
SOCKET.  With USER the request is authenticated as that user by the socket's peer credentials
(the scheduler checks that the caller is that user), as CUPS's own tools do when asked to
authenticate; without it the request is anonymous.  Prints the HTTP status line, then one line
NAME=VALUE per attribute value (text values as text, others in hex).  Gives up after 10 s.
"""
import socket
import struct
import sys


def attribute(tag, name, value):
    return (struct.pack(">BH", tag, len(name)) + name.encode() + struct.pack(">H", len(value))
            + value)


def request(user):
    body = struct.pack(">BBHI", 2, 0, 0x000A, 1) + b"\x01"  # IPP 2.0 Get-Jobs, request 1
    body += attribute(0x47, "attributes-charset", b"utf-8")
    body += attribute(0x48, "attributes-natural-language", b"en")
    body += attribute(0x45, "printer-uri", b"ipp://localhost/")
    body += attribute(0x44, "which-jobs", b"all")
    body += attribute(0x44, "requested-attributes", b"all")
    body += b"\x03"
    head = ("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/ipp\r\n"
            "Content-Length: %d\r\n" % len(body))
    if user:
        head += "Authorization: PeerCred %s\r\n" % user
    return head.encode() + b"\r\n" + body


def read_reply(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk
        head, sep, body = data.partition(b"\r\n\r\n")
        if not sep:
            continue
        for line in head.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length" and len(body) >= int(value):
                return data


def print_attributes(body):
    i, name = 8, ""
    while i < len(body):
        tag = body[i]
        i += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue
        (length,) = struct.unpack(">H", body[i:i + 2])
        i += 2
        name = body[i:i + length].decode() or name
        i += length
        (length,) = struct.unpack(">H", body[i:i + 2])
        i += 2
        value = body[i:i + length]
        i += length
        print("%s=%s" % (name, value.decode("latin-1") if tag >= 0x40 else value.hex()))


def main():
    path = sys.argv[1]
    user = sys.argv[2] if len(sys.argv) > 2 else None
    sock = socket.socket(socket.AF_UNIX)
    sock.settimeout(10)
    sock.connect(path)
    sock.sendall(request(user))
    reply = read_reply(sock)
    head, _, body = reply.partition(b"\r\n\r\n")
    print(head.split(b"\r\n")[0].decode("latin-1"))
    print_attributes(body)


if __name__ == "__main__":
    main()
