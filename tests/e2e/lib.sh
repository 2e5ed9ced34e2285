# Shared helpers for the end-to-end scripts: sourced, not run.
# Expects NORVI_FILTER, NORVI_SOURCE_DIR and NORVI_BUILD_DIR (set by ctest).
set -euo pipefail

: "${NORVI_SOURCE_DIR:?}" "${NORVI_BUILD_DIR:?}" "${NORVI_FILTER:=$NORVI_BUILD_DIR/bin/NorviPSFilter}"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/norvi-e2e-XXXXXX")
E2E_PIDS=()   # servers started by start_server, stopped at exit
printer_pid=  # the fake printer of start_printer

# stop_servers: stop every server start_server started, by its PID.
stop_servers() {
    local p
    for p in "${E2E_PIDS[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    E2E_PIDS=()
    printer_pid=
}
# At exit: the servers stopped, the temporary folder removed (kept with NORVI_KEEP_E2E set).
trap 'stop_servers; [ -n "${NORVI_KEEP_E2E:-}" ] || rm -rf "$E2E_TMP"' EXIT

# start_server LOG COMMAND...: COMMAND in the background, its output appended to LOG (emptied
# first, and it may be emptied between runs); waits (at most 10 s) for a line READY.  Its PID
# is in server_pid.
start_server() {
    local log=$1 i
    shift
    : > "$log"
    "$@" >> "$log" 2>&1 &
    server_pid=$!
    E2E_PIDS+=("$server_pid")
    for i in $(seq 100); do
        grep -q READY "$log" && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "did not start: $*" >&2
    cat "$log" >&2
    return 1
}

# start_printer ARGS...: the fake printer (tests/fakes/fake_printer.py) on 127.0.0.1:80 with
# ARGS, in place of one started before, logging its requests to $E2E_TMP/printer.log.  Only
# in a network namespace of the script's own (netns.sh).
start_printer() {
    stop_printer
    start_server "$E2E_TMP/printer.log" "${NORVI_PYTHON3:-python3}" \
        "$NORVI_SOURCE_DIR/tests/fakes/fake_printer.py" --address 127.0.0.1 --http-port 80 \
        --log-requests "$@"
    printer_pid=$server_pid
}

# stop_printer: stop the fake printer of start_printer, if it runs.
stop_printer() {
    if [ -n "$printer_pid" ]; then
        kill "$printer_pid" 2>/dev/null || true
        wait "$printer_pid" 2>/dev/null || true
    fi
    printer_pid=
}
failures=0

# recorder PATH: a stand-in program (for the desktop's opener and the like) appending its
# arguments, one a line, to PATH.log.
recorder() {
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s.log"\n' "$1" > "$1"
    chmod +x "$1"
}

