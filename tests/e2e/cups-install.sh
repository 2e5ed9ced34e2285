#!/usr/bin/env bash
# Installation into a real spooler: `cmake --install` into a staging root, then
# a private cupsd on a loopback port whose driver list and filter folder are
# that root.  lpinfo -m lists the PPD, lpadmin -m makes a queue with it, and a
# job printed to a file device comes out of pstops and NorviPSFilter.
# Needs root (cupsd drops to lp for filters); skipped otherwise.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private cupsd needs root"
    exit 0
fi
chmod 0755 "$T"

# Stage the installation, then build a server-bin folder of CUPS's own
# programs with our filter added.
DESTDIR=$T/root cmake --install "$NORVI_BUILD_DIR" > /dev/null
serverbin=$(cups-config --serverbin)
mkdir -p "$T/serverbin/filter" "$T/data"
for d in "$serverbin"/*; do
    [ "$(basename "$d")" = filter ] || ln -s "$d" "$T/serverbin/"
done
ln -s "$serverbin"/filter/* "$T/serverbin/filter/"
# Replaces the link to a NorviPSFilter the system may have (the package, installed by
# e2e.debian-package meanwhile) rather than writing through it.
install -m 0755 "$T/root$serverbin/filter/NorviPSFilter" "$T/serverbin/filter/NorviPSFilter"
for d in /usr/share/cups/*; do ln -s "$d" "$T/data/"; done
rm -f "$T/data/model"
ln -s "$T/root/usr/share/ppd" "$T/data/model"

mkdir -p "$T/out"
chown root:lp "$T/out"
chmod 0775 "$T/out" # the file device's output, written by the backend as lp
cupsd_port=$(free_port)
cupsd_config "$T/cupsd" "$T/serverbin" "$T/data"
trap 'stop_cupsd; rm -rf "$T"' EXIT
run_cupsd "$T/cupsd"
server=127.0.0.1:$cupsd_port
for _ in $(seq 50); do lpstat -h "$server" -r > /dev/null 2>&1 && break; sleep 0.1; done

# The scheduler answers before its driver list is ready: ask again for a while.  The list
# also holds the system's PPD trees: pick the staged one by name.
model=
for _ in $(seq 50); do
    model=$(lpinfo -h "$server" -m 2>/dev/null | awk '$1 == "norvi/norvi-c4500.ppd" {print $1}') || true
    [ -n "$model" ] && break
    sleep 0.1
done
check "lpinfo -m lists the installed PPD" test "$model" = "norvi/norvi-c4500.ppd"
[ -n "$model" ] || { lpinfo -h "$server" -m || true; tail -30 "$T/cupsd/log/error_log" "$T/cupsd/cupsd.out"; kill -0 "$cupsd_pid" || echo "cupsd has ended"; finish; }
lpadmin -h "$server" -p norvi -E -v "file://$T/out/job.ps" -m "$model" 2> /dev/null
check "lpadmin -m makes a queue" lpstat -h "$server" -v norvi

lp -h "$server" -d norvi -U ann -t Report \
    -o NRVJobType=SecurePrint -o NRVJobName=Q3 -o NRVJobPassword=1234 \
    "$NORVI_SOURCE_DIR/samples/sample-job.ps" > /dev/null
for _ in $(seq 100); do
    [ -z "$(lpstat -h "$server" -o norvi 2>/dev/null)" ] && [ -s "$T/out/job.ps" ] && break
    sleep 0.1
done
check "the spooler ran NorviPSFilter" grep -q 'NorviPSFilter.*exited with no errors' "$T/cupsd/log/error_log"
grep -q 'NorviPSFilter.*exited with no errors' "$T/cupsd/log/error_log" ||
    { lpstat -h "$server" -l -o; grep -E " [EWI] " "$T/cupsd/log/error_log" | tail -30; }
check "the job carries the job name after the feature" \
    bash -c "grep -A2 -xF '%%BeginFeature: *NRVJobType SecurePrint' '$T/out/job.ps' | grep -qxF '   userdict /norvi\$pdejobname (Q3) put'"
check "the job carries the user name" \
    grep -qF '   mark { (ann) /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark' "$T/out/job.ps"
finish
