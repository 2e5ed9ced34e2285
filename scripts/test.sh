#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the normal build with warnings
# as errors, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz target for a bounded time (NORVI_FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

echo "== formatting"
./scripts/check-format.sh

echo "== build and test"
NORVI_BUILD_DIR=build ./scripts/build.sh -DNORVI_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizers (ASan + UBSan)"
NORVI_BUILD_DIR=build-asan NORVI_BUILD_TYPE=Debug ./scripts/build.sh -DNORVI_WERROR=ON -DNORVI_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
CC=clang CXX=clang++ NORVI_BUILD_DIR=build-fuzz NORVI_BUILD_TYPE=Debug \
    ./scripts/build.sh -DNORVI_SANITIZE=ON -DNORVI_FUZZ=ON -DNORVI_TESTS=ON
./scripts/fuzz.sh build-fuzz "${NORVI_FUZZ_SECONDS:-20}"
echo "== all tests passed"
