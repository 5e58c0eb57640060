#!/usr/bin/env bash
# Builds and runs every test: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets for a bounded time, then the full test build (unit, end-to-end under Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

bash scripts/install-deps.sh
bash scripts/make-test-cert.sh

echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan

echo "== fuzzing (bounded)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target url_fuzz form_fuzz
FUZZ_SECONDS="${FUZZ_SECONDS:-60}" ctest --preset fuzz -L fuzz

echo "== all tests"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test
