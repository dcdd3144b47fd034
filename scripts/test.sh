#!/usr/bin/env bash
# Builds everything and runs every test layer, fastest first; fails when any layer fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNEMRA_BUILD_TESTS=ON >/dev/null || exit 1
cmake --build build -j "$(nproc)" || exit 1

failed=()
run_layer() {
  local name=$1; shift
  echo "=== $name"
  "$@" || failed+=("$name")
}
run_layer "shell (GoogleTest)" ctest --test-dir build --output-on-failure
run_layer "page (jsdom)" node --test tests/lab/
# A hung browser or window must fail its layer, not stall the whole run.
run_layer "browser (Chromium)" timeout --kill-after=30 900 node --test --test-concurrency=1 tests/browser/
run_layer "application (Xvfb)" timeout --kill-after=30 1500 node --test --test-concurrency=1 tests/app/
run_layer "Windows (mingw-w64, wine, NSIS)" timeout --kill-after=30 1800 scripts/test-windows.sh

if ((${#failed[@]})); then
  echo "Failed layers: ${failed[*]}"
  exit 1
fi
echo "All test layers passed."
