#!/usr/bin/env bash
# Installs, builds and runs the whole test suite headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The benchmarks are built too: each runs once at a small count (ctest label bench), so one that no longer runs
# fails here (TV_BENCH=OFF leaves bench/ out).
TV_BENCH=${TV_BENCH:-ON} bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
cd "$build"
# Most test time is spent waiting on timers and replies, not computing: three tests per core keep the cores busy.
# Each test has its own time-out; 300 s covers any without one.
ctest --output-on-failure -j "${TEST_JOBS:-$(( $(nproc) * 3 ))}" --timeout 300
