#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#   scripts/test.sh              the normal build in build/ci
#   scripts/test.sh --sanitize   the libraries alone (no GUI) with address and UB sanitizers
#   scripts/test.sh --tsan       the worker pool and send-and-receive tests under the thread sanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
[ "${1:-}" = "--sanitize" ] && sanitize=1
if [ "${1:-}" = "--tsan" ]; then
    scripts/install-deps.sh
    dir=build/tsan
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON -DFAX_TSAN=ON \
        -DFAX_BUILD_GUI=OFF
    cmake --build "$dir" -j "$(nproc)" --target FaxHostRootTest OrvexRes
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    "$dir/bin/FaxHostRootTest" --gtest_filter='ThPool*:RefreshRun*:RefreshStalling*:RootWithOutbox*:*RefreshSteps*:HfaxdRefresh*'
    exit
fi

scripts/install-deps.sh

jobs=$(nproc)
if [ $sanitize -eq 1 ]; then
    dir=build/sanitize
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFAX_WERROR=ON -DFAX_SANITIZE=ON \
        -DFAX_BUILD_GUI=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    dir=build/ci
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON \
        -DFAX_BUILD_BENCH=ON
fi
cmake --build "$dir" -j "$jobs"
# --no-tests=error: a run in which no test was found is a failure. The tests against the real
# fax server depend on its scheduler's timing on a loaded machine: a test that fails is run once
# more, and one that fails twice fails the run.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 \
    --repeat until-pass:2
