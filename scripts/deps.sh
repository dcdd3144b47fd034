#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool dbus-daemon chromium
  imagemagick x11-utils xclip
  dpkg-dev lintian appstream desktop-file-utils
)
# The Windows layer (scripts/test-windows.sh): the cross compiler, wine, and
# what building GoogleTest, Brotli and SQLite from their sources takes.
packages+=(g++-mingw-w64-x86-64-posix wine64 wine googletest dpkg-dev tcl)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
# Node.js may come from elsewhere than Debian; only the commands matter.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
