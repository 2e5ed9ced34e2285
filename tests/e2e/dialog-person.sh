#!/usr/bin/env bash
# The dialog as a person meets it: norvi-print on the sample PPD in a real X window (Xvfb) under
# a window manager (openbox), with the fake printer answering, driven by real keys and clicks
# from xdotool.
# - Fields with key filters (job name, password, fax number) let Tab, Home, End, Shift+Home,
#   Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V through, and a paste keeps to the field's limits.
# - LAN Fax Setup, New Fax Recipient and an alert open centred on the window they came from
#   and belong to it (WM_TRANSIENT_FOR); Return presses their default button, Escape cancels.
# - The saved-jobs link and the dialog's ? button open their pages through the desktop's opener.
# - Finishing, the first pane, shows no half-drawn group, at the window's smallest and at a
#   large size.
# The fake printer listens on port 80, so the script runs in a network namespace of its own.
# Without Xvfb, xdotool, openbox, xprop or xwd, or without the right to make the namespace, it
# exits 77 (skipped).
set -euo pipefail
for tool in Xvfb xdotool openbox xprop xwd; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 77
    fi
done
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
uri=socket://127.0.0.1:9100 # the printer URL derived from it: http://127.0.0.1

# Xvfb on a display number it finds free itself, then the window manager; both stopped by PID.
xvfb_pid=
wm_pid=
dialog_pid=
stop() {
    local p
    for p in $dialog_pid $wm_pid $xvfb_pid; do
        kill "$p" 2> /dev/null || true
        wait "$p" 2> /dev/null || true
    done
}
trap 'stop; stop_servers; [ -n "${NORVI_KEEP_E2E:-}" ] || rm -rf "$E2E_TMP"' EXIT
start_xvfb 1600x1200x24
mkdir -p "$T/home"
HOME=$T/home XDG_CONFIG_HOME=$T/home openbox --sm-disable > "$T/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
    echo "the window manager did not start: $(cat "$T/openbox.log")" >&2
    exit 1
}

recorder "$T/opener"
export QT_QPA_PLATFORM=xcb NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/monitor NORVI_PDE_DEBUG=1
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=$T/opener
export NORVI_ADDRESS_BOOK=$T/contacts.vcf
mkdir "$T/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$NORVI_BUILD_DIR/plugins/$p.plugin" "$T/plugins/"
done

# open NAME ARGS...: start the dialog with ARGS, wait (at most 20 s) for its window, move it
# to the middle of the screen and activate it.  The window id in $window, where the open pane
# sits in it (from the debug line) in $px and $py.
window=
px=
py=
open() {
    local name=$1 i
    shift
    "$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$ppd" --summary --output "$T/$name.ps" \
        "$@" "$job" > "$T/$name.out" 2> "$T/$name.err" &
    dialog_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$dialog_pid" --name '^Print$' |
        head -n 1) || true
    if [ -z "$window" ]; then
        fail "$name: no dialog window: $(tail -n 3 "$T/$name.err")"
        return 1
    fi
    xdotool windowmove "$window" 500 200
    xdotool windowactivate --sync "$window"
    for i in $(seq 100); do
        grep -q 'pane .* open at' "$T/$name.err" && break
        sleep 0.1
    done
    read -r px py < <(grep -oP 'pane \S+ open at \K\d+,\d+' "$T/$name.err" | tail -n 1 |
        tr , ' ') || true
    [ -n "${px:-}" ] || {
        fail "$name: where is the pane?"
        return 1
    }
}

