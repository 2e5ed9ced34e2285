#!/usr/bin/env bash
# norvi-print offscreen: the test plug-in loaded from the build's plug-in
# folder, a control changed by script, the job printed to a file through the
# real NorviPSFilter; then the options, the filter's output, the pictures,
# the plug-in's exports and the installed files.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
plugins=$NORVI_BUILD_DIR/plugins
ppd=$NORVI_SOURCE_DIR/tests/fixtures/norvi-test.ppd
job=$NORVI_SOURCE_DIR/samples/sample-job.ps

for option in --ppd --device-uri --queue-name --printer --set --output --control --no-window --summary \
    --screenshot --plugin-dir --help --pane --select --select-row --press --type; do
    check "--help documents $option" bash -c "'$NORVI_PRINT' --help | grep -q -- '$option'"
done

# The plug-in's shared object exports its factory and nothing else.
exports=$(nm -D --defined-only "$plugins/NorviTestPane.plugin/NorviTestPane.so" | awk '$2 ~ /^[A-Z]$/ {print $3}')
check "the plug-in exports only its factory" test "$exports" = MyCFPlugInFactory

# A scripted run: Grayscale chosen in the pane's pop-up, the box checked.
"$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --device-uri socket://127.0.0.1:9100 \
    --set NRVJobType=SecurePrint --set NRVJobName=Q3 --set NRVJobPassword=1234 \
    --control NTST:11=Grayscale --control NTST:30=1 \
    --no-window --summary --screenshot "$T/shots" --output "$T/out.ps" "$job" \
    > "$T/stdout" 2> "$T/stderr" || fail "scripted run failed: $(tail -n 3 "$T/stderr")"

check "summary line of the pane" grep -qxP 'summary\tTest Pane\tColour\tGrayscale' "$T/stdout"
check "the control's choice became a PPD option" grep -qxP 'option\tNRVColor\tGray' "$T/stdout"
check "presets kept" grep -qxP 'option\tNRVJobType\tSecurePrint' "$T/stdout"
check "structured ticket entries flattened" \
    grep -qxP 'option\tcom\.norvi\.test\.PaneState\.\.d\.Stapled\.\.b\.\ttrue' "$T/stdout"
check "feature code of the changed choice" grep -qxF '%%BeginFeature: *NRVColor Gray' "$T/out.ps"
check "the filter inserted the job name after the job type's feature" \
    bash -c "grep -A2 -xF '%%BeginFeature: *NRVJobType SecurePrint' '$T/out.ps' | grep -qxF '   userdict /norvi\$pdejobname (Q3) put'"
check "the filter inserted the password" grep -qxF '   userdict /norvi$pdejobpassword (1234) put' "$T/out.ps"
for png in NorviTestPane Summary; do
    check "picture $png.png" bash -c "head -c 8 '$T/shots/$png.png' | od -An -tx1 | grep -q '89 50 4e 47'"
done
check "the output renders in Ghostscript" \
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage \
    -c '/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop' -f "$T/out.ps"

# Without the pane's option the pane does not apply: no summary, the PPD default goes out.
sed 's/NRVColor/NRVColour/g' "$ppd" > "$T/other.ppd"
"$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$T/other.ppd" --no-window --summary --output "$T/other.ps" "$job" \
    > "$T/other.stdout" 2>/dev/null || fail "run on the other PPD failed"
check "a pane that does not apply adds no summary" bash -c "! grep -q '^summary' '$T/other.stdout'"

# Scripted actions: a list row, a modal dialog typed into (a letter refused) and closed by OK.
"$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --no-window --summary --output "$T/script.ps" \
    --pane NorviTestPane --select NTST:60=Magenta --press NTST:50 --type NTST:61=4x2 --press ok \
    "$job" > "$T/script.stdout" 2> "$T/script.stderr" || fail "actions run failed: $(tail -n 3 "$T/script.stderr")"
check "the list's choice reached the pane" grep -qxP 'option\tcom\.norvi\.test\.PaneState\.\.d\.Ink\.\.s\.\tMagenta' "$T/script.stdout"
check "the modal dialog's field, without the refused key" \
    grep -qxP 'option\tcom\.norvi\.test\.PaneState\.\.d\.Dialog\.\.s\.\tOK:42' "$T/script.stdout"

# A modal dialog nothing closes is cancelled; an unknown control stops the run with status 2.
if timeout 60 "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --no-window --output "$T/open.ps" \
    --pane NorviTestPane --press NTST:50 --type NTST:61=1 "$job" > /dev/null 2>&1; then status=0; else status=$?; fi
check "an open modal dialog is cancelled at the end: printed" test "$status" -eq 0
if timeout 60 "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --no-window --output "$T/bad.ps" \
    --pane NorviTestPane --press NTST:50 --press NTST:77 "$job" > /dev/null 2> "$T/bad.stderr"; then status=0; else status=$?; fi
check "unknown control: exit 2" test "$status" -eq 2
check "unknown control: the message names it and the window" \
    grep -qF 'norvi-print: --press NTST:77: no control NTST:77 in the window "Options"' "$T/bad.stderr"

# Errors.
if "$NORVI_PRINT" --bogus > /dev/null 2>&1; then status=0; else status=$?; fi
check "unknown option: exit 2" test "$status" -eq 2
if "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --no-window "$job" > /dev/null 2>&1; then status=0; else status=$?; fi
check "embedded printer without --output: exit 3" test "$status" -eq 3
if "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --no-window --output "$T/x.ps" "$T/missing.ps" \
    > /dev/null 2>&1; then status=0; else status=$?; fi
check "missing document: exit 3" test "$status" -eq 3

# cmake --install puts the program and the sample job in place; the test plug-in stays out.
DESTDIR=$T/root cmake --install "$NORVI_BUILD_DIR" > "$T/install.log" 2>&1 || fail "install failed"
check "norvi-print installed" bash -c "find '$T/root' -path '*/bin/norvi-print' -type f | grep -q ."
check "sample job installed" bash -c "find '$T/root' -path '*/share/norvi/samples/sample-job.ps' | grep -q ."
check "the test plug-in is not installed" bash -c "! find '$T/root' -name 'NorviTestPane.plugin' | grep -q ."
finish