# wait_lines FILE LINES: at most 3 s for FILE to hold LINES complete lines.
wait_lines() {
    local i
    for i in $(seq 30); do
        [ "$(cat "$1" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
finish() { [ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }; }

# retry TRIES COMMAND...: run COMMAND every 0.1 s until it passes, at most TRIES times.
retry() {
    local tries=$1 i
    shift
    for i in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# check NAME COMMAND...: run a test command, count a failure when it fails.
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

# A copy of the sample PPD that names the filter under test by its absolute
# path (cupsfilter accepts that in *cupsFilter2), in a private folder.
make_ppd() {
    local out=$1 filter=${2:-$NORVI_FILTER}
    sed "s|0 NorviPSFilter\"|0 $filter\"|" "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" > "$out"
}

# A private copy of the filter (0755, in a 0755 folder) for cupsfilter, which
# refuses programs that others could have replaced.
private_filter() {
    mkdir -p "$E2E_TMP/bin"
    chmod 0755 "$E2E_TMP" "$E2E_TMP/bin"
    install -m 0755 "$NORVI_FILTER" "$E2E_TMP/bin/NorviPSFilter"
    # The modules it loads on demand, where it looks beside itself.
    mkdir -p "$E2E_TMP/lib/norvi"
    chmod 0755 "$E2E_TMP/lib" "$E2E_TMP/lib/norvi"
    install -m 0644 "$(dirname "$NORVI_FILTER")"/../lib/norvi/*.so "$E2E_TMP/lib/norvi/"
    echo "$E2E_TMP/bin/NorviPSFilter"
}

# filter QUEUE JOB USER TITLE COPIES OPTIONS [FILE]: the filter as the spooler
# starts it, with the queue name as argument 0.
filter() {
    local queue=$1
    shift
    (exec -a "$queue" "$NORVI_FILTER" "$@")
}

# run_filter OUT ERR OPTIONS [FILE]: the filter with the usual test arguments.
run_filter() {
    local out=$1 err=$2 options=$3
    shift 3
    filter Office 42 ann Report 1 "$options" "$@" > "$out" 2> "$err"
}

# cupsd_config DIR SERVERBIN DATADIR [CONF]: the configuration of a private
# scheduler whose files all live in DIR: DIR/root/cupsd.conf and
# cups-files.conf, its cache, spool, state, temporary files and logs
# (DIR/log/error_log, page_log; never rotated, so a test reads every line) in
# folders of DIR, CUPS's programs from
# SERVERBIN and its data from DATADIR.  It listens only on DIR/cups.sock and,
# with cupsd_port set, on 127.0.0.1:$cupsd_port (no browsing, no web pages),
# with an open test policy, or with the settings of the file CONF (for
# example CUPS's own default) with its Listen, Port and browsing lines replaced.
cupsd_config() {
    local dir=$1 serverbin=$2 datadir=$3 conf=${4:-}
    # Filters run as another user, so every folder must be readable.
    mkdir -p "$dir"/{root,cache,spool,log,state,tmp}
    chmod 0755 "$dir" "$dir"/{root,cache,spool,log,state}
    chmod 1777 "$dir/tmp" # filters keep their temporary files there
    {
        printf 'Listen %s\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nMaxLogSize 0\n' "$dir/cups.sock"
        [ -z "${cupsd_port:-}" ] || echo "Listen 127.0.0.1:$cupsd_port"
        if [ -n "$conf" ]; then
            grep -vE '^[[:space:]]*(Listen|Port|SSLListen|SSLPort|Browsing|BrowseLocalProtocols|WebInterface|MaxLogSize)[[:space:]]' "$conf"
        else
            cat <<CONF
LogLevel debug
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    AuthType None
    Order deny,allow
  </Limit>
</Policy>
CONF
        fi
    } > "$dir/root/cupsd.conf"
    cat > "$dir/root/cups-files.conf" <<CONF
ServerRoot $dir/root
ServerBin $serverbin
DataDir $datadir
CacheDir $dir/cache
RequestRoot $dir/spool
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
FileDevice Yes
CONF
}

# run_cupsd DIR: the scheduler that cupsd_config DIR set up, in the background
# (its PID in cupsd_pid, its own output in DIR/cupsd.out), once its socket is
# there; exports CUPS_SERVER.  The caller stops it by its PID.
run_cupsd() {
    local dir=$1
    /usr/sbin/cupsd -f -c "$dir/root/cupsd.conf" -s "$dir/root/cups-files.conf" > "$dir/cupsd.out" 2>&1 9>&- &
    cupsd_pid=$!
    for _ in $(seq 1 100); do [ -S "$dir/cups.sock" ] && break; sleep 0.1; done
    export CUPS_SERVER=$dir/cups.sock
}

# start_cupsd DIR [CONF]: a private scheduler (cupsd_config) with CUPS's own
# filters and backends and the filter under test as NorviPSFilter.  With
# cupsd_port set it also listens on 127.0.0.1:$cupsd_port, for clients that
# follow the queue's own URI (lpoptions -l).  Exports CUPS_SERVER; the EXIT
# trap (or stop_cupsd) stops the scheduler by its PID.
start_cupsd() {
    local dir=$1 conf=${2:-} serverbin
    serverbin=$(cups-config --serverbin)
    chmod 0755 "$E2E_TMP"
    mkdir -p "$dir/bin/filter"
    chmod 0755 "$dir" "$dir/bin" "$dir/bin/filter"
    for f in "$serverbin"/filter/*; do ln -s "$f" "$dir/bin/filter/"; done
    ln -s "$serverbin/backend" "$dir/bin/backend"
    ln -s "$serverbin/daemon" "$dir/bin/daemon" # cups-exec starts every filter
    install -m 0755 "$NORVI_FILTER" "$dir/bin/filter/NorviPSFilter"
    cupsd_config "$dir" "$dir/bin" "$(cups-config --datadir)" "$conf"
    trap 'stop_cupsd; rm -rf "$E2E_TMP"' EXIT
    run_cupsd "$dir"
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# stop_cupsd: stop the scheduler start_cupsd started (by its PID).
stop_cupsd() {
    if [ -n "${cupsd_pid:-}" ]; then
        kill "$cupsd_pid" 2> /dev/null || true
        wait "$cupsd_pid" 2> /dev/null || true
    fi
    cupsd_pid=
}

# closed NAME: wait (at most 20 s) for the dialog started in the background as $dialog_pid
# to end; its exit status in $status.
closed() {
    local name=$1 i
    for i in $(seq 200); do
        kill -0 "$dialog_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$dialog_pid" 2> /dev/null; then
        fail "$name: the dialog is still open"
        kill "$dialog_pid"
    fi
    status=0
    wait "$dialog_pid" || status=$?
    dialog_pid=
}

# start_xvfb SCREEN: an X server of the test's own (SCREEN as WxHxD, no TCP), waited for at
# most 10 s; DISPLAY names it and $xvfb_pid is its process, for the caller to stop.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3> "$E2E_TMP/display" 2> "$E2E_TMP/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$E2E_TMP/display" ] && break
        kill -0 "$xvfb_pid" 2> /dev/null || break
        sleep 0.1
    done
    [ -s "$E2E_TMP/display" ] || {
        echo "Xvfb did not start: $(cat "$E2E_TMP/xvfb.err")" >&2
        exit 1
    }
    export DISPLAY=:$(cat "$E2E_TMP/display")
}
