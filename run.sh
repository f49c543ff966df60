#!/usr/bin/env bash
# Installs what is missing, makes a Release build and starts the game.
# Extra arguments go to the game (see ./build/bin/tumblewick --help).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tumblewick

ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running headless."
  ARGS=(--headless "${ARGS[@]}")
fi
exec "$BUILD_DIR/bin/tumblewick" "${ARGS[@]}"
