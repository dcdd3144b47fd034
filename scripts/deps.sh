#!/usr/bin/env bash
# Installs what is missing on Debian 12, skipping what is there, for one purpose:
#   scripts/deps.sh program   building and running the program (scripts/open.sh)
#   scripts/deps.sh package   that, and making its Debian package (scripts/package.sh)
#   scripts/deps.sh test      everything: the tests, the benchmarks, the package
#                             checks and the npm packages (scripts/test.sh; the default)
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=${1:-test}
program_packages=(
  build-essential cmake pkg-config
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libsqlite3-dev
)
package_packages=(dpkg-dev file)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool dbus-daemon chromium strace
  # the store's real-window rows write and read store files of their own
  sqlite3
  imagemagick x11-utils xclip
  # the window read as a screen reader reads it: the accessibility bus and
  # its introspection bindings for the test's helper
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  dpkg-dev file lintian appstream desktop-file-utils
  # the Windows layer (scripts/test-windows.sh): the cross compiler, wine, and
  # what building GoogleTest, Brotli and SQLite from their sources takes
  g++-mingw-w64-x86-64-posix wine64 wine googletest tcl
  # the Windows program's icon and its installer (scripts/package-windows.sh)
  nsis icoutils
)
case "$purpose" in
  program) packages=("${program_packages[@]}") ;;
  package) packages=("${program_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [program|package|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ "$purpose" = test ]; then
  # Node.js may come from elsewhere than Debian; only the commands matter.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$purpose" = test ] && { [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; }; then
  npm ci --no-audit --no-fund
fi
