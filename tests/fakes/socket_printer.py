#!/usr/bin/env python3
"""A printer on a raw socket (as socket:// device URIs name it) for the end-to-end scripts.

Usage: socket_printer.py FOLDER SECONDS MAX_JOBS [ADDRESS [PORT]]

Listens on a free port of 127.0.0.1 (or on ADDRESS, at PORT when given) and writes that port to
FOLDER/port (whole, by rename);
keeps each job it receives in FOLDER/job-N.ps (written as job-N.part until the connection
ends).  Ends after SECONDS or MAX_JOBS jobs; a connection silent for 10 s ends its job.
"""
import os
import socket
import sys
import time

folder, seconds, max_jobs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.listen(4)
server.settimeout(1)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
deadline = time.time() + seconds
jobs = 0
while time.time() < deadline and jobs < max_jobs:
    try:
        conn, _ = server.accept()
    except socket.timeout:
        continue
    jobs += 1
    conn.settimeout(10)
    part = os.path.join(folder, "job-%d.part" % jobs)
    with open(part, "wb") as out:
        while True:
            try:
                data = conn.recv(65536)
            except socket.timeout:
                break
            if not data:
                break
            out.write(data)
    conn.close()
    os.rename(part, os.path.join(folder, "job-%d.ps" % jobs))
