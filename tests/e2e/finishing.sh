#!/usr/bin/env bash
# The Finishing pane end to end: a script sets the booklet (right to left, page borders,
# gutter 30, creep at the slider's top) on an 8-page job in norvi-print, which prints it
# through NorviPSFilter.  Ghostscript renders every sheet side: each holds the right two pages
# in the right halves.  The same settings typed as job options through CUPS's cupsfilter with
# the sample PPD give the same imposed sheets.  Pictures of the pane land in
# $NORVI_BUILD_DIR/screenshots/finishing for a person to look at.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
pages_py="python3 $(dirname "$0")/booklet_pages.py"
procs='/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop'
shots=$NORVI_BUILD_DIR/screenshots/finishing

# sides FILE: one line per rendered sheet side, each half as PAGE + orientation mark.
sides() {
    local dir=$T/r-$(basename "$1")
    rm -rf "$dir" && mkdir "$dir"
    timeout 120 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 \
        -sOutputFile="$dir/side-%03d.ppm" -c "$procs" -f "$1" > "$dir.gs" 2>&1 ||
        { echo "ghostscript failed: $(head -n 5 "$dir.gs")"; return; }
    $pages_py sides 72 "$dir"/side-*.ppm
}
# halves: the page and orientation of each half, without positions and border marks.
halves() { sed -E 's/\+?:[0-9]+-[0-9]+//g'; }

$pages_py job 8 > "$T/job8.ps"
rm -rf "$shots"
timeout 120 "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" \
    --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
    --control NFin:4006=1 --control NFin:4007=1 --control NFin:4009=1 \
    --control NFin:4030=30 --control NFin:4040=10 \
    --no-window --summary --screenshot "$shots" --output "$T/dialog.ps" "$T/job8.ps" \
    > "$T/stdout" 2> "$T/stderr" || fail "norvi-print failed: $(tail -n 3 "$T/stderr")"
for o in "NRVEnableBooklet	True" "NRVRightToLeft	True" "NRVPrintPageBorders	True" \
    "NRVGutter	30" "NRVCreep	10"; do
    check "job option ${o%%	*}" grep -qxF "option	$o" "$T/stdout"
done
check "summary: booklet on" grep -qxP 'summary\tFinishing\t.*booklet\tOn' "$T/stdout"

dialog_sides=$(sides "$T/dialog.ps")
check "norvi-print: right to left, every page in its half" \
    test "$(halves <<< "$dialog_sides")" = "$(printf '%s\n' '5b 4b' '3b 6b' '7b 2b' '1b 8b')"
check "norvi-print: the gutter of 30 points between the halves" \
    bash -c "head -n 1 <<< '$dialog_sides' | grep -q ':15-381 .*:411-777'"

# A5, the PPD's last real size, as the booklet's paper: the sheets the filter makes are A5.
timeout 120 "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" \
    --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" --control NFin:4006=1 --control NFin:4050=A5 \
    --no-window --summary --output "$T/a5.ps" "$T/job8.ps" > "$T/a5.out" 2> "$T/a5.err" ||
    fail "norvi-print with A5 failed: $(tail -n 3 "$T/a5.err")"
check "A5 booklet: job option" grep -qxF "option	NRVTargetPaperSize	6" "$T/a5.out"
check "A5 booklet: summary" grep -qxP 'summary\tFinishing\tBooklet paper\tA5' "$T/a5.out"
# sheet_size FILE: WIDTHxHEIGHT in points of the first sheet side Ghostscript renders.
sheet_size() {
    timeout 120 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dLastPage=1 \
        -sOutputFile=- -c "$procs" -f "$1" 2> /dev/null | head -c 200 | grep -av '^#' |
        sed -n '2{s/ /x/;p}'
}
check "A5 booklet: the filter's sheets are A5" test "$(sheet_size "$T/a5.ps")" = 420x595

# The same settings through CUPS with the sample PPD.
filter_bin=$(private_filter)
make_ppd "$T/norvi.ppd" "$filter_bin"
cupsfilter -p "$T/norvi.ppd" -e -m printer/norvi -U ann -t Report \
    -o "NRVEnableBooklet=True NRVRightToLeft=True NRVPrintPageBorders=True NRVGutter=30 NRVCreep=10" \
    "$T/job8.ps" > "$T/cups.ps" 2> "$T/cups.log" || fail "cupsfilter failed: $(tail -n 3 "$T/cups.log")"
check "cupsfilter: the same imposed sheets" test "$(sides "$T/cups.ps")" = "$dialog_sides"

check "picture of the pane" bash -c "head -c 8 '$shots/NorviFinishing.png' | od -An -tx1 | grep -q '89 50 4e 47'"
finish
