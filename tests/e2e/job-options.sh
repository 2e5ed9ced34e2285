#!/usr/bin/env bash
# Job option values as users type them (lp -o, dialogs showing the PPD's
# options): each reaches the printer as meant, in correct PostScript, or is
# left out with a WARNING: line.  Every case is checked three ways: the exact
# line in the job, the value the interpreter ends up with (Ghostscript runs
# the job and prints what it holds), and the warnings on stderr.  Ghostscript
# also runs every job without the printer's accounting procedures: the
# guarded calls must not stop it.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
make_ppd "$T/n.ppd"
export PPD=$T/n.ppd NORVI_STATUS_MONITOR_DIR=$T/none

# A job with the feature lines of a secure and a print-with job; its page
# prints what the inserted settings left in userdict.
cat > "$T/job.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%BeginProlog
/show-value { exch print userdict exch 2 copy known { get dup type /stringtype eq { print } { == } ifelse } { pop pop (-) print } ifelse (\n) print } bind def
%%EndProlog
%%BeginSetup
%%BeginFeature: *NRVJobType SecurePrint
%%EndFeature
%%BeginFeature: *NRVJobType PrintWith
%%EndFeature
%%EndSetup
%%Page: 1 1
(name=) /norvi$pdejobname show-value
(password=) /norvi$pdejobpassword show-value
(jobs=) /norvi$jobs show-value
(pin=) /norvi$color_pin show-value
(user=) /seen-user show-value
showpage
%%EOF
PS
# The printer's accounting procedures, standing in: remember the user name.
procs='/RRCustomProcs 3 dict dup /logusername { userdict /seen-user 3 -1 roll put } put /ProcSet defineresource pop'

