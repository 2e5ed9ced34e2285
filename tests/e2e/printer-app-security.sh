#!/usr/bin/env bash
# The Printer Application as another machine on its network would try it: the application
# listens on every address of a network namespace of the test's own, which has a second
# address besides the loopback (10.77.0.1, a client there is not on "this machine"), as the
# unit starts it (no login set up).  Every attack is tried from that address: administration
# through the web pages, reading other people's job passwords and PINs, cancelling or holding
# their jobs, a request nested 10,000 deep, a request-attributes list of thousands of "all",
# header lines sent a byte at a time; and printing goes on afterwards.  The secrets are then
# looked for in every reply, log, spool and state file the test can read.
E2E_NAMESPACES="--net --mount"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
: "${NORVI_PRINTER_APP:=$NORVI_BUILD_DIR/bin/norvi-printer-app}"
command -v ipptool > /dev/null || { echo "SKIP: ipptool (cups-ipp-utils) missing" >&2; exit 77; }

mount -t tmpfs tmpfs /run
ip addr add 10.77.0.1/32 dev lo
failures=0
T=$E2E_TMP
mkdir -p "$T/printer" "$T/app"
export NORVI_PPD_DIR=$NORVI_SOURCE_DIR/ppd
export NORVI_MODULE_DIR=$NORVI_BUILD_DIR/lib/norvi
export NORVI_STATUS_MONITOR_DIR=$T/monitor
port=$(free_port)
printer_port=$(free_port)
remote=10.77.0.1
# The secrets of this test: four digits each, looked for as whole words.
password=7913 ipp_password=5824 pin=3571
ps=$NORVI_SOURCE_DIR/samples/sample-job.ps

python3 "$NORVI_SOURCE_DIR/tests/fakes/socket_printer.py" "$T/printer" 600 400 127.0.0.1 "$printer_port" \
    > "$T/printer.log" 2>&1 &
E2E_PIDS+=("$!")
for _ in $(seq 50); do [ -e "$T/printer/port" ] && break; sleep 0.1; done

# As the unit starts it: every address, no auth-service; the log at debug level.
"$NORVI_PRINTER_APP" server -o server-port="$port" -o spool-directory="$T/app/spool" \
    -o state-file="$T/app/state/app.state" -o log-file="$T/app/app.log" -o log-level=debug \
    > "$T/app/app.out" 2>&1 &
app_pid=$!
E2E_PIDS+=("$app_pid")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
"$NORVI_PRINTER_APP" add -d c4500 -v "socket://127.0.0.1:$printer_port" -m norvi_c4500 > /dev/null
check "the printer is added" grep -qx c4500 <("$NORVI_PRINTER_APP" printers)

