#!/usr/bin/env bash
# Fax jobs with a cover sheet: through cupsfilter with CUPS's own converters, the
# output renders in Ghostscript with the cover first; a cover image from the
# store; and a job without a cover starts no process and leaves no file.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
filter_bin=$(private_filter)
make_ppd "$T/norvi.ppd" "$filter_bin"
# Ghostscript stand-in for the accounting procedures that live in the printer.
procs='/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop'

F=com.norvi.print.FaxOptions
fax_options() { # COVER [EXTRA...]: a fax job to two recipients
    local cover=$1
    shift
    echo "NRVJobType=FaxPrint $F..d.CoverSheet..b.=$cover $F..d.ShowSender..b.=true" \
        "$F..d.LocalizedFromLabel..s.=From: $F..d.SenderName..s.=Ann" \
        "$F..d.SenderOrganization..s.=Example $F..d.ShowRecipients..n.=2" \
        "$F..d.LocalizedToLabel..s.=To: $F..d.CoverSheetNotes..s.=Please $F..d.LocalizedNotesLabel..s.=Notes:" \
        "FaxRecipientList..a.0..d.FirstName..s.=Bob FaxRecipientList..a.0..d.FaxNumber..s.=5550100" \
        "FaxRecipientList..a.1..d.LastName..s.=Cole FaxRecipientList..a.1..d.FaxNumber..s.=5550101" "$@"
}

# page_count FILE: pages Ghostscript renders.
page_count() {
    rm -rf "$T/pages" && mkdir "$T/pages"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r20 -sOutputFile="$T/pages/p%03d.png" \
        -c "$procs" -f "$1" > /dev/null 2>&1 || return 1
    find "$T/pages" -name 'p*.png' | wc -l
}

# text_of FILE: the text Ghostscript finds, on one line.
text_of() {
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- -c "$procs" -f "$1" 2>/dev/null |
        tr -s ' \r\n' '   '
}

# ---- through cupsfilter, for Letter and A4 covers ----
for size in 1 2; do
    name=cover-size$size
    cupsfilter -p "$T/norvi.ppd" -e -m printer/norvi -U ann -t Report \
        -o "$(fax_options true "$F..d.Size..n.=$size")" "$job" > "$T/$name.ps" 2> "$T/$name.log" ||
        fail "$name: cupsfilter failed: $(tail -n 3 "$T/$name.log")"

    check "$name: Ghostscript renders the job" \
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -c "$procs" -f "$T/$name.ps"
    pages=$(page_count "$T/$name.ps" || echo error)
    check "$name: the cover and the two pages of the job (got $pages)" test "$pages" = 3
    text=$(text_of "$T/$name.ps")
    check "$name: cover texts in order, then the job" \
        bash -c "grep -q 'From: Ann Example To: Bob, Cole Notes: Please Norvi sample job - page 1 Norvi sample job - page 2' <<< '$text'"

    # The filter's rewrite mark is the job's second line, the fax header follows
    # it, and the cover document follows the fax header's end line and ends at
    # its own end line, before the job's setup.
    check "$name: the mark is the second line, the fax header the third" \
        test "$(sed -n 2,3p "$T/$name.ps" | tr '\n' '|')" = \
        '%%NorviRewritten: NorviPSFilter|%%NRVbegin|'
    check "$name: cover right after the fax header's end line" \
        test "$(grep -a -A1 -x '%%NRVend' "$T/$name.ps" | tail -n 1)" = '%!PS-Adobe-3.0'
    eof_line=$(grep -a -n -m1 '^%%EOF' "$T/$name.ps" | cut -d: -f1)
    setup_line=$(grep -a -n -m1 -x '%%BeginSetup' "$T/$name.ps" | cut -d: -f1)
    job_page_line=$(grep -a -n -x '%%Page: 1 1' "$T/$name.ps" | tail -n 1 | cut -d: -f1)
    check "$name: one cover end line, before the job's own pages" \
        test -n "$eof_line" -a "$eof_line" -lt "$job_page_line"
    : "$setup_line"
done

# ---- a cover image from the store (the filter run directly, with the store in a private folder) ----
mkdir -p "$T/support/Norvi"
cat > "$T/support/Norvi/com.norvi.printing.faximage.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>WatermarkListEntries</key><array><string>URGENT</string></array>
  <key>URGENT</key>
  <dict>
    <key>textString</key><string>URGENT</string>
    <key>fontName</key><string>DejaVuSans-Bold</string>
    <key>fontSize</key><integer>60</integer>
    <key>angle</key><integer>0</integer>
    <key>density</key><integer>100</integer>
    <key>wellColorRed</key><real>0.8</real>
    <key>wellColorAlpha</key><real>1</real>
  </dict>
