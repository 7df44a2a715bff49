#!/usr/bin/env bash
# Builds the stand-in backend and its widget-free tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-san/ (or $SAN_BUILD_DIR) and runs them headless, the request fuzz test for $TV_FUZZ_SECONDS (60 by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
build=${SAN_BUILD_DIR:-$here/build-san}
cmake -S "$here/tests/sanitize" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export TV_FUZZ_SECONDS=${TV_FUZZ_SECONDS:-60}
# Leaks are not judged: Qt and OpenSSL keep caches until the process ends.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$build"
ctest --output-on-failure -j "${TEST_JOBS:-$(( $(nproc) * 2 ))}" --timeout 1200
