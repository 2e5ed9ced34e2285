#!/usr/bin/env python3
"""Times a command the way the benchmark scripts compare programs.

  timing.py RUNS OUTPUT COMMAND [ARG...]

Runs COMMAND RUNS times, its standard output to OUTPUT (a file, /dev/null
for none), its standard error to OUTPUT.err, and prints one line:
"BEST-WALL-SECONDS BEST-CPU-SECONDS PEAK-RSS-KIB": the shortest wall time,
the least processor time (user plus system, the command and every process
it waited for), and the largest peak resident set of any run.  Exits 1 when
a run fails.

The command runs under /usr/bin/time, which reports its peak resident set:
the kernel's figure for a child this process started itself would be at
least this interpreter's own, since the child shares or copies its memory
until it runs the command.
"""
import os
import sys
import tempfile
import time


def main():
    runs, output, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    best_wall = best_cpu = float("inf")
    peak = 0
    errors = output + ".err" if output != "/dev/null" else output
    with tempfile.NamedTemporaryFile("r") as rss:
        timed = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + command
        for _ in range(max(1, runs)):
            with open(output, "wb") as out, open(errors, "wb") as err:
                start = time.perf_counter()
                pid = os.posix_spawn(timed[0], timed, os.environ,
                                     file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                                   (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
                _, status, usage = os.wait4(pid, 0)
                wall = time.perf_counter() - start
            code = os.waitstatus_to_exitcode(status)
            if code != 0:
                sys.stderr.write("timing.py: %s failed (%d)\n" % (command[0], code))
                sys.exit(1)
            best_wall = min(best_wall, wall)
            best_cpu = min(best_cpu, usage.ru_utime + usage.ru_stime)
            rss.seek(0)
            peak = max(peak, int(rss.read().split()[-1]))
    print("%.6f %.6f %d" % (best_wall, best_cpu, peak))


main()
