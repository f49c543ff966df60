#!/usr/bin/env bash
# Installs what is missing, configures a fresh build, builds everything (benchmarks included)
# and runs every test; then builds the fuzzers with clang and runs each for a short bounded time
# on its seed corpus. Exits non-zero on any failure.
#
#   ./test.sh --sanitize   instead: a fresh build of the libraries, programs and tests with
#                          AddressSanitizer and UndefinedBehaviorSanitizer (clang 16), and the
#                          suite run there; any sanitizer report fails the run
#
#   BUILD_DIR      build folder (default: build; build-sanitize with --sanitize)
#   FUZZ_BUILD_DIR build folder of the fuzzers (default: build-fuzz)
#   FUZZ_SECONDS   seconds each fuzzer runs (default: 25; 0 skips the fuzzers)
#   SAN_CXX SAN_CC compilers of the sanitizer build (default: clang++-16, clang-16)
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
  # sweep plays every plan of every shipped level, and the history test every shipped level four
  # times over (the normal suite runs both).
  SLOW_TESTS='^(ShippedLevels\.EveryLevelHasAWinningAndALosingPlanAndTheyGetHarder|LevelHistory\.EveryShippedLevelEndsTheSameFreshAndAfterOtherLevels)$'
  # clang 16 (installed for the fuzzers) at -O1 with line tables: the instrumented build costs about
  # a third of what g++ needs at -O2 -g, and reports still name file and line.
  SAN_CXX=${SAN_CXX:-clang++-16}
  SAN_CC=${SAN_CC:-clang-16}
  if ! command -v "$SAN_CXX" >/dev/null 2>&1; then
    echo "error: $SAN_CXX is missing: the sanitizer build can't be made (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  rm -rf "$BUILD_DIR"
  CC=$SAN_CC CXX=$SAN_CXX cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTW_SANITIZE=ON -DTW_BUILD_TESTS=ON -DTW_BUILD_BENCH=OFF
  cmake --build "$BUILD_DIR" -j "$JOBS"
  cd "$BUILD_DIR"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Reports name functions, files and lines through llvm-symbolizer (clang's, or any on the PATH).
  if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    for s in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
      if [ -n "$s" ] && [ -x "$s" ]; then export ASAN_SYMBOLIZER_PATH=$s; break; fi
    done
  fi
  ctest --output-on-failure -j "$JOBS" --timeout 1200 -E "$SLOW_TESTS"
  exit 0
fi

BUILD_DIR=${BUILD_DIR:-build}
rm -rf "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_TESTS=ON -DTW_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 600)

# The fuzzers need clang with libFuzzer (scripts/deps.sh installs it).
FUZZ_SECONDS=${FUZZ_SECONDS:-25}
FUZZ_CXX=${FUZZ_CXX:-clang++-16}
FUZZ_CC=${FUZZ_CC:-clang-16}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  if ! command -v "$FUZZ_CXX" >/dev/null 2>&1; then
    echo "error: $FUZZ_CXX is missing: the fuzzers can't be built (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
  rm -rf "$FUZZ_BUILD_DIR"
  CC=$FUZZ_CC CXX=$FUZZ_CXX cmake -S . -B "$FUZZ_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FUZZ=ON \
    -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF -DTW_FUZZ_SECONDS="$FUZZ_SECONDS"
  cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target tw_fuzzers
  (cd "$FUZZ_BUILD_DIR" && ctest --output-on-failure -j "$JOBS" -L fuzz)
fi
