#!/usr/bin/env bash
# Printer communication across two network namespaces made here (veth pairs
# between them, nothing leaves the machine): multicast DNS against a responder
# of our own, ICMP echo with both socket kinds and the TCP probe, and the https
# retry against a fake printer with a self-signed certificate.
#
# Needs root (CI runs as root); without the right to make namespaces it says
# so and exits 77, which ctest reports as skipped.
source "$(dirname "$0")/lib.sh"
: "${NORVI_PRINTER_PROBE:?}"
PY=${NORVI_PYTHON3:-python3}
FAKES=$NORVI_SOURCE_DIR/tests/fakes
PROBE=$NORVI_PRINTER_PROBE

nsA=norvi-$$-a
nsB=norvi-$$-b
pids=()

cleanup() {
    local p ns
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    # Anything still running inside our namespaces was started here.
    for ns in "$nsA" "$nsB"; do
        for p in $(ip netns pids "$ns" 2>/dev/null); do
            kill "$p" 2>/dev/null || true
        done
    done
    ip netns del "$nsA" 2>/dev/null || true
    ip netns del "$nsB" 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT

if ! ip netns add "$nsA" 2>"$E2E_TMP/netns.err"; then
    echo "SKIP: cannot create a network namespace ($(cat "$E2E_TMP/netns.err")); run as root" >&2
    exit 77
fi
ip netns add "$nsB"

# Two links between A (the dialog's host) and B (the printer's network), so
# that the multicast query can be seen going out on every interface.
for i in 0 1; do
    ip link add "vA$i" netns "$nsA" type veth peer name "vB$i" netns "$nsB"
    ip -n "$nsA" addr add "10.77.$i.1/24" dev "vA$i"
    ip -n "$nsB" addr add "10.77.$i.2/24" dev "vB$i"
    ip -n "$nsA" link set "vA$i" up
    ip -n "$nsB" link set "vB$i" up
done
ip -n "$nsA" link set lo up
ip -n "$nsB" link set lo up

in_a() { ip netns exec "$nsA" "$@"; }
in_b() { ip netns exec "$nsB" "$@"; }

# start_bg LOG NAMESPACE COMMAND...: run a helper in the namespace in the
# background, wait (at most 10 s) for its READY line; its PID is in $last_pid
# and stopped at exit.  ip execs the command, so the PID is the helper's own.
start_bg() {
    local log=$1 ns=$2
    shift 2
    : >"$log"
    ip netns exec "$ns" "$@" >"$log" 2>&1 &
    last_pid=$!
    pids+=("$last_pid")
    local i
    for i in $(seq 100); do
        grep -q READY "$log" && return 0
        kill -0 "$last_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "helper did not start: $*" >&2
    cat "$log" >&2
    return 1
}

stop_bg() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# field KEY TEXT: the value of KEY=value in TEXT (first occurrence).
field() { grep -o "$1=[^ ]*" <<<"$2" | head -n 1 | cut -d= -f2-; }

# within MS LOW HIGH: LOW <= MS <= HIGH.
within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }

service_uri='dnssd://Office%20Printer._ipp._tcp.local./?uuid=1234'
service_url='url=http://Office Printer._ipp._tcp.local.'

# ---------------------------------------------------------------- multicast DNS

responder() { # responder MODE: (re)start the responder in B with that mode
    [ -n "${responder_pid:-}" ] && stop_bg "$responder_pid"
    mdns_log=$E2E_TMP/mdns-$1.log
    start_bg "$mdns_log" "$nsB" "$PY" "$FAKES/mdns_responder.py" --mode "$1" \
        --interface-address 10.77.0.2 --interface-address 10.77.1.2
    responder_pid=$last_pid
}

responder srv
out=$(in_a "$PROBE" url "$service_uri")
check "service name resolves to the SRV target, trailing dot kept" \
    grep -qx 'url=http://printer9.local.' <<<"$out"
check "the query went out on both interfaces" \
    bash -c "grep -q 'query from=10.77.0.1 name=Office Printer._ipp._tcp.local. type=33' '$mdns_log' &&
             grep -q 'query from=10.77.1.1 ' '$mdns_log'"
# The print system writes the service names it found without the final dot, for
# every printing service type: each is asked for its service record all the same.
for type in _ipp _ipps _pdl-datastream _printer; do
    out=$(in_a "$PROBE" url "dnssd://Office%20Printer.$type._tcp.local/?uuid=1234")
    check "$type._tcp.local without the final dot resolves to the SRV target" \
        grep -qx 'url=http://printer9.local.' <<<"$out"
    check "... by an SRV query for that service" \
        grep -q "query from=10.77.0.1 name=Office Printer.$type._tcp.local. type=33" "$mdns_log"
