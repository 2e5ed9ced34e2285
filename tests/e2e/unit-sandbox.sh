#!/usr/bin/env bash
# The Printer Application's systemd unit, read offline: systemd-analyze finds no fault in it
# and rates its sandbox at an exposure of 5.0 or less, and the sandbox still leaves the
# application what it needs (the command socket in the real /run, a folder for its TLS keys,
# root for PAM, its spool in the state folder, private files, USB printers, its socket
# kinds, a restart within two seconds).  Each of those checks is also run on a copy of the
# unit with one fault put in, which it must find.  Needs no build; skipped (77) without
# systemd-analyze.
: "${NORVI_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
: "${NORVI_BUILD_DIR:=$NORVI_SOURCE_DIR/build}"
export NORVI_SOURCE_DIR NORVI_BUILD_DIR
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
if ! command -v systemd-analyze > /dev/null; then
    echo "SKIP: systemd-analyze is not installed (package systemd; scripts/install-deps.sh)" >&2
    exit 77
fi
if ! systemd-analyze --help | grep -q -- '--offline'; then
    echo "SKIP: this systemd-analyze cannot rate a unit file offline (systemd 250 or later)" >&2
    exit 77
fi

# The unit under the name dh_installsystemd gives it.
unit=$T/norvi-printer-app.service
cp "$NORVI_SOURCE_DIR/debian/norvi-drivers.norvi-printer-app.service" "$unit"
program=/usr/sbin/norvi-printer-app
socket=/run/norvi-printer-app.sock
keys=/etc/cups/ssl
max_exposure=5.0

# settings UNIT KEY: the values of KEY in UNIT's [Service] section, one a line, from its last
# empty assignment on (which resets a list); continued lines are joined.  A single-valued
# setting is the last line.
settings() {
    awk -v key="$2" '
        function take(line, name) {
            if (!section || line ~ /^[[:space:]]*([#;]|$)/)
                return
            name = line
            sub(/[[:space:]]*=.*/, "", name)
            sub(/^[[:space:]]+/, "", name)
            if (name != key || line !~ /=/)
                return
            sub(/^[^=]*=[[:space:]]*/, "", line)
            if (line == "")
                n = 0
            else
                values[++n] = line
        }
        /^\[/ { section = ($0 ~ /^\[Service\][[:space:]]*$/); next }
        { joined = joined $0 }
        joined ~ /\\$/ { sub(/\\$/, " ", joined); next }
        { take(joined); joined = "" }
        END { for (i = 1; i <= n; i++) print values[i] }' "$1"
}
# last UNIT KEY: the value a single-valued setting ends with.
last() { settings "$1" "$2" | tail -n 1; }
# words UNIT KEY: a list setting's entries, one a line.
words() { settings "$1" "$2" | tr -s ' \t' '\n' | sed '/^$/d'; }
# covers PREFIX PATH: PREFIX is PATH or one of its folders.
covers() { [ "$1" = / ] || [ "$2" = "$1" ] || [ "${2#"$1"/}" != "$2" ]; }

# ruling UNIT PATH: the setting that decides what the service sees at PATH: of the path
# settings naming PATH or a folder of it, the deepest; else ProtectSystem when it is strict
# (all read-only); else nothing (PATH as the system has it, writable).
ruling() {
    local unit=$1 target=$2 key entry path best='' decides=''
    [ "$(last "$unit" ProtectSystem)" = strict ] && decides=ProtectSystem
    for key in ReadWritePaths ReadOnlyPaths InaccessiblePaths TemporaryFileSystem BindPaths \
        BindReadOnlyPaths; do
        while read -r entry; do
            entry=${entry#-}
            entry=${entry#+}
            case $key in
            TemporaryFileSystem) path=${entry%%:*} ;;
            Bind*Paths)
                path=${entry#*:}
                path=${path%%:*}
                ;;
            *) path=$entry ;;
            esac
            if covers "$path" "$target" && [ ${#path} -ge ${#best} ]; then
                best=$path
                decides=$key
            fi
        done < <(words "$unit" "$key")
    done
    echo "$decides${best:+ $best}"
}

# writable_socket UNIT: the server can make its command socket in the real /run, where the
# sub-commands run from an administrator's shell look for it: writable, and never a folder
# of the service's own.
writable_socket() {
    local decides
    decides=$(ruling "$1" "$socket")
    case $decides in "" | "ReadWritePaths "*) ;; *)
        echo "  $socket is ruled by $decides" >&2
        return 1
        ;;
    esac
}

# writable_keys UNIT: PAPPL can keep its TLS certificate in /etc/cups/ssl (remote
# administration is encrypted), the real folder or one of the service's own.
writable_keys() {
    local decides
    decides=$(ruling "$1" "$keys/server.crt")
    case $decides in "" | "ReadWritePaths "* | "BindPaths "*) ;; *)
        echo "  $keys is ruled by $decides" >&2
        return 1
        ;;
    esac
}

# runs_as_root UNIT: PAM's pam_unix then reads /etc/shadow itself (its set-user-id helper
# gains no privileges under NoNewPrivileges=).
runs_as_root() {
    case $(last "$1" User) in "" | root | 0) ;; *)
        echo "  runs as $(last "$1" User), not root" >&2
        return 1
        ;;
    esac
}

