#!/usr/bin/env bash
# The Paper Options pane end to end: norvi-print offscreen with the real plug-in, the fake printer
# defining custom paper types 1 and 3, the job printed through NorviPSFilter and through
# cupsfilter; then a printer that does not answer, and a PPD without "CustomType1".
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
plugins=$NORVI_BUILD_DIR/plugins
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
uri=socket://127.0.0.1:9100 # the printer URL derived from it: http://127.0.0.1

# The test PPD, naming a private copy of the filter for cupsfilter.
filter_bin=$(private_filter)
sed "s|0 NorviPSFilter\"|0 $filter_bin\"|" "$NORVI_SOURCE_DIR/tests/fixtures/paper-options.ppd" > "$T/paper.ppd"

# norvi-print NAME PPD ARGS...: a scripted run; stdout in $T/NAME.out, stderr in $T/NAME.err.
print_with() {
    local name=$1 ppd=$2
    shift 2
    "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --device-uri "$uri" --no-window --summary \
        --output "$T/$name.ps" "$@" "$job" > "$T/$name.out" 2> "$T/$name.err" ||
        fail "$name: norvi-print failed: $(tail -n 3 "$T/$name.err")"
}

# -------------------------------------------------- a printer defining custom types 1 and 3
start_printer --custom-paper-type "1:Heavy Card" --custom-paper-type "3:Recycled Blue"

# Every generic custom type is tried in the paper-type menu (none is there any more), then
# the printer's two names; the other six pop-ups get their second choice.
generic=()
for k in 1 2 3 4 5; do generic+=(--control "NPop:5001=Custom Type $k"); done
print_with custom "$T/paper.ppd" --screenshot "$T/shots" "${generic[@]}" \
    --control 'NPop:5001=Heavy Card' --control 'NPop:5001=Recycled Blue' \
    --control 'NPop:5011=Blank Sheet' --control 'NPop:5021=Tray 2' --control 'NPop:5031=Tray 2' \
    --control 'NPop:5041=Print Anyway' --control 'NPop:5051=Quality' --control 'NPop:5061=On'

check "the printer was asked for its custom paper types" \
    grep -qxF 'request /device.xml?custompapertypes=1' "$T/printer.log"
for k in 1 2 3 4 5; do
    check "the menu has no entry \"Custom Type $k\"" \
        grep -qF "cannot set control NPop:5001 to 'Custom Type $k'" "$T/custom.err"
done
check "the menu offers the printer's names for types 1 and 3" \
    bash -c "! grep -qE \"cannot set control NPop:5001 to '(Heavy Card|Recycled Blue)'\" '$T/custom.err'"
check "the other six pop-ups took their choices" bash -c "! grep -q 'cannot set control' <(grep -v 'NPop:5001' '$T/custom.err')"

# The summary: the seven options in the pane's order, the paper type under the printer's name.
grep -P '^summary\tPaper Options\t' "$T/custom.out" | cut -f3- > "$T/custom.summary" || true
printf '%s\t%s\n' 'Paper Type' 'Recycled Blue' 'Paper Mismatch' 'Print Anyway' \
    'Slip Sheet Source' 'Tray 2' 'Slip Sheets' 'Blank Sheet' 'Last Page Source' 'Tray 2' \
    'Optimize For' 'Quality' 'Edge-to-Edge Printing' 'On' > "$T/expected.summary"
check "summary lines in the pane's order" diff "$T/expected.summary" "$T/custom.summary"

chosen=(MediaType=CustomType3 Slipsheet=Blank NRVSlipSheetSource=Tray2 NRVLastPageSource=Tray2
    NRVMismatch=Continue NRVPrintingOptimization=Quality NRVEdgeToEdge=On)
for pair in "${chosen[@]}"; do
    check "job option $pair" grep -qxP "option\t${pair%%=*}\t${pair#*=}" "$T/custom.out"
done

# feature_code PPD KEYWORD CHOICE: the PostScript code of a choice in the PPD.
feature_code() { sed -n "s|^\*$2 $3/[^:]*: \"\(.*\)\"\$|\1|p" "$1"; }

# has_feature FILE KEYWORD CHOICE: the choice's feature comment, then its code.
has_feature() {
    local code
    code=$(feature_code "$T/paper.ppd" "$2" "$3")
    [ -n "$code" ] && grep -A1 -xF "%%BeginFeature: *$2 $3" "$1" | grep -qF -- "$code"
}
for pair in "${chosen[@]}"; do
    check "norvi-print's job holds the feature code of $pair" has_feature "$T/custom.ps" "${pair%%=*}" "${pair#*=}"