done
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.LOCAL.' srv)
check "a name ending in LOCAL. goes out by multicast" \
    grep -q '^srv=0 type=33 target=printer9.local. port=631$' <<<"$out"
check "an answer comes well inside the first second" within "$(field elapsed_ms "$out")" 0 900

queries=$(grep -c "^query" "$mdns_log" || true)
in_a "$PROBE" url 'ipp://printer.local/ipp/print' >"$E2E_TMP/out" 2>&1
check "a plain .local host gives its URL" grep -qx 'url=http://printer.local' "$E2E_TMP/out"
in_a "$PROBE" mdns 'local' srv >/dev/null 2>&1 || true
in_a "$PROBE" mdns 'printer.example.com' srv >/dev/null 2>&1 || true
sleep 0.3
check "no multicast query for a plain host, for \"local\" alone, or outside .local" \
    test "$(grep -c '^query' "$mdns_log")" -eq "$queries"

responder empty
out=$(in_a "$PROBE" url "$service_uri")
check "no answer records keep the service name" grep -qx "$service_url" <<<"$out"

responder silent
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.local.' srv)
check "no reply: timed out" grep -q '^length=-1 errno=110 ' <<<"$out"
check "no reply: about three seconds" within "$(field elapsed_ms "$out")" 2800 4500
check "no reply: three attempts" test "$(grep -c '^query from=10.77.0.1 ' "$mdns_log")" -eq 3

responder wrongid
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.local.' srv)
check "a reply with another ID is not our answer" grep -q '^length=-1 errno=110 ' <<<"$out"
check "the responder did reply" grep -q '^reply to=10.77.0.1' "$mdns_log"

responder loop
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.local.' srv)
check "a pointer loop fails the decoder" grep -q '^srv=-2 ' <<<"$out"
check "a pointer loop is reported" grep -q 'decode error, compression offset yields loop!' <<<"$out"
out=$(in_a "$PROBE" url "$service_uri")
check "a pointer loop keeps the service name" grep -qx "$service_url" <<<"$out"

responder bigtxt
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.local.' txt)
check "a TXT record larger than the buffer gives -6" grep -q '^txt=-6 type=16 ' <<<"$out"

responder txt
out=$(in_a "$PROBE" mdns 'Office._ipp._tcp.local.' txt)
check "a TXT record is copied" grep -q '^txt=0 type=16 length=14$' <<<"$out"

responder badtarget
out=$(in_a "$PROBE" url "$service_uri")
check "a target that is not ASCII keeps the service name" grep -qx "$service_url" <<<"$out"
stop_bg "$responder_pid"
responder_pid=

# ---------------------------------------------------------------- ICMP echo

set_ping_group() { in_a sysctl -q -w net.ipv4.ping_group_range="$1"; }

