#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
build=${BUILD_DIR:-$here/build}
# A file-local name defined in two files of one target would meet the other in a unity batch; stop here with
# the names instead of compiling them into one translation unit.
if ! names=$(bash "$here/scripts/unity-names.sh"); then
  echo "File-local names that two files of one target define (rename one):" >&2
  echo "$names" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTV_BENCH=${TV_BENCH:-ON}
cmake --build "$build" -j "$(nproc)"
