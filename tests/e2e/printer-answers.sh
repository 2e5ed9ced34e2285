#!/usr/bin/env bash
# The panes build at once from the PPD and the printer's answers fill them in when they come:
# norvi-print offscreen and scripted with all five panes, each printer run twice, once with
# the answers taken before each pane builds (NORVI_PANE_ANSWERS=first) and once as a dialog
# runs (panes built first, answers later).  Both orders must end in the same panes (their
# pictures, byte for byte), summary and job options.  Printers: one that answers everything
# (stored jobs, colour modes with a PIN, custom paper types, toner levels, job accounting over
# SNMP when snmpd is installed), one with no colour PIN that denies colour, and a silent one.
#
# The fake printer listens on port 80 of 127.0.0.1, so everything runs in a network namespace
# made here (netns.sh); without the right to make one the script exits 77 (skipped).
set -euo pipefail
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
SNMPD=${NORVI_SNMPD:-/usr/sbin/snmpd}
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=/bin/true
unset NORVI_PDE_DEBUG NORVI_PANE_ANSWERS
mkdir "$T/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$NORVI_BUILD_DIR/plugins/$p.plugin" "$T/plugins/"
done
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
uri=socket://127.0.0.1:9100

supply() { printf '<supply><name>%s</name><status>%s</status></supply>' "$1" "$2"; }
printf '<device><supplies>%s%s%s%s</supplies></device>' "$(supply 'Cyan Toner' 40%)" \
    "$(supply 'Magenta Toner' 60%)" "$(supply 'Yellow Toner' 80%)" "$(supply 'Black Toner' 50%)" \
    > "$T/status.xml"

# The job-accounting agent, when snmpd is there: accounting on, so the status-monitor box
# locks its check boxes once the answer is in.
if [ -x "$SNMPD" ]; then
    cat > "$T/snmpd.conf" << EOF2
agentAddress udp:127.0.0.1:161
rocommunity plinth 127.0.0.1
override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer 1
EOF2
    start_server "$T/snmpd.log" bash -c "echo READY; SNMP_PERSISTENT_DIR=$T MIBS= exec $SNMPD \
        -f -C -c $T/snmpd.conf -Lf $T/snmpd.out -M /dev/null"
    sleep 0.3 # it binds its port
else
    echo "note: no snmpd; the job-accounting question goes unanswered"
fi

# both NAME ARGS...: the dialog run in both orders with ARGS; outputs in $T/NAME-first.* and
# $T/NAME-later.*, pictures in $T/NAME-first/ and $T/NAME-later/.
both() {
    local name=$1 order how
    shift
    for order in first later; do
        how=
        [ "$order" = later ] || how=first
        NORVI_PANE_ANSWERS=$how "$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$ppd" --device-uri "$uri" \
            --no-window --report-ready --summary --screenshot "$T/$name-$order" \
            --set NRVJobPassword=2468 --output "$T/$name-$order.ps" "$@" "$job" \
            > "$T/$name-$order.out" 2> "$T/$name-$order.err" ||
            fail "$name ($order): norvi-print failed: $(tail -n 3 "$T/$name-$order.err")"
    done
}

# same NAME: both orders ended alike: summary, job options and every pane's picture.
same() {
    local name=$1 png
    check "$name: the same summary and job options in both orders" \
        diff <(grep -vP '^(built|ready)\t' "$T/$name-first.out") \
        <(grep -vP '^(built|ready)\t' "$T/$name-later.out")
    for png in "$T/$name-first"/*.png; do
        check "$name: the same $(basename "$png" .png) pane in both orders" \
            cmp -s "$png" "$T/$name-later/$(basename "$png")"
    done
    check "$name: the panes were built before the answers were waited for" \
        grep -qP '^built\t' "$T/$name-later.out"
}

# -------------------------------------------------- a printer that answers everything
start_printer --device-status-file "$T/status.xml" --custom-paper-type "1:Heavy Card" \
    --color-mode "1:Office Vivid:RGB" --color-pin 7351 \
    --stored-jobs-file "$NORVI_SOURCE_DIR/tests/fixtures/jobtype-stored-jobs.xml"
# The printer's own paper type and the print-with job can be chosen: the answers were in
# before the settings.
both answering --control 'NPop:5001=Heavy Card' --control 'NJOB:4001=Print With'
same answering
check "answering: the printer's custom paper type was chosen" \
    grep -qxP 'option\tMediaType\tCustomType1' "$T/answering-later.out"
check "answering: the print-with job was chosen" \
    grep -qxP 'option\tNRVJobType\tPrintWith' "$T/answering-later.out"

# -------------------------------------------------- no colour PIN, colour denied
start_printer --device-status-file "$T/status.xml" --color-mode "1:Office Vivid:RGB" \
    --no-color-permission
both no-pin
same no-pin
check "no-pin: the PIN field went with the printer's answer" \
    grep -qF 'no control NTCL:4050' <("$NORVI_PRINT" \
        --plugin-dir "$T/plugins" --ppd "$ppd" --device-uri "$uri" --no-window \
        --output "$T/pin.ps" --pane NorviImaging --type NTCL:4050=1234 "$job" 2>&1 || true)
stop_printer

# -------------------------------------------------- a silent printer
sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
both silent
same silent
# The answers did change the panes: gauges and links, the print-with group, the PIN field.
differ() { ! cmp -s "$1" "$2"; }
for pane in answering/NorviTroubleshooting answering/NorviJobType no-pin/NorviImaging; do
    check "${pane#*/}: a printer that answers fills the pane in" \
        differ "$T/${pane%/*}-later/${pane#*/}.png" "$T/silent-later/${pane#*/}.png"
done
finish
