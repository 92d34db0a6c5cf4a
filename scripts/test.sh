#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through ctest.
#   scripts/test.sh            g++ build, whole suite
#   scripts/test.sh --asan     whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh --tsan     GUI-free tests under ThreadSanitizer
#   scripts/test.sh --clang    whole suite built with clang 14
# --build-only after any of them configures and builds without running the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

variant=default
build_only=0
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    *) variant=$arg ;;
  esac
done
# ONDARA_JOBS bounds the build and ctest jobs on a shared machine (default: every core).
jobs=${ONDARA_JOBS:-$(nproc)}
case "$variant" in
  default) dir=build; opts=() ;;
  --asan)  dir=build-asan; opts=(-DONDARA_ASAN=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --tsan)  dir=build-tsan; opts=(-DONDARA_TSAN=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --clang) dir=build-clang; opts=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [--asan|--tsan|--clang] [--build-only]"; exit 2 ;;
esac

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

cmake -S . -B "$dir" -G Ninja "${opts[@]}"
cmake --build "$dir" -j "$jobs"
if [ "$build_only" -eq 1 ]; then
  exit 0
fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
