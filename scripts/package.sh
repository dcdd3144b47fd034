#!/usr/bin/env bash
# Builds the Debian package build/lab-nemra-ezcad2_<version>_amd64.deb from a
# Release build; install it with: sudo apt-get install ./build/<that file>
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNEMRA_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
(cd build && cpack -G DEB -C Release)