printed_jobs() { find "$T/printer" -name 'job-*.ps' -size +0 -print0 | xargs -0r cat | grep -ac '^%%NorviRewritten:' || true; }
wait_printed() {
    for _ in $(seq 600); do [ "$(printed_jobs)" -ge "$1" ] && return 0; sleep 0.1; done
    return 1
}
# ipp HOST USER STATUS OPERATION [ATTR-LINE...]: an IPP request through ipptool to HOST as
# USER (requesting-user-name); passes when the answer has STATUS; the answer in $T/ipp.out.
ipp() {
    local host=$1 user=$2 status=$3 op=$4
    shift 4
    {
        echo "{ OPERATION $op GROUP operation-attributes-tag"
        echo "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en"
        echo "ATTR uri printer-uri \$uri ATTR name requesting-user-name $user"
        printf '%s\n' "$@"
        echo "STATUS $status }"
    } > "$T/ipp.test"
    ipptool -tv "ipp://$host:$port/ipp/print/c4500" "$T/ipp.test" > "$T/ipp.out" 2>&1
}
# print HOST USER [ATTR-LINE...]: a Print-Job of the sample job; its job-id in $job.
print() {
    local host=$1 user=$2
    shift 2
    {
        echo "{ OPERATION Print-Job GROUP operation-attributes-tag"
        echo "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en"
        echo "ATTR uri printer-uri \$uri ATTR name requesting-user-name $user"
        echo "ATTR mimeMediaType document-format application/postscript"
        printf '%s\n' "$@"
        echo "FILE \"$ps\" STATUS successful-ok EXPECT job-id }"
    } > "$T/print.test"
    ipptool -tv "ipp://$host:$port/ipp/print/c4500" "$T/print.test" > "$T/print.out" 2>&1 &&
        job=$(sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' "$T/print.out" | head -1)
}
http_code() { curl -s -o /dev/null -w '%{http_code}' "$@"; }

# Header lines sent a byte every two seconds: the connection is closed within the header
# time (30 s), measured while the rest of the test runs.
python3 - "$remote" "$port" > "$T/slow.out" 2>&1 << 'PY' &
import socket, sys, time
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5)
start = time.monotonic()
s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ")
closed = None
while time.monotonic() - start < 60:
    try:
        s.sendall(b"a")
        s.settimeout(2)
        if s.recv(1) == b"":
            closed = time.monotonic() - start
            break
    except socket.timeout:
        continue
    except OSError:
        closed = time.monotonic() - start
        break
print("closed after %.0f s" % closed if closed is not None else "still open after 60 s")
PY
slow_pid=$!

# --- The web pages: status for everyone, administration only on this machine.
check "another machine sees the printer list" test "$(http_code "http://$remote:$port/")" = 200
check "another machine sees the printer's status" test "$(http_code "http://$remote:$port/c4500/")" = 200
for page in /addprinter /logfile.txt /logs /security /network /config /c4500/printing /c4500/media \
    /c4500/jobs /c4500/delete /c4500/config /c4500/cancelall /%61ddprinter /%6cogfile.txt; do
    check "another machine may not open $page" test "$(http_code "http://$remote:$port$page")" = 403
done
check "this machine opens the administration pages" test "$(http_code "http://127.0.0.1:$port/addprinter")" = 200
# A form posted from another machine, with a session token read from a page it may see.
curl -s -c "$T/jar" "http://$remote:$port/" > /dev/null
check "another machine cannot add a printer writing into a file" test "$(http_code -b "$T/jar" \
    --data-urlencode "printer_name=evil" --data-urlencode "device_uri=file:///etc/passwd" \
    --data-urlencode "driver_name=norvi_c4500" "http://$remote:$port/addprinter")" = 403
check "another machine cannot change the printer's address" test "$(http_code -b "$T/jar" \
    --data-urlencode "norvi-printer-address=192.0.2.66" "http://$remote:$port/c4500/printing")" = 403
check "another machine cannot delete the printer" test "$(http_code -b "$T/jar" \
    --data-urlencode "session=x" "http://$remote:$port/c4500/delete")" = 403
check "the printer and its address are as they were" bash -c \
    "'$NORVI_PRINTER_APP' printers | grep -qx c4500 && ! '$NORVI_PRINTER_APP' printers | grep -q evil"
# Even from this machine, no printer writes into a file.
curl -s -c "$T/local" "http://127.0.0.1:$port/addprinter" > "$T/add.html"
session=$(grep -o 'name="session" value="[^"]*"' "$T/add.html" | head -1 | sed 's/.*value="//;s/"$//')
curl -s -b "$T/local" --data-urlencode "session=$session" --data-urlencode "printer_name=tofile" \
    --data-urlencode "device_uri=file://$T/out.prn" --data-urlencode "driver_name=norvi_c4500" \
    "http://127.0.0.1:$port/addprinter" > /dev/null
check "no printer on a file: device, even from this machine" bash -c \
    "! '$NORVI_PRINTER_APP' printers | grep -q tofile"