# Cases: name, user (argument 2), options as the spooler passes them (its
# quoting: a backslash before blanks, quotes and backslashes), a line the job
# must hold (or ""), what Ghostscript prints, the warning (or "" for none).
esc=$'\x1b'
cases=(
    "plain name|ann|NRVJobName=Q3|   userdict /norvi\$pdejobname (Q3) put|name=Q3|"
    "unbalanced parenthesis|ann|NRVJobName='Smiley :)'|   userdict /norvi\$pdejobname (Smiley :\\)) put|name=Smiley :)|"
    "the dialog's escaped form, not escaped twice|ann|NRVJobName=Smiley\\ :\\\\051|   userdict /norvi\$pdejobname (Smiley :\\)) put|name=Smiley :)|"
    "PostScript in a name stays text|ann|NRVJobName=') pop (x'|   userdict /norvi\$pdejobname (\\) pop \\(x) put|name=) pop (x|"
    "UTF-8 name in ISO 8859-1|ann|NRVJobName=Café|   userdict /norvi\$pdejobname (Caf\\351) put|name=Caf"$'\xe9'"|"
    "escape sequence in a name|ann|NRVJobName='${esc}%-12345X@PJL'||name=-|WARNING: NRVJobName is longer than 128 characters or holds control characters; left out"
    "password with a leading zero|ann|NRVJobType=SecurePrint NRVJobPassword=0123|   userdict /norvi\$pdejobpassword (0123) put|password=0123|"
    "password with a letter|ann|NRVJobPassword=12a4||password=-|WARNING: NRVJobPassword is not 4 digits; left out"
    "the spooler's job password|ann|NRVJobType=SecurePrint job-password=2468|   userdict /norvi\$pdejobpassword (2468) put|password=2468|"
    "NRVJobPassword before the spooler's|ann|NRVJobType=SecurePrint NRVJobPassword=1357 job-password=2468|   userdict /norvi\$pdejobpassword (1357) put|password=1357|"
    "the spooler's job password encrypted|ann|job-password=2468 job-password-encryption=sha2-256||password=-|WARNING: job-password is encrypted; left out"
    "the spooler's job password not digits|ann|job-password=24x8||password=-|WARNING: job-password is not 4 digits; left out"
    "unknown job type|ann|NRVJobType=Bogus||name=-|WARNING: NRVJobType is not a job type of this printer"
    "PIN|ann|NRVColorAccess=4711|   userdict /norvi\$color_pin 4711 put|pin=4711|"
    "PIN not a number|ann|NRVColorAccess=abc||pin=-|WARNING: NRVColorAccess is not 4 digits; left out"
    "print-with ids|ann|PrintWith='0  12 7'|   userdict /norvi\$jobs [0 12 7] put|jobs=[0 12 7]|"
    "print-with not ids|ann|PrintWith='1] pop ['||jobs=-|WARNING: PrintWith is not a list of job numbers; left out"
    "print-with with commas, as lp -o sends a list|ann|PrintWith=0,12,7|   userdict /norvi\$jobs [0 12 7] put|jobs=[0 12 7]|"
    "print-with cut at a blank by lp -o|ann|PrintWith=0 12 7|   userdict /norvi\$jobs [0] put|jobs=[0]|WARNING: PrintWith was cut at a blank: job numbers 12, 7 left out; separate the job numbers with commas (PrintWith=0,12,7)"
    "user name with a backslash|DOMAIN\\ann||   mark { (DOMAIN\\\\ann) /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark|user=DOMAIN\\ann|"
    "user name with a parenthesis|a) pop (b||   mark { (a\\) pop \\(b) /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark|user=a) pop (b|"
    "negative gutter|ann|NRVEnableBooklet=true NRVGutter=-5|0 1 2 612 792 15 15 0 0 false true 2 N3DBMi|name=-|WARNING: NRVGutter -5 is negative; using 0"
    "negative creep|ann|NRVEnableBooklet=true NRVCreep=-3|0 1 2 612 792 15 15 24 0 false true 2 N3DBMi|name=-|WARNING: NRVCreep -3 is negative; using 0"
    "gutter beyond the pane's slider|ann|NRVEnableBooklet=true NRVGutter=300|0 1 2 612 792 15 15 300 0 false true 2 N3DBMi|name=-|"
    "gutter at half the sheet|ann|NRVEnableBooklet=true NRVGutter=396|0 1 2 612 792 15 15 395 0 false true 2 N3DBMi|name=-|WARNING: NRVGutter 396 leaves no room for the pages on the sheet; using 395"
    "creep on one sheet: nothing to creep against|ann|NRVEnableBooklet=true NRVCreep=100000|0 1 2 612 792 15 15 24 0 false true 2 N3DBMi|name=-|"
    "gutter not a number|ann|NRVEnableBooklet=true NRVGutter=12pt|0 1 2 612 792 15 15 24 0 false true 2 N3DBMi|name=-|WARNING: NRVGutter is not a whole number; using 24"
    "booklet switch mistyped|ann|NRVEnableBooklet=yes||name=-|WARNING: NRVEnableBooklet is neither true nor false; taken as false"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name user options line printed warning <<< "$c"
    filter Office 42 "$user" Report 1 "$options" "$T/job.ps" > "$T/out.ps" 2> "$T/err" || fail "$name: exit status $?"
    if [ -n "$line" ]; then
        check "$name: the job holds the line" grep -qxF -- "$line" "$T/out.ps"
    fi
    check "$name: warnings" test "$(grep '^WARNING:' "$T/err" || true)" = "$warning"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -c "$procs" -f "$T/out.ps" > "$T/gs" 2>&1 ||
        fail "$name: Ghostscript failed: $(head -n 3 "$T/gs")"
    check "$name: the interpreter holds $printed" grep -qxF -- "$printed" "$T/gs"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -f "$T/out.ps" > "$T/gs" 2>&1 ||
        fail "$name: Ghostscript failed without the printer's procedures: $(head -n 3 "$T/gs")"
done

# Job types the printer holds until their password is given: without a valid password the job
# is not printed (nothing on standard output), with an ERROR: line and exit status 1; other job
# types keep the password's warning and print.
for type in SecurePrint ProofPrint SavedPrint PersonalSavedPrint PrintWith Normal; do
    for password in "" NRVJobPassword=012345 NRVJobPassword=Custom NRVJobPassword=Custom.0123; do
        rc=0
        filter Office 42 ann Report 1 "NRVJobType=$type $password" "$T/job.ps" > "$T/out.ps" 2> "$T/err" || rc=$?
        name="$type with '${password:-no password}'"
        case "$type:$password" in
            *:NRVJobPassword=Custom.0123 | PrintWith:* | Normal:*)
                check "$name: printed" test "$rc" -eq 0 -a -s "$T/out.ps"
                check "$name: no ERROR line" bash -c "! grep -q '^ERROR:' '$T/err'" ;;
            *)
                check "$name: exit 1 (got $rc)" test "$rc" -eq 1
                check "$name: nothing printed" test ! -s "$T/out.ps"
                check "$name: the reason" test "$(grep '^ERROR:' "$T/err")" = \
                    "ERROR: a $type job needs a password of 4 digits; the job is not printed" ;;
        esac
        case "$password" in
            NRVJobPassword=012345) check "$name: the password's warning" \
                grep -qxF 'WARNING: NRVJobPassword is not 4 digits; left out' "$T/err" ;;
            NRVJobPassword=Custom) check "$name: the bare choice's warning" \
                grep -qxF 'WARNING: NRVJobPassword is the bare choice "Custom" with no text; left out' "$T/err" ;;
        esac
    done
