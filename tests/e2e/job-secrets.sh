#!/usr/bin/env bash
# Job passwords and colour PINs are secrets: what another local user (not root, not lp) can see of
# them through a real cupsd.  Secure jobs with the password and PIN in the forms that reach the
# filter through the scheduler (plain, the "Custom." form desktop dialogs send, and norvi-print's)
# go to a private scheduler on a local socket; then, as the other user, lpstat, ipptool's Get-Jobs
# and Get-Job-Attributes, a Get-Jobs authenticated as that user, and every file of the scheduler
# that user can read (logs, spool, temporary files) are searched for the secret digits.
#
#   1. CUPS's own default configuration: the logs and spool are closed to other users, but the job
#      attributes show every job option to anyone who asks (that is why the README tells
#      administrators to make the options private).
#   2. The configuration the README gives (its JobPrivateValues line, read from README.md, in
#      every policy; and LogLevel debug, which the README warns about): the secrets appear nowhere
#      the other user can see, while a request authenticated as the job's owner still gets them
#      and the debug log, closed to other users, holds them.
#
# Needs root (to run cupsd as the system does and to act as another user); skipped otherwise.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root (a scheduler of its own and a second user)" >&2
    exit 77
fi
for tool in setpriv ipptool lpstat; do
    command -v "$tool" > /dev/null || {
        echo "SKIP: $tool is not installed" >&2
        exit 77
    }
done
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
defaults=/usr/share/cups/cupsd.conf.default
[ -r "$defaults" ] || {
    echo "SKIP: no $defaults (CUPS's default configuration)" >&2
    exit 77
}

# The other user: nobody, or one made here (and removed again) where there is none.
other=nobody
made_user=
if ! id "$other" > /dev/null 2>&1; then
    other=norvi-secrets-test
    useradd --system --no-create-home --shell /usr/sbin/nologin "$other"
    made_user=$other
