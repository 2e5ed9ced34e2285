#!/usr/bin/env python3
"""Multicast DNS responder for the end-to-end tests, run inside a test network namespace.

Joins 224.0.0.251 on the given interface addresses, listens on port 5353 and
answers every query by unicast to its source, as a responder answers a
one-shot (legacy) query: the query's ID and question, then what --mode says.
Each query is logged as "query from=<address> name=<name> type=<type>", each
reply as "reply to=<address>".  Prints "READY" when listening; runs until killed.

Modes:
  srv        an SRV record: target printer9.local., port 631
  empty      no answer records
  silent     no reply at all
  wrongid    the SRV reply, but with another ID
  loop       an answer whose owner name is a compression-pointer loop
  bigtxt     a TXT record of 400 bytes
  txt        a TXT record of 14 bytes
  badtarget  an SRV record whose target holds a byte that is not ASCII
  cups       a print server's shared queue: for SRV queries target officeserver.local., port
             631; for TXT queries "txtvers=1" and "rp=printers/norvi"
"""
import argparse
import socket
import struct
import sys

GROUP = "224.0.0.251"
PORT = 5353


def labels(name):
    out = b""
    for label in name.rstrip(".").split("."):
        raw = label.encode("latin-1")
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def parse_question(query):
    """Name (text), type and the question's bytes of the first question."""
    pos, parts = 12, []
    while query[pos] != 0:
        n = query[pos]
        parts.append(query[pos + 1:pos + 1 + n].decode("latin-1"))
        pos += 1 + n
    qtype = struct.unpack("!H", query[pos + 1:pos + 3])[0]
    return ".".join(parts) + ".", qtype, query[12:pos + 5]


def record(owner, rtype, rdata):
    return owner + struct.pack("!HHIH", rtype, 1, 120, len(rdata)) + rdata


def answer(mode, query):
    qid = struct.unpack("!H", query[:2])[0]
    _, qtype, question = parse_question(query)
    to_question = b"\xc0\x0c"  # pointer to the question's name
    records = []
    if mode == "cups" and qtype == 33:
        records.append(record(to_question, 33, struct.pack("!HHH", 0, 0, 631) + labels("officeserver.local.")))
    elif mode == "cups" and qtype == 16:
        records.append(record(to_question, 16, b"\x09txtvers=1\x11rp=printers/norvi"))
    elif mode in ("srv", "wrongid"):
        records.append(record(to_question, 33, struct.pack("!HHH", 0, 0, 631) + labels("printer9.local.")))
    elif mode == "badtarget":
        target = b"\x0aimprimant\xe9\x05local\x00"
        records.append(record(to_question, 33, struct.pack("!HHH", 0, 0, 631) + target))
    elif mode == "bigtxt":
        data = (bytes([199]) + b"k" * 199) * 2
        records.append(record(to_question, 16, data))
    elif mode == "txt":
        records.append(record(to_question, 16, b"\x0dadminurl=/x.h"))
    elif mode == "loop":
        # Owner: label "x" at the record's start, then a pointer back to it.
        start = 12 + len(question)
        owner = b"\x01x" + struct.pack("!H", 0xC000 | start)
        records.append(record(owner, 33, struct.pack("!HHH", 0, 0, 631) + labels("printer9.local.")))
    if mode == "wrongid":
        qid = (qid + 1) & 0xFFFF
    header = struct.pack("!HHHHHH", qid, 0x8400, 1, len(records), 0, 0)
    return header + question + b"".join(records)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", required=True)
    ap.add_argument("--interface-address", action="append", required=True)
    args = ap.parse_args()

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", PORT))
    for address in args.interface_address:
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                     socket.inet_aton(GROUP) + socket.inet_aton(address))
    print("READY", flush=True)
    while True:
        query, source = s.recvfrom(2048)
        if len(query) < 12 or query[2] & 0x80:
            continue  # not a query
        try:
            name, qtype, _ = parse_question(query)
        except (IndexError, struct.error):
            continue
        print("query from=%s name=%s type=%d" % (source[0], name, qtype), flush=True)
        if args.mode == "silent":
            continue
        s.sendto(answer(args.mode, query), source)
        print("reply to=%s" % source[0], flush=True)


if __name__ == "__main__":
    sys.exit(main())
