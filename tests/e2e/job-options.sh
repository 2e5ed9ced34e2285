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
a127=$(printf 'a%.0s' $(seq 127))
a128=${a127}a
cases=(
    "plain name|ann|NRVJobName=Q3|   userdict /norvi\$pdejobname (Q3) put|name=Q3|"
    "unbalanced parenthesis|ann|NRVJobName='Smiley :)'|   userdict /norvi\$pdejobname (Smiley :\\)) put|name=Smiley :)|"
    "the dialog's escaped form, not escaped twice|ann|NRVJobName=Smiley\\ :\\\\051|   userdict /norvi\$pdejobname (Smiley :\\)) put|name=Smiley :)|"
    "PostScript in a name stays text|ann|NRVJobName=') pop (x'|   userdict /norvi\$pdejobname (\\) pop \\(x) put|name=) pop (x|"
    "UTF-8 name in ISO 8859-1|ann|NRVJobName=Café|   userdict /norvi\$pdejobname (Caf\\351) put|name=Caf"$'\xe9'"|"
    "escape sequence in a name|ann|NRVJobName='${esc}%-12345X@PJL'||name=-|WARNING: NRVJobName holds control characters; left out"
    "a name of 129 bytes of ASCII: cut to 128|ann|NRVJobName=${a128}b|   userdict /norvi\$pdejobname ($a128) put|name=$a128|WARNING: NRVJobName is longer than 128 characters (129); cut to its first 128"
    "a name of exactly 128 bytes: kept whole|ann|NRVJobName=$a128|   userdict /norvi\$pdejobname ($a128) put|name=$a128|"
    "a name whose 128th byte is inside a two-byte character: cut after it, kept whole|ann|NRVJobName=${a127}é${a128}|   userdict /norvi\$pdejobname (${a127}\\351) put|name=${a127}"$'\xe9'"|WARNING: NRVJobName is longer than 128 characters (256); cut to its first 128"
    "a name of 127 bytes and a character of 3 bytes: 128 characters, kept whole|ann|NRVJobName=${a127}€|   userdict /norvi\$pdejobname (${a127}?) put|name=${a127}?|"
    "a long name with an escape byte: left out, not cut|ann|NRVJobName=${a128}${esc}||name=-|WARNING: NRVJobName holds control characters; left out"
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
    "gutter using up the sheet|ann|NRVEnableBooklet=true NRVGutter=762|0 1 2 612 792 15 15 761 0 false true 2 N3DBMi|name=-|WARNING: NRVGutter 762 leaves the pages no room on the sheet (792 points long, 762 between its margins of 15); using 761"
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

# Job types and passwords.  The printer holds secure and personal saved jobs until the password
# typed in the dialog is given at its panel: without a valid password such a job is not printed
# (nothing on standard output), with an ERROR: line and exit status 1.  Proof and saved jobs
# print with or without one: their feature code as it stands, the job name right after the
# feature line, then the password line when there is a valid password, else an INFO: line
# saying there is none.  Print-with and normal jobs print and take no password line.
typed_job() { # TYPE: a one-page job with TYPE's feature line and code
    sed "s/@TYPE@/$1/g" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%BeginProlog
%%EndProlog
%%BeginSetup
%%BeginFeature: *NRVJobType @TYPE@
userdict /norvi$jobtype (@TYPE@) put
%%EndFeature
%%EndSetup
%%Page: 1 1
showpage
%%EOF
PS
}
name_line='   userdict /norvi$pdejobname (Q3) put'
for type in SecurePrint ProofPrint SavedPrint PersonalSavedPrint PrintWith Normal; do
    typed_job "$type" > "$T/typed.ps"
    feature="%%BeginFeature: *NRVJobType $type"
    code="userdict /norvi\$jobtype ($type) put"
    for password in "" NRVJobPassword=012345 NRVJobPassword=Custom NRVJobPassword=Custom.0123 \
        job-password=0123; do
        rc=0
        filter Office 42 ann Report 1 "NRVJobType=$type NRVJobName=Q3 $password" "$T/typed.ps" \
            > "$T/out.ps" 2> "$T/err" || rc=$?
        name="$type with '${password:-no password}'"
        valid=no
        case "$password" in *0123) valid=yes ;; esac
        # The lines after the feature line up to its code.
        after=$(awk -v f="$feature" -v c="$code" '$0 == f { on = 1; next } on && $0 == c { exit }
            on { print }' "$T/out.ps")
        case "$type:$valid" in
            SecurePrint:no | PersonalSavedPrint:no)
                check "$name: exit 1 (got $rc)" test "$rc" -eq 1
                check "$name: nothing printed" test ! -s "$T/out.ps"
                check "$name: the reason" test "$(grep '^ERROR:' "$T/err")" = \
                    "ERROR: a $type job needs a password of 4 digits; the job is not printed" ;;
            *)
                check "$name: printed" test "$rc" -eq 0 -a -s "$T/out.ps"
                check "$name: no ERROR line" bash -c "! grep -q '^ERROR:' '$T/err'"
                check "$name: the feature code as it stands" \
                    test "$(grep -cxF -- "$code" "$T/out.ps")" -eq 1 ;;
        esac
        case "$type:$valid" in
            SecurePrint:yes | PersonalSavedPrint:yes | ProofPrint:yes | SavedPrint:yes)
                check "$name: name and password right after the feature line" test "$after" = \
                    "$name_line"$'\n''   userdict /norvi$pdejobpassword (0123) put'
                check "$name: no INFO about a password" bash -c "! grep -q 'no password' '$T/err'" ;;
            ProofPrint:no | SavedPrint:no)
                check "$name: the name right after the feature line, no password line" \
                    test "$after" = "$name_line"
                check "$name: no password anywhere" bash -c "! grep -q 'norvi\$pdejobpassword' '$T/out.ps'"
                check "$name: one INFO line saying it has no password" test \
                    "$(grep 'password' "$T/err" | grep -v '^WARNING:')" = \
                    "INFO: the $type job has no password; it prints without one" ;;
            PrintWith:* | Normal:*)
                check "$name: no name or password line" \
                    bash -c "! grep -q 'norvi\$pdejob' '$T/out.ps'" ;;
        esac
        case "$password" in
            NRVJobPassword=012345) check "$name: the password's warning" \
                grep -qxF 'WARNING: NRVJobPassword is not 4 digits; left out' "$T/err" ;;
            NRVJobPassword=Custom) check "$name: the bare choice's warning" \
                grep -qxF 'WARNING: NRVJobPassword is the bare choice "Custom" with no text; left out' "$T/err" ;;
        esac
    done
