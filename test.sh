#!/usr/bin/env bash
# Installs what is missing, configures a fresh build, builds everything (benchmarks included)
# and runs every test. Exits non-zero on any failure.
#   BUILD_DIR   build folder (default: build)
#   JOBS        parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
rm -rf "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_TESTS=ON -DTW_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600
