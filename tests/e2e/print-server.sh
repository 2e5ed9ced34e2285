#!/usr/bin/env bash
# An office print server: a server cupsd with the suite's queue (shared, printing to a socket
# printer) and a client cupsd whose queues forward to it with ipp://server:631/printers/norvi:
# a classic queue with the suite's PPD, a driverless (-m everywhere) queue and a raw queue.
# Each runs on an address of its own inside a network namespace made here: the server on
# 10.88.0.2 (with a recorder on its web and SNMP ports, which nobody should ask), the printer
# on 10.88.0.4 (the socket printer on 9100 and its web pages on 80).  For each client queue
# norvi-print runs headless with a colour PIN typed in the Imaging pane and the booklet checked
# in the Finishing pane; then:
#   - the panes asked the printer for its pages, and never the server;
#   - no credential (job password, colour PIN) reached the server;
#   - the PIN and the booklet reached the printed job;
#   - the job was rewritten once (one user-name call, one rewrite mark).
# Also: a server that shows no device URI gives the panes no printer unless the client's
# administrator names it; the dnssd form of the shared queue (SRV and TXT records from the
# test's own multicast DNS responder) leads to the printer too; a queue without a suite PPD
# anywhere prints after a warning that says why.  Runs in network and mount namespaces of its
# own (as root); skipped (77) without them.
set -euo pipefail
E2E_NAMESPACES="--net --mount"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
PY=${NORVI_PYTHON3:-python3}
FAKES=$NORVI_SOURCE_DIR/tests/fakes
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
for tool in lpadmin lpstat; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root (schedulers of its own)" >&2; exit 77; }

server=10.88.0.2
client=10.88.0.3
printer=10.88.0.4
ip link add nv0 type veth peer name nv1
for a in $server $client $printer; do ip addr add "$a/24" dev nv0; done
ip link set nv0 up
ip link set nv1 up
# The server's name, as a multicast-DNS service record names it.
printf '127.0.0.1 localhost\n%s officeserver.local\n' $server > "$T/hosts"
mount --bind "$T/hosts" /etc/hosts

# ---------------------------------------------------------------- the two schedulers
serverbin=$(cups-config --serverbin)
chmod 0755 "$T"
scheduler_pids=()
stop_schedulers() {
    local p
    for p in "${scheduler_pids[@]}"; do
        kill "$p" 2> /dev/null || true
        wait "$p" 2> /dev/null || true
    done
    scheduler_pids=()
}
trap 'stop_schedulers; stop_servers; [ -n "${NORVI_KEEP_E2E:-}" ] || rm -rf "$E2E_TMP"' EXIT

