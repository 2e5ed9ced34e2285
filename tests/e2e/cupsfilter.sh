#!/usr/bin/env bash
# Through real CUPS: cupsfilter runs CUPS's pstops (which emits the PPD feature
# code for the chosen job type) and then our filter, named by the PPD's
# *cupsFilter2.  Its output must equal pstops followed by a direct run.
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
filter_bin=$(private_filter)
make_ppd "$T/norvi.ppd" "$filter_bin"
pstops="${NORVI_CUPS_FILTER_DIR:-$(cups-config --serverbin)/filter}/pstops"

check "cupsfilter chooses our filter" \
    bash -c "cupsfilter -p '$T/norvi.ppd' -e -m printer/norvi --list-filters '$job' 2>/dev/null | grep -qx '$filter_bin'"

cases=(
    "secure|NRVJobType=SecurePrint NRVJobName=Q3 NRVJobPassword=1234 NRVColorAccess=4711|%%BeginFeature: *NRVJobType SecurePrint|   userdict /norvi\$pdejobname (Q3) put"
    "proof|NRVJobType=ProofPrint NRVJobName=Proof1 NRVJobPassword=2468|%%BeginFeature: *NRVJobType ProofPrint|   userdict /norvi\$pdejobname (Proof1) put"
    "saved|NRVJobType=SavedPrint NRVJobName=Keep NRVJobPassword=9999|%%BeginFeature: *NRVJobType SavedPrint|   userdict /norvi\$pdejobpassword (9999) put"
    "print-with|NRVJobType=PrintWith PrintWith='0 3'|%%BeginFeature: *NRVJobType PrintWith|   userdict /norvi\$jobs [0 3] put"
    "fax|NRVJobType=FaxPrint|%%EndSetup|<</NumCopies 1>> setpagedevice"
    "booklet|NRVEnableBooklet=True media=A4|%%BeginSetup|   userdict /norvi\$booklet_job true put"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name options featureLine insertedLine <<< "$c"
    # One -o takes the whole option text, parsed by cupsParseOptions as the spooler does.
    cupsfilter -p "$T/norvi.ppd" -e -m printer/norvi -U ann -t Report -o "$options" "$job" \
        > "$T/$name.cups" 2> "$T/$name.log" || fail "$name: cupsfilter failed: $(tail -n 3 "$T/$name.log")"

    # The same pipeline by hand: CUPS's pstops, then our filter directly.
    PPD=$T/norvi.ppd "$pstops" 1 ann Report 1 "$options" "$job" > "$T/$name.pstops" 2>/dev/null
    PPD=$T/norvi.ppd NORVI_STATUS_MONITOR_DIR=$T/none \
        bash -c 'exec -a norvi "$0" 1 ann Report 1 "$1"' "$filter_bin" "$options" \
        < "$T/$name.pstops" > "$T/$name.direct" 2>/dev/null

    check "$name: cupsfilter output equals a direct run" cmp -s "$T/$name.cups" "$T/$name.direct"
    check "$name: insertion follows the PPD's line" \
        bash -c "grep -A4 -xF -- '$featureLine' '$T/$name.cups' | grep -qxF -- '$insertedLine'"
done

# The user name comes from the spooler's argument.
check "user name call in setup" \
    grep -qxF '   mark { (ann) /RRCustomProcs /ProcSet findresource /logusername get exec } stopped cleartomark' "$T/secure.cups"
# Ghostscript reads the output as valid PostScript, given a stand-in for the
# accounting procedures that live in the printer.
procs='/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet defineresource pop'
for name in secure print-with fax; do
    check "$name output renders in Ghostscript" \
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -c "$procs" -f "$T/$name.cups"
done
finish