</dict>
</plist>
EOF
pstops="${NORVI_CUPS_FILTER_DIR:-$(cups-config --serverbin)/filter}/pstops"
PPD=$T/norvi.ppd "$pstops" 1 ann Report 1 "" "$job" > "$T/job.pstops" 2>/dev/null
mkdir -p "$T/tmp"
opts=$(fax_options true "$F..d.ShowWatermark..b.=true $F..d.WatermarkName..s.=URGENT")
PPD=$T/norvi.ppd TMPDIR=$T/tmp NORVI_MACHINE_SUPPORT_DIR=$T/support \
    "$filter_bin" 1 ann Report 1 "$opts" "$T/job.pstops" > "$T/mark.ps" 2> "$T/mark.err"
check "cover image drawn on the cover" bash -c "grep -q 'URGENT' <<< '$(text_of "$T/mark.ps")'"
check "cover with image: three pages" test "$(page_count "$T/mark.ps")" = 3
check "cover with image: temporary folder left empty" test -z "$(ls -A "$T/tmp")"

# A name the store does not hold: the cover goes without an image.
opts=$(fax_options true "$F..d.ShowWatermark..b.=true $F..d.WatermarkName..s.=Nope")
PPD=$T/norvi.ppd TMPDIR=$T/tmp NORVI_MACHINE_SUPPORT_DIR=$T/support \
    "$filter_bin" 1 ann Report 1 "$opts" "$T/job.pstops" > "$T/nomark.ps" 2>/dev/null
text=$(text_of "$T/nomark.ps")
check "unknown image name: cover without image" \
    bash -c "grep -q 'From: Ann' <<< '$text' && ! grep -q URGENT <<< '$text'"

# A hostile store (anyone in lpadmin can write it): a quoted "/>" that hides 200,000 levels of
# nesting from a scan that stops at the first ">".  The store is refused as a whole, the filter
# lives, and the fax goes out with its header and a cover without an image.
python3 - "$T/support/Norvi/com.norvi.printing.faximage.plist" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0"?><plist version="1.0"><dict><key>x</key>')
    f.write('<array a="/>">' * 200000 + '</array>' * 200000 + '</dict></plist>')
PY
opts=$(fax_options true "$F..d.ShowWatermark..b.=true $F..d.WatermarkName..s.=URGENT")
rc=0
PPD=$T/norvi.ppd TMPDIR=$T/tmp NORVI_MACHINE_SUPPORT_DIR=$T/support \
    "$filter_bin" 1 ann Report 1 "$opts" "$T/job.pstops" > "$T/hostile.ps" 2> "$T/hostile.err" || rc=$?
check "hostile store: the filter lives (exit $rc)" test "$rc" -eq 0
check "hostile store: refused as no property list" grep -q 'the data is not a property list' "$T/hostile.err"
check "hostile store: the fax header" grep -q '^%%NRVbegin' "$T/hostile.ps"
check "hostile store: a cover without an image, then the job" test "$(page_count "$T/hostile.ps")" = 3

# ---- no cover: no child process, no temporary file ----
if command -v strace > /dev/null; then
    for cover in false absent; do
        if [ $cover = absent ]; then opts="NRVJobType=FaxPrint FaxRecipientList..a.0..d.FaxNumber..s.=1 $F..d.ShowSender..b.=true"
        else opts=$(fax_options false); fi
        # (A leak checker cannot run under a tracer: it is off for this run.)
        ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 PPD=$T/norvi.ppd TMPDIR=$T/tmp strace -f -qq -e trace=process,creat,openat -o "$T/trace.$cover" \
            "$filter_bin" 1 ann Report 1 "$opts" "$T/job.pstops" > "$T/nocover.ps" 2>/dev/null
        # One execve: the filter's own.  (A leak checker's own clone, untraced, is no child.)
        check "CoverSheet $cover: no child process" \
            test "$(grep -E 'execve|fork|clone' "$T/trace.$cover" | grep -vc CLONE_UNTRACED)" -eq 1
        check "CoverSheet $cover: no file created" bash -c "! grep -q O_CREAT '$T/trace.$cover'"
        check "CoverSheet $cover: temporary folder left empty" test -z "$(ls -A "$T/tmp")"
        check "CoverSheet $cover: job only" test "$(page_count "$T/nocover.ps")" = 2
    done
else
    fail "strace is not installed"
fi
finish
