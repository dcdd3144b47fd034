#!/usr/bin/env bash
# Cross-builds the Windows program (the WebView2 host) and the platform-free
# core's GoogleTest suites with mingw-w64, into build/windows/core (the
# program and WebView2Loader.dll in its program/ folder). Brotli and SQLite
# are built from Debian's source packages (apt-get source; the versions the
# Linux build links against), GoogleTest from Debian's googletest package,
# and Microsoft's WebView2 SDK is restored from NuGet in the pinned version
# and content hash. Everything it makes and fetches stays in build/windows/,
# and a second run reuses it. Fails, loudly, when the cross compiler, dotnet
# or a library's sources cannot be had. Used by scripts/package-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
sources=$out/sources
core=$out/core
mkdir -p "$sources"

fail() {
  echo "Windows build: $*" >&2
  exit 1
}

for tool in x86_64-w64-mingw32-g++-posix cmake tclsh apt-get dpkg-source; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "GoogleTest's sources are missing (Debian package googletest)"

# --- Source packages -----------------------------------------------------------
apt_options=()
[ "$(id -u)" -eq 0 ] && apt_options=(-o APT::Sandbox::User=root)

has_source_indexes() {
  # grep reads to the end: a -q that stopped early would fail the pipe.
  apt-get indextargets --format '$(TARGET_OF)' 2>/dev/null | grep -x deb-src >/dev/null
}

# apt-get source needs deb-src entries. As root (CI), they are added beside
# Debian's own entries, in a file of their own; anyone else is told how.
ensure_source_indexes() {
  has_source_indexes && return 0
  if [ "$(id -u)" -ne 0 ]; then
    fail "apt-get source needs deb-src entries: as root, copy the stanza of /etc/apt/sources.list.d/debian.sources with 'Types: deb-src', then apt-get update"
  fi
  local list=/etc/apt/sources.list.d/lab-nemra-ezcad2-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    { grep -E '^deb[[:space:]].*debian' /etc/apt/sources.list || true; } | sed 's/^deb/deb-src/' >"$list.list"
    [ -s "$list.list" ] || rm -f "$list.list"
  fi
  apt-get update -qq || fail "apt-get update failed after adding deb-src entries"
  has_source_indexes || fail "no deb-src entries could be made from Debian's apt sources"
}

# Unpacks the source of the installed binary package $1 (source package $2)
# into $sources/$2 and prints that folder; fetched again only when the
# installed version changes.
fetch_source() {
  local binary=$1 name=$2
  local version folder=$sources/$name
  version=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null) || fail "$binary is not installed"
  if [ -f "$folder/.fetched" ] && [ "$(cat "$folder/.fetched")" = "$binary=$version" ]; then
    echo "$folder"
    return
  fi
  ensure_source_indexes
  local scratch=$sources/.fetch-$name
  rm -rf "$scratch" "$folder"
  mkdir -p "$scratch"
  # The installed version first; a mirror may no longer carry it.
  if ! (cd "$scratch" && apt-get source -qq "${apt_options[@]}" "$binary=$version" >&2) &&
     ! (cd "$scratch" && rm -rf ./* && apt-get source -qq "${apt_options[@]}" "$name" >&2); then
    fail "apt-get source $name failed"
  fi
  local unpacked
  unpacked=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)
  [ -n "$unpacked" ] || fail "apt-get source $name left no unpacked source"
  mv "$unpacked" "$folder"
  rm -rf "$scratch"
  echo "$binary=$version" >"$folder/.fetched"
  echo "$folder"
}

brotli=$(fetch_source libbrotli-dev brotli)
sqlite=$(fetch_source libsqlite3-dev sqlite3)

# SQLite's source package holds its source tree; the single-file build
# (sqlite3.c) is generated from it with its own tools and tclsh.
amalgamation=$sources/sqlite3-amalgamation
if [ ! -f "$amalgamation/.made" ] || [ "$sqlite/.fetched" -nt "$amalgamation/.made" ]; then
  rm -rf "$amalgamation"
  mkdir -p "$amalgamation"
  (cd "$amalgamation" && make -s -f "$sqlite/Makefile.linux-gcc" TOP="$sqlite" TCLSH_CMD=tclsh sqlite3.c >make.log 2>&1) ||
    { tail -n 20 "$amalgamation/make.log" >&2; fail "generating sqlite3.c failed"; }
  touch "$amalgamation/.made"
fi

# --- The WebView2 SDK -----------------------------------------------------------
# Restored by NuGet's own client from the pinned project and its lock file,
# which holds the package's content hash: a restore in locked mode refuses a
# package whose bytes differ. Nothing of it is kept in the project.
command -v dotnet >/dev/null ||
  fail "dotnet is missing: the .NET SDK restores Microsoft.Web.WebView2 from NuGet (no other restore is used)"
sdk_project=$out/webview2-sdk
mkdir -p "$sdk_project"
cp shell/platform/windows/webview2-sdk/webview2-sdk.csproj shell/platform/windows/webview2-sdk/packages.lock.json "$sdk_project/"
webview2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' "$sdk_project/webview2-sdk.csproj")
[ -n "$webview2_version" ] || fail "webview2-sdk.csproj pins no version of Microsoft.Web.WebView2"
webview2=$out/nuget/microsoft.web.webview2/$webview2_version
if [ ! -f "$webview2/.restored" ]; then
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$sdk_project/webview2-sdk.csproj" --locked-mode --packages "$out/nuget" >"$out/nuget-restore.log" 2>&1 ||
    { cat "$out/nuget-restore.log" >&2; fail "restoring Microsoft.Web.WebView2 $webview2_version from NuGet failed"; }
  [ -f "$webview2/build/native/include/WebView2.h" ] && [ -f "$webview2/runtimes/win-x64/native/WebView2Loader.dll" ] ||
    fail "the restored Microsoft.Web.WebView2 $webview2_version lacks its header or its x64 loader"
  touch "$webview2/.restored"
fi

# --- Build ---------------------------------------------------------------------
cmake -S shell/platform/windows -B "$core" -DCMAKE_BUILD_TYPE=Release \
  --toolchain "$root/shell/platform/windows/mingw-w64-x86_64.cmake" \
  -DNEMRA_BROTLI_SOURCE="$brotli" -DNEMRA_SQLITE_SOURCE="$amalgamation" -DNEMRA_WEBVIEW2_SDK="$webview2" \
  -DNEMRA_WINE_PREFIX="$out/wine-prefix" >/dev/null || fail "configuring the Windows build failed"
# At most two jobs: the machines building this are shared.
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
cmake --build "$core" -j "$jobs" || fail "the Windows build failed"

