#!/usr/bin/env bash
# The LAN fax address-book picker on a large vCard book: reading the book and building the
# picker's entries, and opening the picker window (offscreen) with its lists filled, against
# reading the same file with a plain line count (wc -l) in the same run.
# Usage: bench/lanfax-picker.sh [CARDS] [RUNS]   (default 5000 cards, 5 runs; best run taken)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
cards=${1:-5000}
runs=${2:-5}
build=${NORVI_BUILD_DIR:-build}
cmake --build "$build" --target lanfax_picker_bench -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A book of $cards persons (every third with three numbers) and 20 groups of 50 members each.
python3 - "$cards" > "$work/book.vcf" <<'PY'
import sys
n = int(sys.argv[1])
out = []
for i in range(n):
    out += ["BEGIN:VCARD", "VERSION:3.0", f"UID:urn:uuid:00000000-0000-4000-8000-{i:012d}",
            f"N:Family{i:05d};Given{i % 97};;;", f"FN:Given{i % 97} Family{i:05d}",
            f"ORG:Company {i % 300}", f"TEL;TYPE=work,fax:+1 585 555 {i:04d}"]
    if i % 3 == 0:
        out += [f"TEL;TYPE=home,fax:+1 716 555 {i:04d}", f"TEL;TYPE=cell:+1 315 555 {i:04d}"]
    out += [f"EMAIL;TYPE=work:person{i}@example.test", "END:VCARD"]
for g in range(20):
    out += ["BEGIN:VCARD", "VERSION:4.0", f"UID:urn:uuid:11111111-0000-4000-8000-{g:012d}",
            "KIND:group", f"FN:Group {g:02d}"]
    out += [f"MEMBER:urn:uuid:00000000-0000-4000-8000-{(g * 50 + m) % n:012d}" for m in range(50)]
    out += ["END:VCARD"]
print("\r\n".join(out), end="\r\n")
PY

# best COMMAND...: the shortest wall time of $runs runs, in milliseconds.
best() {
    local best=""
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" > /dev/null
        t1=$(date +%s%N)
        local us=$(((t1 - t0) / 1000))
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    python3 -c "print(f'{$best / 1000:.1f}')"
}

t_wc=$(best wc -l "$work/book.vcf")
read -r t_entries t_window entries < <("$build/bin/lanfax_picker_bench" "$work/book.vcf" \
    "$build/lanfax/LANFaxTest.plugin" "$runs")
size=$(stat -c %s "$work/book.vcf")
echo "book: $cards cards, $entries picker entries, $((size / 1024)) KiB"
echo "wc -l (peer):                 ${t_wc} ms"
echo "read book + build entries:    ${t_entries} ms  ($(python3 -c "print(f'{$t_entries / max($t_wc, 0.1):.1f}')") x wc -l)"
echo "picker window, lists filled:  ${t_window} ms  ($(python3 -c "print(f'{$t_window / max($t_wc, 0.1):.1f}')") x wc -l)"
bench_row "Address-book picker, $cards cards: book read, entries built" "$(fmt_ms "$t_entries")" \
    "wc -l: $(fmt_ms "$t_wc")" "$(ratio "$t_entries" "$t_wc")" "—"
bench_row "Address-book picker, $cards cards: window with its lists filled" "$(fmt_ms "$t_window")" \
    "wc -l: $(fmt_ms "$t_wc")" "$(ratio "$t_window" "$t_wc")" "—"
