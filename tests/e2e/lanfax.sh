#!/usr/bin/env bash
# A LAN fax job as a user makes it: norvi-print offscreen and scripted with the real Job Type
# plug-in, the fax setup dialog opened from the pane's button (recipients picked from the user's
# vCard book and typed, a cover sheet), printed through NorviPSFilter; Ghostscript reads the
# cover page.  Then a fax job printed with no recipients: the setup opens before it prints.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_USER_DATA_DIR=$T/data
export NORVI_ADDRESS_BOOK=$T/contacts.vcf NORVI_URL_OPENER=/bin/true
cp "$NORVI_SOURCE_DIR/tests/fixtures/lanfax-contacts.vcf" "$NORVI_ADDRESS_BOOK"
plugins=$NORVI_BUILD_DIR/plugins
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd
job=$NORVI_SOURCE_DIR/samples/sample-job.ps

# run NAME ARGS...: a scripted run against a device that is no printer; stdout in $T/NAME.out,
# stderr in $T/NAME.err, the exit status in $T/NAME.status.
run() {
    local name=$1 status=0
    shift
    "$NORVI_PRINT" --plugin-dir "$plugins" --ppd "$ppd" --device-uri file:///dev/null \
        --no-window --summary --output "$T/$name.ps" "$@" "$job" \
        > "$T/$name.out" 2> "$T/$name.err" || status=$?
    echo "$status" > "$T/$name.status"
}
succeeded() { [ "$(cat "$T/$1.status")" = 0 ] || { cat "$T/$1.err" >&2; return 1; }; }

# destinations NAME: the fax numbers of the job's header, one a line.
destinations() {
    sed -n 's/^%%OID_ATT_FAX_DESTINATION_PHONE "\([^"]*\)";.*/\1/p' "$T/$1.ps" | tr '\n' ' '
}
# cover_text NAME: the job's pages as Ghostscript reads them.
cover_text() {
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- \
        -c '/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop' \
        -f "$T/$1.ps" 2>/dev/null
}
has_all() {
    local text=$1
    shift
    for want; do
        grep -qF -- "$want" <<< "$text" || { echo "missing: $want" >&2; return 1; }
    done
}

# Setup from the pane's button: Ann Lee from the book, Eve Fox typed, fine resolution,
# confirmation on, a cover sheet; then Print.
run fax --pane NorviJobType --control 'NJOB:4001=LAN Fax' --press NJOB:5020 \
    --press NPDE:1102 --select 'NPDE:1001=Ann Lee' --press ok \
    --press NPDE:1104 --type 'NPDE:1000=Eve Fox' --type NPDE:1001=5550199 --press ok \
    --control NPDE:1000=2 --control NPDE:1216=2 --type 'NPDE:1219=Please call back' \
    --press NPDE:1217 --control NPDE:1010=1 --press ok \
    --press ok --press ok
check "fax job printed" succeeded fax
check "fax job type" grep -qP "^option\tNRVJobType\tFaxPrint$" "$T/fax.out"
check "both recipients in the header" test "$(destinations fax)" = "15855550101 5550199 "
check "confirmation sheet" grep -q '^%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;' "$T/fax.ps"
check "cover page" has_all "$(cover_text fax)" "Sam Sender" "Ann Lee" "Eve Fox" "Please call back"

# A fax job with no recipients: Print opens the setup first, and its recipient goes out.
run norecipients --pane NorviJobType --control 'NJOB:4001=LAN Fax' --press ok \
    --press NPDE:1104 --type 'NPDE:1000=Hal Ito' --type NPDE:1001=5550500 --press ok --press ok
check "setup before printing" succeeded norecipients
check "its recipient in the header" test "$(destinations norecipients)" = "5550500 "

# The setup closed with its list empty, then Print, whose setup is cancelled too: a fax with no
# recipient is not sent; the run ends as a cancel and says why.
run cancelled --pane NorviJobType --control 'NJOB:4001=LAN Fax' --press NJOB:5020 \
    --press cancel --press ok --press cancel
check "a fax with no recipient is not sent" test "$(cat "$T/cancelled.status")" = 1
check "... and the run says why" grep -qF 'it has no recipient' "$T/cancelled.err"
check "... no job was made" test ! -s "$T/cancelled.ps"
# A prefix and a fax number set by the script, as a paste would bring them, keep to their fields'
# rules: the refused characters are left out and the prefix stops at four.
run setprefix --pane NorviJobType --control 'NJOB:4001=LAN Fax' --press NJOB:5020 \
    --press NPDE:1104 --type 'NPDE:1000=Hal Ito' --control 'NPDE:1001=55x)(y%s0' --press ok \
    --control NPDE:1000=2 --control NPDE:1211=1 --control 'NPDE:1212=9x%s(12345' \
    --press ok --press ok
check "set prefix and number printed" succeeded setprefix
check "... dialled as the fields hold them" test "$(destinations setprefix)" = "9123,550 "

# A cover picture added with the cover setup's New button (its file chooser answered by
# NORVI_FILE_CHOICE) goes into the store the filter reads: the cover page shows it.
export NORVI_MACHINE_SUPPORT_DIR=$T/support
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -g60x40 -sOutputFile="$T/red.png" \
    -c '1 0 0 setrgbcolor clippath fill showpage'
export NORVI_FILE_CHOICE=$T/red.png
run picture --pane NorviJobType --control 'NJOB:4001=LAN Fax' --press NJOB:5020 \
    --press NPDE:1104 --type 'NPDE:1000=Eve Fox' --type NPDE:1001=5550199 --press ok \
    --control NPDE:1000=2 --control NPDE:1216=2 --press NPDE:1217 \
    --control NPDE:1020=1 --press NPDE:1024 --press ok --press ok --press ok
unset NORVI_FILE_CHOICE
# red_cover NAME: the first page of the job, drawn small, has red pixels.
red_cover() {
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r20 -dLastPage=1 -sOutputFile="$T/$1.ppm" \
        -c '/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop' \
        -f "$T/$1.ps" > /dev/null 2>&1
    python3 - "$T/$1.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:  # "P6", width, height, maximum; white space and comment lines between
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pixels = data[pos + 1:]
red = any(pixels[i] > 200 and pixels[i + 1] < 80 and pixels[i + 2] < 80
          for i in range(0, len(pixels) - 2, 3))
sys.exit(0 if fields[0] == b"P6" and red else 1)
PY
}
check "a cover picture printed" succeeded picture
check "... stored by the dialog" grep -qF '<string>red.png</string>' \
    "$T/support/Norvi/com.norvi.printing.faximage.plist"
check "... and drawn on the cover page" red_cover picture
no_red_cover() { ! red_cover "$1"; }
check "the first fax's cover has no red" no_red_cover fax
finish
