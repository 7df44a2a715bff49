#!/usr/bin/env bash
# Installs, builds and starts the application (which starts the local backend).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
exec "$build/tarnvoxel" "$@"
