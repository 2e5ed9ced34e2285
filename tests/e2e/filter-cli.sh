#!/usr/bin/env bash
# The filter program: arguments, messages, exit status, TBCP by URI and host, booklet spooling.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
job=$NORVI_SOURCE_DIR/samples/sample-job.ps

# Wrong argument counts: a usage line and exit 1.
for args in "a b c d" "a b c d e f g"; do
    # shellcheck disable=SC2086
    if "$NORVI_FILTER" $args > "$T/out" 2> "$T/err"; then rc=0; else rc=$?; fi
    check "usage for $(wc -w <<< "$args") arguments" \
        grep -qx "Usage: $NORVI_FILTER job-id user title copies options \[file\]" "$T/err"
    check "exit 1 for wrong argument count" test "$rc" -eq 1
done

# A job file that does not open.
if run_filter "$T/out" "$T/err" "" "$T/missing.ps"; then rc=0; else rc=$?; fi
check "missing file: exit 1" test "$rc" -eq 1
check "missing file: nothing on stdout" test ! -s "$T/out"
check "missing file: exact message" \
    test "$(cat "$T/err")" = "ERROR: unable to open print file \"$T/missing.ps\" - No such file or directory"

# Six arguments read standard input; seven read the file: same output.
run_filter "$T/a" "$T/err" "NRVJobType=SecurePrint NRVJobName=Q3 NRVJobPassword=1234" "$job"
filter Office 42 ann Report 1 "NRVJobType=SecurePrint NRVJobName=Q3 NRVJobPassword=1234" < "$job" > "$T/b"
check "stdin and file give the same output" cmp -s "$T/a" "$T/b"

# TBCP only on usb:// URIs of a modern host.  Every job the filter rewrote carries its mark
# after the header line that begins it; nothing else changes without options.
mark='%%NorviRewritten: NorviPSFilter'
printf '%%!PS-Adobe-3.0\n\004data\n' > "$T/ctl.ps"
printf '%%!PS-Adobe-3.0\n%s\n\004data\n' "$mark" > "$T/ctl-marked.ps"
DEVICE_URI=usb://Norvi/C4500 run_filter "$T/usb" "$T/err" "" "$T/ctl.ps"
check "usb: framed and quoted" \
    test "$(od -An -tx1 "$T/usb" | tr -d ' \n')" = "014d252150532d41646f62652d332e30$(printf '\n%s' "$mark" | od -An -tx1 | tr -d ' \n')0a0144646174610a1b252d313233343558"
DEVICE_URI=socket://10.0.0.5 run_filter "$T/net" "$T/err" "" "$T/ctl.ps"
check "network queue: unchanged but for the mark" cmp -s "$T/net" "$T/ctl-marked.ps"
NORVI_HOST_VERSION=0x1028 DEVICE_URI=usb://Norvi/C4500 run_filter "$T/old" "$T/err" "" "$T/ctl.ps"
check "older host: no TBCP" cmp -s "$T/old" "$T/ctl-marked.ps"

# A job that carries the mark passes a second filter unchanged, whatever its options say
# (the filter of a queue that forwarded it has rewritten it), framed on USB queues all the same.
run_filter "$T/first" "$T/err" "NRVJobType=SecurePrint NRVJobName=Q3 NRVJobPassword=1234 NRVEnableBooklet=true" "$job"
run_filter "$T/second" "$T/err2" "NRVJobType=SecurePrint NRVJobName=Other NRVJobPassword=4321 NRVEnableBooklet=true" "$T/first"
check "a marked job passes a second filter unchanged" cmp -s "$T/first" "$T/second"
check "... and the second filter says so" grep -q 'has been rewritten' "$T/err2"
check "the first filter rewrote it once (one user-name call, one mark)" \
    bash -c "test \$(grep -c logusername '$T/first') -eq 1 && test \$(grep -c '^%%NorviRewritten' '$T/first') -eq 1"
DEVICE_URI=usb://Norvi/C4500 run_filter "$T/usb2" "$T/err" "" "$T/ctl-marked.ps"
check "a marked job on a USB queue: framed, else unchanged" \
    test "$(od -An -tx1 "$T/usb2" | tr -d ' \n')" = "$(od -An -tx1 "$T/usb" | tr -d ' \n')"

