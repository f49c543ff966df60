#!/usr/bin/env bash
# Installs what is missing, configures a fresh build, builds everything (benchmarks included)
# and runs every test. Exits non-zero on any failure.
#
#   ./test.sh --sanitize   instead: a fresh build of the libraries, programs and tests with
#                          AddressSanitizer and UndefinedBehaviorSanitizer, and the suite run
#                          there; any sanitizer report fails the run
#
#   BUILD_DIR      build folder (default: build; build-sanitize with --sanitize)
#   JOBS           parallel jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "error: unknown argument \"$arg\" (see ./test.sh --help)" >&2; exit 2 ;;
  esac
done

./scripts/deps.sh

JOBS=${JOBS:-$(nproc)}

if [ "$sanitize" -eq 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  # Left out under the sanitizers, where they take many times their normal length: the solver
  # sweep plays every plan of every shipped level (the normal suite runs it).
  SLOW_TESTS='^ShippedLevels\.EveryLevelHasAWinningAndALosingPlanAndTheyGetHarder$'
  rm -rf "$BUILD_DIR"
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON -DTW_BUILD_TESTS=ON -DTW_BUILD_BENCH=OFF
  cmake --build "$BUILD_DIR" -j "$JOBS"
  cd "$BUILD_DIR"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --output-on-failure -j "$JOBS" --timeout 1200 -E "$SLOW_TESTS"
  exit 0
fi

BUILD_DIR=${BUILD_DIR:-build}
rm -rf "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_TESTS=ON -DTW_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600
