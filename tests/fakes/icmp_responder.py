#!/usr/bin/env python3
"""Echo responder for the end-to-end tests, run inside a test network namespace
whose kernel ignores echo requests (net.ipv4.icmp_echo_ignore_all=1).

Answers each echo request with an echo reply carrying the same sequence and
data and, with --identifier same, the request's identifier; with
--identifier other, a different one, as another process's ping would.  Logs
"reply to=<address> identifier=<hex>" for each reply.  Prints "READY";
runs until killed.
"""
import argparse
import socket
import struct
import sys


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--identifier", choices=["same", "other"], required=True)
    args = ap.parse_args()

    s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    print("READY", flush=True)
    while True:
        packet, source = s.recvfrom(4096)
        header_length = (packet[0] & 0x0F) * 4
        icmp = packet[header_length:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue  # only echo requests
        identifier = icmp[4:6]
        if args.identifier == "other":
            identifier = bytes([identifier[0] ^ 0x5A, identifier[1] ^ 0xA5])
        reply = bytes([0, 0]) + b"\0\0" + identifier + icmp[6:]
        reply = reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]
        s.sendto(reply, (source[0], 0))
        print("reply to=%s identifier=%s" % (source[0], identifier.hex()), flush=True)


if __name__ == "__main__":
    sys.exit(main())