done

# A proof job from a queue without the status monitor (NRVHasTW 0: no accounting block) gets its
# name and password right after its feature line all the same; with the monitor's file there
# and NRVHasTW 1 the accounting block goes before %%EndProlog and the name and password stay
# where they are.
typed_job ProofPrint > "$T/typed.ps"
mkdir -p "$T/monitor"
: > "$T/monitor/TWKPrint_ann_Office.txt"
for flag in 0 1; do
    name="ProofPrint with NRVHasTW=$flag"
    NORVI_STATUS_MONITOR_DIR=$T/monitor filter Office 42 ann Report 1 \
        "NRVJobType=ProofPrint NRVHasTW=$flag NRVJobName=Q3 NRVJobPassword=2468" "$T/typed.ps" \
        > "$T/out.ps" 2> "$T/err" || fail "$name: exit status $?"
    check "$name: name and password right after the feature line" \
        test "$(grep -A2 -xF '%%BeginFeature: *NRVJobType ProofPrint' "$T/out.ps" | tail -n 2)" = \
        "$name_line"$'\n''   userdict /norvi$pdejobpassword (2468) put'
    blocks=$(grep -c '/RRCustomProcs' "$T/out.ps" || true)
    check "$name: accounting block and user-name call ($blocks)" test "$blocks" -eq $((flag + 1))
done
for flag in 0 1; do
    name="ProofPrint without a password, NRVHasTW=$flag"
    NORVI_STATUS_MONITOR_DIR=$T/monitor filter Office 42 ann Report 1 \
        "NRVJobType=ProofPrint NRVHasTW=$flag NRVJobName=Q3" "$T/typed.ps" > "$T/out.ps" 2> "$T/err" ||
        fail "$name: exit status $?"
    check "$name: the name right after the feature line, then the feature code" \
        test "$(grep -A2 -xF '%%BeginFeature: *NRVJobType ProofPrint' "$T/out.ps" | tail -n 2)" = \
        "$name_line"$'\n''userdict /norvi$jobtype (ProofPrint) put'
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