# click WINDOW X Y: a click of the left button at X,Y inside the window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# raised OLD: wait (at most 10 s) for a window other than OLD to be active; its id in $top.
top=
raised() {
    local i
    for i in $(seq 100); do
        top=$(xdotool getactivewindow 2> /dev/null) || top=
        [ -n "$top" ] && [ "$top" != "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# back_to WINDOW: wait (at most 10 s) for WINDOW to be the active one again.
back_to() {
    local i
    for i in $(seq 100); do
        [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# owner_is WINDOW OWNER: WINDOW is transient for OWNER.
owner_is() {
    local id
    id=$(xprop -id "$1" WM_TRANSIENT_FOR | grep -oP 'window id # \K0x[0-9a-f]+') || return 1
    [ "$((id))" -eq "$2" ]
}

# centred_on WINDOW OWNER: the centres of the two windows are at most 40 pixels apart.
centred_on() {
    local X Y WIDTH HEIGHT SCREEN WINDOW ax ay bx by
    eval "$(xdotool getwindowgeometry --shell "$1")"
    ax=$((X + WIDTH / 2)) ay=$((Y + HEIGHT / 2))
    eval "$(xdotool getwindowgeometry --shell "$2")"
    bx=$((X + WIDTH / 2)) by=$((Y + HEIGHT / 2))
    echo "centres $ax,$ay and $bx,$by"
    [ "${ax#-}" -ge 0 ] && [ $(((ax - bx) * (ax - bx))) -le 1600 ] &&
        [ $(((ay - by) * (ay - by))) -le 1600 ]
}

option_is() { grep -qxP "option\t$2\t$3" "$T/$1.out"; }

# -------------------------------------------------- keys in the job name and password
# The job name field: select all and type over the default; Home and End; Shift+Home, copy,
# cut, type, paste; Tab into the password, whose paste keeps only the digits, over the
# selection Tab made; Return prints.
if open keys --set NRVJobType=SecurePrint --pane NorviJobType; then
    click "$window" $((px + 168 + 115)) $((py + 42 + 12))
    xdotool key ctrl+a
    xdotool type 9x8y7z6
    xdotool key Home
    xdotool type Y
    xdotool key End
    xdotool type X
    xdotool key shift+Home ctrl+c ctrl+x
    xdotool type Job
    xdotool key ctrl+v Tab ctrl+v Return
    closed keys
    check "keys: printed (got $status)" test "$status" -eq 0
    check "keys: select all, Home, End, Shift+Home, cut and paste in the job name" \
        option_is keys NRVJobName JobY9x8y7z6X
    check "keys: Tab into the password, the paste keeps its digits" \
        option_is keys NRVJobPassword 9876
fi

# -------------------------------------------------- the fax windows, their keys and places
if open fax --pane NorviJobType --control 'NJOB:4001=LAN Fax'; then
    dialog=$window
    click "$dialog" $((px + 168 + 80)) $((py + 112 + 14)) # Fax Setup...
    if raised "$dialog"; then
        setup=$top
        check "LAN Fax Setup belongs to the dialog" owner_is "$setup" "$dialog"
        check "LAN Fax Setup is centred on the dialog" centred_on "$setup" "$dialog"
        xdotool key Escape
        check "Escape cancels LAN Fax Setup" back_to "$dialog"
    else
        fail "fax: LAN Fax Setup did not open"
    fi

    click "$dialog" $((px + 168 + 80)) $((py + 112 + 14))
    if raised "$dialog"; then
        setup=$top
        click "$setup" 135 60 # New Recipient...
        if raised "$setup"; then
            recipient=$top
            check "New Fax Recipient belongs to LAN Fax Setup" owner_is "$recipient" "$setup"
            check "New Fax Recipient is centred on it" centred_on "$recipient" "$setup"
            # Return with the name missing: the alert says so, over the recipient window.
            xdotool key Return
            if raised "$recipient"; then
                alert=$top
                check "the alert belongs to the recipient window" owner_is "$alert" "$recipient"
                check "the alert is centred on it" centred_on "$alert" "$recipient"
                xdotool key Return
                check "Return closes the alert" back_to "$recipient"
            else
                fail "fax: Return in an empty recipient window shows no alert"
            fi
            # The name, Tab out to the fax number (filtered: the letter is refused), Return.
            xdotool type Ann
            xdotool key Tab
            xdotool type 55a501
            xdotool key Return
            check "Return adds the recipient and closes its window" back_to "$setup"
        else
            fail "fax: New Fax Recipient did not open"
        fi
        xdotool key Return
        check "Return: OK of LAN Fax Setup" back_to "$dialog"
    else
        fail "fax: LAN Fax Setup did not open the second time"
    fi
    xdotool key Return
    closed fax
    check "fax: printed (got $status)" test "$status" -eq 0
    check "fax: the recipient typed with Tab and Return goes out" \
        grep -qF '%%OID_ATT_FAX_DESTINATION_PHONE "55501";' "$T/fax.ps"
fi

# -------------------------------------------------- links and help
start_printer --stored-jobs-file "$NORVI_SOURCE_DIR/tests/fixtures/jobtype-stored-jobs.xml"
if open links --device-uri "$uri" --set NRVJobType=PrintWith --pane NorviJobType; then
    # The link under the print-with group's lists.
    click "$window" $((px + 10 + 10 + 60)) $((py + 106 + 210 + 10))
    check "the saved-jobs link opens the printer's page" wait_lines "$T/opener.log" 1
    check "... on the printer" grep -q '^http://127\.0\.0\.1/' "$T/opener.log"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    click "$window" 40 $((HEIGHT - 22)) # ?
    check "? on Job Type opens a page" wait_lines "$T/opener.log" 2
    check "... of the Job Type help book" \
        bash -c "sed -n 2p '$T/opener.log' | grep -q '^file://.*/NorviJobType.plugin/.*/NorviJobTypeHelp/index.html\$'"
    xdotool key Escape
    closed links
fi
stop_printer
if open help --pane NorviTroubleshooting; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    click "$window" 40 $((HEIGHT - 22))
    check "? on Troubleshooting opens a page of its help book" wait_lines "$T/opener.log" 3
    check "... its index" \
        bash -c "sed -n 3p '$T/opener.log' | grep -q '^file://.*/NorviTroubleshooting.plugin/.*/index.html\$'"
    xdotool key Escape
    closed help
fi

# -------------------------------------------------- nothing half-drawn on Finishing
# Finishing is the first pane.  Below the booklet box, where the short pane ends, nothing is
# drawn: the booklet group is either whole or not there.  Pictures at the window's smallest
# and at a large size; kept for a person to look at.
keep=$NORVI_BUILD_DIR/screenshots/person
mkdir -p "$keep" 2> /dev/null || keep=$T
if open finishing; then
    for size in "100 100:smallest" "1400 1100:large"; do
        xdotool windowsize --sync "$window" ${size%%:*} 2> /dev/null ||
            xdotool windowsize "$window" ${size%%:*}
        sleep 0.5
        read -r px py < <(grep -oP 'pane \S+ open at \K\d+,\d+' "$T/finishing.err" | tail -n 1 |
            tr , ' ') || true
        xwd -id "$window" -silent > "$T/finishing.xwd"
        "$PY" "$(dirname "$0")/xwd_picture.py" "$T/finishing.xwd" png "$keep/Finishing-${size#*:}.png"
        # The pane moves with the window's width (it is centred): find it from the box's place.
        eval "$(xdotool getwindowgeometry --shell "$window")"
        left=$(((WIDTH - 478) / 2))
        dark=$("$PY" "$(dirname "$0")/xwd_picture.py" "$T/finishing.xwd" dark \
            $((left + 10)) $((py + 150 + 23)) $((left + 300)) $((py + 185)))
        check "Finishing, ${size#*:} window: nothing drawn below the booklet box ($dark dark pixels)" \
            test "$dark" -eq 0
    done
    xdotool key Escape
    closed finishing
fi
echo "pictures of the Finishing pane: $keep"
finish
