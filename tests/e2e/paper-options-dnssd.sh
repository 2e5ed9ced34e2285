#!/usr/bin/env bash
# The Paper Options pane on a queue found by multicast DNS: the device URI names the printer's
# service as the print system writes it, "dnssd://Office%20Printer._ipp._tcp.local/?uuid=...",
# without the final dot.  The pane asks the service's SRV record (answered by the test's own
# multicast DNS responder), reaches the fake printer at the record's target and offers its
# custom paper types.  The form with the final dot is checked alike.
#
# Everything runs in a network namespace made here (nothing but its loopback and a
# veth pair for the multicast query) and a mount namespace in which /etc/hosts names the
# SRV target.  Without the right to make them the script exits 77 (skipped).
set -euo pipefail
if [ -z "${NORVI_DNSSD_NETNS:-}" ]; then
    for how in "unshare --net --mount" "unshare --user --map-root-user --net --mount"; do
        if $how true 2>/dev/null; then
            exec env NORVI_DNSSD_NETNS=1 $how bash "$0" "$@"
        fi
    done
    echo "SKIP: cannot create network and mount namespaces; run as root" >&2
    exit 77
fi

source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
FAKES=$NORVI_SOURCE_DIR/tests/fakes
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
if [ "$(ip -o link show | wc -l)" -ne 1 ]; then # only the loopback so far
    echo "not in a network namespace of its own" >&2
    exit 1
fi
ip link set lo up
# The multicast query goes out on every multicast interface with an address but the
# loopback: one end of a veth pair, which loops it back to the responder on its address.
ip link add mdns0 type veth peer name mdns1
ip addr add 10.77.9.1/24 dev mdns0
ip link set mdns1 up
ip link set mdns0 up
# The SRV target, as the pane will look it up (decoded names keep their final dot).
printf '127.0.0.1 localhost\n127.0.0.1 printer9.local. printer9.local\n' > "$T/hosts"
mount --bind "$T/hosts" /etc/hosts

pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT

# start_bg LOG COMMAND...: a helper in the background, waiting (at most 10 s) for READY.
start_bg() {
    local log=$1
    shift
    : > "$log"
    "$@" >> "$log" 2>&1 & # appending, so the log can be emptied between runs
    pids+=($!)
    local i
    for i in $(seq 100); do
        grep -q READY "$log" && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "helper did not start: $*" >&2
    cat "$log" >&2
    return 1
}

start_bg "$T/printer.log" "$PY" "$FAKES/fake_printer.py" --address 127.0.0.1 --http-port 80 \
    --log-requests --custom-paper-type "1:Heavy Card" --custom-paper-type "3:Recycled Blue"
start_bg "$T/mdns.log" "$PY" "$FAKES/mdns_responder.py" --mode srv --interface-address 10.77.9.1

sed "s|0 NorviPSFilter\"|0 $NORVI_FILTER\"|" "$NORVI_SOURCE_DIR/tests/fixtures/paper-options.ppd" > "$T/paper.ppd"
for form in no-dot dot; do
    uri='dnssd://Office%20Printer._ipp._tcp.local/?uuid=4d2a7f0e-0000-4000-8000-000000000001'
    [ "$form" = dot ] && uri=${uri/.local\//.local.\/}
    "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --ppd "$T/paper.ppd" --device-uri "$uri" \
        --no-window --summary --output "$T/$form.ps" --control 'NPop:5001=Recycled Blue' \
        "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/$form.out" 2> "$T/$form.err" ||
        fail "$form: norvi-print failed: $(tail -n 3 "$T/$form.err")"
    check "$form: the service record was asked for" \
        grep -q "name=Office Printer._ipp._tcp.local. type=33" "$T/mdns.log"
    check "$form: the printer at the record's target was asked for its paper types" \
        grep -qxF 'request /device.xml?custompapertypes=1' "$T/printer.log"
    check "$form: the menu offers the printer's own name" \
        bash -c "! grep -qF \"cannot set control NPop:5001 to 'Recycled Blue'\" '$T/$form.err'"
    check "$form: and the job carries it" grep -qxP 'option\tMediaType\tCustomType3' "$T/$form.out"
    : > "$T/mdns.log"
    : > "$T/printer.log"
done
finish
