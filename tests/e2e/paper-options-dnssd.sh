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
E2E_NAMESPACES="--net --mount"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
FAKES=$NORVI_SOURCE_DIR/tests/fakes
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
# The multicast query goes out on every multicast interface with an address but the
# loopback: one end of a veth pair, which loops it back to the responder on its address.
ip link add mdns0 type veth peer name mdns1
ip addr add 10.77.9.1/24 dev mdns0
ip link set mdns1 up
ip link set mdns0 up
# The SRV target, as the pane will look it up (decoded names keep their final dot).
printf '127.0.0.1 localhost\n127.0.0.1 printer9.local. printer9.local\n' > "$T/hosts"
mount --bind "$T/hosts" /etc/hosts

start_printer --custom-paper-type "1:Heavy Card" --custom-paper-type "3:Recycled Blue"
start_server "$T/mdns.log" "$PY" "$FAKES/mdns_responder.py" --mode srv --interface-address 10.77.9.1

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
