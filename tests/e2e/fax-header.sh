#!/usr/bin/env bash
# A LAN fax job through real CUPS with the job options a print ticket produces:
# the filter's rewrite mark is the second line and the fax header follows it
# with exactly the expected lines, a send time in the past is moved forward in
# whole days on the local wall clock, a rewritten fax job passes a second
# filter unchanged, and a dialling prefix is dialled as far as it can be.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
filter_bin=$(private_filter)
make_ppd "$T/norvi.ppd" "$filter_bin"
second_line=$(sed -n 2p "$job")

# wall_now ZONE: what the wall clock of a zone ("" for the system's) shows now,
# as seconds since 1970-01-01 00:00 of that wall clock.
wall_now() {
    local z
    if [ -n "$1" ]; then z=$(TZ=$1 date +%z); else z=$(env -u TZ date +%z); fi
    local sign=${z:0:1} hh=$((10#${z:1:2})) mm=$((10#${z:3:2}))
    local offset=$(( hh * 3600 + mm * 60 ))
    [ "$sign" = "-" ] && offset=$(( -offset ))
    echo $(( $(date +%s) + offset ))
}
# stamp WALL: the header's timestamp for a wall-clock value.
stamp() { date -u -d "@$1" +%Y%m%d%H%M00; }
to1904=2082844800
fax='com.norvi.print.FaxOptions..d.'
rcpt='FaxRecipientList..a.'

# 1. Through cupsfilter (the filter runs in the system's time zone): a send
# time two days ago, 30 minutes later in the day than now, comes out today
# (or tomorrow after midnight) at that time.
now=$(wall_now "")
target=$(( (now + 1800) / 60 * 60 ))
send=$(( target - 2 * 86400 + to1904 ))
options="NRVJobType=FaxPrint ${fax}SendSpeed..n.=3 ${fax}Resolution..n.=3"
options+=" ${fax}ConfirmationSheet..b.=true ${fax}DialingPrefix..s.=9 ${fax}SendTime..n.=$send"
options+=" ${fax}CoverSheet..b.=false ${fax}PromptDuplicate..b.=true"
options+=" ${rcpt}0..d.FirstName..s.=Ann ${rcpt}0..d.LastName..s.=Lee"
options+=" ${rcpt}0..d.FaxNumber..s.='+1 (585) 555-0100' ${rcpt}1..d.LastName..s.=NoNumber"
options+=" ${rcpt}2..d.FaxNumber..s.='555-0199 x2'"
cupsfilter -p "$T/norvi.ppd" -e -m printer/norvi -U ann -t Fax -o "$options" "$job" \
    > "$T/fax.ps" 2> "$T/fax.log" || fail "cupsfilter failed: $(tail -n 3 "$T/fax.log")"
cat > "$T/expected" <<EXPECTED
%!PS-Adobe-3.0
%%NorviRewritten: NorviPSFilter
%%NRVbegin
%%OID_ATT_FAX_RESOLUTION 2;
%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_14400;
%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;
%%OID_ATT_JOB_FAX_AFTER "$(stamp "$target")";
%%OID_ATT_FAX_DESTINATION_PHONE "9,15855550100";
%%OID_ATT_FAX_DESTINATION_PHONE "9,55501992";
%%NRVend
EXPECTED
check "header lines through cupsfilter" \
    bash -c "head -n 10 '$T/fax.ps' | diff -u '$T/expected' -"
check "the filter's mark is the second line, before the fax header" \
    bash -c "[ \"\$(sed -n 2p '$T/fax.ps')\" = '%%NorviRewritten: NorviPSFilter' ]"
check "the job goes on after the header" \
    bash -c "[ \"\$(sed -n 11p '$T/fax.ps')\" = \"\$1\" ]" _ "$second_line"
check "a prefix used as given: no warning" bash -c "! grep -q 'dialling prefix' '$T/fax.log'"
check "one header only" bash -c "[ \$(grep -c '^%%NRVbegin\$' '$T/fax.ps') -eq 1 ]"
procs='/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop'
check "fax output renders in Ghostscript" \
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -c "$procs" -f "$T/fax.ps"

# 2. The filter alone in a zone with an offset and summer time: a send time
# three days ago, 30 minutes earlier in the day than now, comes out tomorrow
# (or today before midnight); defaults for everything that is absent.
zone=America/New_York
now=$(wall_now "$zone")
target=$(( (now - 1800) / 60 * 60 + 86400 ))
send=$(( target - 4 * 86400 + to1904 ))
options="NRVJobType=FaxPrint ${fax}SendTime..n.=$send ${rcpt}0..d.FaxNumber..s.=555-0100"
printf '%%!PS-Adobe-3.0\n%%%%EndComments\n' > "$T/in.ps"
TZ=$zone PPD=$T/norvi.ppd NORVI_STATUS_MONITOR_DIR=$T/none \
    bash -c 'exec -a norvi "$0" 1 ann Fax 1 "$1" "$2"' "$filter_bin" "$options" "$T/in.ps" \
    > "$T/zone.ps" 2> "$T/zone.log" || fail "filter failed: $(tail -n 3 "$T/zone.log")"
cat > "$T/expected-zone" <<EXPECTED
%!PS-Adobe-3.0
%%NorviRewritten: NorviPSFilter
%%NRVbegin
%%OID_ATT_FAX_RESOLUTION 1;
%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;
%%OID_ATT_FAX_CONFIRMATION_SHEET FALSE;
%%OID_ATT_JOB_FAX_AFTER "$(stamp "$target")";
%%OID_ATT_FAX_DESTINATION_PHONE "5550100";
%%NRVend
%%EndComments
EXPECTED
check "header lines in $zone with defaults" diff -u "$T/expected-zone" "$T/zone.ps"

# A fax job rewritten already passes a second filter (a queue forwarding it) unchanged: the
# mark on its second line is found, and so is the mark older versions wrote after the fax
# header.
second_pass() { # IN OUT LOG
    PPD=$T/norvi.ppd NORVI_STATUS_MONITOR_DIR=$T/none bash -c 'exec -a norvi "$0" 2 ann Fax 1 "$1" "$2"' \
        "$filter_bin" "$options" "$1" > "$2" 2> "$3" || fail "second filter failed: $(tail -n 3 "$3")"
}
second_pass "$T/zone.ps" "$T/again.ps" "$T/again.log"
check "a rewritten fax job passes a second filter unchanged" cmp -s "$T/zone.ps" "$T/again.ps"
check "... which says so" grep -qx 'INFO: the job has been rewritten by NorviPSFilter already; it passes unchanged' "$T/again.log"
{ sed -n 1p "$T/zone.ps"; sed -n '3,/^%%NRVend$/p' "$T/zone.ps"; sed -n 2p "$T/zone.ps"
  sed '1,/^%%NRVend$/d' "$T/zone.ps"; } > "$T/older.ps"
check "the older layout: the mark after the fax header" \
    test "$(grep -A1 -x '%%NRVend' "$T/older.ps" | tail -n 1)" = '%%NorviRewritten: NorviPSFilter'
second_pass "$T/older.ps" "$T/older-again.ps" "$T/older-again.log"
check "a fax job an older version rewrote passes unchanged too" cmp -s "$T/older.ps" "$T/older-again.ps"

# 3. Dialling prefixes: the dialling characters of the prefix as given, its first four when more
# remain; a WARNING: line names a prefix that is not dialled as given, and what is dialled.
printf '%%!PS-Adobe-3.0\n%%%%EndComments\n' > "$T/in.ps"
alphabet='0123456789*#=:!,/S$<>ABCD'
prefixes=(
    "9|9,5550100|"
    "9, ,-|9,,,5550100|the fax dialling prefix \"9, ,-\" holds characters that are not dialled (only $alphabet are); using \"9,,\" instead"
    "0000,|0000,5550100|the fax dialling prefix \"0000,\" has more than 4 dialling characters; using \"0000\" instead"
    "dial 9|9,5550100|the fax dialling prefix \"dial 9\" holds characters that are not dialled (only $alphabet are); using \"9\" instead"
    "x|5550100|the fax dialling prefix \"x\" holds no dialling characters ($alphabet); dialling without a prefix"
)
for c in "${prefixes[@]}"; do
    IFS='|' read -r prefix dialled warning <<< "$c"
    options="NRVJobType=FaxPrint ${fax}DialingPrefix..s.='$prefix' ${rcpt}0..d.FaxNumber..s.=555-0100"
    PPD=$T/norvi.ppd NORVI_STATUS_MONITOR_DIR=$T/none \
        bash -c 'exec -a norvi "$0" 1 ann Fax 1 "$1" "$2"' "$filter_bin" "$options" "$T/in.ps" \
        > "$T/prefix.ps" 2> "$T/prefix.log" || fail "prefix '$prefix': filter failed: $(tail -n 3 "$T/prefix.log")"
    check "prefix '$prefix': dialled as $dialled" \
        grep -qxF "%%OID_ATT_FAX_DESTINATION_PHONE \"$dialled\";" "$T/prefix.ps"
    check "prefix '$prefix': the warning" \
        test "$(grep '^WARNING:' "$T/prefix.log" || true)" = "${warning:+WARNING: $warning}"
done

# 4. Fax options without recipients: no header at all.
cupsfilter -p "$T/norvi.ppd" -e -m printer/norvi -U ann -t Fax \
    -o "NRVJobType=FaxPrint ${fax}SendSpeed..n.=3" "$job" > "$T/none.ps" 2> "$T/none.log" \
    || fail "cupsfilter failed: $(tail -n 3 "$T/none.log")"
check "no recipients, no header" bash -c "! grep -q NRVbegin '$T/none.ps'"
finish