# spool_in_state UNIT: the server is told to keep its spool in its state folder, the only
# place under /var it may write.
spool_in_state() {
    local unit=$1 start state spool
    start=$(last "$unit" ExecStart)
    state=$(words "$unit" StateDirectory | head -n 1)
    spool=$(sed -n 's/.*-o spool-directory=\([^ ]*\).*/\1/p' <<< "$start")
    case $start in "$program server "*) ;; *)
        echo "  ExecStart is not \"$program server ...\": $start" >&2
        return 1
        ;;
    esac
    if [ -z "$state" ] || [ -z "$spool" ] || ! covers "/var/lib/$state" "$spool"; then
        echo "  spool \"$spool\" is not in the state folder \"/var/lib/$state\"" >&2
        return 1
    fi
}

# private_files UNIT: the state folder is the owner's alone (no bit for group or others) and
# every file made is 0600 at most (UMask with 077).
private_files() {
    local unit=$1 mode umask
    mode=$(last "$unit" StateDirectoryMode)
    umask=$(last "$unit" UMask)
    if [ -z "$mode" ] || (((8#$mode & 8#077) != 0)); then
        echo "  StateDirectoryMode=${mode:-(0755)} lets others in" >&2
        return 1
    fi
    if [ -z "$umask" ] || (((8#$umask & 8#077) != 8#077)); then
        echo "  UMask=${umask:-(0022)} leaves files readable by others" >&2
        return 1
    fi
}

# usb_printers UNIT: /dev/bus/usb stays (no PrivateDevices=) and, with a closed device
# policy, the usbfs nodes may be read and written.
usb_printers() {
    local unit=$1 policy
    case $(last "$unit" PrivateDevices) in yes | true | on | 1)
        echo "  PrivateDevices= hides /dev/bus/usb" >&2
        return 1
        ;;
    esac
    policy=$(last "$unit" DevicePolicy)
    if [ "$policy" = closed ] || [ "$policy" = strict ] ||
        [ -n "$(settings "$unit" DeviceAllow)" ]; then
        # No access letters means all of them.
        settings "$unit" DeviceAllow |
            awk '$1 == "char-usb_device" && ($2 == "" || ($2 ~ /r/ && $2 ~ /w/)) { found = 1 }
                 END { exit !found }' || {
            echo "  no DeviceAllow=char-usb_device rw under DevicePolicy=${policy:-auto}" >&2
            return 1
        }
    fi
}

# socket_kinds UNIT: the address families the application uses are not restricted away:
# Internet (IPP, printers, SNMP, DNS), local (command socket, D-Bus, host look-ups) and
# netlink (interfaces, USB hot-plug, audit).
socket_kinds() {
    local unit=$1 listed family
    listed=$(words "$unit" RestrictAddressFamilies)
    for family in AF_UNIX AF_INET AF_INET6 AF_NETLINK; do
        case $listed in
        "") ;;
        "~"*)
            if grep -qx "~\?$family" <<< "$listed"; then
                echo "  $family is denied" >&2
                return 1
            fi
            ;;
        *)
            if ! grep -qx "$family" <<< "$listed"; then
                echo "  $family is not allowed" >&2
                return 1
            fi
            ;;
        esac
    done
}

# seconds SPAN: a systemd time span ("1", "500ms", "1s 500ms", "2min") in seconds.
seconds() {
    awk -v span="$1" 'BEGIN {
        split("us usec ms msec s sec second seconds m min minute minutes h hr hour hours", u, " ")
        split("0.000001 0.000001 0.001 0.001 1 1 1 1 60 60 60 60 3600 3600 3600 3600", f, " ")
        for (i in u) factor[u[i]] = f[i]
        factor[""] = 1
        total = 0
        rest = span
        while (match(rest, /[0-9.]+[[:space:]]*[a-z]*/)) {
            part = substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
            number = part
            sub(/[a-z]+$/, "", number)
            unit = part
            sub(/^[0-9.[:space:]]+/, "", unit)
            if (!(unit in factor)) { print "bad"; exit }
            total += number * factor[unit]
        }
        print total
    }'
}

