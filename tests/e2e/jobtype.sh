#!/usr/bin/env bash
# The Job Type pane end to end: norvi-print offscreen and scripted with the real plug-in, the fake
# printer serving its stored jobs, the job printed through NorviPSFilter.  A print-with job built
# from the printer's sorted lists (and the password the printer is asked with), a secure job with
# the default job name and password (a changed password offered next time), and printers that do
# not answer, refuse, send garbage or a page too large to hold.
#
# The pane asks the printer on its web port (80) of the device URI's host.  So that the fake
# printer can listen there, everything runs in a network namespace made here, with nothing but
# its own loopback.  Without the right to make one (root, or unprivileged user namespaces) the
# script says so and exits 77, which ctest reports as skipped.
set -euo pipefail
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs
plugins=$NORVI_BUILD_DIR/plugins
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
stored=$NORVI_SOURCE_DIR/tests/fixtures/jobtype-stored-jobs.xml
uri=socket://127.0.0.1:9100 # the printer URL derived from it: http://127.0.0.1
user=$(id -un)

# run NAME DOCUMENT ARGS...: a scripted run; stdout in $T/NAME.out, stderr in $T/NAME.err,
# the exit status in $T/NAME.status.
run() {
    local name=$1 document=$2
    shift 2
    local status=0
    "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --device-uri "$uri" --no-window --summary \
        --output "$T/$name.ps" "$@" "$document" > "$T/$name.out" 2> "$T/$name.err" || status=$?
    echo "$status" > "$T/$name.status"
}

# print_with NAME ARGS...: a run of the sample job that must print.
print_with() {
    local name=$1
    shift
    run "$name" "$job" "$@"
    [ "$(cat "$T/$name.status")" -eq 0 ] ||
        fail "$name: norvi-print failed: $(grep 'norvi-print' "$T/$name.err" | tail -n 3)"
}

option_is() { grep -qxP "option\t$2\t$3" "$T/$1.out"; }
auth_lines() { grep '^auth /storedJobs.xml ' "$T/printer.log" | cut -d' ' -f3-; }

# -------------------------------------------------- print with stored jobs
start_printer --log-auth --stored-jobs-file "$stored"
# Personal jobs sorted: Agenda (21), Broken (no number), Minutes (22), Quarterly (23); shared:
# Handbook (35), Price List (36), Template (no number).  Agenda then Handbook chosen: only
# Handbook stays selected, Add copies it; then Quarterly.  A click in the print-with list clears the stored-job selection, so Add is
# disabled; this document moves down.  A new password, then refresh.
print_with printwith --set NRVJobPassword=2468 --pane NorviJobType \
    --control 'NJOB:4001=Print With' \
    --select-row NJOB:4051=0 --select-row NJOB:4052=0 --press NJOB:4054 \
    --select-row NJOB:4051=3 --press NJOB:4054 \
    --select 'NJOB:4053=This Document' --press NJOB:4057 \
    --type NJOB:4003=1357 --press NJOB:4077
check "print-with job" option_is printwith NRVJobType PrintWith
check "the print-with list in list order: Handbook, this document, Quarterly" \
    option_is printwith PrintWith '35 0 23'
check "the filter's output carries the list" grep -qF 'userdict /norvi$jobs [35 0 23] put' "$T/printwith.ps"
check "the printer was asked with the field's password first" \
    test "$(auth_lines | head -n 1)" = "$user:2468"
check "refresh asks with the changed password" test "$(auth_lines | tail -n 1)" = "$user:1357"
check "the changed password is kept for next time" \
    grep -q '<string>1357</string>' "$T/prefs/com.norvi.kvt.print.pde.jobtype.plist"

# Add after a click in the print-with list: nothing is selected to add.
run addcleared "$job" --pane NorviJobType --control 'NJOB:4001=Print With' \
    --select-row NJOB:4052=1 --select 'NJOB:4053=This Document' --press NJOB:4054
check "Add is disabled once the print-with list was clicked" \
    grep -qF 'NJOB:4054: the control is disabled' "$T/addcleared.err"
# A job whose id has no digits, or is 0, would pose as this document: it is listed, so the person
# sees every job the printer holds, but it cannot be selected, so Add stays disabled.
for unnumbered in 'NJOB:4051=Broken' 'NJOB:4052=Template'; do
    run unnumbered "$job" --pane NorviJobType --control 'NJOB:4001=Print With' \
        --select "$unnumbered" --press NJOB:4054
    check "$unnumbered: listed" bash -c "! grep -qF 'no such row' '$T/unnumbered.err'"
    check "$unnumbered: cannot be added" grep -qF 'NJOB:4054: the control is disabled' "$T/unnumbered.err"
done

