#!/usr/bin/env bash
# A job ended by a signal leaves nothing behind: SIGTERM and SIGINT mid-job (a booklet being
# spooled, a fax cover being converted) remove the temporary files, stop the converters and
# exit 0; a reader that goes away (SIGPIPE) does the same with exit 1 and an ERROR line.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
export NORVI_STATUS_MONITOR_DIR=$T/no-monitor

# wait_for CONDITION...: poll a test command for at most 10 s.
wait_for() {
    local i
    for i in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
nonempty_dir() { [ -n "$(ls -A "$1")" ]; }
# start_filter OPTIONS [FILE]: the filter in the background as the spooler starts it; $pid
# is the filter's own process (the subshell execs it).
start_filter() { (exec -a Office "$NORVI_FILTER" 42 ann Report 1 "$@") & pid=$!; }

# A job big enough to fill any pipe: 2000 pages.
{
    printf '%%!PS-Adobe-3.0\n%%%%Pages: 2000\n%%%%EndComments\n%%%%BeginProlog\n%%%%EndProlog\n'
    for i in $(seq 2000); do printf '%%%%Page: %d %d\n0 0 moveto (page %d) show showpage\n' "$i" "$i" "$i"; done
    printf '%%%%Trailer\n%%%%EOF\n'
} > "$T/big.ps"
head -c 4000 "$T/big.ps" > "$T/first-part.ps"

# ---- a booklet being spooled: the job arrives through a pipe that stays open ----
for sig in TERM INT; do
    rm -rf "$T/tmp" && mkdir "$T/tmp"
    rm -f "$T/in" && mkfifo "$T/in"
    exec 3<>"$T/in" # keeps the pipe open, so the filter waits for the rest of the job
    TMPDIR=$T/tmp start_filter "NRVEnableBooklet=true" "$T/in" > "$T/out" 2> "$T/err"
    cat "$T/first-part.ps" >&3
    check "$sig booklet: the spool file is there mid-job" wait_for nonempty_dir "$T/tmp"
    sleep 0.2
    kill -"$sig" "$pid"
    wait "$pid" && rc=0 || rc=$?
    exec 3>&-
    check "$sig booklet: exit 0 (got $rc)" test "$rc" -eq 0
    check "$sig booklet: the spool file is removed" test -z "$(ls -A "$T/tmp")"
done

# ---- a fax cover being converted: a converter that hangs, with a temporary file of its own ----
mkdir -p "$T/filters"
printf '#!/bin/sh\n: > "${TMPDIR:-/tmp}/gs_norvi_test"\necho $$ > "%s/pdftops.pid"\nexec sleep 30\n' "$T" > "$T/filters/pdftops"
printf '#!/bin/sh\ncat\n' > "$T/filters/pstops"
chmod 0755 "$T/filters/pdftops" "$T/filters/pstops"
F=com.norvi.print.FaxOptions
fax="NRVJobType=FaxPrint $F..d.CoverSheet..b.=true $F..d.ShowRecipients..n.=2 FaxRecipientList..a.0..d.FaxNumber..s.=5550100"
rm -rf "$T/tmp" && mkdir "$T/tmp"
TMPDIR=$T/tmp NORVI_CUPS_FILTER_DIR=$T/filters start_filter "$fax" "$T/big.ps" > "$T/out" 2> "$T/err"
check "cover: the converter started" wait_for test -s "$T/pdftops.pid"
check "cover: the cover PDF is there mid-job" nonempty_dir "$T/tmp"
converter=$(cat "$T/pdftops.pid" 2>/dev/null || echo 0)
kill -TERM "$pid"
wait "$pid" && rc=0 || rc=$?
check "cover: exit 0 (got $rc)" test "$rc" -eq 0
check "cover: the cover PDF and the converter's files are removed" test -z "$(ls -A "$T/tmp")"
check "cover: the converter was stopped" bash -c "! kill -0 $converter 2>/dev/null"

# ---- the reader goes away while the booklet is imposed ----
rm -rf "$T/tmp" && mkdir "$T/tmp"
set +o pipefail
TMPDIR=$T/tmp filter Office 42 ann Report 1 "NRVEnableBooklet=true" "$T/big.ps" 2> "$T/err" | head -c 100 > /dev/null
rc=${PIPESTATUS[0]}
set -o pipefail
check "closed output: exit 1 (got $rc)" test "$rc" -eq 1
check "closed output: an ERROR line" grep -q '^ERROR: ' "$T/err"
check "closed output: the spool file is removed" test -z "$(ls -A "$T/tmp")"
finish
