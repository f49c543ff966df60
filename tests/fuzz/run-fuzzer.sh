#!/usr/bin/env bash
# Runs one fuzzer for a bounded time, starting from its committed seed corpus:
#   run-fuzzer.sh FUZZER SEEDS_DIR SECONDS [more libFuzzer flags]
# New inputs go to a scratch folder (the committed seeds are never changed); a finding fails
# the run and its input is kept in <fuzzer's folder>/findings/<fuzzer>/ for a regression test.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
shift 3
name=$(basename "$fuzzer")
findings="$(dirname "$fuzzer")/findings/$name"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
       -artifact_prefix="$findings/")
dict="$(dirname "$0")/$name.dict"
[ -f "$dict" ] && flags+=(-dict="$dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$fuzzer" "${flags[@]}" "$@" "$work" "$seeds"
