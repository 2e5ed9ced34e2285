#!/usr/bin/env bash
# The sample PPD passes cupstestppd, and `cmake --install` puts the filter and
# the PPD where CUPS finds them.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
ppd=$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd

# As shipped the PPD names the filter by file name: check everything but the
# filter's presence, then the same PPD pointing at the built filter in full.
check "cupstestppd (filters aside)" cupstestppd -q -I filters "$ppd"
make_ppd "$T/abs.ppd" "$(private_filter)"
check "cupstestppd with the filter present" cupstestppd -q "$T/abs.ppd"

# Desktop dialogs put the options of the groups they know on tabs of their own: Finishing
# (stapling, folding, punching, output bin, offset, booklet) and Color (imaging and the PIN).
# Every choice that stands for "no value" reads "None".
group_of() { awk -v o="*OpenUI *$1/" 'index($0, "*OpenGroup:") == 1 { g = $2; sub("/.*", "", g) }
    index($0, o) == 1 { print g }' "$ppd"; }
for c in NRVStapling:FinishingPage NRVFolding:FinishingPage NRVPunching:FinishingPage \
    OutputBin:FinishingPage NRVJog:FinishingPage NRVEnableBooklet:FinishingPage \
    NRVColor:ColorPage OutputMode:ColorPage NRVColorAccess:ColorPage NRVJobType:NRVJob; do
    check "${c%%:*} in group ${c#*:}" test "$(group_of "${c%%:*}")" = "${c#*:}"
done
check "no-value choices read None" test -z "$(grep -E '^\*NRV[A-Za-z]+ None/' "$ppd" | grep -v '/None:')"
# Custom paper: libcups reads the custom size as the last PageSize choice, after every real
# size, within the PPD's limits.
last_page_size() { cupstestppd -I filters -vv "$ppd" |
    awk '/= PageSize \(/ { on = 1; next } /options\[/ { on = 0 } on { last = $1 } END { print last }'; }
check "custom paper size offered last" test "$(last_page_size)" = Custom
check "custom paper from 3x5 to 12x18 inches" \
    test "$(grep -E '^\*(MaxMedia|ParamCustomPageSize (Width|Height):)' "$ppd" | tr '\n' '|')" = \
    '*MaxMediaWidth: "864"|*MaxMediaHeight: "1296"|*ParamCustomPageSize Width: 1 points 216 864|*ParamCustomPageSize Height: 2 points 360 1296|'
check "the status monitor switch is a pick-one with words" \
    test "$(grep -E '^\*(OpenUI \*)?NRVHasTW' "$ppd" | tr '\n' '|')" = '*OpenUI *NRVHasTW/Status Monitor: PickOne|*NRVHasTW 1/On: ""|*NRVHasTW 0/Off: ""|'

DESTDIR=$T/root cmake --install "$NORVI_BUILD_DIR" > "$T/install.log"
filter_dir="$(cups-config --serverbin)/filter"
check "filter installed in CUPS's filter folder" test -x "$T/root$filter_dir/NorviPSFilter"
check "filter is not group- or world-writable" \
    test "$(stat -c %a "$T/root$filter_dir/NorviPSFilter")" = 755
check "cover renderer installed beside the plug-ins" \
    bash -c "ls '$T/root'/usr/local/lib*/norvi/norvi-cover-renderer.so"
check "the filter does not map the drawing libraries" \
    bash -c "! ldd '$NORVI_FILTER' | grep -q -e cairo -e pango -e pixbuf"
check "PPD installed in the system PPD tree" test -f "$T/root/usr/share/ppd/norvi/norvi-c4500.ppd"
finish