done

# The same job options through CUPS: cupsfilter runs pstops (which writes the feature code of
# the marked choices) and then NorviPSFilter.
options=$(grep -P '^option\t' "$T/custom.out" | cut -f2- | while IFS=$'\t' read -r name value; do
    printf "%s='%s' " "$name" "${value//\'/\\\'}"
done)
cupsfilter -p "$T/paper.ppd" -e -m printer/norvi -U ann -t Report -o "$options" "$job" \
    > "$T/custom.cups" 2> "$T/custom.cups.log" || fail "cupsfilter failed: $(tail -n 3 "$T/custom.cups.log")"
for pair in "${chosen[@]}"; do
    check "cupsfilter's job holds the feature code of $pair" has_feature "$T/custom.cups" "${pair%%=*}" "${pair#*=}"
done

check "picture of the pane" bash -c "head -c 8 '$T/shots/NorviPaperOptions.png' | od -An -tx1 | grep -q '89 50 4e 47'"
# Kept for a person to look at.
shot=$NORVI_BUILD_DIR/screenshots/NorviPaperOptions-custom-types.png
mkdir -p "$(dirname "$shot")" 2>/dev/null && cp "$T/shots/NorviPaperOptions.png" "$shot" 2>/dev/null &&
    echo "picture of the pane: $shot" || echo "note: cannot keep the picture in $shot"

# -------------------------------------------------- a PPD without CustomType1: no question
grep -v '^\*MediaType CustomType1/' "$T/paper.ppd" > "$T/no-type1.ppd"
# Other plug-ins in the folder (Troubleshooting) ask the printer for pages of their own.
requests_before=$(grep -cF 'request /device.xml?custompapertypes=1' "$T/printer.log" || true)
print_with no-type1 "$T/no-type1.ppd" --control 'NPop:5001=Custom Type 4'
sleep 0.2
check "a paper-type list without CustomType1 never asks the printer for custom types" \
    test "$(grep -cF 'request /device.xml?custompapertypes=1' "$T/printer.log" || true)" -eq "$requests_before"
check "... and keeps the PPD's custom types" grep -qxP 'option\tMediaType\tCustomType4' "$T/no-type1.out"
stop_printer

# -------------------------------------------------- a printer that does not answer
# Echo requests go unanswered in this namespace; nothing listens on the web port.
sysctl -q -w net.ipv4.icmp_echo_ignore_all=1

# Each line of stderr with the milliseconds since the epoch in front; the lifecycle lines
# (NORVI_PDE_DEBUG) show how long the pane's initialisation took.
stamp() { while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done; }
NORVI_PDE_DEBUG=1 "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$T/paper.ppd" --device-uri "$uri" \
    --no-window --summary --output "$T/silent.ps" --control 'NPop:5001=Custom Type 2' "$job" \
    > "$T/silent.out" 2> >(stamp > "$T/silent.err") || fail "silent printer: norvi-print failed"
ended=${EPOCHREALTIME/./}
wait # for the stamping of stderr
prologue=$(grep -m1 'paperoptions: MyPrologue ' "$T/silent.err" | cut -d' ' -f1)
initialise=$(grep -m1 'paperoptions: MyInitialize ' "$T/silent.err" | cut -d' ' -f1)
elapsed_ms=$(((initialise - prologue) / 1000))
run_ms=$(((ended - prologue) / 1000))
echo "pane initialisation with a silent printer: $elapsed_ms ms (the run: $run_ms ms)"
check "the pane is ready within the reachability bound (1 s, with 0.5 s to spare): $elapsed_ms ms" \
    test "$elapsed_ms" -le 1500
# The question goes on behind the pane; the scripted run prints only once it has its answer.
check "... and the scripted run waited for the echo reply before printing: $run_ms ms" \
    test "$run_ms" -ge 150
check "the PPD's generic custom types are offered" \
    bash -c "! grep -q 'cannot set control NPop:5001' '$T/silent.err'"
check "... and chosen" grep -qxP 'summary\tPaper Options\tPaper Type\tCustom Type 2' "$T/silent.out"
check "... and printed" has_feature "$T/silent.ps" MediaType CustomType2
finish
