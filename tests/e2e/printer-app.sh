#!/usr/bin/env bash
# The Printer Application end to end, in network and mount namespaces of its own: the
# application on loopback with a socket printer fake, jobs through ipptool with every
# feature (the printed bytes checked), bad requests and documents, job states, a printer
# switched off and on, the web page, a restart, a load of 250 jobs from five clients, and a
# client cupsd that adds the application as an IPP Everywhere queue and prints to it with lp.
E2E_NAMESPACES="--net --mount"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
: "${NORVI_PRINTER_APP:=$NORVI_BUILD_DIR/bin/norvi-printer-app}"
command -v ipptool > /dev/null || { echo "SKIP: ipptool (cups-ipp-utils) missing" >&2; exit 77; }

# The application's sub-commands talk to it over a socket under /run: a private /run keeps it
# apart from any other instance on the machine.
mount -t tmpfs tmpfs /run
failures=0
T=$E2E_TMP
mkdir -p "$T/printer" "$T/app"
export NORVI_PPD_DIR=$NORVI_SOURCE_DIR/ppd
export NORVI_MODULE_DIR=$NORVI_BUILD_DIR/lib/norvi
export NORVI_STATUS_MONITOR_DIR=$T/monitor
app_port=$(free_port)
printer_port=$(free_port)
uri=ipp://127.0.0.1:$app_port/ipp/print/c4500
app_pid=
fake_pid=

start_fake() {
    python3 "$NORVI_SOURCE_DIR/tests/fakes/socket_printer.py" "$T/printer" 600 400 127.0.0.1 "$printer_port" \
        > "$T/printer.log" 2>&1 &
    fake_pid=$!
    E2E_PIDS+=("$fake_pid")
    for _ in $(seq 50); do [ -e "$T/printer/port" ] && return 0; sleep 0.1; done
    fail "socket printer did not start"
}
stop_fake() {
    kill "$fake_pid" 2> /dev/null || true
    wait "$fake_pid" 2> /dev/null || true
    rm -f "$T/printer/port"
}
start_app() {
    "$NORVI_PRINTER_APP" server -o server-port="$app_port" -o listen-hostname=127.0.0.1 \
        -o spool-directory="$T/app/spool" -o state-file="$T/app/state/app.state" \
        -o log-file="$T/app/app.log" -o log-level=debug > "$T/app/app.out" 2>&1 &
    app_pid=$!
    E2E_PIDS+=("$app_pid")
    for _ in $(seq 100); do
        ipptool -q "ipp://127.0.0.1:$app_port/ipp/system" get-system-attributes.test 2> /dev/null \
            && return 0
        curl -s -o /dev/null "http://127.0.0.1:$app_port/" && return 0
        sleep 0.1
    done
    fail "application did not start"; cat "$T/app/app.out" >&2
}
stop_app() {
    kill "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
}
# The jobs the printer got: each connection (one job-N.ps of the fake) carries one job,
# starting with the filter's header line and ending with the end-of-job character.  A job
# refused before it is sent leaves an empty connection.
printed() { find "$T/printer" -name 'job-*.ps' -size +0 | sort -V; }
printed_jobs() { printed | xargs -r cat | grep -ac '^%%NorviRewritten:'; }
# wait_printed N [SECONDS]: wait (at most SECONDS, 60 by default) until the printer has N jobs.
wait_printed() {
    for _ in $(seq $((${2:-60} * 10))); do [ "$(printed_jobs)" -ge "$1" ] && return 0; sleep 0.1; done
    return 1
}
# last_job: the last job the printer got, copied to a file of its own; prints its path.
last_job() {
    printed | tail -1 | xargs -r awk '{ line[NR] = $0 } /^\004?%!PS-Adobe-3\.0$/ { header = NR }
        /^%%NorviRewritten:/ { start = header } END { for (i = start; i <= NR; i++) print line[i] }' \
        > "$T/last.ps"
    echo "$T/last.ps"
}

