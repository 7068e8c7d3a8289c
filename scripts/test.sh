#!/usr/bin/env bash
# Installs what is missing, builds Quillbridge and runs every test, real-server tests included.
#   scripts/test.sh              release build in build/ci
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan
#   scripts/test.sh --tsan       ThreadSanitizer build in build/tsan
# Extra arguments after "--" go to ctest (for example: -- -L caldav).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/ci
# The benchmarks are built too, so that they keep compiling; they run only by hand (bench/).
options=(-DQB_BUILD_BENCH=ON)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sanitize) build=build/asan; options+=(-DQB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    --tsan) build=build/tsan; options+=(-DQB_TSAN=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
