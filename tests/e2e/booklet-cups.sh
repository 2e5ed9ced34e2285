#!/usr/bin/env bash
# Booklets and page accounting through a real cupsd: a private scheduler on a
# local socket, a queue with the sample PPD and a socket printer of the
# test's own on a free loopback port.  A PDF and a text file printed as
# booklets go through CUPS's own chains (PDF to PostScript, text to PDF to
# PostScript) and NorviPSFilter; what the printer receives must render with
# every page in its half, and the page log must count the sheet sides (pages
# for jobs that are no booklets).  Job name, password and colour PIN: the queue
# offers them as custom choices (lpoptions -l), and sent as a desktop dialog
# that shows only the PPD sends them ("Custom.VALUE") they reach the filter's
# arguments and the printer; the "{Param=VALUE}" forms, which lp sends as IPP
# collections, do not reach the filter through cupsd.  The bare "Custom" that
# Qt's dialog sends is no value; secure jobs without a valid password are
# aborted, not printed.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
pages_py="python3 $(dirname "$0")/booklet_pages.py"
cupsd_port=$(free_port) # lpoptions -l follows the queue's URI, which names a TCP port
start_cupsd "$T"

# The printer: accepts connections on 127.0.0.1 and keeps each job in
# job-N.ps; ends after 60 s or 20 jobs.
mkdir -p "$T/printer" && chmod 0777 "$T/printer"
python3 "$NORVI_SOURCE_DIR/tests/fakes/socket_printer.py" "$T/printer" 60 20 > "$T/printer.log" 2>&1 &
printer_pid=$!
trap 'kill "$printer_pid" "$cupsd_pid" 2>/dev/null; wait "$printer_pid" "$cupsd_pid" 2>/dev/null; rm -rf "$E2E_TMP"' EXIT
for _ in $(seq 1 100); do [ -s "$T/printer/port" ] && break; sleep 0.1; done
port=$(cat "$T/printer/port")

lpadmin -p norvi -E -v "socket://127.0.0.1:$port" -P "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" 2> "$T/lpadmin.err" ||
    fail "lpadmin failed: $(cat "$T/lpadmin.err") $(tail -n 3 "$T/log/error_log")"

# What dialogs that show only the PPD offer: the custom choices.
mkdir -p "$T/home"
HOME=$T/home CUPS_SERVER=127.0.0.1:$cupsd_port lpoptions -p norvi -l > "$T/lpoptions" 2>&1 ||
    fail "lpoptions failed: $(cat "$T/lpoptions")"
for line in 'NRVJobName/Job Name: *None Custom.STRING' 'NRVJobPassword/Job Password: *None Custom.PASSCODE' \
    'NRVColorAccess/Color Access PIN: *None Custom.PASSCODE' \
    'PageSize/Media Size: *Letter Legal Tabloid A4 A3 A5 Custom.WIDTHxHEIGHT'; do
    check "lpoptions -l offers $line" grep -qxF -- "$line" "$T/lpoptions"
done

# The jobs: an 8-page PDF and an 8-page text file as booklets, a 3-page
# PostScript job as it is.
$pages_py job 8 > "$T/job8.ps"
ps2pdf "$T/job8.ps" "$T/job8.pdf"
$pages_py text 8 > "$T/text8.txt"
$pages_py job 3 > "$T/job3.ps"
booklet="-o NRVEnableBooklet=True -o com.apple.print.PrintSettings.PMOrientation..n.=1"
# print FILE OPTIONS...: submit and wait until the printer has the job (at most 60 s).
n=0
print() {
    local file=$1
    shift
    n=$((n + 1))
    lp -d norvi -t "job $n" "$@" "$file" > /dev/null 2> "$T/lp.err" || fail "lp failed: $(cat "$T/lp.err")"
    for _ in $(seq 1 600); do
        [ -s "$T/printer/job-$n.ps" ] && [ -z "$(lpstat -o norvi 2> /dev/null)" ] && return
        sleep 0.1
    done
    fail "job $n did not reach the printer: $(tail -n 5 "$T/log/error_log")"
}
print "$T/job8.pdf" $booklet
print "$T/text8.txt" $booklet
print "$T/job3.ps"
print "$T/job3.ps" -o NRVJobType=SecurePrint -o "NRVJobName='Custom.Q3 report'" \
    -o "NRVJobPassword=Custom.0123" -o "NRVColorAccess=Custom.4711"
print "$T/job3.ps" -o NRVJobType=SecurePrint -o NRVJobName=None -o "NRVJobPassword=Custom.0042" -o NRVColorAccess=None
for c in '4|userdict /norvi$pdejobname (Q3 report) put' '4|userdict /norvi$pdejobpassword (0123) put' \
    '4|userdict /norvi$color_pin 4711 put' '5|userdict /norvi$pdejobpassword (0042) put'; do
    IFS='|' read -r job line <<< "$c"
    check "custom choices: job $job holds $line" grep -qF -- "$line" "$T/printer/job-$job.ps"
