#!/usr/bin/env bash
# The print dialog in a real window, driven as a person drives it: norvi-print on the sample PPD
# with all five panes under Xvfb, printing to a file (--output, no cupsd), with real key presses
# and clicks from xdotool.  Return prints (the job file is written, exit status 0), Escape
# cancels (no job, exit status 1), an error is shown in a message box, and a click on the
# Finishing pane's "Print as a booklet" box followed by Return prints a booklet.  Without Xvfb or xdotool the script says so and exits 77
# (skipped).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
for tool in Xvfb xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 77
    fi
done

# Xvfb on a display number it finds free itself (-displayfd), stopped by its PID.
xvfb_pid=
dialog_pid=
stop() {
    local p
    for p in $dialog_pid $xvfb_pid; do
        kill "$p" 2> /dev/null || true
        wait "$p" 2> /dev/null || true
    done
    rm -rf "$E2E_TMP"
}
trap stop EXIT
start_xvfb 1024x768x24
export QT_QPA_PLATFORM=xcb NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=/bin/true
unset NORVI_PDE_DEBUG
mkdir "$T/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$NORVI_BUILD_DIR/plugins/$p.plugin" "$T/plugins/"
done

# open NAME: start the dialog (no printer address: nothing to wait for) and wait, at most 20 s,
# until it is ready and its window is mapped; the window id in $window.
window=
open() {
    local name=$1 i
    "$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
        --report-ready --summary --output "$T/$name.ps" "$NORVI_SOURCE_DIR/samples/sample-job.ps" \
        > "$T/$name.out" 2> "$T/$name.err" &
    dialog_pid=$!
    for i in $(seq 200); do
        grep -q '^ready' "$T/$name.out" && break
        kill -0 "$dialog_pid" 2> /dev/null || break
        sleep 0.1
    done
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$dialog_pid" --name '^Print$' |
        head -n 1) || true
    if [ -z "$window" ]; then
        fail "$name: no dialog window: $(tail -n 3 "$T/$name.err")"
        return 1
    fi
    # No window manager: give the window the keyboard focus, as a click on it would.
    xdotool windowfocus --sync "$window"
}

# -------------------------------------------------- Return prints
if open return; then
    xdotool key Return
    closed return
    check "Return: exit status 0 (got $status)" test "$status" -eq 0
    check "Return: the job file is written" grep -q '%%EOF' "$T/return.ps"
    check "Return: the job is no booklet" bash -c "! grep -q N3DBMi '$T/return.ps'"
fi

# -------------------------------------------------- Escape cancels
if open escape; then
    xdotool key Escape
    closed escape
    check "Escape: exit status 1, cancelled (got $status)" test "$status" -eq 1
    check "Escape: no job" test ! -e "$T/escape.ps"
    check "Escape: no job options written" bash -c "! grep -q '^option' '$T/escape.out'"
fi

# -------------------------------------------------- an error says so in a window
# Started from the desktop nobody reads standard error: a document that cannot be read is
# reported in a message box too, which Return closes.
"$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
    --output "$T/missing.ps" "$T/no-such-document.pdf" > "$T/missing.out" 2> "$T/missing.err" &
dialog_pid=$!
box=$(timeout 10 xdotool search --sync --onlyvisible --pid "$dialog_pid" --name '^Print$' |
    head -n 1) || true
check "error: a message box is shown" test -n "$box"
if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box"
    xdotool key Return
fi
closed missing
check "error: exit status 3 after the box (got $status)" test "$status" -eq 3
check "error: and on standard error" grep -q 'cannot read .*no-such-document.pdf' "$T/missing.err"

# -------------------------------------------------- a click, then Return
# The first pane shown is Finishing.  Where it sits in the window comes from the dialog's debug
# line; where the box sits in the pane, from the pane's interface file.
export NORVI_PDE_DEBUG=1
if open click; then
    read -r px py < <(grep -oP 'pane NorviFinishing open at \K\d+,\d+' "$T/click.err" | tr , ' ') ||
        true
    read -r bx by bh < <(grep -A1 'name="NFin_4006"' "$NORVI_SOURCE_DIR/finishing/Resources/PDEFinishing.ui" |
        grep -oP '<x>\K\d+</x><y>\d+</y><width>\d+</width><height>\d+' |
        sed -E 's|</x><y>| |; s|</y><width>[0-9]+</width><height>| |') || true
    if [ -z "${px:-}" ] || [ -z "${bx:-}" ]; then
        fail "click: cannot place the booklet box (pane at '${px:-}', box at '${bx:-}')"
    else
        # The box's indicator is at its left end.
        xdotool mousemove --window "$window" $((px + bx + 7)) $((py + by + bh / 2)) click 1
        xdotool key Return
    fi
    closed click
    check "click: exit status 0 (got $status)" test "$status" -eq 0
    check "click: the summary has the booklet on" grep -qxP 'summary\tFinishing\tPrint as a booklet\tOn' "$T/click.out"
    check "click: the job option says so" grep -qxP 'option\tNRVEnableBooklet\tTrue' "$T/click.out"
    check "click: the filter imposed the booklet" grep -q N3DBMi "$T/click.ps"
fi
finish