for kind in raw datagram; do
    if [ "$kind" = raw ]; then set_ping_group "1 0"; else set_ping_group "0 2147483647"; fi
    out=$(in_a "$PROBE" socket-kind)
    check "$kind: socket kind" grep -q "^kind=$kind status=0" <<<"$out"

    in_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=0
    out=$(in_a "$PROBE" reach http://127.0.0.1 http://10.77.0.2)
    check "$kind: loopback answers" grep -q '^reachable=1 .* url=http://127.0.0.1$' <<<"$out"
    check "$kind: the other namespace answers" grep -q '^reachable=1 .* url=http://10.77.0.2$' <<<"$out"

    in_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
    out=$(in_a "$PROBE" reach http://10.77.0.2)
    check "$kind: a silent host is not reachable" grep -q '^reachable=0 ' <<<"$out"
    check "$kind: ... and costs at most a second" within "$(field elapsed_ms "$out")" 0 1300

    start_bg "$E2E_TMP/icmp-other.log" "$nsB" "$PY" "$FAKES/icmp_responder.py" --identifier other
    out=$(in_a "$PROBE" reach http://10.77.0.2)
    stop_bg "$last_pid"
    check "$kind: a reply with another identifier does not count" grep -q '^reachable=0 ' <<<"$out"
    check "$kind: ... though a reply was sent" grep -q '^reply to=10.77.0.1' "$E2E_TMP/icmp-other.log"

    start_bg "$E2E_TMP/icmp-same.log" "$nsB" "$PY" "$FAKES/icmp_responder.py" --identifier same
    out=$(in_a "$PROBE" reach http://10.77.0.2)
    stop_bg "$last_pid"
    check "$kind: the same responder with our identifier counts" grep -q '^reachable=1 ' <<<"$out"
    rm -f "$E2E_TMP"/icmp-*.log
done

# Neither kind permitted: no ping group, no CAP_NET_RAW.
set_ping_group "1 0"
in_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
no_raw=(setpriv --bounding-set -net_raw --inh-caps -net_raw --)
out=$(in_a "${no_raw[@]}" "$PROBE" socket-kind)
check "without permission no ICMP socket opens" grep -q '^kind=none status=1 error=1$' <<<"$out"
in_a "${no_raw[@]}" "$PROBE" reach http://10.77.0.2 http://10.77.0.9 \
    >"$E2E_TMP/tcp.out" 2>"$E2E_TMP/tcp.err"
# (The probe prints debug messages on standard output as they are, without a line break.)
check "TCP probe: a host that refuses the web port answered" \
    grep -q 'reachable=1 .* url=http://10.77.0.2$' "$E2E_TMP/tcp.out"
check "TCP probe: an absent host is not reachable" \
    grep -q 'reachable=0 .* url=http://10.77.0.9$' "$E2E_TMP/tcp.out"
check "TCP probe: ... within the same second" \
    within "$(grep 'url=http://10.77.0.9' "$E2E_TMP/tcp.out" | grep -o 'elapsed_ms=[0-9]*' | cut -d= -f2)" 0 1300
check "TCP probe: said once, as a debug message" \
    test "$(grep -o 'ICMP echo is not permitted' "$E2E_TMP/tcp.out" | wc -l)" -eq 1
check "TCP probe: ... not as a warning (the fall-back is the designed path)" \
    bash -c "! grep -q 'ICMP echo' '$E2E_TMP/tcp.err'"

# ---------------------------------------------------------------- https retry

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=fake-printer \
    -keyout "$E2E_TMP/key.pem" -out "$E2E_TMP/cert.pem" >/dev/null 2>&1
start_bg "$E2E_TMP/printer.log" "$nsA" "$PY" "$FAKES/fake_printer.py" --http-port 8080 \
    --https-port 443 --cert "$E2E_TMP/cert.pem" --key "$E2E_TMP/key.pem"
in_a "$PROBE" fetch http://127.0.0.1:8080/to-https.xml >"$E2E_TMP/retry.out" 2>"$E2E_TMP/retry.err"
check "redirect to https with a self-signed certificate: stored jobs over https" \
    grep -q '<personalJobs>' "$E2E_TMP/retry.out"
in_a "$PROBE" fetch https://127.0.0.1/colour.xml ann 1234 >"$E2E_TMP/retry.out" 2>/dev/null
check "a TLS failure fetches /storedJobs.xml whatever path was asked" \
    grep -q '<personalJobs>' "$E2E_TMP/retry.out"
in_a "$PROBE" fetch http://127.0.0.1:8080/colour.xml >"$E2E_TMP/plain.out" 2>/dev/null
check "plain http is fetched as it is" grep -q 'ColorModeCount' "$E2E_TMP/plain.out"
stop_bg "$last_pid"

# The secure retry ends at the deadline of the fetch it retries: each handshake waits 1.2 s (the
# first fails on the self-signed certificate), then the stored jobs drip.  A deadline of its own
# would end the retry 3 s after it began, at 4.2 s.
start_bg "$E2E_TMP/printer.log" "$nsA" "$PY" "$FAKES/fake_printer.py" --http-port 8080 \
    --https-port 443 --cert "$E2E_TMP/cert.pem" --key "$E2E_TMP/key.pem" --log-requests \
    --tls-delay 1.2 --drip 0.5
in_a "$PROBE" fetch https://127.0.0.1/colour.xml >/dev/null 2>"$E2E_TMP/late.err"
stop_bg "$last_pid"
check "slow secure retry: the stored jobs were asked for" \
    grep -qxF 'request /storedJobs.xml' "$E2E_TMP/printer.log"
late_ms=$(field elapsed_ms "$(cat "$E2E_TMP/late.err")")
check "slow secure retry: ended at the first fetch's deadline, 3 s ($late_ms ms)" \
    within "$late_ms" 2900 3700

# A TLS failure in the secure retry itself is printed and ends it (no second retry).
start_bg "$E2E_TMP/plain-443.log" "$nsA" "$PY" "$FAKES/fake_printer.py" --http-port 443
in_a "$PROBE" fetch https://127.0.0.1/colour.xml >"$E2E_TMP/fail.out" 2>"$E2E_TMP/fail.err"
check "failed secure retry: nothing fetched" grep -q '^bytes=0 ' "$E2E_TMP/fail.err"
check "failed secure retry: error and domain printed" \
    grep -q '^ bytesRead is < 0 cfErr.Error = -98[0-9][0-9]  $' "$E2E_TMP/fail.out"

finish
