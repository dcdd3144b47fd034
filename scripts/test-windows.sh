#!/usr/bin/env bash
# The Windows layer: builds the program, its installer and the platform-free
# core's GoogleTest suites for Windows (scripts/package-windows.sh, which
# runs scripts/build-windows.sh) and runs them under wine:
#   - the suites, headless;
#   - the program, on an Xvfb display of the layer's own: it starts, creates
#     its data folder and opens its Record store, keeps one instance, and,
#     with no WebView2 Runtime here, shows the runtime message and ends with
#     status 1 once the message is closed; without its loader beside it, the
#     same message names the loader;
#   - the installer: a silent install (/S) into the wine prefix, the program
#     started from its Start-menu entry to the same message, and a silent
#     uninstall that removes the program and keeps the data folder.
# The message is read from the file NEMRA_TEST_MESSAGE_FILE names (the
# program writes what it shows there too) and the box itself is found on the
# display and closed with a key press, as a person would.
# Everything stays in build/windows/. Fails, loudly, when a tool is missing:
# a layer that cannot run has not passed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
core=$out/core

fail() {
  echo "Windows layer: $*" >&2
  exit 1
}

for tool in wine wineserver winepath Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done

started=$SECONDS
setup=$(scripts/package-windows.sh)
echo "Windows layer: built in $((SECONDS - started)) s"