# quick_restart UNIT: a crash restarts the server (Restart=on-failure or always) within
# two seconds (RestartSec, 100 ms when unset).
quick_restart() {
    local unit=$1 restart span s
    restart=$(last "$unit" Restart)
    span=$(last "$unit" RestartSec)
    case $restart in on-failure | always | on-abnormal) ;; *)
        echo "  Restart=${restart:-no} does not restart a crashed server" >&2
        return 1
        ;;
    esac
    s=$(seconds "${span:-100ms}")
    if [ "$s" = bad ] || ! awk -v s="$s" 'BEGIN { exit !(s <= 2) }'; then
        echo "  RestartSec=$span is more than 2 s" >&2
        return 1
    fi
}

# The unit as systemd reads it: no setting it does not know or cannot parse (systemd only
# warns about them, and would run the service without them).  The program is a stand-in
# where verify looks for it; the manual page is not installed here.
mkdir -p "$T/verify"
printf '#!/bin/sh\n' > "$T/verify/norvi-printer-app"
chmod +x "$T/verify/norvi-printer-app"
sed "s|$program|$T/verify/norvi-printer-app|" "$unit" > "$T/verify/norvi-printer-app.service"
if systemd-analyze verify --man=no "$T/verify/norvi-printer-app.service" > "$T/verify.out" 2>&1 &&
    [ ! -s "$T/verify.out" ]; then
    pass "systemd-analyze verify finds nothing"
else
    sed 's/^/  /' "$T/verify.out" >&2
    fail "systemd-analyze verify: the unit has faults"
fi

# The offline rating of the sandbox.
systemd-analyze security --offline=yes "$unit" > "$T/security.out" 2>&1 || true
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: *\([0-9][0-9.]*\).*/\1/p' \
    "$T/security.out")
if [ -z "$exposure" ]; then
    cat "$T/security.out" >&2
    fail "systemd-analyze security printed no overall exposure level"
elif awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }'; then
    pass "exposure $exposure (at most $max_exposure)"
else
    grep '✗' "$T/security.out" >&2 || true
    fail "exposure $exposure is above $max_exposure"
fi

# What the application needs, on the unit and on copies with one fault each.
for what in writable_socket writable_keys runs_as_root spool_in_state private_files usb_printers \
    socket_kinds quick_restart; do
    check "$what" "$what" "$unit"
done
# Triples: the check, a sed expression putting a fault in the unit, what the fault is.
faults=(
    writable_socket '/^ReadWritePaths=/d' "/run read-only"
    writable_socket 's|^ReadWritePaths=.*|&\nTemporaryFileSystem=/run|' \
    "a /run of the service's own"
    writable_socket "s|^ReadWritePaths=.*|&\nInaccessiblePaths=-$socket|" "the socket's path hidden"
    writable_keys '/^BindPaths=/d' "the key folder read-only"
    writable_keys "s|^BindPaths=.*|&\nBindReadOnlyPaths=-$keys|" "the key folder bound read-only"
    spool_in_state 's|spool-directory=[^ ]*|spool-directory=/var/spool/norvi-printer-app|' \
    "the spool outside the state folder"
    runs_as_root 's|^Type=.*|&\nUser=lp|' "another user than root"
    private_files 's|^UMask=.*|UMask=0022|' "files readable by all"
    private_files '/^StateDirectoryMode=/d' "the state folder open to all"
    usb_printers 's|^DeviceAllow=.*|DeviceAllow=char-usb_device r|' "USB nodes read-only"
    usb_printers 's|^DevicePolicy=.*|&\nPrivateDevices=yes|' "no /dev/bus/usb"
    socket_kinds 's|^RestrictAddressFamilies=.*|RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6|' \
    "netlink left out"
    quick_restart 's|^RestartSec=.*|RestartSec=5s|' "a restart after 5 s"
    quick_restart '/^Restart=/d' "no restart"
)
for ((i = 0; i < ${#faults[@]}; i += 3)); do
    what=${faults[i]}
    name=${faults[i + 2]}
    sed "${faults[i + 1]}" "$unit" > "$T/faulty.service"
    if cmp -s "$unit" "$T/faulty.service"; then
        fail "$what: the fault \"$name\" could not be put in the unit"
    elif "$what" "$T/faulty.service" 2> /dev/null; then
        fail "$what misses the fault: $name"
    else
        pass "$what finds the fault: $name"
    fi
done
finish
