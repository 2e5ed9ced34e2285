#!/usr/bin/env bash
# The Debian package on this system: scripts/build-deb.sh builds it from the tree (lintian
# errors fail it), dpkg installs it, a private cupsd that uses the system's CUPS programs and
# data (so the installed filter and PPD) lists the PPD for lpadmin -m, and a job printed to a
# socket printer of the test's own on loopback comes out of the installed NorviPSFilter.
# The installed norvi-print finds its plug-ins and sample job.  dpkg --purge then leaves
# /usr, /etc, /var and /opt as they were.
#
# It takes over the system's package database, so it needs root (skipped otherwise), waits
# for any other run of itself on this machine, refuses a system where the suite is already
# installed, and purges the package on every way out.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
chmod 0755 "$T"
package=norvi-drivers
deb_dir=$NORVI_BUILD_DIR/package

# One run at a time on this machine, whichever checkout it comes from.
exec 9> /run/lock/norvi-debian-package-test.lock
if ! flock -w 600 9; then
    fail "another run of this test held the lock for 10 minutes"
    finish
fi
serverbin=$(cups-config --serverbin)
filter=$serverbin/filter/NorviPSFilter
# installed: dpkg knows the package in any state but not-installed (unpacked, half-configured,
# config-files left ...).
installed() {
    local status
    status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2> /dev/null) &&
        [ -n "$status" ] && [ "$status" != not-installed ]
}
# A run of this test that was killed (SIGKILL, power loss) before it could purge leaves this
# mark: the package is then the test's own, and is purged now.
mark=/run/lock/norvi-debian-package-test.installed
if [ -e "$mark" ] && installed; then
    echo "purging the package a killed run of this test left installed"
    timeout 300 dpkg --purge "$package" > /dev/null 2>&1 || true
fi
rm -f "$mark"
if installed ||
    [ -e /usr/share/ppd/norvi ] || [ -e "$filter" ]; then
    echo "skipped: the suite is already installed here (package $package, /usr/share/ppd/norvi or $filter); not touching it"
    exit 77
fi
# What /var/lib/norvi holds now (left by an installation from the tree or by a program run
# as root) goes back after the purge, which removes the folder.
if [ -e /var/lib/norvi ]; then
    cp -a /var/lib/norvi "$T/var-lib-norvi"
fi
restore_state() {
    if [ -e "$T/var-lib-norvi" ] && [ ! -e /var/lib/norvi ]; then
        cp -a "$T/var-lib-norvi" /var/lib/norvi
    fi
}

# Stops what the test started, by PID, and purges the package if it is still there.
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    if installed; then
        timeout 300 dpkg --purge "$package" > "$T/purge-on-exit.log" 2>&1 || cat "$T/purge-on-exit.log" >&2
    fi
    installed || rm -f "$mark"
    restore_state
    rm -rf "$T"
}
trap cleanup EXIT

# Build, with lintian.
start=$(date +%s)
timeout 1200 "$NORVI_SOURCE_DIR/scripts/build-deb.sh" "$deb_dir" > "$T/build.out" 2>&1 || {
    cat "$T/build.out" >&2
    fail "scripts/build-deb.sh failed"
    finish
}
cat "$T/build.out"
deb=$deb_dir/${package}_$(dpkg-parsechangelog -l "$NORVI_SOURCE_DIR/debian/changelog" -S Version)_$(dpkg-architecture -qDEB_HOST_ARCH).deb
built=$(date +%s)

# The file list of the places a package touches.  Caches that package triggers and other
# programs rebuild (man-db, desktop and icon caches, Python byte code), logs and temporary
# folders come and go on their own and are left out.
snapshot() {
    find /usr /etc /var /opt -xdev \
        \( -path /var/cache -o -path /var/log -o -path /var/tmp -o -path /var/lib/apt/lists \
        -o -name __pycache__ \) -prune -o \
        ! -name mimeinfo.cache ! -name icon-theme.cache ! -name '*-old' -print 2> /dev/null | sort
}
snapshot > "$T/before.txt"

touch "$mark"
timeout 300 dpkg -i "$deb" > "$T/install.log" 2>&1 || {
    cat "$T/install.log" >&2
    fail "dpkg -i failed"
    finish
}
pass "dpkg -i $(basename "$deb")"

# What the package put in place.
check "the filter in CUPS's filter folder, root's, 0755" \
    test "$(stat -c '%U %a' "$filter")" = "root 755"
check "the filter is stripped" bash -c "! readelf -S '$filter' | grep -q -e '\.symtab' -e '\.debug_info'"
check "the PPD under /usr/share/ppd" test -f /usr/share/ppd/norvi/norvi-c4500.ppd
check "the cover renderer module" bash -c "ls /usr/lib/*/norvi/norvi-cover-renderer.so /usr/lib/norvi/norvi-cover-renderer.so 2> /dev/null | grep -q ."
check "the desktop entry is valid" desktop-file-validate /usr/share/applications/norvi-print.desktop
for size in 16x16 32x32 48x48 256x256; do
    check "the $size icon" test -s "/usr/share/icons/hicolor/$size/apps/norvi-print.png"
done
check "the scalable icon" test -s /usr/share/icons/hicolor/scalable/apps/norvi-print.svg
check "the manual pages" test -f /usr/share/man/man1/norvi-print.1.gz -a -f /usr/share/man/man8/NorviPSFilter.8.gz
check "man reads the filter's page" bash -c "man -P cat NorviPSFilter 2> /dev/null | grep -q 'prepares PostScript jobs'"
check "the cover image store: root:lpadmin 2775" \
    test "$(stat -c '%U:%G %a' /var/lib/norvi/Norvi)" = "root:lpadmin 2775"
