#!/usr/bin/env bash
# Runs the main job on the embedded default: the sample job through CUPS's own
# pstops and NorviPSFilter as a secure-print job, with no printer and no cupsd.
# Writes out/sample-secure.ps and shows the lines the filter inserted.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample PPD, naming the freshly built filter by its absolute path.
sed "s|0 NorviPSFilter\"|0 $PWD/build/bin/NorviPSFilter\"|" ppd/norvi-c4500.ppd > "$work/norvi.ppd"

cupsfilter -p "$work/norvi.ppd" -e -m printer/norvi \
    -o NRVJobType=SecurePrint -o NRVJobName=Q3-report -o NRVJobPassword=4711 \
    -o NRVColorAccess=2468 samples/sample-job.ps > out/sample-secure.ps 2> "$work/log"

echo "wrote out/sample-secure.ps ($(wc -c < out/sample-secure.ps) bytes); inserted settings:"
grep -n -E 'norvi\$|logusername' out/sample-secure.ps
