#!/usr/bin/env bash
# A full disk must never give a truncated job reported as printed: with the
# booklet spool file or the output on a small file system that fills up, the
# filter ends with an ERROR: line and exit status 1.  The file system is a
# 64 KiB tmpfs in a mount namespace of the test's own (needs root; skipped
# otherwise).
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2> /dev/null; then
    echo "skipped: a private mount namespace needs root"
    exit 77
fi
make_ppd "$T/n.ppd"
export PPD=$T/n.ppd NORVI_STATUS_MONITOR_DIR=$T/none
python3 "$(dirname "$0")/booklet_pages.py" job 1500 > "$T/job.ps" # about 150 KB
mkdir "$T/small"

# run_full NAME OPTIONS SPOOL OUT: the filter with its spool folder and its
# output on the small file system (or elsewhere), exit status and stderr kept.
run_full() {
    local name=$1 options=$2 spool=$3 out=$4
    unshare -m bash -c '
        mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
        mkdir -p "$1/spool"
        TMPDIR=$2 bash -c "exec -a Office \"\$0\" 42 ann Report 1 \"\$1\" \"\$2\"" \
            "$9" "$4" "$5" > "$3" 2> "$6"
        echo $? > "$7"
        ls -A "$1/spool" > "$8"' _ \
        "$T/small" "$spool" "$out" "$options" "$T/job.ps" "$T/$name.err" "$T/$name.rc" "$T/$name.left" \
        "$NORVI_FILTER"
}

run_full spool "NRVEnableBooklet=true" "$T/small/spool" /dev/null
run_full output "" "$T" "$T/small/out.ps"
run_full booklet-output "NRVEnableBooklet=true" "$T" "$T/small/out.ps"
for c in "spool|ERROR: unable to write the booklet spool file - No space left on device" \
    "output|ERROR: unable to write the job - No space left on device" \
    "booklet-output|ERROR: unable to write the job - No space left on device"; do
    IFS='|' read -r name message <<< "$c"
    check "$name on a full disk: exit 1" test "$(cat "$T/$name.rc")" = 1
    check "$name on a full disk: $message" grep -qxF "$message" "$T/$name.err"
    check "$name on a full disk: no page reported after the failure" \
        bash -c "! sed -n '/^ERROR:/,\$p' '$T/$name.err' | grep -q '^PAGE:'"
done
check "spool on a full disk: spool file removed" test ! -s "$T/spool.left"
finish
