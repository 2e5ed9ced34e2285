#!/usr/bin/env bash
# norvi-print through a real cupsd: a private scheduler on a local socket
# (no network, no browsing) with a queue for the test PPD writing to a file.
# The dialog sends the job with cupsPrintFile; cupsd adds the feature code
# and runs CUPS's own filters and then NorviPSFilter.  Then what users meet:
# the job id, a missing file, no default queue, a queue of another make and
# no scheduler at all.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen
start_cupsd "$T"
# No default queue from the environment or the user's own settings.
unset LPDEST PRINTER
export HOME=$T/home
mkdir -p "$HOME"

touch "$T/out.ps"
chmod 0666 "$T/out.ps"
lpadmin -p Office -E -v "file://$T/out.ps" -P "$NORVI_SOURCE_DIR/tests/fixtures/norvi-test.ppd" 2>/dev/null \
    || fail "lpadmin failed: $(tail -n 3 "$T/log/error_log")"

"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer Office \
    --set NRVJobType=SecurePrint --set NRVJobName=Q3 --set NRVJobPassword=0123 \
    --control NTST:11=2 --control NTST:30=1 --no-window --summary \
    "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/stdout" 2> "$T/stderr" \
    || fail "norvi-print failed: $(tail -n 3 "$T/stderr")"
check "the CUPS job id is printed" grep -qxF 'request id is Office-1' "$T/stdout"
check "the queue came from CUPS with its PPD" grep -qxP 'summary\tTest Pane\tColour\tGrayscale' "$T/stdout"

# The job is done when the file device has the filter's output (at most 60 s).
for _ in $(seq 1 120); do
    grep -q '%%EOF' "$T/out.ps" 2>/dev/null && break
    sleep 0.5
done
check "cupsd emitted the feature code of the pane's choice" grep -qxF '%%BeginFeature: *NRVColor Gray' "$T/out.ps"
check "the filter read the options (job name after the job type's feature)" \
    bash -c "grep -A2 -xF '%%BeginFeature: *NRVJobType SecurePrint' '$T/out.ps' | grep -qxF '   userdict /norvi\$pdejobname (Q3) put'"
check "a password with a leading zero arrives whole" grep -qxF '   userdict /norvi$pdejobpassword (0123) put' "$T/out.ps"
check "structured entries reached the filter's options" \
    grep -qF 'com.norvi.test.PaneState..d.Stapled..b.' "$T/log/error_log"

# run EXPECTED-STATUS MESSAGE ARGS...: norvi-print stops with that status and
# says so, and no job is made.
jobs_before=$(lpstat -W all -o 2> /dev/null | wc -l)
run() {
    local want=$1 message=$2 status=0
    shift 2
    "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --no-window "$@" > "$T/run.out" 2> "$T/run.err" ||
        status=$?
    check "$message: exit status $want" test "$status" = "$want"
    check "$message: says so" grep -qF "$message" "$T/run.err"
}
run 3 "cannot read $T/missing.ps" --printer Office "$T/missing.ps"
run 3 "no printer given and no default printer" "$NORVI_SOURCE_DIR/samples/sample-job.ps"
check "no job made by the refused runs" test "$(lpstat -W all -o 2> /dev/null | wc -l)" = "$jobs_before"

# A queue whose PPD is of another make: a warning, and none of the panes.
sed 's/^\*Manufacturer: "Norvi"/*Manufacturer: "Other"/' "$NORVI_SOURCE_DIR/tests/fixtures/norvi-test.ppd" > "$T/other.ppd"
lpadmin -p Other -E -v "file:///dev/null" -P "$T/other.ppd" 2>/dev/null || fail "lpadmin Other failed"
"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer Other --no-window --summary \
    "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/other.out" 2> "$T/other.err" || fail "printing to Other failed"
check "another make: a plain warning" grep -qF "Other is not a Norvi printer; printing without the Norvi panes" "$T/other.err"
check "another make: no Norvi panes" bash -c "! grep -q '^summary' '$T/other.out'"

# No scheduler at the address.
CUPS_SERVER=$T/no-cupsd.sock run 3 "is cupsd running?" --printer Office "$NORVI_SOURCE_DIR/samples/sample-job.ps"
finish