# --- The suites under wine -------------------------------------------------------
# No Mono, no Gecko, and no menu entries or file associations written into
# the building machine's own desktop for what is installed in the prefix.
export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=
scratch=$(mktemp -d)
cleanup() {
  wineserver --kill >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# One wine server for the prefix and every program, ended with the layer
# (one left running by an interrupted run is taken over).
wineserver --persistent=60 2>/dev/null || true
# A first start makes the prefix (some seconds); later runs find it made.
wineboot --init >/dev/null 2>&1 || fail "wine could not make its prefix in $WINEPREFIX"
ctest --test-dir "$core" --output-on-failure

# --- The program under wine, on a display of its own ----------------------------
started=$SECONDS
display=
for number in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    display=:$number
    break
  fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
[ -n "$display" ] || fail "no Xvfb display could be started"
export DISPLAY=$display

windows_path() { winepath -w "$1" 2>/dev/null; }
unix_path() { winepath -u "$1" 2>/dev/null; }
local_app_data=$(unix_path "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
app_data=$(unix_path "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
[ -d "$local_app_data" ] && [ -d "$app_data" ] || fail "wine names no LocalAppData or AppData folder"
data=$local_app_data/vav.ozudivid.aviva2
program=$core/program/lab-nemra-ezcad2.exe
passed=0
row() {
  passed=$((passed + 1))
  echo "ok $passed - $*"
}

# Waits up to $2 seconds for file $1.
wait_for_file() {
  local file=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  return 1
}

# The message box on the display (a top-level window titled "Error").
message_window() {
  timeout 30 xdotool search --sync --onlyvisible --name '^Error$' 2>/dev/null | head -n 1
}

# Closes the message box as a person would, with Return; again while it is
# still there (a box just mapped may not take keys yet).
close_message() {
  local window
  window=$(message_window) || true
  [ -n "$window" ] || return 1
  for _ in $(seq 40); do
    xdotool getwindowname "$window" >/dev/null 2>&1 || return 0
    xdotool windowfocus "$window" >/dev/null 2>&1 || true
    xdotool key --window "$window" Return >/dev/null 2>&1 || true
    sleep 0.5
  done
  return 1
}

# The message names the runtime, where to get it, and the reason $2; in
# the desktop's language when OPENING gives its first line.
check_message() {
  local file=$1 reason=$2
  [ "$(head -n 1 "$file")" = "Error" ] || fail "the runtime message is not titled Error: $(head -n 1 "$file")"
  if [ -n "${OPENING:-}" ] && [ "$(sed -n 2p "$file")" != "$OPENING" ]; then
    fail "the runtime message opens with '$(sed -n 2p "$file")', not '$OPENING'"
  fi
  grep -q 'Microsoft Edge WebView2 Runtime' "$file" || fail "the runtime message does not name the runtime"
  grep -q 'https://developer.microsoft.com/microsoft-edge/webview2/' "$file" ||
    fail "the runtime message does not say where to get the runtime"
  grep -q "\[WEBVIEW2: $reason" "$file" || fail "the runtime message gives no reason '$reason': $(tail -n 1 "$file")"
}

# Starts "$@" with the message written to $1; waits for the message on the
# display, runs the check, closes the message and expects status 1.
run_to_message() {
  local message=$1 reason=$2
  shift 2
  rm -f "$message"
  NEMRA_TEST_MESSAGE_FILE=$(windows_path "$message") "$@" >"$scratch/program.log" 2>&1 &
  local pid=$!
  wait_for_file "$message" 60 || { kill "$pid" 2>/dev/null; fail "no runtime message within 60 s ($*)"; }
  message_window >/dev/null || { kill "$pid" 2>/dev/null; fail "the runtime message is not on the display"; }
  if [ -n "${WHILE_SHOWN:-}" ]; then "$WHILE_SHOWN"; fi
  check_message "$message" "$reason"
  close_message || fail "the runtime message could not be closed"
  local status=0
  timeout 30 tail --pid="$pid" -f /dev/null || { kill "$pid" 2>/dev/null; fail "the program did not end after its message"; }
  wait "$pid" || status=$?
  # Started through the shell, the program is not the child waited for.
  if [ -n "${PROGRAM_PATH:-}" ]; then
    for _ in $(seq 300); do
      pgrep -f "$PROGRAM_PATH" >/dev/null || break
      sleep 0.1
    done
    ! pgrep -f "$PROGRAM_PATH" >/dev/null || fail "the program did not end after its message"
  fi
  if [ "${EXPECTED_STATUS-1}" != "" ] && [ "$status" -ne "${EXPECTED_STATUS-1}" ]; then
    fail "the program ended with status $status after the runtime message, not ${EXPECTED_STATUS-1}"
  fi
}

# While the first start shows its message: the data folder and the store are
# there, and a second start ends at once, showing nothing.
while_first_is_shown() {
  [ -d "$data" ] || fail "the data folder $data was not made"
  [ -s "$data/records.sqlite3" ] || fail "the Record store was not opened in $data"
  local second=$scratch/second.txt status=0
  NEMRA_TEST_MESSAGE_FILE=$(windows_path "$second") timeout 30 wine "$program" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "a second start ended with status $status, not 0"
  [ ! -e "$second" ] || fail "a second start showed a message of its own"
}

rm -rf "$data"
# Wine takes the desktop's language from the locale variables.
OPENING='Could not find the WebView2 Runtime.' WHILE_SHOWN=while_first_is_shown \
  run_to_message "$scratch/first.txt" GetAvailableCoreWebView2BrowserVersionString env LC_ALL=en_US.UTF-8 wine "$program"
row "the program starts, makes its data folder, opens its store and keeps one instance"
row "with no WebView2 Runtime it shows the runtime message (English desktop, English) and ends with status 1"

lonely=$scratch/no-loader
mkdir -p "$lonely"
cp "$program" "$lonely/"
OPENING='No se encontró el WebView2 Runtime.' \
  run_to_message "$scratch/no-loader.txt" WebView2Loader.dll env LC_ALL=es_MX.UTF-8 wine "$lonely/lab-nemra-ezcad2.exe"
row "without WebView2Loader.dll beside it, the message names the loader; on a Spanish desktop, in Spanish"
echo "Windows layer: program rows in $((SECONDS - started)) s"

# --- The installer ---------------------------------------------------------------
started=$SECONDS
installed=$local_app_data/Programs/lab-nemra-ezcad2
entry="$app_data/Microsoft/Windows/Start Menu/Programs/Lab Nemra · EZCAD2.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vav.ozudivid.aviva2'
rm -rf "$installed"
status=0
timeout 120 wine "$setup" /S >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the silent install ended with status $status"
for file in lab-nemra-ezcad2.exe WebView2Loader.dll uninstall.exe; do
  [ -f "$installed/$file" ] || fail "the install left no $file in $installed"
done
cmp -s "$installed/WebView2Loader.dll" "$core/program/WebView2Loader.dll" || fail "the installed loader is not the restored x64 one"
[ -f "$entry" ] || fail "the install made no Start-menu entry ($entry)"
wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | grep -q 'uninstall.exe' ||
  fail "the install registered no uninstaller under $uninstall_key"
row "the installer installs silently per user, with a Start-menu entry and an uninstaller in Apps & features"

# Through the shell, as a click on the entry does. start.exe gets no handle
# of a program started through a shortcut, so it neither waits for it nor
# hands its status on (the status is checked above); the program is waited
# for by its path, as Windows shows it.
EXPECTED_STATUS='' PROGRAM_PATH='AppData\\Local\\Programs\\lab-nemra-ezcad2\\lab-nemra-ezcad2.exe' run_to_message "$scratch/installed.txt" GetAvailableCoreWebView2BrowserVersionString \
  wine start /wait /unix "$entry"
row "the program starts from its Start-menu entry to the same message"

echo "kept" >"$data/kept-by-the-uninstall"
# The uninstaller copies itself aside and returns at once; its copy removes
# the program.
timeout 120 wine "$installed/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed"
for _ in $(seq 600); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ ! -e "$installed" ] || fail "the uninstall left $installed: $(ls "$installed")"
[ ! -e "$entry" ] || fail "the uninstall left the Start-menu entry"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall left $uninstall_key"
[ -s "$data/records.sqlite3" ] && [ -f "$data/kept-by-the-uninstall" ] || fail "the uninstall touched the data folder"
row "the uninstaller removes the program, its entry and its key, and keeps the data folder"
echo "Windows layer: installer rows in $((SECONDS - started)) s"
echo "$passed passed, 0 failed"
