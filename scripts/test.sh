#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#   scripts/test.sh              the normal build in build/ci
#   scripts/test.sh --sanitize   everything, the client and its GUI tests too, with address and UB
#                                sanitizers
#   scripts/test.sh --tsan       the worker pool, send-and-receive and client work-task tests under
#                                the thread sanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
[ "${1:-}" = "--sanitize" ] && sanitize=1
# A compiler cache outside the source tree (ccache's own directory) makes rebuilds cheap. Paths
# are hashed relative to the tree, so clones in other folders share the cache (their debug
# information may then name the folder of the clone that filled it).
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
if [ "${1:-}" = "--tsan" ]; then
    scripts/install-deps.sh
    dir=build/tsan
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON -DFAX_TSAN=ON \
        -DFAX_BUILD_GUI=ON "${launcher[@]}"
    cmake --build "$dir" -j "$(nproc)" --target FaxHostRootTest FaxDeskWorkTaskTest OrvexRes
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    "$dir/bin/FaxHostRootTest" --gtest_filter='ThPool*:RefreshRun*:RefreshStalling*:RootWithOutbox*:*RefreshSteps*:HfaxdRefresh*'
    "$dir/bin/FaxDeskWorkTaskTest"
    exit
fi

scripts/install-deps.sh

jobs=$(nproc)
if [ $sanitize -eq 1 ]; then
    dir=build/sanitize
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFAX_WERROR=ON -DFAX_SANITIZE=ON \
        -DFAX_BUILD_GUI=ON "${launcher[@]}"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    # Only the system libraries' own leaks are suppressed; the file says which.
    export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    dir=build/ci
    # The compile commands are what .ci/tidy checks the sources with.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON \
        -DFAX_BUILD_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${launcher[@]}"
fi
cmake --build "$dir" -j "$jobs"
# --no-tests=error: a run in which no test was found is a failure. Every test runs once, except
# those of the suites that drive a real server (label real_server): they depend on the server's
# scheduler timing on a loaded machine, so one that fails is run once more, and one that fails
# twice fails the run.
run=(ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
status=0
"${run[@]}" -L real_server --repeat until-pass:2 || status=1
"${run[@]}" -LE real_server || status=1
exit $status
