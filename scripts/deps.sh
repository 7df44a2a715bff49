#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run need. Safe to run again.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev libqt6sql6-sqlite qt6-translations-l10n
  qcoro-qt6-dev libfontconfig-dev nlohmann-json3-dev libssl-dev lld libgtest-dev libbenchmark-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  fonts-noto-cjk fonts-material-design-icons-iconfont xvfb xauth python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