# A picture of the pane with the lists, for a person to look at.
print_with shot --set NRVJobType=PrintWith --screenshot "$T/shots"
shot=$NORVI_BUILD_DIR/screenshots/NorviJobType-print-with.png
mkdir -p "$(dirname "$shot")" 2>/dev/null && cp "$T/shots/NorviJobType.png" "$shot" 2>/dev/null &&
    echo "picture of the pane: $shot" || echo "note: cannot keep the picture in $shot"

# The link to the printer's page of the user's saved jobs is a button a script presses too.
recorder "$T/opener"
NORVI_URL_OPENER=$T/opener print_with link --set NRVJobType=PrintWith --pane NorviJobType \
    --press NJOB:4058
check "the saved-jobs link opens the printer's page" wait_lines "$T/opener.log" 1
check "... with the printer's address" grep -q '^http://127\.0\.0\.1/' "$T/opener.log"

# -------------------------------------------------- secure print
rm -rf "$T/prefs"
long=$T/Quarterly-results-for-board-7.ps # the job name: its first 20 characters
cp "$job" "$long"
run secure "$long" --pane NorviJobType --control 'NJOB:4001=Secure Print'
check "secure job printed" test "$(cat "$T/secure.status")" -eq 0
check "job name cut to 20 characters" option_is secure NRVJobName 'Quarterly-results-fo'
password=$(grep -P '^option\tNRVJobPassword\t' "$T/secure.out" | cut -f3)
check "a random default password of four digits: '$password'" grep -qxE '[0-9]{4}' <<< "$password"
check "the filter's output carries the name" \
    grep -qF 'userdict /norvi$pdejobname (Quarterly-results-fo) put' "$T/secure.ps"
check "... and the password" grep -qF "userdict /norvi\$pdejobpassword ($password) put" "$T/secure.ps"

run changed "$long" --pane NorviJobType --control 'NJOB:4001=Secure Print' --type NJOB:4003=0042
check "a typed password with leading zeros" option_is changed NRVJobPassword 0042
run next "$long" --pane NorviJobType --control 'NJOB:4001=Secure Print'
check "the next pane offers the changed password" option_is next NRVJobPassword 0042
check "... and the filter prints it" grep -qF 'userdict /norvi$pdejobpassword (0042) put' "$T/next.ps"

# -------------------------------------------------- refusals and garbage: empty lists, no hang
head -c 17000000 /dev/zero | tr '\0' 'x' > "$T/big.xml"
for how in "401:--stored-jobs-status 401" "garbage:--stored-jobs-file $NORVI_SOURCE_DIR/samples/sample-job.ps" \
    "16MB:--stored-jobs-file $T/big.xml"; do
    name=${how%%:*}
    # shellcheck disable=SC2086 # the arguments are split on purpose
    start_printer --log-auth ${how#*:}
    began=$(date +%s%N)
    run "refused-$name" "$job" --pane NorviJobType --control 'NJOB:4001=Print With' \
        --select-row NJOB:4051=0
    ms=$((($(date +%s%N) - began) / 1000000))
    check "$name: the printer was asked" grep -q '^request /storedJobs.xml' "$T/printer.log"
    check "$name: the personal list is empty" \
        grep -qF 'the list has no such row (it has 0)' "$T/refused-$name.err"
    check "$name: done in $ms ms" test "$ms" -lt 10000
done
stop_printer

# -------------------------------------------------- a printer that does not answer
# Echo requests go unanswered in this namespace; nothing listens on the web port.
sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
# Each line of stderr with the microseconds since the epoch in front; the lifecycle lines
# (NORVI_PDE_DEBUG) show when the pane was set up and when its controls were ready.
stamp() { while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done; }
# The Job Type plug-in alone, so that no other pane's questions to the printer are timed.
mkdir "$T/only-jobtype"
ln -s "$plugins/NorviJobType.plugin" "$T/only-jobtype/"
NORVI_PDE_DEBUG=1 "$NORVI_PRINT" --plugin-dir "$T/only-jobtype" --ppd "$ppd" --device-uri "$uri" \
    --no-window --summary --output "$T/silent.ps" --pane NorviJobType \
    --select-row NJOB:4051=0 "$job" > "$T/silent.out" 2> >(stamp > "$T/silent.err") || true
wait # for the stamping of stderr
prologue=$(grep -m1 'jobtype: MyPrologue ' "$T/silent.err" | cut -d' ' -f1)
opened=$(grep -m1 'jobtype: MyOpen ' "$T/silent.err" | cut -d' ' -f1)
elapsed_ms=$(((opened - prologue) / 1000))
echo "Job Type pane ready with a silent printer: $elapsed_ms ms"
check "the pane is ready within the reachability bound (1 s, with 0.5 s to spare): $elapsed_ms ms" \
    test "$elapsed_ms" -le 1500
check "no print-with group" grep -qF 'no control NJOB:4051' "$T/silent.err"
finish
