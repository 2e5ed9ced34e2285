#!/usr/bin/env bash
# Booklets rendered by Ghostscript: every sheet side must hold the right two
# source pages in the right halves, in booklet order, with blank pagelets
# blank; right-to-left, page borders, gutter and creep must show on the
# sheet.  Fixture pages are solid colours with a grey band on their left edge
# (booklet_pages.py), so a pagelet shows its page and which way it is turned.
# The spooler hears of every sheet side (PAGE: lines, as many as "%%Pages:"
# says); bad jobs end with exit 0, a warning and the user's job printable as
# it is.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
pages_py="python3 $(dirname "$0")/booklet_pages.py"
make_ppd "$T/n.ppd"
export PPD=$T/n.ppd NORVI_STATUS_MONITOR_DIR=$T/none
portrait="com.apple.print.PrintSettings.PMOrientation..n.=1"
# The accounting procedures the rewriter calls live in the printer; Ghostscript
# gets a stand-in.
procs='/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop'
dpi=72

# booklet NAME OPTIONS JOB: the filter's booklet output for JOB in $T/NAME.out.ps,
# its exit status in rc.
booklet() {
    local name=$1 options=$2 job=$3
    if timeout 120 bash -c 'exec -a Office "$0" 42 ann Report 1 "$1" "$2"' "$NORVI_FILTER" \
        "NRVEnableBooklet=true $options" "$job" > "$T/$name.out.ps" 2> "$T/$name.err"; then
        rc=0
    else
        rc=$?
    fi
}

# sides NAME: one line per rendered sheet side (see booklet_pages.py).
sides() {
    local name=$1
    rm -rf "$T/r-$name" && mkdir "$T/r-$name"
    timeout 120 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r$dpi \
        -sOutputFile="$T/r-$name/side-%03d.ppm" -c "$procs" -f "$T/$name.out.ps" > "$T/$name.gs" 2>&1 ||
        { echo "ghostscript failed: $(head -n 5 "$T/$name.gs")"; return; }
    $pages_py sides $dpi "$T/r-$name"/side-*.ppm
}

# side_lines N [COPIES]: the PAGE: lines of a booklet of N sheet sides, COPIES
# (default 1) of each.
side_lines() { for s in $(seq "$1"); do echo "PAGE: $s ${2:-1}"; done; }

# expect_sides NAME OPTIONS JOB EXPECTED...: each sheet side as expected, one
# PAGE: line per sheet side, no warning.
expect_sides() {
    local name=$1 options=$2 job=$3
    shift 3
    booklet "$name" "$options" "$job"
    local got expected
    got=$(sides "$name")
    expected=$(printf '%s\n' "$@")
    if [ "$got" = "$expected" ] && [ "$rc" -eq 0 ] && ! grep -qE '^(WARNING|ERROR):' "$T/$name.err" &&
        [ "$(grep '^PAGE:' "$T/$name.err")" = "$(side_lines $#)" ]; then
        pass "$name"
    else
        fail "$name: exit $rc, got"$'\n'"$got"$'\n'"expected"$'\n'"$expected"$'\n'"$(cat "$T/$name.err")"
    fi
}

for n in 1 3 5 8 12; do $pages_py job $n > "$T/job$n.ps"; done

