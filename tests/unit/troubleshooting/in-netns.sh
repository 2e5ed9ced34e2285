#!/usr/bin/env bash
# Runs a test program in a network namespace of its own with nothing but loopback, so that its
# fake printer can listen on the web port (80) and its SNMP agent on port 161.  Without the right
# to make one the program runs as it is, told so by NORVI_NO_NETNS=1 (its tests then skip).
set -euo pipefail
if [ -z "${NORVI_IN_NETNS:-}" ]; then
    for how in "unshare --net" "unshare --user --map-root-user --net"; do
        if $how true 2>/dev/null; then
            exec env NORVI_IN_NETNS=1 $how bash "$0" "$@"
        fi
    done
    exec env NORVI_NO_NETNS=1 "$@"
fi
ip link set lo up
exec "$@"
