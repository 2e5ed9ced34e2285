#!/usr/bin/env bash
# The Imaging pane end to end: norvi-print offscreen with the real plug-in on the sample PPD,
# printing through NorviPSFilter, against the fake printer: its downloaded colour modes
# naming or removing the placeholder colour corrections, its colour permissions and the
# colour-access PIN (typed, checked, stored per printer, offered next time, carried into the
# job), a printer that does not answer, and the colour adjustments dialog driven by the
# scripted mode.
#
# The pane asks the printer on its web port (80) of the device URI's host.  So that the fake
# printer can listen there, everything runs in a network namespace made here, with nothing but
# its own loopback.  Without the right to make one the script says so and exits 77 (skipped).
set -euo pipefail
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
# The product's plug-in bundles; the build's test plug-in (which sets NRVColor) stays out.
plugins=$T/plugins
mkdir "$plugins"
for bundle in "$NORVI_BUILD_DIR"/plugins/*.plugin; do
    [ "$(basename "$bundle")" = NorviTestPane.plugin ] || ln -s "$bundle" "$plugins/"
done
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
uri=socket://127.0.0.1:9100 # the printer URL derived from it: http://127.0.0.1
queue=Colour-Queue
user=$(id -un)

# print_as NAME PREFS ARGS...: a scripted run with the preference folder PREFS; stdout in
# $T/NAME.out, stderr in $T/NAME.err, the job in $T/NAME.ps; the exit status in $T/NAME.rc.
print_as() {
    local name=$1 prefs=$2
    shift 2
    local rc=0
    NORVI_USER_PREFERENCES_DIR=$prefs "$NORVI_PRINT" --plugin-dir "$plugins" \
        --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" --queue-name "$queue" --device-uri "$uri" \
        --no-window --summary --output "$T/$name.ps" "$@" "$job" \
        > "$T/$name.out" 2> "$T/$name.err" || rc=$?
    echo "$rc" > "$T/$name.rc"
}
rc_of() { cat "$T/$1.rc"; }
# option NAME KEY VALUE: the run's job carries option KEY with VALUE.
option() { grep -qxP "option\t$2\t$3" "$T/$1.out"; }
printed() { test "$(rc_of "$1")" -eq 0; }
# refused NAME: the run stopped because a scripted action could not be done (exit 2).
refused() { test "$(rc_of "$1")" -eq 2; }

# -------------------------------------------------- colour modes in slots 1 and 3
start_printer --log-auth --color-pin 7351 --color-mode "1:Office Vivid:RGB:Bright charts" \
    --color-mode "3:Press Proof:CMYK"
print_as modes "$T/prefs-modes" --screenshot "$T/shots" --pane NorviImaging \
    --control 'NTCL:4002=Press Proof'
check "the printer was asked for its colour modes" \
    grep -qxF 'request /downloadedvcds.html' "$T/printer.log"
check "a downloaded mode is offered under its name and chosen" option modes NRVColor CC_3
check "... and shown in the summary" \
    grep -qxP 'summary\tImaging\tColor Correction\tPress Proof' "$T/modes.out"
check "... and its feature code is in the job" \
    grep -qxF '%%BeginFeature: *NRVColor CC_3' "$T/modes.ps"
print_as removed "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=Custom Color 2'
check "a placeholder without a mode is gone from the menu" refused removed
print_as generic "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=Custom Color 1'
check "... and so is the generic name of a placeholder with one" refused generic
print_as slot1 "$T/prefs-modes" --pane NorviImaging --control NTCL:5000=1 \
    --control 'NTCL:6110=Office Vivid'
check "an RGB mode in an office slot" option slot1 NRVColor1 CC_1
check "... turns the advanced setup on" option slot1 NRVUseAdvancedSetup True
check "picture of the pane" bash -c "head -c 8 '$T/shots/NorviImaging.png' | od -An -tx1 | grep -q '89 50 4e 47'"
shot=$NORVI_BUILD_DIR/screenshots/NorviImaging-colour-modes.png
mkdir -p "$(dirname "$shot")" 2>/dev/null && cp "$T/shots/NorviImaging.png" "$shot" 2>/dev/null &&
    echo "picture of the pane: $shot" || echo "note: cannot keep the picture in $shot"

# -------------------------------------------------- a page with count 0
start_printer --log-auth --color-pin 7351 --color-mode-count 0 --color-mode "1:Office Vivid:RGB"
print_as count0 "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=Office Vivid'
check "count 0: no downloaded mode is offered" refused count0
print_as count0b "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=Custom Color 1'
check "count 0: every placeholder is removed" refused count0b
print_as count0c "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=SWOP Press'
check "count 0: the other choices stay" option count0c NRVColor PC_SWOPPress

# -------------------------------------------------- colour access
# No PIN set on the printer: no PIN field.
start_printer --log-auth
print_as nopin "$T/prefs-nopin" --pane NorviImaging --type NTCL:4050=1234
check "no PIN on the printer: no PIN field" refused nopin
check "... after asking with the stored PIN (the default)" \
    grep -qxF "auth /permissions.xml $user:7351" "$T/printer.log"

# A PIN that does not grant colour: only black and white.
start_printer --log-auth --color-pin 2468
print_as denied "$T/prefs-pin" --pane NorviImaging
check "a wrong PIN: slot 0 is black and white" option denied NRVColor BW

# The right PIN typed and checked: colour again, the typed PIN sent, stored and printed.
lines_before=$(grep -c '^auth /permissions.xml' "$T/printer.log" || true)
print_as apply "$T/prefs-pin" --pane NorviImaging --type NTCL:4050=2468 --press NTCL:4052
check "the apply button asks again with the typed PIN" \
    test "$(grep '^auth /permissions.xml' "$T/printer.log" | tail -n 1)" = "auth /permissions.xml $user:2468"
check "... once more than opening the pane" \
    test "$(grep -c '^auth /permissions.xml' "$T/printer.log")" -eq $((lines_before + 2))
check "... colour is back" option apply NRVColor Automatic
check "... the job carries the PIN" option apply NRVColorAccess 2468
check "... and the filter puts it into the job" \
    grep -qF 'userdict /norvi$color_pin 2468 put' "$T/apply.ps"
stored_pin() {
    grep -A1 "<key>defaultColorAccess_$queue</key>" "$T/prefs-pin/com.norvi.kvt.print.pde.imaging.plist" |
        grep -cF '<string>2468</string>'
}
check "the PIN is stored for this printer" test "$(stored_pin)" = 1

# Next time the stored PIN is offered (and sent) without typing.
print_as again "$T/prefs-pin" --pane NorviImaging
check "next time the stored PIN is sent" \
    test "$(grep '^auth /permissions.xml' "$T/printer.log" | tail -n 1)" = "auth /permissions.xml $user:2468"
check "... colour is allowed" option again NRVColor Automatic
check "... and the job carries it" grep -qF 'userdict /norvi$color_pin 2468 put' "$T/again.ps"

# A PIN the printer refuses (401 to it): the pane says so, the stored PIN stays and goes into
# the job.
start_printer --log-auth --color-pin 2468 --refuse-wrong-pin
print_as refusedpin "$T/prefs-pin" --pane NorviImaging --type NTCL:4050=1111 --press NTCL:4052 \
    --press ok
check "a refused PIN is told" grep -qF 'The printer refused this PIN' "$T/refusedpin.err"
check "... the refused PIN was the one asked with" \
    grep -qxF "auth /permissions.xml $user:1111" "$T/printer.log"
check "... the stored PIN stays" test "$(stored_pin)" = 1
check "... and the job carries it, not the refused one" option refusedpin NRVColorAccess 2468

# A user denied colour, whatever the PIN.
start_printer --log-auth --color-pin 2468 --color-denied-user "$user"
print_as user "$T/prefs-pin" --pane NorviImaging
check "a user denied colour prints black and white" option user NRVColor BW

# The permission flag missing: colour stays allowed.
start_printer --log-auth --color-pin 2468 --no-color-permission
print_as noflag "$T/prefs-noflag" --pane NorviImaging --control NTCL:4002=Automatic
check "without the permission flag colour stays allowed" option noflag NRVColor Automatic

# -------------------------------------------------- the colour adjustments dialog
start_printer --log-auth --color-pin 7351
print_as adjust "$T/prefs-modes" --pane NorviImaging --press NTCL:4030 \
    --control NTCL:3010=15 --control NTCL:3040=-10 --control NTCL:3001=1 --press ok
check "OK keeps the lightness" option adjust NRVLightness Lightness_15
check "... the cyan-red balance" option adjust NRVCyanRed CyanRed_-10
check "... and the check box" option adjust NRVApplyToCMYK True
check "... the lightness's feature code is in the job" \
    grep -qxF '%%BeginFeature: *NRVLightness Lightness_15' "$T/adjust.ps"
print_as cancel3 "$T/prefs-modes" --pane NorviImaging --control NTCL:5000=1 --control NTCL:5001=2 \
    --press NTCL:6131 --control NTCL:3020=12 --press cancel
check "Cancel in slot 3 keeps the slot's saturation" option cancel3 NRVSaturation3 Saturation_0
check "... but turns the advanced setup on" option cancel3 NRVUseAdvancedSetup True
print_as bw "$T/prefs-modes" --pane NorviImaging --control 'NTCL:4002=Black and White' \
    --press NTCL:4030 --control NTCL:3020=10
check "a black-and-white slot cannot change its saturation" refused bw
stop_printer

# -------------------------------------------------- a printer that does not answer
sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
print_as silent "$T/prefs-silent" --pane NorviImaging --control 'NTCL:4002=Custom Color 1' \
    --type NTCL:4050=1357
check "a silent printer keeps the PPD's placeholder texts" option silent NRVColor CC_1
check "... and shows the PIN field" option silent NRVColorAccess 1357
finish