# ipp_job NAME STATUS FILE FORMAT [ATTR-LINE...]: a Print-Job through ipptool with the job
# attributes given as ipptool ATTR lines; passes when the answer has STATUS.
ipp_job() {
    local name=$1 status=$2 file=$3 format=$4
    shift 4
    {
        echo "{ NAME \"$name\" OPERATION Print-Job GROUP operation-attributes-tag"
        echo "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en"
        echo "ATTR uri printer-uri \$uri ATTR name requesting-user-name ann"
        echo "ATTR name job-name \"$name\" ATTR mimeMediaType document-format $format"
        echo "GROUP job-attributes-tag"
        printf '%s\n' "$@"
        echo "FILE \"$file\" STATUS $status }"
    } > "$T/job-${name// /_}.test"
    ipptool -t "$uri" "$T/job-${name// /_}.test" > "$T/job-${name// /_}.out" 2>&1 \
        || { cat "$T/job-${name// /_}.out" >&2; return 1; }
}

# The documents: PostScript, PDF, text, PNG, and a "PDF" that is not one.
ps=$NORVI_SOURCE_DIR/samples/sample-job.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$T/doc.pdf" "$ps"
printf 'plain text line one\nline two\n' > "$T/doc.txt"
python3 - "$T/doc.png" << 'PY'
import struct, sys, zlib
w, h = 16, 8
raw = b"".join(b"\x00" + b"\x20\x40\x80" * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
head -c 3000 /dev/urandom > "$T/notpdf.pdf"

start_fake
start_app
"$NORVI_PRINTER_APP" add -d c4500 -v "socket://127.0.0.1:$printer_port" -m norvi_c4500 > /dev/null
check "the printer is added and listed" grep -qx c4500 <("$NORVI_PRINTER_APP" printers)
# Without a system D-Bus (none in this namespace) DNS-SD is not there: the web interface's
# "Add Printer" page, which lists devices, answers and the application lives on, and
# "devices" says why no DNS-SD printer is found.
check "the Add Printer page answers without DNS-SD" \
    curl -sf -o /dev/null -m 60 "http://127.0.0.1:$app_port/addprinter"
check "the application lives on after listing devices" kill -0 "$app_pid"
check "devices says why DNS-SD is not there" \
    grep -q "DNS-SD is not available" <("$NORVI_PRINTER_APP" devices 2>&1)
check "the driver list names the C4500 family" grep -q '^norvi_c4500' <("$NORVI_PRINTER_APP" drivers)
ipptool -tv "$uri" get-printer-attributes.test > "$T/attrs.out" 2>&1 || true
# "all" stands for the standard attributes only (CUPS expands it to a fixed list): the vendor
# attributes are there for a client that names them, as the dialog's panes do.
cat > "$T/vendor.test" << 'TEST'
{ NAME "vendor attributes" OPERATION Get-Printer-Attributes GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes norvi-printer-address-default,norvi-job-type-supported,norvi-job-name-supported,norvi-booklet-target-size-supported
  STATUS successful-ok }
TEST
ipptool -tv "$uri" "$T/vendor.test" > "$T/vendor.out" 2>&1 || true
check "the printer reports the address of the printer behind it" \
    grep -q "norvi-printer-address-default (textWithoutLanguage) = 127.0.0.1$" "$T/vendor.out"
check "the printer reports its vendor attributes" bash -c \
    "grep -q 'norvi-job-type-supported (1setOf keyword) = normal,secure-print' '$T/vendor.out' && grep -q 'norvi-booklet-target-size-supported (1setOf keyword) = none,' '$T/vendor.out'"
for f in application/pdf application/postscript text/plain image/jpeg image/png; do
    check "document format $f" grep -q "document-format-supported.*$f" "$T/attrs.out"
done
# What IPP clients and conformance checks look for: a real orientation default (portrait), an
# identify action the application performs (it logs the request), the rendering intent and
# preferred attributes it does not take.
check "orientation, identify, rendering intent and preferred attributes are advertised" bash -c \
    "grep -q 'orientation-requested-default (enum) = portrait' '$T/attrs.out' &&
     grep -q 'identify-actions-default (keyword) = display' '$T/attrs.out' &&
     grep -q 'identify-actions-supported (keyword) = display' '$T/attrs.out' &&
     grep -q 'print-rendering-intent-default (keyword) = auto' '$T/attrs.out' &&
     grep -q 'preferred-attributes-supported (boolean) = false' '$T/attrs.out'"
cat > "$T/identify.test" << 'TEST'
{ NAME "identify" OPERATION Identify-Printer GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri ATTR name requesting-user-name ann
  ATTR text message "Here I am"
  STATUS successful-ok }
TEST
ipptool -t "$uri" "$T/identify.test" > "$T/identify.out" 2>&1 || true
check "Identify-Printer is answered and logged" bash -c \
    "grep -q PASS '$T/identify.out' && grep -q 'Identify-Printer: Here I am' '$T/app/app.log'"

# Each feature through ipptool, with the printed bytes checked.
n=0
ipp_job "secure" successful-ok "$ps" application/postscript \
    'ATTR keyword norvi-job-type secure-print' 'ATTR name norvi-job-name "Q3 report"' \
    'ATTR text norvi-job-password 1234' 'ATTR text norvi-color-pin 4321' \
    && wait_printed $((n += 1))
out=$(last_job)
check "secure job: job name after its feature" grep -qA1 '^%%BeginFeature: \*NRVJobType SecurePrint' "$out"
check "secure job: name and password lines" bash -c "grep -q 'userdict /norvi\$pdejobname (Q3 report) put' '$out' && grep -q 'userdict /norvi\$pdejobpassword (1234) put' '$out'"
check "a job to a socket printer ends with the end-of-job character" \
    test "$(printed | tail -1 | xargs tail -c 1 | od -An -tx1 | tr -d ' ')" = 04
check "secure job: colour PIN and user name in the setup" bash -c "grep -q 'userdict /norvi\$color_pin 4321 put' '$out' && grep -q '(ann) /RRCustomProcs' '$out'"

ipp_job "proof via job-password" successful-ok "$T/doc.pdf" application/pdf \
    'ATTR keyword norvi-job-type proof-print' 'ATTR octetString job-password 5678' \
    && wait_printed $((n += 1))
check "PDF proof job with the standard job-password" grep -q 'userdict /norvi$pdejobpassword (5678) put' "$(last_job)"

ipp_job "print with" successful-ok "$T/doc.txt" text/plain \
    'ATTR keyword norvi-job-type print-with' 'ATTR integer norvi-print-with 12,7' \
    && wait_printed $((n += 1))
check "text print-with job lists the ids" grep -q 'userdict /norvi$jobs \[12 7\] put' "$(last_job)"

ipp_job "booklet" successful-ok "$ps" application/postscript \
    'ATTR boolean norvi-booklet true' 'ATTR integer norvi-booklet-gutter 30' \
    'ATTR keyword norvi-booklet-target-size iso_a4_210x297mm' && wait_printed $((n += 1))
out=$(last_job)
check "booklet: imposed with the procedure set and pagelets" bash -c "grep -q 'N3DBMi' '$out' && grep -q '^%%NRVPagelet: 1 of 2' '$out'"
check "booklet: A4 sheet" grep -q 'userdict /norvi$booklet_pagesize \[595 842\] put' "$out"
check "booklet: pagelets turned to fit their half, the job naming no orientation" \
    grep -q ' true 2 N3DBMi$' "$out"

ipp_job "fax" successful-ok "$T/doc.png" image/png \
    'ATTR keyword norvi-job-type fax-print' 'ATTR text norvi-fax-number 5551234' \
    'ATTR name norvi-fax-recipient-name Ann' 'ATTR keyword norvi-fax-send-speed 9600' \
    && wait_printed $((n += 1))
out=$(last_job)
check "PNG fax: fax header with speed and number" bash -c "grep -q 'OID_VAL_FAX_TYPE_G3_9600' '$out' && grep -q '5551234' '$out'"
check "PNG fax: one copy" grep -q '<</NumCopies 1>> setpagedevice' "$out"

# Bad values: the job is not printed and ends aborted with the reason as its message
# (PAPPL 1.3 hands its own job operations to no callback, so they are refused when the job
# is processed, before anything reaches the printer).
before=$(printed_jobs)
ipp_job "nopass" successful-ok "$ps" application/postscript 'ATTR keyword norvi-job-type secure-print'
ipp_job "badtype" successful-ok "$ps" application/postscript 'ATTR keyword norvi-job-type stapled'
ipp_job "badpin" successful-ok "$ps" application/postscript 'ATTR text norvi-color-pin 12345'
ipp_job "hugename" successful-ok "$ps" application/postscript \
    "ATTR name norvi-job-name $(head -c 2000 /dev/zero | tr '\0' n)"
ipp_job "badformat" successful-ok "$T/doc.txt" application/x-norvi-unknown || true
ipp_job "notpdf" successful-ok "$T/notpdf.pdf" application/pdf || true
# A client that goes away in the middle of its document, and one that sends no IPP at all.
python3 - "$app_port" "$T/doc.pdf" > "$T/raw.out" 2>&1 << 'PY'
import socket, struct, sys
port = int(sys.argv[1])
def attr(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
def post(body, length):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(b"POST /ipp/print/c4500 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              b"Content-Type: application/ipp\r\nContent-Length: %d\r\n\r\n" % length + body)
    return s
request = (struct.pack(">BBHI", 2, 0, 0x0002, 1) + b"\x01"
           + attr(0x47, b"attributes-charset", b"utf-8")
           + attr(0x48, b"attributes-natural-language", b"en")
           + attr(0x45, b"printer-uri", b"ipp://127.0.0.1:%d/ipp/print/c4500" % port)
           + attr(0x42, b"requesting-user-name", b"ann")
           + attr(0x42, b"job-name", b"cut-off")
           + attr(0x49, b"document-format", b"application/pdf") + b"\x03")
document = open(sys.argv[2], "rb").read()
s = post(request + document[:len(document) // 2], len(request) + len(document))
s.close()
s = post(b"\x00\xff" * 64, 128)
s.settimeout(5)
try:
    print("garbage answered:", s.recv(64).split(b"\r\n")[0].decode())
except OSError as e:
    print("garbage:", e)
s.close()
PY
sleep 2
check "the application lives on after a client left mid-document and one sent no IPP" \
    grep -qx c4500 <("$NORVI_PRINTER_APP" printers)
check "a request that is no IPP gets an error answer" grep -q "garbage answered: HTTP/1.1 400" "$T/raw.out"
check "nothing of the refused jobs reached the printer" test "$(printed_jobs)" -eq "$before"
"$NORVI_PRINTER_APP" jobs -d c4500 > /dev/null 2>&1 || true
cat > "$T/states.test" << 'TEST'
{ NAME "job states" OPERATION Get-Jobs GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-name,job-state,job-state-message
  STATUS successful-ok }
TEST
ipptool -tv "$uri" "$T/states.test" > "$T/states.out" 2>&1 || true
check "the document that is not a PDF ends aborted with a reason" \
    grep -q "not application/pdf" "$T/states.out"
check "a secure job without a password ends aborted saying why" \
    grep -q "needs a password of 4 digits" "$T/states.out"
check "an unknown job type ends aborted saying why" grep -q 'unknown norvi-job-type' "$T/states.out"
check "a PIN of five digits ends aborted saying why" grep -q "norvi-color-pin must be 4 digits" "$T/states.out"
check "a huge job name ends aborted saying why" grep -q "norvi-job-name is longer than 128" "$T/states.out"
check "the PDF whose client left half-way ends aborted saying it is cut off" \
    grep -q "the document is cut off" "$T/states.out"
check "the good jobs completed" test "$(grep -c 'job-state (enum) = completed' "$T/states.out")" -ge 5
check "no spool file is left behind" test -z "$(ls "$T/app/spool" | grep -v '^c4500$\|\.state$' | grep -v '^$' || true)"

n=$(printed_jobs)
# A printer switched off holds its job and gets it when it is back.
stop_fake
ipp_job "while off" successful-ok "$ps" application/postscript 'ATTR keyword norvi-job-type normal'
sleep 3
check "the job waits while the printer is off" test "$(printed_jobs)" -eq "$n"
start_fake
check "the job is printed once the printer is back" wait_printed $((n += 1))

# The web page answers; defaults and the printer survive a restart.
check "web interface answers" grep -q "Norvi" <(curl -s "http://127.0.0.1:$app_port/")
# The printer's defaults in the web interface: the free texts (the fax sender among them) are
# text fields; the colour PIN, a secret of each job, has no default (one posted is ignored).
web=http://127.0.0.1:$app_port/c4500/printing
curl -s -c "$T/cookies" -b "$T/cookies" "$web" > "$T/printing.html"
check "the defaults page has text fields for the fax sender and the printer's address" bash -c \
    "grep -q '<input type=\"text\" name=\"norvi-fax-sender-name\"' '$T/printing.html' &&
     grep -q '<input type=\"text\" name=\"norvi-printer-address\" value=\"127.0.0.1\"' '$T/printing.html'"
session=$(grep -o 'name="session" value="[^"]*"' "$T/printing.html" | head -1 | sed 's/.*value="//;s/"$//')
curl -s -c "$T/cookies" -b "$T/cookies" --data-urlencode "session=$session" \
    --data-urlencode "norvi-color-pin=2468" --data-urlencode "norvi-printer-address=10.9.8.7" \
    "$web" > "$T/printing-post.html"
check "the defaults page saves its changes" grep -q 'Changes saved' "$T/printing-post.html"
check "the defaults page has no colour PIN field" bash -c \
    "! grep -q 'name=\"norvi-color-pin' '$T/printing.html' '$T/printing-post.html'"
stop_app
start_app
check "the printer is kept across a restart" grep -qx c4500 <("$NORVI_PRINTER_APP" printers)
ipp_job "after restart" successful-ok "$ps" application/postscript && check "printing after a restart" wait_printed $((n += 1))
check "a colour PIN posted to the web page goes into no job" bash -c \
    "! grep -q 'userdict /norvi\$color_pin' '$(last_job)'"
"$NORVI_PRINTER_APP" submit -d c4500 -o norvi-job-type=fax-print -o norvi-fax-number=5550199 \
    "$ps" > /dev/null && wait_printed $((n += 1))
check "submit -o sends a text attribute" grep -q '5550199' "$(last_job)"
ipptool -tv "$uri" "$T/vendor.test" > "$T/vendor-after.out" 2>&1 || true
check "the printer's address set in the web page is reported after a restart" \
    grep -q "norvi-printer-address-default (textWithoutLanguage) = 10.9.8.7$" "$T/vendor-after.out"
# The print dialog on a queue whose device URI is the application's printer asks it for that
# address and turns to the printer there for its pages (nothing answers there in this
# namespace; the job is written all the same).
QT_QPA_PLATFORM=offscreen NORVI_PDE_DEBUG=1 NORVI_STATUS_MONITOR_DIR=$T/monitor timeout 120 \
    "$NORVI_BUILD_DIR/bin/norvi-print" --plugin-dir "$NORVI_BUILD_DIR/plugins" \
    --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" --device-uri "$uri" --no-window --summary \
    --output "$T/dialog.ps" "$ps" > "$T/dialog.out" 2> "$T/dialog.err" || true
check "the dialog's panes follow the application to the printer's address" \
    grep -q "names the printer at 10.9.8.7" "$T/dialog.err"

# Jobs accepted while the printer is off outlive a stop of the application, the one already
# waiting on the printer included, with their attributes (the password of a proof job).
stop_fake
ipp_job "kept 1" successful-ok "$ps" application/postscript \
    'ATTR keyword norvi-job-type proof-print' 'ATTR text norvi-job-password 0246'
ipp_job "kept 2" successful-ok "$T/doc.txt" text/plain
sleep 1
stop_app
start_fake
start_app
check "jobs accepted before a stop are printed after it" wait_printed $((n += 2))
check "a kept job keeps its password" grep -aq 'userdict /norvi$pdejobpassword (0246) put' "$T"/printer/job-*.ps

# Load: five clients submit fifty jobs each, all at once.  Every job reaches the printer
# exactly once, each client's jobs in the order it sent them, and the spool is empty after.
clients=5 per_client=50
for c in $(seq "$clients"); do
    for j in $(seq "$per_client"); do
        sed "s/^%%EndComments/%%EndComments\n%load client $c job $j/" "$ps" > "$T/load-$c-$j.ps"
    done
done
load_pids=()
for c in $(seq "$clients"); do
    (
        for j in $(seq "$per_client"); do
            ipp_job "load-$c-$j" successful-ok "$T/load-$c-$j.ps" application/postscript > /dev/null 2>&1 \
                || echo "client $c job $j refused" >> "$T/load-refused"
        done
    ) &
    load_pids+=($!)
done
wait "${load_pids[@]}"
check "every load job accepted" test ! -e "$T/load-refused"
check "every load job printed" wait_printed $((n += clients * per_client)) 180
printed | xargs cat | grep -ao "^%load client [0-9]* job [0-9]*" > "$T/load-order"
for c in $(seq "$clients"); do
    grep "^%load client $c job" "$T/load-order" | awk '{print $5}' > "$T/load-order-$c"
done
check "each load job printed exactly once, in its client's order" bash -c \
    "for c in \$(seq $clients); do seq $per_client | cmp -s - '$T/load-order-'\$c || exit 1; done"
# (Job documents go as each job ends; the attribute files at the next state save.)
spool_left() { ls "$T/app/spool" | grep -v '^c4500$\|\.state$' || true; }
for _ in $(seq 300); do [ -z "$(spool_left)" ] && break; sleep 0.1; done
check "the spool is empty once the load has printed" test -z "$(spool_left)"
spool_left | head -5

# A client cupsd adds the application as a driverless queue and prints to it with lp.  The
# queue's standard options reach the application as IPP attributes and become the printer's
# feature code.  (CUPS 2.4 builds an IPP Everywhere queue's PPD from the standard attributes
# only and its IPP backend sends only the options of that PPD, so the norvi-* options reach
# the application through IPP clients that send them, not through such a queue.)
cupsd_dir=$T/cupsd
cupsd_port=$(free_port)
start_cupsd "$cupsd_dir"
trap 'stop_cupsd; stop_servers; [ -n "${NORVI_KEEP_E2E:-}" ] || rm -rf "$E2E_TMP"' EXIT
if lpadmin -p office -E -v "$uri" -m everywhere 2> "$T/lpadmin.err"; then
    pass "lpadmin -m everywhere adds the application"
    lp -d office -o sides=two-sided-long-edge "$ps" > /dev/null
    check "lp job through the client cupsd reaches the printer" wait_printed $((n += 1))
    check "lp job: two-sided as the printer's feature code" \
        grep -q '<</Duplex true/Tumble false>>setpagedevice' "$(last_job)"
else
    fail "lpadmin -m everywhere: $(cat "$T/lpadmin.err")"
fi

# An IPP printer as the device: the same cupsd, as an office's print server, has a raw queue
# to the socket printer; the application sends each job of its printer "relayed" there as a
# Print-Job request.  While the queue takes no jobs the job waits for it; a queue that is not
# there fails the job with the server's reason.
lpadmin -p relay -E -v "socket://127.0.0.1:$printer_port" 2> /dev/null
"$NORVI_PRINTER_APP" add -d relayed -v "ipp://127.0.0.1:$cupsd_port/printers/relay" \
    -m norvi_c4500 > /dev/null
relayed=ipp://127.0.0.1:$app_port/ipp/print/relayed
uri=$relayed ipp_job "through a print server" successful-ok "$ps" application/postscript \
    'ATTR text norvi-color-pin 4321'
check "a job to an IPP printer reaches the printer behind it" wait_printed $((n += 1)) 30
check "the job the IPP printer got is rewritten" \
    grep -aq 'userdict /norvi$color_pin 4321 put' "$(last_job)"
cupsreject relay
uri=$relayed ipp_job "while the print server takes no jobs" successful-ok "$T/doc.txt" text/plain
check "a job waits while the IPP printer takes no jobs" \
    retry 100 grep -q "Waiting for the printer: the printer is not accepting jobs" "$T/app/app.log"
cupsaccept relay
check "the waiting job reaches the printer once the IPP printer takes jobs" \
    wait_printed $((n += 1)) 30
"$NORVI_PRINTER_APP" add -d gone -v "ipp://127.0.0.1:$cupsd_port/printers/nosuch" \
    -m norvi_c4500 > /dev/null
uri=ipp://127.0.0.1:$app_port/ipp/print/gone ipp_job "to no queue" successful-ok "$T/doc.txt" text/plain
check "a job the IPP printer refuses fails with its reason" \
    retry 100 grep -q "the printer refused the job: .*does not exist" "$T/app/app.log"

# A job its sender holds (job-hold-until) waits for them without holding up the jobs after it.
ipp_job "held by its sender" successful-ok "$ps" application/postscript \
    'ATTR keyword job-hold-until indefinite' 'ATTR text norvi-color-pin 9753'
ipp_job "after the held one" successful-ok "$ps" application/postscript && wait_printed $((n += 1))
check "a job after one held by its sender prints, the held one does not" bash -c \
    "! grep -aq 'userdict /norvi\$color_pin 9753 put' '$T'/printer/job-*.ps"
# While a job waits, PAPPL keeps the printer's device open from one job to the next; each job
# still has a connection of its own, so a job long after the one before (longer than the fake
# printer keeps a silent connection) reaches it, and a printer switched off and on between
# two jobs gets the second once it is back.
sleep 11
ipp_job "after an idle time" successful-ok "$T/doc.txt" text/plain
check "a job after the printer's idle time reaches it" wait_printed $((n += 1)) 30
stop_fake
ipp_job "while the printer is off" successful-ok "$T/doc.txt" text/plain
sleep 2
start_fake
check "a job waiting for the printer reaches it once it is back" wait_printed $((n += 1)) 30
# A stop while a job waits so keeps the job: it is printed after the next start.  (PAPPL waits
# a minute for it before it stops.)
stop_fake
ipp_job "waiting at a stop" successful-ok "$T/doc.txt" text/plain
sleep 2
stop_app
start_fake
start_app
check "a job waiting for the printer at a stop is printed after the next start" \
    wait_printed $((n += 1)) 30
"$NORVI_PRINTER_APP" cancel -d c4500 -a > /dev/null 2>&1 || true

# A printer added with the driver "auto": the application asks the printer for its device id
# over SNMP (an agent of the test's own on 127.0.0.1:161, inside the namespace) and picks the
# C4500 family's driver for it.  Last, as the printer stays until the next start.
cat > "$T/snmpd.conf" << 'CONF'
agentAddress udp:127.0.0.1:161
rocommunity public 127.0.0.1
override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str "MFG:Norvi;MDL:C4500;CMD:POSTSCRIPT;"
CONF
SNMP_PERSISTENT_DIR=$T MIBS= "${NORVI_SNMPD:-/usr/sbin/snmpd}" -f -C -c "$T/snmpd.conf" \
    -Lf "$T/snmpd.log" -M /dev/null -p "$T/snmpd.pid" &
E2E_PIDS+=($!)
check "a printer added with the driver auto gets its driver by the printer's device id" retry 30 \
    "$NORVI_PRINTER_APP" add -d found -v "socket://127.0.0.1:$printer_port" -m auto
ipptool -tv "ipp://127.0.0.1:$app_port/ipp/print/found" get-printer-attributes.test \
    > "$T/found.out" 2>&1 || true
check "the printer found by its device id is a C4500" grep -q 'printer-make-and-model.*C4500' "$T/found.out"

stop_cupsd
stop_app
stop_fake
finish