done

# Job types whose settings have no place in the document, and a fax with nowhere to go: the
# job prints, with a WARNING: line that says so.
grep -v 'NRVJobType' "$T/job.ps" > "$T/plain.ps"
F=com.norvi.print.FaxOptions
placeless=(
    "secure job without its feature line|NRVJobType=SecurePrint NRVJobPassword=1234|WARNING: the job type SecurePrint had no place in the document (no \"%%BeginFeature: *NRVJobType SecurePrint\" line); the printer treats it as an ordinary job"
    "print-with job without its feature line|NRVJobType=PrintWith PrintWith=0,3|WARNING: the job type PrintWith had no place in the document (no \"%%BeginFeature: *NRVJobType PrintWith\" line); the printer treats it as an ordinary job"
    "fax without a recipient|NRVJobType=FaxPrint $F..d.Resolution..n.=1|WARNING: a FaxPrint job without a fax recipient; the printer gets no number to send it to (name one with -o FaxRecipientList..a.0..d.FaxNumber..s.=<number>)"
    "fax with a recipient|NRVJobType=FaxPrint $F..d.Resolution..n.=1 FaxRecipientList..a.0..d.FaxNumber..s.=5550100|"
    "normal job|NRVJobName=Q3|"
)
for c in "${placeless[@]}"; do
    IFS='|' read -r name options warning <<< "$c"
    filter Office 42 ann Report 1 "$options" "$T/plain.ps" > "$T/out.ps" 2> "$T/err" || fail "$name: exit status $?"
    check "$name: warnings" test "$(grep '^WARNING:' "$T/err" || true)" = "$warning"
    check "$name: the job is written whole" test "$(grep -c '' "$T/out.ps")" -ge "$(grep -c '' "$T/plain.ps")"
done

# No control byte from an option or argument reaches a USB printer: the
# output holds none but the TBCP framing and the job's own (none here).
DEVICE_URI=usb://Norvi/C4500 filter Office 42 "a${esc}b" Report 1 \
    "NRVJobName='x${esc}y' NRVJobPassword=1234 NRVColorAccess=4711" "$T/job.ps" > "$T/usb.ps" 2> /dev/null
check "USB job: no escape byte before the closing UEL" \
    bash -c "[ \"\$(tail -c 9 '$T/usb.ps')\" = \$'\\x1b%-12345X' ] && ! head -c -9 '$T/usb.ps' | LC_ALL=C grep -qa \$'\\x1b'"
finish