# The spooler's page count is the sheet sides, as "%%Pages:" says and as
# the output's "%%Page:" entries are, each PAGE: line with the copies the
# printer makes of it (the job's own count of copies).
for n in 1 3 5 8 12; do
    for copies in 1 3; do
        sed "1a %RBINumCopies: $copies" "$T/job$n.ps" > "$T/copies$n-$copies.ps"
        booklet "count$n-$copies" "$portrait" "$T/copies$n-$copies.ps"
        out="$T/count$n-$copies.out.ps"
        sides=$(((n + 3) / 4 * 2))
        check "$n pages, $copies copies: $sides PAGE: lines, as %%Pages: says" bash -c "[ $rc -eq 0 ] &&
            grep -qx '%%Pages: $sides' '$out' && [ \"\$(grep -ac '^%%Page: ' '$out')\" -eq $sides ] &&
            [ \"\$(grep '^PAGE:' '$T/count$n-$copies.err')\" = \"$(side_lines $sides "$copies")\" ]"
    done
done

# Booklet order, portrait pages upright (band on top); sheet coordinates in
# points from the top: margins 15, gutter 24, pagelet 369 tall.
expect_sides "1 page: three blank pagelets" "$portrait" "$T/job1.ps" \
    "- -" "- 1t:408-777"
expect_sides "5 pages: 6 to 8 blank" "$portrait" "$T/job5.ps" \
    "4t:15-384 5t:408-777" "- 3t:408-777" "2t:15-384 -" "- 1t:408-777"
expect_sides "8 pages" "$portrait" "$T/job8.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"
expect_sides "12 pages" "$portrait" "$T/job12.ps" \
    "6t:15-384 7t:408-777" "8t:15-384 5t:408-777" "4t:15-384 9t:408-777" \
    "10t:15-384 3t:408-777" "2t:15-384 11t:408-777" "12t:15-384 1t:408-777"

# Without a portrait orientation the pagelets are turned (band at the bottom).
expect_sides "landscape: pagelets turned" "" "$T/job8.ps" \
    "4b:15-384 5b:408-777" "6b:15-384 3b:408-777" "2b:15-384 7b:408-777" "8b:15-384 1b:408-777"

# Right to left: halves swapped, portrait pages still upright.
expect_sides "right to left, portrait" "NRVRightToLeft=true $portrait" "$T/job8.ps" \
    "5t:15-384 4t:408-777" "3t:15-384 6t:408-777" "7t:15-384 2t:408-777" "1t:15-384 8t:408-777"
expect_sides "right to left, landscape" "NRVRightToLeft=true" "$T/job8.ps" \
    "5b:15-384 4b:408-777" "3b:15-384 6b:408-777" "7b:15-384 2b:408-777" "1b:15-384 8b:408-777"

# Page borders: a black frame around each source page, none on blank pagelets.
expect_sides "page borders" "NRVPrintPageBorders=true $portrait" "$T/job5.ps" \
    "4t+:15-384 5t+:408-777" "- 3t+:408-777" "2t+:15-384 -" "- 1t+:408-777"

# Gutter 120: pagelets 321 tall, 120 apart, still on the outer margins.
expect_sides "gutter 120" "NRVGutter=120 $portrait" "$T/job8.ps" \
    "4t:15-336 5t:456-777" "6t:15-336 3t:456-777" "2t:15-336 7t:456-777" "8t:15-336 1t:456-777"

# Creep 1 point per sheet over 3 sheets: total 2 widens the gutter to 26
# (pagelets 368 tall); the innermost sheet moves 1 towards the fold, the
# others none (whole points).
expect_sides "creep 10 tenths" "NRVCreep=10 $portrait" "$T/job12.ps" \
    "6t:16-384 7t:408-776" "8t:16-384 5t:408-776" "4t:15-383 9t:409-777" \
    "10t:15-383 3t:409-777" "2t:15-383 11t:409-777" "12t:15-383 1t:409-777"
# Creep 40 tenths (beyond the pane's slider) over 12 pages: total 8 widens
# the gutter to 32 (pagelets 365 tall); the sheets move 4, 2 and 0 towards
# the fold, innermost first.
expect_sides "creep 40 tenths" "NRVCreep=40 $portrait" "$T/job12.ps" \
    "6t:19-384 7t:408-773" "8t:19-384 5t:408-773" "4t:17-382 9t:410-775" \
    "10t:17-382 3t:410-775" "2t:15-380 11t:412-777" "12t:15-380 1t:412-777"
# Gutter 500: the pagelets still have 131 points each, so nothing is
# limited and nobody is warned.
expect_sides "gutter 500" "NRVGutter=500 $portrait" "$T/job8.ps" \
    "4t:15-146 5t:646-777" "6t:15-146 3t:646-777" "2t:15-146 7t:646-777" "8t:15-146 1t:646-777"
# A gutter or a creep that would use up the 762 points between the margins
# is limited to what leaves the pages room (gutter plus total creep 761),
# with a warning that names the value used; the sheets still render.
booklet gutter800 "NRVGutter=800 $portrait" "$T/job8.ps"
check "gutter 800: limited with a warning" bash -c "[ $rc -eq 0 ] &&
    grep -qE '^WARNING: NRVGutter 800 .*no room.*; using 761$' '$T/gutter800.err' &&
    grep -q ' 15 15 761 0 false false 2 N3DBMi' '$T/gutter800.out.ps'"
booklet creep4000 "NRVCreep=4000 $portrait" "$T/job12.ps"
check "creep 4000 tenths: limited with a warning" bash -c "[ $rc -eq 0 ] &&
    grep -qE '^WARNING: NRVCreep 4000 .*no room.*; using 3689$' '$T/creep4000.err' &&
    grep -q ' 15 15 761 0 false false 2 N3DBMi' '$T/creep4000.out.ps'"
check "creep 4000 tenths: renders every side" bash -c "$(declare -f sides); T='$T' procs='$procs' dpi=$dpi pages_py='$pages_py' sides creep4000 | wc -l | grep -qx 6"

# The job as CUPS hands it over: through CUPS's pstops first.
pstops="${NORVI_CUPS_FILTER_DIR:-$(cups-config --serverbin)/filter}/pstops"
"$pstops" 42 ann Report 1 "" "$T/job8.ps" > "$T/pstops8.ps" 2> /dev/null
expect_sides "8 pages through pstops" "$portrait" "$T/pstops8.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"

# Plain PostScript pages that reset the matrix (initmatrix, setmatrix of
# the default or of a matrix read with currentmatrix), the clip
# (initclip), the graphics state (initgraphics) or the page device, erase
# the page (erasepage) or lay themselves out from the device's page size
# (currentpagedevice): each still in its half, the other half kept.  The
# page size read matters on sheets of another size than the page.
$pages_py job 8 --resets > "$T/resets8.ps"
expect_sides "8 pages resetting the device" "$portrait" "$T/resets8.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"
expect_sides "8 pages resetting the device, on Tabloid sheets" "NRVTargetPaperSize=3 $portrait" \
    "$T/resets8.ps" \
    "4t:15-600 5t:624-1209" "6t:15-600 3t:624-1209" "2t:15-600 7t:624-1209" "8t:15-600 1t:624-1209"
# Pages that print a copy of themselves with copypage: no sheet side of
# their own for the copy, the booklet's sides as they are.
$pages_py job 8 --copypage > "$T/copypage8.ps"
expect_sides "8 pages making copies with copypage" "$portrait" "$T/copypage8.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"

# A PDF as CUPS hands it over: through its PDF-to-PostScript chain, whose
# page descriptions save the state before each page, restore it after
# showpage and compare the page device's size with their own.
ps2pdf "$T/job8.ps" "$T/job8.pdf"
cupsfilter -p "$PPD" -m application/vnd.cups-postscript "$T/job8.pdf" > "$T/pdf8.ps" 2> /dev/null
expect_sides "8 PDF pages through CUPS" "$portrait" "$T/pdf8.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"
# On Tabloid sheets (the PPD's third size) the Letter pages keep their halves.
expect_sides "8 PDF pages on Tabloid sheets" "NRVTargetPaperSize=3 $portrait" "$T/pdf8.ps" \
    "4t:15-600 5t:624-1209" "6t:15-600 3t:624-1209" "2t:15-600 7t:624-1209" "8t:15-600 1t:624-1209"

# A text job through CUPS's text chain: page k shows k lines of text, at the
# top of its half.  Its text is placed by setting back the matrix read at the
# start of each text object (currentmatrix, setmatrix).
$pages_py text 8 > "$T/text8.txt"
cupsfilter -p "$PPD" -m application/vnd.cups-postscript "$T/text8.txt" > "$T/text8.ps" 2> /dev/null
booklet text8 "$portrait" "$T/text8.ps"
rm -rf "$T/r-text8" && mkdir "$T/r-text8"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r$dpi -sOutputFile="$T/r-text8/side-%03d.ppm" \
    -c "$procs" -f "$T/text8.out.ps" > "$T/text8.gs" 2>&1
got=$($pages_py inksides $dpi "$T/r-text8"/side-*.ppm | sed -E 's/:[0-9]+-[0-9]+//g')
expected=$(printf '%s\n' "4 5" "6 3" "2 7" "8 1")
check "8 text pages through CUPS" test "$got" = "$expected"
check "8 text pages: every half's text inside it" \
    bash -c "$pages_py inksides $dpi '$T/r-text8'/side-*.ppm | tr ' ' '\n' | awk -F'[:-]' '\$2 < 15 || (\$2 < 396 && \$3 > 384) || (\$2 >= 396 && \$2 < 408) || \$3 > 777 { bad = 1 } END { exit bad }'"

# A page without page setup gets a pagelet of its own, placed like the others.
$pages_py job 3 --no-setup 2 > "$T/nosetup.ps"
expect_sides "page without page setup" "$portrait" "$T/nosetup.ps" \
    "2t:15-384 3t:408-777" "- 1t:408-777"

# Two trailers: no trailer is written, the pages are all there.
$pages_py job 8 --two-trailers > "$T/trailers.ps"
expect_sides "two trailers" "$portrait" "$T/trailers.ps" \
    "4t:15-384 5t:408-777" "6t:15-384 3t:408-777" "2t:15-384 7t:408-777" "8t:15-384 1t:408-777"
check "two trailers: output ends after the last pagelet" \
    bash -c "! grep -q '^%%Trailer' '$T/two trailers.out.ps' && tail -n 3 '$T/two trailers.out.ps' | grep -qx showpage"

# A job imposed twice is passed through with a warning: it prints as the
# first booklet did, its four sheet sides counted as pages.
booklet once "$portrait" "$T/job8.ps"
booklet twice "$portrait" "$T/once.out.ps"
check "already imposed: passed through" test "$(sides twice)" = "$(sides once)"
check "already imposed: one procedure set" test "$(grep -ac '%%NRV N3DBMIncluded' "$T/twice.out.ps")" -eq 1
check "already imposed: warned, sides counted" bash -c "grep -q '^WARNING: .*imposed already' '$T/twice.err' &&
    [ \"\$(grep -c '^PAGE: ' '$T/twice.err')\" -eq 4 ]"

# Jobs the imposer cannot index: silent, exit 0, the job passed through.
{ sed -n '1,/^%%BeginSetup/p' "$T/job5.ps"; sed -n '/^%%Page: 1 1/,$p' "$T/job5.ps"; } > "$T/bad-endsetup.ps"
grep -v '^%%EndPageSetup' "$T/job5.ps" > "$T/bad-endpagesetup.ps"
grep -v '^%%BeginProlog' "$T/job5.ps" > "$T/bad-prolog.ps"
head -c "$(($(wc -c < "$T/job5.ps") * 2 / 3))" "$T/job5.ps" > "$T/bad-truncated.ps"
sed -n '1,/^%%BeginPageSetup/p' "$T/job5.ps" | sed '$d' > "$T/bad-cut-before-setup.ps"
sed -n '1,/^%%BeginPageSetup/p' "$T/job5.ps" > "$T/bad-cut-in-setup.ps"
printf '%%' > "$T/bad-onebyte.ps"
: > "$T/bad-empty.ps"
head -c 100000 /dev/urandom > "$T/bad-binary.ps"
for f in "$T"/bad-*.ps; do
    name=$(basename "$f" .ps)
    booklet "$name" "$portrait" "$f"
    case $name in
    bad-truncated | bad-cut-before-setup) expected_err='^INFO: Booklet of [0-9]+ pages on 1 sheets$' ;;
    *) expected_err='^WARNING: this job cannot be imposed as a booklet \([a-z ]+\); its pages print as they are$' ;;
    esac
    check "$name: exit 0, told on stderr" bash -c "[ $rc -eq 0 ] && ! grep -q '^ERROR' '$T/$name.err' &&
        grep -qE '$expected_err' '$T/$name.err'"
done
# What reaches the printer is the rewritten job: the output of a plain
# (non-booklet) run plus the booklet lines the rewriter adds to the setup.
without_booklet_lines() { grep -av 'norvi\$booklet' "$1" | grep -av '^$' || true; }
for name in bad-endsetup bad-endpagesetup bad-prolog bad-cut-in-setup bad-onebyte bad-empty bad-binary; do
    bash -c 'exec -a Office "$0" 42 ann Report 1 "" "$1"' "$NORVI_FILTER" "$T/$name.ps" > "$T/$name.plain" 2>/dev/null
    check "$name: the job passed through whole" \
        cmp -s <(without_booklet_lines "$T/$name.out.ps") <(without_booklet_lines "$T/$name.plain")
done
check "one-byte job: that byte" test "$(cat "$T/bad-onebyte.out.ps")" = "%"
# A job cut inside its third page, in the middle of a line: three pages are
# imposed and the next pagelet's comments still start their own lines.
check "truncated job: pages up to the cut imposed" \
    bash -c "grep -a '^%%Page: ' '$T/bad-truncated.out.ps' | tr '\n' '|' | grep -qx '%%Page: 2 1|%%Page: 0 2|'"
check "truncated job: renders" bash -c "$(declare -f sides); T='$T' procs='$procs' dpi=$dpi pages_py='$pages_py' sides bad-truncated | head -n 1 | grep -q '^2t:15-384 -'"

# 100,000 pages: bounded time, every side written.
$pages_py job 100000 > "$T/big.ps"
start=$(date +%s)
booklet big "$portrait" "$T/big.ps"
check "100,000 pages: exit 0 within the time limit" test "$rc" -eq 0
check "100,000 pages: 50,000 sheet sides" test "$(grep -ac '^%%Page: ' "$T/big.out.ps")" -eq 50000
check "100,000 pages: innermost sheet first, outermost last" \
    bash -c "grep -a '^%%Page: ' '$T/big.out.ps' | sed -n '1p;\$p' | tr '\n' '|' | grep -qx '%%Page: 50000 1|%%Page: 100000 50000|'"
echo "100,000 pages imposed in $(($(date +%s) - start)) s"
finish