# --- Administration over IPP from another machine.
ipp "$remote" mallory client-error-forbidden Disable-Printer
check "another machine cannot disable the printer" test $? -eq 0
ipp "$remote" mallory successful-ok Get-Printer-Attributes \
    'ATTR keyword requested-attributes printer-is-accepting-jobs,norvi-printer-address-default' \
    'EXPECT printer-is-accepting-jobs OF-TYPE boolean WITH-VALUE true' \
    'EXPECT norvi-printer-address-default WITH-VALUE 127.0.0.1'
check "the printer still accepts jobs and names its printer" test $? -eq 0
ipp "$remote" mallory successful-ok Get-Printer-Attributes 'ATTR keyword requested-attributes all' \
    'EXPECT !norvi-color-pin-default'
check "the printer has no colour PIN default to hand out" test $? -eq 0

# --- Secrets and jobs: ann's jobs wait (held by her), with a password and a PIN each.
print 127.0.0.1 ann 'ATTR keyword job-hold-until indefinite' 'GROUP job-attributes-tag' \
    'ATTR keyword norvi-job-type secure-print' "ATTR text norvi-job-password $password" \
    "ATTR text norvi-color-pin $pin"
job1=$job
# The standard job password where libcups puts it, in the operation group.
print "$remote" ann 'ATTR keyword job-hold-until indefinite' "ATTR octetString job-password $ipp_password" \
    'GROUP job-attributes-tag' 'ATTR keyword norvi-job-type proof-print'
job2=$job
check "two jobs wait: $job1 and $job2" test -n "$job1" -a -n "$job2"
: > "$T/answers.out"
for asker in mallory ann; do
    for list in all job-template,job-description norvi-job-password,job-password,norvi-color-pin; do
        ipp "$remote" "$asker" successful-ok Get-Job-Attributes "ATTR integer job-id $job1" \
            "ATTR keyword requested-attributes $list"
        cat "$T/ipp.out" >> "$T/answers.out"
    done
done
ipp "$remote" mallory successful-ok Get-Jobs 'ATTR keyword requested-attributes all' \
    'ATTR keyword which-jobs all'
cat "$T/ipp.out" >> "$T/answers.out"
check "the job attributes are answered" grep -q "job-state (enum) = pending-held" "$T/answers.out"
check "no answer holds a password or PIN while the jobs wait" bash -c \
    "! grep -Ewq '$password|$ipp_password|$pin' '$T/answers.out' && ! grep -Eq '(norvi-job-password|job-password|norvi-color-pin) \\(' '$T/answers.out'"
for op in Cancel-Job Hold-Job Release-Job; do
    ipp "$remote" mallory client-error-forbidden "$op" "ATTR integer job-id $job1"
    check "another user on another machine may not $op ann's job" test $? -eq 0
done
ipp "$remote" mallory client-error-forbidden Cancel-Job "ATTR integer job-id $job2" \
    'ATTR name requesting-user-name ann-not'
check "a name that only starts like the owner's is not the owner" test $? -eq 0
ipp "$remote" ann successful-ok Release-Job "ATTR integer job-id $job1"
check "ann releases her job from another machine" test $? -eq 0
ipp 127.0.0.1 root successful-ok Release-Job "ATTR integer job-id $job2"
check "an administrator on this machine releases anyone's job" test $? -eq 0
check "both jobs print" wait_printed 2
all_printed=$(find "$T/printer" -name 'job-*.ps' -print0 | xargs -0 cat)
check "the printer got the password and PIN of the first job" bash -c \
    "grep -aq 'userdict /norvi\$pdejobpassword ($password) put' <<< \"\$0\" && grep -aq 'userdict /norvi\$color_pin $pin put' <<< \"\$0\"" "$all_printed"
check "the printer got the standard job password sent in the operation group" \
    grep -aq "userdict /norvi\$pdejobpassword ($ipp_password) put" <<< "$all_printed"

