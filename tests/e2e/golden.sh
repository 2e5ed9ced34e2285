#!/usr/bin/env bash
# Golden filter cases: each folder under tests/golden/filter holds input.ps,
# options (the job options, one line), optional env (VAR=value lines),
# expected.ps and README (one line on what the case shows).
source "$(dirname "$0")/lib.sh"
for dir in "$NORVI_SOURCE_DIR"/tests/golden/filter/*/; do
    name=$(basename "$dir")
    envs=()
    [ -f "$dir/env" ] && mapfile -t envs < <(grep -v '^#' "$dir/env" | sed "s|@SRC@|$NORVI_SOURCE_DIR|g")
    env NORVI_STATUS_MONITOR_DIR="$E2E_TMP/none" "${envs[@]}" bash -c \
        'exec -a Office "$0" 42 ann Report 1 "$1" "$2"' \
        "$NORVI_FILTER" "$(cat "$dir/options")" "$dir/input.ps" > "$E2E_TMP/out" 2> "$E2E_TMP/err" ||
        fail "$name: exit status $?"
    if cmp -s "$E2E_TMP/out" "$dir/expected.ps"; then
        pass "$name"
    else
        fail "$name: $(head -n1 "$dir/README")"
        diff <(od -c "$dir/expected.ps") <(od -c "$E2E_TMP/out") | head -n 20 >&2
    fi
done
finish