# scheduler DIR ADDRESS: a private cupsd (CUPS's filters and backends, the filter under test)
# listening on DIR/cups.sock and, with an address, on ADDRESS:631.
scheduler() {
    local dir=$1 address=$2
    mkdir -p "$dir/bin/filter"
    chmod 0755 "$dir" "$dir/bin" "$dir/bin/filter"
    for f in "$serverbin"/filter/*; do ln -s "$f" "$dir/bin/filter/"; done
    ln -s "$serverbin/backend" "$dir/bin/backend"
    ln -s "$serverbin/daemon" "$dir/bin/daemon"
    install -m 0755 "$NORVI_FILTER" "$dir/bin/filter/NorviPSFilter"
    cupsd_config "$dir" "$dir/bin" "$(cups-config --datadir)"
    [ -z "$address" ] || sed -i "1i Listen $address:631\nServerAlias *" "$dir/root/cupsd.conf"
    run_cupsd "$dir"
    scheduler_pids+=("$cupsd_pid")
}
scheduler "$T/server" $server
server_sock=$T/server/cups.sock
scheduler "$T/client" ""
client_sock=$T/client/cups.sock

ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd
make_ppd "$T/norvi.ppd" NorviPSFilter
CUPS_SERVER=$server_sock lpadmin -p norvi -E -v "socket://$printer:9100" -P "$T/norvi.ppd" \
    -o printer-is-shared=true 2> /dev/null ||
    fail "server queue: $(tail -n 3 "$T/server/log/error_log")"
# The client queues' URI; snmp=false keeps CUPS's own ipp backend from asking the server's
# SNMP port for supply levels, so that anything arriving there came from the dialog.
queue_uri="ipp://$server:631/printers/norvi?snmp=false"
for _ in $(seq 50); do
    CUPS_SERVER=$server_sock lpstat -p norvi 2> /dev/null | grep -q enabled && break
    sleep 0.1
done

# ---------------------------------------------------------------- printer, recorder
mkdir -p "$T/printed"
"$PY" "$FAKES/socket_printer.py" "$T/printed" 240 20 $printer 9100 > "$T/socket.log" 2>&1 &
E2E_PIDS+=("$!")
start_server "$T/printer.log" "$PY" "$FAKES/fake_printer.py" --address $printer --http-port 80 \
    --log-requests --log-auth --color-pin 2468 --custom-paper-type "1:Heavy Card" \
    --color-mode "1:Office Vivid:RGB"
start_server "$T/recorder.log" "$PY" "$FAKES/request_recorder.py" $server 80 161

# ---------------------------------------------------------------- the client queues
export CUPS_SERVER=$client_sock
lpadmin -p classic -E -v "$queue_uri" -P "$T/norvi.ppd" 2> /dev/null ||
    fail "classic queue: $(tail -n 3 "$T/client/log/error_log")"
lpadmin -p driverless -E -v "$queue_uri" -m everywhere 2> "$T/everywhere.err" ||
    fail "driverless queue: $(cat "$T/everywhere.err")"
lpadmin -p raw -E -v "$queue_uri" 2> /dev/null || fail "raw queue"
unset LPDEST PRINTER
export HOME=$T/home QT_QPA_PLATFORM=offscreen NORVI_STATUS_MONITOR_DIR=$T/monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=/bin/true
mkdir -p "$HOME"
user=$(id -un)
job=$NORVI_SOURCE_DIR/samples/sample-job.ps

# printed_job N: the printer's N-th job, once it has come (at most 60 s).
printed_job() {
    local f=$T/printed/job-$1.ps
    for _ in $(seq 600); do
        [ -f "$f" ] && { echo "$f"; return 0; }
        sleep 0.1
    done
    echo "$f"
    return 1
}
jobs=0
# dialog QUEUE: norvi-print on the client's QUEUE with the job password, the PIN typed and
# applied in the Imaging pane, the booklet checked in the Finishing pane.
dialog() {
    local queue=$1 status=0
    timeout 120 "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer "$queue" \
        --no-window --summary --set NRVJobType=SecurePrint --set NRVJobPassword=5937 \
        --control NFin:4006=1 --pane NorviImaging --type NTCL:4050=2468 --press NTCL:4052 \
        "$job" > "$T/$queue.out" 2> "$T/$queue.err" || status=$?
    check "$queue: norvi-print printed (status $status)" test "$status" -eq 0
}
# option QUEUE KEY VALUE: the dialog sent option KEY with VALUE.
option() { grep -qxP "option\t$2\t$3" "$T/$1.out"; }

for queue in classic driverless raw; do
    requests_before=$(grep -c '^request ' "$T/printer.log" || true)
    dialog $queue
    check "$queue: the panes ran (the PIN and the booklet are in the job's options)" \
        bash -c "grep -qxP 'option\tNRVColorAccess\t2468' '$T/$queue.out' &&
                 grep -qxP 'option\tNRVEnableBooklet\tTrue' '$T/$queue.out'"
    tail -n +"$((requests_before + 1))" "$T/printer.log" > "$T/$queue.printer.log"
    for page in /storedJobs.xml /permissions.xml /downloadedvcds.html \
        '/device.xml?custompapertypes=1'; do
        check "$queue: the printer was asked for $page" grep -qxF "request $page" "$T/$queue.printer.log"
    done
    check "$queue: the PIN went to the printer" \
        grep -qxF "auth /permissions.xml $user:2468" "$T/$queue.printer.log"
    jobs=$((jobs + 1))
    if out=$(printed_job $jobs); then
        check "$queue: the job carries the PIN" grep -qF 'norvi$color_pin 2468 put' "$out"
        check "$queue: the job is a booklet" grep -qF 'norvi$booklet_job true put' "$out"
        check "$queue: the job carries the password" grep -qF 'norvi$pdejobpassword (5937) put' "$out"
        check "$queue: one user-name call (one rewrite)" test "$(grep -c 'logusername' "$out")" -eq 1
        check "$queue: one rewrite mark" test "$(grep -c '^%%NorviRewritten:' "$out")" -eq 1
    else
        fail "$queue: no job reached the printer: $(CUPS_SERVER=$server_sock lpstat -W all -o -l | tail -n 3)"
    fi
done
check "the classic queue's job passed the server's filter unchanged" \
    grep -q 'has been rewritten' "$T/server/log/error_log"

check "nothing asked the print server's web or SNMP port" bash -c "! grep -qv READY '$T/recorder.log'"
check "no credential reached the print server" bash -c "! grep -q '^authorization' '$T/recorder.log'"
check "the server's scheduler saw no colour PIN in a web request" \
    bash -c "! grep -q 'permissions.xml\|storedJobs.xml' '$T/server/log/access_log'"

# ---------------------------------------------------------------- a server that hides device URIs
# The server's policy refuses the device URI to others: the panes have no printer (no page
# asked anywhere), until the client's administrator names the printer.
stop_servers
start_server "$T/printer.log" "$PY" "$FAKES/fake_printer.py" --address $printer --http-port 80 \
    --log-requests --log-auth --color-pin 2468
start_server "$T/recorder.log" "$PY" "$FAKES/request_recorder.py" $server 80 161
lpadmin -p hidden -E -v "ipp://$server:631/printers/hidden?snmp=false" -P "$T/norvi.ppd" 2> /dev/null
CUPS_SERVER=$server_sock lpadmin -p hidden -E -v "socket://$printer:9100" -P "$T/norvi.ppd" \
    -o printer-is-shared=true 2> /dev/null
# A class stands in for a server that shows no device URI (classes have none).
CUPS_SERVER=$server_sock lpadmin -p hidden -c office 2> /dev/null
lpadmin -p hidden -v "ipp://$server:631/classes/office?snmp=false" 2> /dev/null
"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer hidden --no-window --summary \
    --set NRVJobType=SecurePrint --set NRVJobPassword=5937 "$job" > "$T/hidden.out" 2>&1 || true
check "no device URI from the server: the printer is not asked" \
    bash -c "! grep -q '^request ' '$T/printer.log'"
check "... nor the server" bash -c "! grep -qE '^(http|udp) ' '$T/recorder.log'"
lpadmin -p hidden -o "norvi-printer-uri-default=socket://$printer:9100" 2> /dev/null
"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer hidden --no-window --summary \
    --set NRVJobType=SecurePrint --set NRVJobPassword=5937 "$job" > "$T/named.out" 2>&1 || true
check "the printer named by the administrator is asked" grep -qxF 'request /storedJobs.xml' "$T/printer.log"
check "... and the server still is not" bash -c "! grep -qE '^(http|udp) ' '$T/recorder.log'"

# ---------------------------------------------------------------- the dnssd form
# A queue found by multicast DNS as the server shares it ("dnssd://NAME._ipp._tcp.local./cups"):
# the service's SRV and TXT records (the test's own responder) give the server and its queue,
# which is asked for the printer.
: > "$T/printer.log"
start_server "$T/mdns.log" "$PY" "$FAKES/mdns_responder.py" --mode cups --interface-address $server
dnssd_uri='dnssd://Norvi%20C4500%20%40%20officeserver._ipp._tcp.local./cups?uuid=4d2a7f0e-0000-4000-8000-000000000002'
"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --ppd "$T/norvi.ppd" --device-uri "$dnssd_uri" \
    --no-window --summary --output "$T/dnssd.ps" --set NRVJobType=SecurePrint \
    --set NRVJobPassword=5937 "$job" > "$T/dnssd.out" 2> "$T/dnssd.err" ||
    fail "dnssd: norvi-print failed: $(tail -n 3 "$T/dnssd.err")"
check "dnssd: the service's SRV and TXT records were asked for" bash -c \
    "grep -q 'name=Norvi C4500 @ officeserver._ipp._tcp.local. type=33' '$T/mdns.log' &&
     grep -q 'name=Norvi C4500 @ officeserver._ipp._tcp.local. type=16' '$T/mdns.log'"
check "dnssd: the printer behind the server was asked" grep -qxF 'request /storedJobs.xml' "$T/printer.log"
check "dnssd: ... with the job password" grep -qxF "auth /storedJobs.xml $user:5937" "$T/printer.log"
check "dnssd: the server was not" bash -c "! grep -qE '^(http|udp) ' '$T/recorder.log'"

# ---------------------------------------------------------------- no suite PPD anywhere
# A raw client queue forwarding to a raw server queue: the dialog says why there are no panes
# (and that the pane settings asked for are not applied) instead of dropping them silently.
CUPS_SERVER=$server_sock lpadmin -p plain -E -v "socket://$printer:9100" 2> /dev/null
lpadmin -p plain -E -v "ipp://$server:631/printers/plain?snmp=false" 2> /dev/null
status=0
"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer plain --no-window --summary \
    --control NFin:4006=1 "$job" > "$T/plain.out" 2> "$T/plain.err" || status=$?
check "no suite PPD: printed all the same (status $status)" test "$status" -eq 0
check "... saying why there are no panes" \
    grep -qF "WARNING: norvi-print: plain has no PPD and its print server 10.88.0.2 gave no PPD for its queue plain; printing without the Norvi panes" "$T/plain.err"
check "... and that the pane settings are not applied" \
    grep -qF 'the --control settings are not applied' "$T/plain.err"
finish
