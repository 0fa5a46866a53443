#!/bin/bash
# Installs what is missing, builds the release programs, and plays the default patch.
set -e
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZSY_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target player zsyrender
exec ./build-release/bin/player "$@"