# Booklets spool into TMPDIR and leave nothing behind; an unusable TMPDIR fails at start.
mkdir -p "$T/spool"
TMPDIR=$T/spool run_filter "$T/out" "$T/err" "NRVEnableBooklet=true" "$job"
check "booklet: exit 0" test -s "$T/out"
check "booklet: spool file removed" test -z "$(ls -A "$T/spool")"
check "booklet: sheet size in setup" grep -q 'norvi\$booklet_pagesize \[612 792\] put' "$T/out"
if TMPDIR=$T/nonexistent run_filter "$T/out" "$T/err" "NRVEnableBooklet=true" "$job"; then rc=0; else rc=$?; fi
check "booklet: unusable TMPDIR exits 1" test "$rc" -eq 1
check "booklet: open-failure message" test "$(cat "$T/err")" = "ERROR: unable to open output file"

# Booklet settings from the PPD: target size, media, fallback without PPD.
make_ppd "$T/n.ppd"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=true NRVTargetPaperSize=4" "$job"
check "booklet: target size 4 is A4, standard" \
    grep -q 'norvi\$booklet_pagesize_is_standard true put' "$T/out"
check "booklet: A4 sheet" grep -q 'norvi\$booklet_pagesize \[595 842\] put' "$T/out"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=true NRVTargetPaperSize=6 media=Legal" "$job"
check "booklet: target size 6 is A5, the last real size" \
    grep -q 'norvi\$booklet_pagesize \[420 595\] put' "$T/out"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=true NRVTargetPaperSize=7 media=Legal" "$job"
check "booklet: the custom size is no target; the job's size is taken" \
    grep -q 'norvi\$booklet_pagesize \[612 1008\] put' "$T/out"
check "... with a warning" grep -q 'NRVTargetPaperSize is not one of the printer' "$T/err"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=true NRVTargetPaperSize=8 media=Legal" "$job"
check "booklet: a target past the sizes is ignored" \
    grep -q 'norvi\$booklet_pagesize \[612 1008\] put' "$T/out"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=TRUE" "$job"
check "booklet: TRUE in capitals is no booklet" bash -c "! grep -q booklet_job '$T/out'"
PPD=$T/n.ppd run_filter "$T/out" "$T/err" "NRVEnableBooklet=true NRVJobType=FaxPrint" "$job"
check "booklet with fax: no booklet" bash -c "! grep -q booklet_job '$T/out'"

# Accounting: a status-monitor file in the overridden folder receives one record.
mkdir -p "$T/twk"
: > "$T/twk/TWK_ann.txt"
NORVI_STATUS_MONITOR_DIR=$T/twk run_filter "$T/out" "$T/err" "" "$job"
check "accounting: record of 388 bytes" test "$(stat -c %s "$T/twk/TWK_ann.txt")" -eq 388
check "accounting: block before %%EndProlog" grep -q -B1 '^%%EndProlog' "$T/out"
NORVI_STATUS_MONITOR_DIR=$T/twk filter Office 43 "../twk/ann" Report 1 "" "$job" > "$T/out" 2>&1
check "accounting: user name with .. opens nothing" test "$(stat -c %s "$T/twk/TWK_ann.txt")" -eq 388

# Hostile jobs and options: no crash, bytes preserved.
head -c 3000000 /dev/urandom > "$T/random.bin"
run_filter "$T/out" "$T/err" "" "$T/random.bin"
check "binary job passes unchanged" cmp -s "$T/out" "$T/random.bin"
{ printf '%%!PS-Adobe-3.0\r'; head -c 4000000 /dev/zero | tr '\0' 'x'; printf '\r\n%%%%EOF'; } > "$T/long.ps"
run_filter "$T/out" "$T/err" "" "$T/long.ps"
check "4 MB line and CR-only ends pass unchanged (but for the mark)" \
    cmp -s "$T/out" <(printf '%%!PS-Adobe-3.0\n%s' "$mark"; tail -c +15 "$T/long.ps")
big=$(head -c 100000 /dev/zero | tr '\0' 'k')
run_filter "$T/plain" "$T/err" "" "$job"
run_filter "$T/out" "$T/err" "A..d.$big..s.=1 B..a.99999999999999999999..n.=x C..n.=zz D..a.5..d.k=v" "$job"
check "hostile option names: same job as without them" cmp -s "$T/out" "$T/plain"
finish
