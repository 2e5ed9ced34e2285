#!/usr/bin/env bash
# norvi-print through a real cupsd: a private scheduler on a local socket
# (no network, no browsing) with a queue for the test PPD writing to a file.
# The dialog sends the job with cupsPrintFile; cupsd adds the feature code
# and runs CUPS's own filters and then NorviPSFilter.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen
start_cupsd "$T"

touch "$T/out.ps"
chmod 0666 "$T/out.ps"
lpadmin -p Office -E -v "file://$T/out.ps" -P "$NORVI_SOURCE_DIR/tests/fixtures/norvi-test.ppd" 2>/dev/null \
    || fail "lpadmin failed: $(tail -n 3 "$T/log/error_log")"

"$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer Office \
    --set NRVJobType=SecurePrint --set NRVJobName=Q3 --set NRVJobPassword=0123 \
    --control NTST:11=2 --control NTST:30=1 --no-window --summary \
    "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/stdout" 2> "$T/stderr" \
    || fail "norvi-print failed: $(tail -n 3 "$T/stderr")"
check "the queue came from CUPS with its PPD" grep -qxP 'summary\tTest Pane\tColour\tGrayscale' "$T/stdout"

# The job is done when the file device has the filter's output (at most 60 s).
for _ in $(seq 1 120); do
    grep -q '%%EOF' "$T/out.ps" 2>/dev/null && break
    sleep 0.5
done
check "cupsd emitted the feature code of the pane's choice" grep -qxF '%%BeginFeature: *NRVColor Gray' "$T/out.ps"
check "the filter read the options (job name after the job type's feature)" \
    bash -c "grep -A2 -xF '%%BeginFeature: *NRVJobType SecurePrint' '$T/out.ps' | grep -qxF '   userdict /norvi\$pdejobname (Q3) put'"
check "a password with a leading zero arrives whole" grep -qxF '   userdict /norvi$pdejobpassword (0123) put' "$T/out.ps"
check "structured entries reached the filter's options" \
    grep -qF 'com.norvi.test.PaneState..d.Stapled..b.' "$T/log/error_log"
finish