# --- Bounded requests.
python3 - "$remote" "$port" > "$T/bounds.out" 2>&1 << 'PY'
import socket, struct, sys, time
host, port = sys.argv[1], int(sys.argv[2])
def attr(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
def request(op, body):
    head = struct.pack(">BBHI", 2, 0, op, 1) + b"\x01"
    head += attr(0x47, b"attributes-charset", b"utf-8")
    head += attr(0x48, b"attributes-natural-language", b"en")
    head += attr(0x45, b"printer-uri", ("ipp://%s:%d/ipp/print/c4500" % (host, port)).encode())
    return head + body + b"\x03"
def post(message):
    s = socket.create_connection((host, port), timeout=30)
    s.sendall(b"POST /ipp/print/c4500 HTTP/1.1\r\nHost: %s\r\nContent-Type: application/ipp\r\n"
              b"Content-Length: %d\r\n\r\n" % (host.encode(), len(message)) + message)
    start = time.monotonic()
    answer = b""
    while True:
        try:
            chunk = s.recv(65536)
        except OSError:
            break
        if not chunk:
            break
        answer += chunk
        head, _, rest = answer.partition(b"\r\n\r\n")
        if b"Content-Length:" in head:
            length = int(head.split(b"Content-Length:")[1].split(b"\r\n")[0])
            if len(rest) >= length:
                break
    s.close()
    status = answer.split(b" ")[1].decode() if answer.startswith(b"HTTP/") else "none"
    body = answer.partition(b"\r\n\r\n")[2]
    ipp = "%04x" % struct.unpack(">H", body[2:4])[0] if len(body) >= 4 else "none"
    return status, ipp, time.monotonic() - start
# A collection nested 10,000 deep.
depth = 10000
nested = attr(0x34, b"media-col", b"")
for _ in range(depth - 1):
    nested += attr(0x4A, b"", b"media-size") + attr(0x34, b"", b"")
nested += attr(0x37, b"", b"") * depth
print("deep http=%s ipp=%s" % post(request(0x000B, nested))[:2])
# Thousands of "all" in requested-attributes.
values = attr(0x44, b"requested-attributes", b"all") + attr(0x44, b"", b"all") * 2999
http, ipp, took = post(request(0x000B, values))
print("all3000 http=%s ipp=%s fast=%s" % (http, ipp, took < 5.0))
# More distinct names than a client ever needs.
values = attr(0x44, b"requested-attributes", b"a0") + b"".join(
    attr(0x44, b"", b"a%d" % i) for i in range(1, 600))
print("distinct600 http=%s ipp=%s" % post(request(0x000B, values))[:2])
# An attribute section of a megabyte.
values = attr(0x41, b"job-name", b"x" * 30000) + b"".join(attr(0x41, b"", b"x" * 30000) for _ in range(40))
print("huge http=%s ipp=%s" % post(request(0x0002, b"\x02" + values))[:2])
PY
check "a request nested 10,000 deep is refused" grep -q "deep http=400" "$T/bounds.out"
check "3,000 values of all are answered within seconds, not minutes" grep -q "all3000 http=200 ipp=0000 fast=True" "$T/bounds.out"
check "600 distinct requested attributes are refused" grep -q "distinct600 http=200 ipp=0400" "$T/bounds.out"
check "a megabyte of attributes is refused" grep -q "huge http=400" "$T/bounds.out"
check "the application lives through them" kill -0 "$app_pid"
print "$remote" bob
check "printing goes on afterwards" wait_printed 3
wait "$slow_pid" || true
check "header lines sent a byte at a time are cut off within 35 s ($(cat "$T/slow.out"))" \
    bash -c "grep -Eq 'closed after ([0-9]|[12][0-9]|3[0-5]) s' '$T/slow.out'"

# --- No secret anywhere: answers after the jobs printed, the web pages, the log, the spool,
# the state and the application's own files.
ipp "$remote" mallory successful-ok Get-Job-Attributes "ATTR integer job-id $job1" \
    'ATTR keyword requested-attributes all'
cat "$T/ipp.out" >> "$T/answers.out"
curl -s "http://127.0.0.1:$port/c4500/jobs" "http://127.0.0.1:$port/c4500/printing" \
    "http://127.0.0.1:$port/logfile.txt" >> "$T/answers.out"
kill "$app_pid"; wait "$app_pid" 2> /dev/null || true
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
check "no password or PIN in any answer, page, log, spool or state file" bash -c \
    "! grep -rEwaq '$password|$ipp_password|$pin|$(hex $password)|$(hex $pin)|$(hex $ipp_password)' '$T/answers.out' '$T/app'"
check "the state file and the folders are the application's alone" bash -c \
    "test \"\$(stat -c %a '$T/app/state/app.state')\" = 600 && test \"\$(stat -c %a '$T/app/state')\" = 700 && test \"\$(stat -c %a '$T/app/spool')\" = 700"

# --- Remote administration switched on (auth-service): administrators of the admin group log
# in over TLS through PAM.  Two users of the test's own, in copies of the account files bound
# over the real ones in this mount namespace: norviadmin (in lpadmin) and norviuser.
for f in passwd shadow group; do cp "/etc/$f" "$T/$f"; done
hash=$(openssl passwd -6 s3cret)
printf 'norviadmin:x:4242:4242::/nonexistent:/usr/sbin/nologin\nnorviuser:x:4243:4243::/nonexistent:/usr/sbin/nologin\n' >> "$T/passwd"
printf 'norviadmin:%s:20000:0:99999:7:::\nnorviuser:%s:20000:0:99999:7:::\n' "$hash" "$hash" >> "$T/shadow"
grep -q '^lpadmin:' "$T/group" || echo 'lpadmin:x:4240:' >> "$T/group"
sed -i 's/^\(lpadmin:[^:]*:[^:]*:\).*$/\1norviadmin/' "$T/group"
printf 'norviadmin:x:4242:\nnorviuser:x:4243:\n' >> "$T/group"
for f in passwd shadow group; do mount --bind "$T/$f" "/etc/$f"; done
"$NORVI_PRINTER_APP" server -o server-port="$port" -o spool-directory="$T/app/spool" \
    -o state-file="$T/app/state/app.state" -o log-file="$T/app/app2.log" -o auth-service=cups \
    > "$T/app/app2.out" 2>&1 &
app_pid=$!
E2E_PIDS+=("$app_pid")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
https=https://$remote:$port
check "a plain connection to an administration page is sent to TLS" \
    test "$(http_code "http://$remote:$port/addprinter")" = 301
check "over TLS the page asks for a login" test "$(http_code -k "$https/addprinter")" = 401
check "a wrong password is refused" test "$(http_code -k -u norviadmin:wrong "$https/addprinter")" = 401
check "a user outside the admin group is forbidden" \
    test "$(http_code -k -u norviuser:s3cret "$https/addprinter")" = 403
check "an administrator opens it" test "$(http_code -k -u norviadmin:s3cret "$https/addprinter")" = 200
check "the forms of the status page stay this machine's" \
    test "$(http_code -k -u norviadmin:s3cret -d action=pause-printer "$https/c4500/")" = 403
check "this machine needs no login" test "$(http_code "http://127.0.0.1:$port/addprinter")" = 200
ipp "$remote" mallory client-error-forbidden Disable-Printer
check "Disable-Printer from another machine without a login is refused" test $? -eq 0
print "$remote" bob
check "anyone prints from another machine (the client moves to TLS)" wait_printed 4
grep -h "Administrator login" "$T/app/app2.log" > "$T/logins.out" || true
check "logins are logged without their passwords" bash -c \
    "grep -q 'norviadmin.*accepted' '$T/logins.out' && ! grep -rq s3cret '$T/app'"
finish
