#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks, no npm) and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh program
# The option is kept in the build folder's cache: say it every time, since
# scripts/test.sh turns it on in the same folder.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNEMRA_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/lab-nemra-ezcad2
