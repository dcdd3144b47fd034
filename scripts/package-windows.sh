#!/usr/bin/env bash
# Makes the Windows installer, build/windows/lab-nemra-ezcad2-setup-<version>.exe
# (the version of shell/app_identity.h): scripts/build-windows.sh builds the
# program, and NSIS (makensis, Debian's nsis) packs it with WebView2Loader.dll
# from the restored SDK. Prints the installer's path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows

fail() {
  echo "Windows installer: $*" >&2
  exit 1
}

command -v makensis >/dev/null || fail "makensis is missing (Debian package nsis; scripts/deps.sh test installs it)"
version=$(sed -n 's/.*kVersion = "\([0-9][0-9.]*\)".*/\1/p' shell/app_identity.h)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version of the form 1.2.3 in shell/app_identity.h"

scripts/build-windows.sh >&2

program=$out/core/program
for file in lab-nemra-ezcad2.exe WebView2Loader.dll; do
  [ -f "$program/$file" ] || fail "$program/$file was not built"
done
setup=$out/lab-nemra-ezcad2-setup-$version.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DPROGRAM_DIR="$program" -DOUTFILE="$setup" -DICON="$out/core/lab-nemra-ezcad2.ico" \
  shell/platform/windows/installer/lab-nemra-ezcad2.nsi >&2 || fail "makensis failed"
echo "$setup"