done
check "None chosen: no job name, no PIN" bash -c "! grep -q -e pdejobname -e color_pin '$T/printer/job-5.ps'"
# How cupsd hands the custom values to the filter: as they were sent, in its options argument
# (which the log shows with its backslashes doubled).
argv5() { grep -F "[Job $1] argv[5]=" "$T/log/error_log" | sed -E 's/.*argv\[5\]="//; s/"$//; s/\\\\/\\/g'; }
has_option() { grep -qF -- " $2 " <<< " $(argv5 "$1") "; }
for option in 'NRVJobName=Custom.Q3\ report' NRVJobPassword=Custom.0123 NRVColorAccess=Custom.4711; do
    check "job 4: the filter's options hold $option" has_option 4 "$option"
done
# As the GTK print dialog sends a secure job (custom values with the "Custom." prefix), from a
# PDF; as Qt's sends the custom choice without a text field: the bare "Custom", which is no
# value (a warning names the option; nothing is printed as the text "Custom").
print "$T/job8.pdf" -o NRVJobType=SecurePrint -o "NRVJobName='Custom.Q3 (draft)'" \
    -o "NRVJobPassword=Custom.0123" -o "NRVColorAccess=Custom.4711"
for line in 'userdict /norvi$pdejobname (Q3 \(draft\)) put' 'userdict /norvi$pdejobpassword (0123) put' \
    'userdict /norvi$color_pin 4711 put'; do
    check "GTK's form from a PDF: job 6 holds $line" grep -qF -- "$line" "$T/printer/job-6.ps"
done
print "$T/job3.ps" -o NRVJobName=Custom -o NRVColorAccess=Custom
check "Qt's bare Custom: no job name or PIN printed" \
    bash -c "! grep -q -e pdejobname -e color_pin -e '(Custom)' '$T/printer/job-7.ps'"
for option in NRVJobName NRVColorAccess; do
    check "Qt's bare Custom: a warning names $option" \
        grep -qF "[Job 7] $option is the bare choice" "$T/log/error_log"
done

# Secure jobs that cannot be released are not printed: the filter ends them with an ERROR line,
# and cupsd stops the job (a filter's failure stops the job, not the queue).  The parameter
# forms: lp sends a value in braces as an IPP collection, which cupsd does not pass to filters,
# so that job has no password; a password of six digits (GTK's field takes more than four) is
# none either.
# fails_unprinted N OPTIONS...: submit job N, wait (at most 60 s) until cupsd has stopped it,
# then cancel it.
fails_unprinted() {
    local job=$1
    shift
    lp -d norvi -t "job $job" "$@" "$T/job3.ps" > /dev/null 2> "$T/lp.err" || fail "lp failed: $(cat "$T/lp.err")"
    for _ in $(seq 1 600); do
        grep -qF "[Job $job] Job stopped due to filter errors" "$T/log/error_log" && break
        sleep 0.1
    done
    check "job $job: stopped by cupsd" grep -qF "[Job $job] Job stopped due to filter errors" "$T/log/error_log"
    check "job $job: the reason in the log" \
        grep -qF "[Job $job] a SecurePrint job needs a password of 4 digits; the job is not printed" "$T/log/error_log"
    check "job $job: not on the printer" test ! -e "$T/printer/job-$job.ps"
    cancel "norvi-$job" 2> /dev/null || true
    for _ in $(seq 1 100); do
        [ -z "$(lpstat -o norvi 2> /dev/null)" ] && break
        sleep 0.1
    done
}
fails_unprinted 8 -o NRVJobType=SecurePrint -o 'NRVJobName={Text="Minutes"}' \
    -o 'NRVJobPassword={Password=3947}' -o 'NRVColorAccess={PIN=2584}'
without_collections() { has_option 8 NRVJobType=SecurePrint && ! argv5 8 | grep -q 'NRVJobName\|NRVJobPassword\|NRVColorAccess'; }
check "job 8: cupsd kept the collections from the filter" without_collections
fails_unprinted 9 -o NRVJobType=SecurePrint -o NRVJobPassword=Custom.012345
check "job 9: the password's warning" grep -qF "[Job 9] NRVJobPassword is not 4 digits; left out" "$T/log/error_log"
check "the queue goes on" bash -c "lpstat -p norvi | grep -qv disabled"

# Render what the printer received.
dpi=36
render() {
    rm -rf "$T/r$1" && mkdir "$T/r$1"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r$dpi -sOutputFile="$T/r$1/side-%03d.ppm" \
        -f "$T/printer/job-$1.ps" > "$T/gs$1" 2>&1 || echo "ghostscript failed: $(head -n 3 "$T/gs$1")"
}
render 1
render 2
check "PDF booklet: every page in its half, booklet order" \
    test "$($pages_py sides $dpi "$T"/r1/side-*.ppm | sed -E 's/:[0-9]+-[0-9]+//g')" = \
    "$(printf '%s\n' "4t 5t" "6t 3t" "2t 7t" "8t 1t")"
check "text booklet: every page in its half, booklet order" \
    test "$($pages_py inksides $dpi "$T"/r2/side-*.ppm | sed -E 's/:[0-9]+-[0-9]+//g')" = \
    "$(printf '%s\n' "4 5" "6 3" "2 7" "8 1")"

# The page log: the scheduler totals what the filter reported, sheet sides
# for a booklet (four for eight pages), pages otherwise.
for c in "1 4" "2 4" "3 3"; do
    read -r job count <<< "$c"
    check "page log: job $job printed $count" \
        test "$(awk -v j="$job" '$3 == j { print $6, $7 }' "$T/log/page_log")" = "total $count"
done
finish