check "the status-monitor folder: root:root 1733" \
    test "$(stat -c '%U:%G %a' /var/lib/norvi/tellwick)" = "root:root 1733"
check "the folders are made, not shipped" bash -c "! dpkg -L $package | grep -q '^/var/lib/norvi'"

# The installed dialog: plug-ins and sample job from its installation, the filter from CUPS's
# folder, nothing named on the command line or in variables.
(
    unset NORVI_PLUGIN_DIR NORVI_SAMPLE_JOB NORVI_FILTER
    QT_QPA_PLATFORM=offscreen NORVI_STATUS_MONITOR_DIR=$T/no-monitor timeout 120 norvi-print \
        --ppd /usr/share/ppd/norvi/norvi-c4500.ppd --no-window --set NRVJobType=SecurePrint \
        --set NRVJobName=Q3 --set NRVJobPassword=1234 --screenshot "$T/shots" --output "$T/dialog.ps"
) > "$T/dialog.out" 2> "$T/dialog.err" || fail "the installed norvi-print failed: $(tail -n 3 "$T/dialog.err")"
for p in NorviFinishing NorviImaging NorviJobType NorviPaperOptions NorviTroubleshooting; do
    check "norvi-print loaded the installed $p" test -s "$T/shots/$p.png"
done
check "norvi-print printed the installed sample job through the filter" \
    bash -c "grep -qxF '%%Title: Norvi sample job' '$T/dialog.ps' && grep -qxF '   userdict /norvi\$pdejobname (Q3) put' '$T/dialog.ps'"

# The printer: accepts connections on 127.0.0.1 and keeps each job in job-N.ps; ends after
# 120 s or 5 jobs.
mkdir -p "$T/printer" && chmod 0777 "$T/printer"
python3 "$NORVI_SOURCE_DIR/tests/fakes/socket_printer.py" "$T/printer" 120 5 > "$T/printer.log" 2>&1 9>&- &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$T/printer/port" ] && break; sleep 0.1; done
printer_port=$(cat "$T/printer/port")

# A private cupsd on a loopback port: its own configuration, state, spool and logs, the
# system's CUPS programs (ServerBin) and data (DataDir), so the installed filter and PPD.
cupsd_port=$(free_port)
cupsd_config "$T/cupsd" "$serverbin" "$(cups-config --datadir)"
run_cupsd "$T/cupsd"
pids+=("$cupsd_pid")
server=127.0.0.1:$cupsd_port
for _ in $(seq 100); do lpstat -h "$server" -r > /dev/null 2>&1 && break; sleep 0.1; done

model=$(lpinfo -h "$server" -m 2> /dev/null | awk '$1 == "lsb/usr/norvi/norvi-c4500.ppd" {print $1}')
check "lpinfo -m lists the installed PPD" test "$model" = lsb/usr/norvi/norvi-c4500.ppd
lpadmin -h "$server" -p q -E -v "socket://127.0.0.1:$printer_port" -m "$model" 2> "$T/lpadmin.err" ||
    fail "lpadmin -m failed: $(cat "$T/lpadmin.err")"
lp -h "$server" -d q -U ann -t Report -o NRVJobType=SecurePrint -o NRVJobName=Q3 \
    -o NRVJobPassword=0123 -o NRVColorAccess=4711 "$NORVI_SOURCE_DIR/samples/sample-job.ps" \
    > /dev/null 2> "$T/lp.err" || fail "lp failed: $(cat "$T/lp.err")"
for _ in $(seq 1 600); do
    [ -s "$T/printer/job-1.ps" ] && [ -z "$(lpstat -h "$server" -o q 2> /dev/null)" ] && break
    sleep 0.1
done
job=$T/printer/job-1.ps
check "the printer received the job" test -s "$job"
check "the spooler ran the installed filter" grep -qF "($filter) exited with no errors" "$T/cupsd/log/error_log"
check "the job carries the job name after the job type's feature" \
    bash -c "grep -A2 -xF '%%BeginFeature: *NRVJobType SecurePrint' '$job' | grep -qxF '   userdict /norvi\$pdejobname (Q3) put'"
check "the job carries the password" grep -qxF '   userdict /norvi$pdejobpassword (0123) put' "$job"
check "the job carries the colour PIN" grep -qxF '   userdict /norvi$color_pin 4711 put' "$job"
check "the job carries the user name" \
    grep -qF '   mark { (ann) /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark' "$job"
check "the page log counts the sample job's two pages" \
    test "$(awk '$1 == "q" && $2 == "ann" && $6 == "total" {print $7}' "$T/cupsd/log/page_log")" = 2

# Stop the servers, purge, compare.
for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
pids=()
timeout 300 dpkg --purge "$package" > "$T/purge.log" 2>&1 || fail "dpkg --purge failed: $(tail -n 5 "$T/purge.log")"
check "the purge removed /var/lib/norvi" test ! -e /var/lib/norvi
restore_state
check "the package is gone" bash -c "! dpkg-query -W -f '\${Status}' $package 2> /dev/null | grep -q installed"
rm -f "$mark"
snapshot > "$T/after.txt"
if diff "$T/before.txt" "$T/after.txt" > "$T/left.txt"; then
    pass "nothing left behind, nothing removed"
else
    fail "the system differs after the purge: $(head -n 20 "$T/left.txt")"
fi
echo "built and checked in $((built - start)) s; installed, printed and purged in $(($(date +%s) - built)) s"
finish
