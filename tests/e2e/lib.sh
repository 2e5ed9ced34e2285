# Shared helpers for the end-to-end scripts: sourced, not run.
# Expects NORVI_FILTER, NORVI_SOURCE_DIR and NORVI_BUILD_DIR (set by ctest).
set -euo pipefail

: "${NORVI_SOURCE_DIR:?}" "${NORVI_BUILD_DIR:?}" "${NORVI_FILTER:=$NORVI_BUILD_DIR/bin/NorviPSFilter}"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/norvi-e2e-XXXXXX")
trap 'rm -rf "$E2E_TMP"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
finish() { [ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }; }

# check NAME COMMAND...: run a test command, count a failure when it fails.
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

# A copy of the sample PPD that names the filter under test by its absolute
# path (cupsfilter accepts that in *cupsFilter2), in a private folder.
make_ppd() {
    local out=$1 filter=${2:-$NORVI_FILTER}
    sed "s|0 NorviPSFilter\"|0 $filter\"|" "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" > "$out"
}

# A private copy of the filter (0755, in a 0755 folder) for cupsfilter, which
# refuses programs that others could have replaced.
private_filter() {
    mkdir -p "$E2E_TMP/bin"
    chmod 0755 "$E2E_TMP" "$E2E_TMP/bin"
    install -m 0755 "$NORVI_FILTER" "$E2E_TMP/bin/NorviPSFilter"
    # The modules it loads on demand, where it looks beside itself.
    mkdir -p "$E2E_TMP/lib/norvi"
    chmod 0755 "$E2E_TMP/lib" "$E2E_TMP/lib/norvi"
    install -m 0644 "$(dirname "$NORVI_FILTER")"/../lib/norvi/*.so "$E2E_TMP/lib/norvi/"
    echo "$E2E_TMP/bin/NorviPSFilter"
}

# filter QUEUE JOB USER TITLE COPIES OPTIONS [FILE]: the filter as the spooler
# starts it, with the queue name as argument 0.
filter() {
    local queue=$1
    shift
    (exec -a "$queue" "$NORVI_FILTER" "$@")
}

# run_filter OUT ERR OPTIONS [FILE]: the filter with the usual test arguments.
run_filter() {
    local out=$1 err=$2 options=$3
    shift 3
    filter Office 42 ann Report 1 "$options" "$@" > "$out" 2> "$err"
}