fi
cleanup() {
    stop_cupsd
    [ -z "$made_user" ] || userdel "$made_user" || true
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT
# scheduler DIR CONF: start_cupsd, keeping this script's own clean-up.
scheduler() {
    start_cupsd "$@"
    trap cleanup EXIT
}
as_other() {
    setpriv --reuid="$other" --regid="$(id -g "$other")" --clear-groups --reset-env \
        env PATH=/usr/bin:/bin CUPS_SERVER="$CUPS_SERVER" "$@"
}
# The helper where the other user can read it (the source tree may be closed to that user).
mkdir -p "$T/tools" && chmod 0755 "$T" "$T/tools"
install -m 0644 "$(dirname "$0")/ipp_job_attributes.py" "$T/tools/"
python=/usr/bin/python3

# The secrets: four-digit passwords and PINs, a five-digit password the filter refuses (its
# warning must not repeat it), what norvi-print sends (its password, and the Imaging pane's
# PIN, 7351 when none is stored), and the spooler's own job password (job-password).
secrets=(4812 7193 5829 6370 48173 6158 7351 2946)
pattern=$(IFS='|' && echo "${secrets[*]}")

# leaks FILE: the lines of FILE that carry a secret as a word (job UUIDs, whose hex groups
# could pass for one, taken out first); none gives status 1.
leaks() { sed -E 's/urn:uuid:[0-9a-fA-F-]+//g' "$1" | grep -wE "$pattern"; }
no_leaks() { ! leaks "$1" > /dev/null; }
answered_without_leaks() { grep -q '^HTTP/1.1 200' "$1" && no_leaks "$1"; }

# Jobs: submitted by root, the jobs' owner, to a queue writing to a file; each job's output is
# kept in $dir/printed.ps (readable by root only) once it has left the queue (at most 30 s).
printed() {
    local i
    for i in $(seq 300); do
        if [ -z "$(lpstat -o norvi 2> /dev/null)" ]; then
            cat "$dir/printer.out" >> "$dir/printed.ps"
            return
        fi
        sleep 0.1
    done
    fail "a job did not leave the queue: $(lpstat -o norvi)"
}
# stopped: wait (at most 30 s) until cupsd has stopped the job the filter refused, then cancel
# it so that the queue goes on.
stopped() {
    local i id
    for i in $(seq 300); do
        id=$(lpstat -o norvi 2> /dev/null | awk 'NR == 1 { sub(".*-", "", $1); print $1 }')
        if [ -n "$id" ] && grep -qF "[Job $id] Job stopped due to filter errors" "$dir/log/error_log"; then
            cancel "norvi-$id" 2> /dev/null || true
        fi
        [ -z "$(lpstat -o norvi 2> /dev/null)" ] && return
        sleep 0.1
    done
    fail "the refused job did not leave the queue: $(lpstat -o norvi)"
}
submit() {
    : > "$dir/printed.ps"
    chmod 0600 "$dir/printed.ps"
    lp -d norvi -o NRVJobType=SecurePrint -o NRVJobName=Q3 -o NRVJobPassword=4812 \
        -o NRVColorAccess=7193 "$job" > /dev/null
    printed
    lp -d norvi -o NRVJobType=SecurePrint -o "NRVJobName='Custom.Board pack'" \
        -o NRVJobPassword=Custom.5829 -o NRVColorAccess=Custom.6370 "$job" > /dev/null
    printed
    # A password of five digits: the filter ends the job unprinted, cupsd stops it; it is
    # cancelled so that the queue goes on.
    lp -d norvi -o NRVJobType=SecurePrint -o NRVJobPassword=48173 "$job" > /dev/null
    stopped
    HOME=$T/home QT_QPA_PLATFORM=offscreen NORVI_USER_PREFERENCES_DIR=$T/prefs \
        NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs NORVI_STATUS_MONITOR_DIR=$T/monitor \
        "$NORVI_PRINT" --plugin-dir "$NORVI_BUILD_DIR/plugins" --printer norvi --no-window \
        --set NRVJobType=SecurePrint --set NRVJobPassword=6158 "$job" > "$T/norvi-print.out" 2>&1 ||
        fail "norvi-print failed: $(tail -n 3 "$T/norvi-print.out")"
    printed
    lp -d norvi -o NRVJobType=SecurePrint -o job-password=2946 "$job" > /dev/null
    printed
}

# look NAME: everything the other user can see of the scheduler, into $T/NAME.*: lpstat, ipptool
# (anonymous Get-Jobs and Get-Job-Attributes with every attribute), Get-Jobs authenticated as
# the other user, and every file under the scheduler's folder that user can read.
look() {
    local name=$1 uri id
    uri="ipp://$(sed 's|/|%2F|g' <<< "$CUPS_SERVER")"
    cat > "$T/tools/get-jobs.test" << 'TEST'
{
  NAME "Get-Jobs, all attributes"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes all
  STATUS successful-ok
}
TEST
    cat > "$T/tools/get-job.test" << 'TEST'
{
  NAME "Get-Job-Attributes, all attributes"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR keyword requested-attributes all
  STATUS successful-ok
}
TEST
    chmod 0644 "$T/tools"/*.test
    {
        as_other lpstat -W all -l -o
        as_other lpstat -l -p
    } > "$T/$name.lpstat" 2>&1
    {
        as_other ipptool -tv "$uri/printers/norvi" "$T/tools/get-jobs.test"
        for id in 1 2 3 4 5; do
            as_other ipptool -tv -d job_id=$id "$uri/printers/norvi" "$T/tools/get-job.test"
        done
    } > "$T/$name.ipp" 2>&1
    if [ -x "$python" ]; then
        as_other "$python" "$T/tools/ipp_job_attributes.py" "$CUPS_SERVER" "$other" > "$T/$name.self" 2>&1
    fi
    # Every file of the scheduler the other user can open.
    as_other find "$dir" -type f -readable > "$T/$name.readable" 2> /dev/null || true
    : > "$T/$name.files"
    local f
    while IFS= read -r f; do
        as_other cat "$f" 2> /dev/null | sed "s|^|$f: |" >> "$T/$name.files" || true
    done < "$T/$name.readable"
}

job=$NORVI_SOURCE_DIR/samples/sample-job.ps
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd

# add_queue: the queue, its output file (the printer) readable by root only.
add_queue() {
    : > "$dir/printer.out"
    chmod 0600 "$dir/printer.out"
    lpadmin -p norvi -E -v "file://$dir/printer.out" -P "$ppd" 2> /dev/null ||
        fail "lpadmin failed: $(tail -n 3 "$dir/log/error_log")"
}

# -------------------------------------------------- 1. CUPS's default configuration
dir=$T/default
scheduler "$dir" "$defaults"
add_queue
submit
check "default: the printer got every password" \
    test "$(grep -c 'norvi$pdejobpassword (\(4812\|5829\|6158\|2946\))' "$dir/printed.ps")" -eq 4
check "default: ... and every PIN" \
    test "$(grep -c 'norvi$color_pin \(7193\|6370\|7351\) put' "$dir/printed.ps")" -eq 3
look default
check "default: ipptool answered the other user" grep -q 'job-id (integer) = 4' "$T/default.ipp"
check "default: lpstat shows the other user no secret" no_leaks "$T/default.lpstat"
check "default: the spooler's own job password is hidden from the other user" \
    bash -c "! grep -qw 2946 '$T/default.ipp' && grep -q 'job-id (integer) = 5' '$T/default.ipp'"
check "default: norvi-print sends its password that way too" bash -c "! grep -qw 6158 '$T/default.ipp'"
check "default: no file the other user can read holds a secret ($(wc -l < "$T/default.readable") readable)" \
    no_leaks "$T/default.files"
check "default: the logs and the spool are closed to the other user" \
    bash -c "! grep -qE '/(log|spool)/' '$T/default.readable'"
# CUPS's own policy hides only its own private values: the job options are shown to anyone.
# (If this ever fails, CUPS hides them by itself and the README's advice can go.)
seen=$(leaks "$T/default.ipp" | sed -E 's/^ +//' | sort -u | tr '\n' ';')
echo "note: with CUPS's default policy the other user reads: $seen"
check "default: the job attributes show the options to any user, hence the README's policy" \
    grep -qE 'NRVJobPassword \(nameWithoutLanguage\) = Custom\.5829' "$T/default.ipp"
stop_cupsd

# -------------------------------------------------- 2. The README's configuration
private=$(grep -m1 -E '^ *JobPrivateValues .*NRVJobPassword' "$NORVI_SOURCE_DIR/README.md" | sed -E 's/^ +//')
check "the README gives a JobPrivateValues line with the suite's options" \
    bash -c "grep -qw NRVJobName <<< '$private' && grep -qw NRVColorAccess <<< '$private'"
sed -E -e "s|^( *)JobPrivateValues .*|\\1$private|" -e 's/^LogLevel .*/LogLevel debug/' \
    "$defaults" > "$T/readme.conf"
check "every policy of the configuration has it" \
    test "$(grep -c "$private" "$T/readme.conf")" -eq "$(grep -c '^<Policy' "$T/readme.conf")"
dir=$T/readme
scheduler "$dir" "$T/readme.conf"
add_queue
submit
check "readme: the printer got every password" \
    test "$(grep -c 'norvi$pdejobpassword (\(4812\|5829\|6158\|2946\))' "$dir/printed.ps")" -eq 4
look readme
check "readme: ipptool answered the other user" grep -q 'job-id (integer) = 4' "$T/readme.ipp"
check "readme: lpstat shows the other user no secret" no_leaks "$T/readme.lpstat"
check "readme: ipptool shows the other user no secret" no_leaks "$T/readme.ipp"
check "readme: the options are left out for the other user" bash -c "! grep -qE 'NRVJobPassword|NRVColorAccess|NRVJobName' '$T/readme.ipp'"
if [ -x "$python" ]; then
    check "readme: a request authenticated as the other user gets no secret" \
        answered_without_leaks "$T/readme.self"
    # The owner, authenticated, still gets them.
    "$python" "$T/tools/ipp_job_attributes.py" "$CUPS_SERVER" root > "$T/readme.owner" 2>&1
    check "readme: the job's owner, authenticated, still gets them" \
        grep -qxF 'NRVJobPassword=Custom.5829' "$T/readme.owner"
fi
check "readme: no file the other user can read holds a secret" no_leaks "$T/readme.files"
check "readme: the debug log holds the filters' options ..." grep -qF 'NRVJobPassword=Custom.5829' "$dir/log/error_log"
check "... and is closed to the other user" bash -c "! grep -qF '$dir/log/error_log' '$T/readme.readable'"
check "readme: the refused password is not repeated in the job's messages" \
    bash -c "! grep -qw 48173 <(grep -i 'message\|reason' '$T/readme.ipp' '$T/readme.lpstat')"
finish
