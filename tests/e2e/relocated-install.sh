#!/usr/bin/env bash
# An installation given another prefix at install time (`cmake --install --prefix`), staged
# under a private root: norvi-print run from there loads the plug-ins and prints the sample
# job installed beside it, with no option or variable naming them; the variables still win.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen NORVI_STATUS_MONITOR_DIR=$T/no-monitor
unset NORVI_PLUGIN_DIR NORVI_SAMPLE_JOB

DESTDIR=$T/root cmake --install "$NORVI_BUILD_DIR" --prefix /opt/norvi-moved > "$T/install.log" 2>&1 ||
    fail "install failed: $(tail -n 3 "$T/install.log")"
top=$T/root/opt/norvi-moved
check "norvi-print under the prefix" test -x "$top/bin/norvi-print"
check "the desktop entry under the prefix is valid" \
    desktop-file-validate "$top/share/applications/norvi-print.desktop"
check "the manual pages under the prefix" \
    test -f "$top/share/man/man1/norvi-print.1" -a -f "$top/share/man/man8/NorviPSFilter.8"
check "the icon under the prefix" test -f "$top/share/icons/hicolor/scalable/apps/norvi-print.svg"
# The filter side stays where CUPS looks for it; norvi-print is told where the staged one is.
filter=$T/root$(cups-config --serverbin)/filter/NorviPSFilter
check "the filter in CUPS's folder, not under the prefix" test -x "$filter"
ppd=$T/root/usr/share/ppd/norvi/norvi-c4500.ppd

# The staged sample job, told apart from any other installation's.
sed -i 's/^%%Title: .*/%%Title: staged sample job/' "$top/share/norvi/samples/sample-job.ps"

plugins=(NorviFinishing NorviImaging NorviJobType NorviPaperOptions NorviTroubleshooting)
run() {
    local name=$1
    shift
    NORVI_FILTER=$filter "$@" "$top/bin/norvi-print" --ppd "$ppd" --no-window \
        --screenshot "$T/$name" --output "$T/$name.ps" > "$T/$name.out" 2> "$T/$name.err"
}
run moved env || fail "norvi-print from the moved prefix failed: $(tail -n 3 "$T/moved.err")"
for p in "${plugins[@]}"; do
    check "the $p pane loaded from the prefix" test -s "$T/moved/$p.png"
done
check "the sample job beside the program was printed" grep -qxF '%%Title: staged sample job' "$T/moved.ps"
check "the job went through the filter" grep -q 'userdict /norvi' "$T/moved.ps"

# The variables still name other places.
mkdir "$T/no-plugins"
printf '%%!PS-Adobe-3.0\n%%%%Title: elsewhere\n%%%%Pages: 1\n%%%%Page: 1 1\nshowpage\n%%%%EOF\n' > "$T/other.ps"
run overridden env NORVI_PLUGIN_DIR="$T/no-plugins" NORVI_SAMPLE_JOB="$T/other.ps" ||
    fail "norvi-print with the variables set failed: $(tail -n 3 "$T/overridden.err")"
check "NORVI_PLUGIN_DIR wins: no pane" bash -c "! ls '$T/overridden'/Norvi*.png 2> /dev/null | grep -q ."
check "NORVI_SAMPLE_JOB wins" grep -qxF '%%Title: elsewhere' "$T/overridden.ps"
finish
