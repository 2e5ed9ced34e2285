#!/usr/bin/env bash
# The Printer Application announced by DNS-SD.  In network and mount namespaces of the test's
# own: a system bus and an avahi-daemon on one end of a veth pair (multicast DNS stays inside
# the namespace), the application with one printer.  avahi-browse finds the printer's IPP
# service with its resource, make and model and port, and CUPS's ippfind its printer URI; a
# socket printer announced by DNS-SD is listed among the devices.
# Without the right to make namespaces the script exits 77 (skipped).
E2E_NAMESPACES="--net --mount"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
: "${NORVI_PRINTER_APP:=$NORVI_BUILD_DIR/bin/norvi-printer-app}"
for tool in avahi-daemon avahi-browse avahi-publish dbus-daemon; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool missing" >&2; exit 77; }
done
failures=0
T=$E2E_TMP

# A private /run holds the bus socket, avahi's pid file and the application's socket.
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon "$T/app"
export NORVI_PPD_DIR=$NORVI_SOURCE_DIR/ppd
export NORVI_MODULE_DIR=$NORVI_BUILD_DIR/lib/norvi
export NORVI_STATUS_MONITOR_DIR=$T/monitor

ip link add mdns0 type veth peer name mdns1
ip addr add 10.77.10.1/24 dev mdns0
ip link set mdns1 up
ip link set mdns0 up

cat > "$T/bus.conf" << 'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat > "$T/avahi.conf" << 'CONF'
[server]
host-name=norvi-office
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=mdns0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

dbus-daemon --config-file="$T/bus.conf" --nofork --nopidfile > "$T/bus.log" 2>&1 &
E2E_PIDS+=($!)
retry 50 test -S /run/dbus/system_bus_socket || { fail "the system bus did not start"; finish; }
avahi-daemon -f "$T/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    > "$T/avahi.log" 2>&1 &
E2E_PIDS+=($!)
retry 100 grep -q "Server startup complete" "$T/avahi.log" ||
    { fail "avahi-daemon did not start: $(tail -n 3 "$T/avahi.log")"; finish; }

app_port=$(free_port)
"$NORVI_PRINTER_APP" server -o server-port="$app_port" \
    -o spool-directory="$T/app/spool" -o state-file="$T/app/state/app.state" \
    -o log-file="$T/app/app.log" -o log-level=debug > "$T/app/app.out" 2>&1 &
E2E_PIDS+=($!)
retry 100 curl -s -o /dev/null "http://127.0.0.1:$app_port/" ||
    { fail "the application did not start"; finish; }
"$NORVI_PRINTER_APP" add -d c4500 -v socket://10.77.10.9:9100 -m norvi_c4500 > /dev/null

# browse: the resolved IPP services, one line each (";"-separated, the text record last).
browse() { timeout 10 avahi-browse -rtpk _ipp._tcp 2> /dev/null | grep '^=' > "$T/browse.out"; }
found() { browse; grep -q ';c4500;_ipp._tcp;local;' "$T/browse.out"; }
check "the printer added while running is announced as an IPP service" retry 20 found
line=$(grep ';c4500;_ipp._tcp;local;' "$T/browse.out" | head -1)
check "its text record names the printer's resource" grep -q '"rp=ipp/print/c4500"' <<< "$line"
check "its text record names the make and model" grep -q '"ty=Norvi C4500"' <<< "$line"
check "it is served on the application's port" \
    test "$(cut -d';' -f9 <<< "$line")" = "$app_port"
check "it is served at the namespace's address" test "$(cut -d';' -f8 <<< "$line")" = 10.77.10.1
timeout 20 ippfind -T 5 _ipp._tcp > "$T/ippfind.out" 2> "$T/ippfind.err" || true
check "CUPS's ippfind finds its printer URI" \
    grep -qx "ipp://norvi-office.local:$app_port/ipp/print/c4500" "$T/ippfind.out"

# A printer found by DNS-SD: a raw-port service announced in the namespace is listed by
# "devices" as a dnssd:// device (PAPPL's own, registered beside the application's devices).
avahi-publish -s "Desk Printer" _pdl-datastream._tcp 9100 > "$T/publish.log" 2>&1 &
E2E_PIDS+=($!)
# (PAPPL writes the blank of the service name as "\032", URI-encoded.)
listed() {
    timeout 30 "$NORVI_PRINTER_APP" devices 2> /dev/null |
        grep -q 'dnssd://Desk[^ ]*Printer\._pdl-datastream\._tcp\.local/'
}
check "devices lists the printer found by DNS-SD" retry 5 listed
finish
