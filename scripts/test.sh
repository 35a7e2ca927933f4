#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#   scripts/test.sh              the normal build in build/ci
#   scripts/test.sh --sanitize   everything, the client and its GUI tests too, with address and UB
#                                sanitizers
#   scripts/test.sh --tsan       the worker pool, send-and-receive, stopped-link and client
#                                work-task tests under the thread sanitizer
# After the build's option, --build only configures and builds, --run only runs the tests of what
# was built (.ci/run builds one pass while the tests of another run).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=ci
case "${1:-}" in
--sanitize) kind=sanitize; shift ;;
--tsan) kind=tsan; shift ;;
esac
build=1
run=1
case "${1:-}" in
--build) run=0 ;;
--run) build=0 ;;
"") ;;
*) echo "usage: scripts/test.sh [--sanitize|--tsan] [--build|--run]" >&2; exit 2 ;;
esac
# A compiler cache outside the source tree (ccache's own directory) makes rebuilds cheap. Paths
# are hashed relative to the tree, so clones in other folders share the cache (their debug
# information may then name the folder of the clone that filled it).
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
    # On a miss ccache takes the headers from the compiler's dependency file instead of running
    # the preprocessor once more (a tenth of the compile time).
    export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
fi
jobs=$(nproc)
dir=build/$kind
# Line tables are all the debug information a test run uses (the sanitizers' stack traces), at
# two thirds of the compile time of full debug information.
lines=-g1
# -O1 for the thread sanitizer's build: a sixth less compile time than -O2, for a run of a few
# seconds.
optimise=-O2
[ $kind = tsan ] && optimise=-O1
flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise $lines -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise $lines -DNDEBUG")
# LLVM's linker links the test programs in half the time of the default one.
flags+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
# Each test program runs whole, each test in emptied directories: loading a program that links
# Qt costs more than most tests (a tenth to half a second of processor time).
flags+=(-DFAX_TEST_PROGRAMS_WHOLE=ON)
case $kind in
tsan)
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON -DFAX_TSAN=ON -DFAX_BUILD_GUI=ON
        "${flags[@]}")
    targets=(--target FaxHostRootTest FaxDeskWorkTaskTest OrvexRes)
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    ;;
sanitize)
    options=(-DCMAKE_BUILD_TYPE=Debug -DFAX_WERROR=ON -DFAX_SANITIZE=ON -DFAX_BUILD_GUI=ON
        -DCMAKE_C_FLAGS_DEBUG=$lines -DCMAKE_CXX_FLAGS_DEBUG=$lines "${flags[@]}")
    targets=()
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    # Only the system libraries' own leaks are suppressed; the file says which.
    export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
ci)
    # The compile commands are what .ci/tidy checks the sources with.
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_WERROR=ON -DFAX_BUILD_BENCH=ON
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${flags[@]}")
    targets=()
    ;;
esac
if [ $build -eq 1 ]; then
    scripts/install-deps.sh
    cmake -S . -B "$dir" -G Ninja "${options[@]}" "${launcher[@]}"
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
fi
[ $run -eq 1 ] || exit 0
if [ $kind = tsan ]; then
    "$dir/bin/FaxHostRootTest" \
        --gtest_filter='ThPool*:RefreshRun*:RefreshStalling*:RootWithOutbox*:*RefreshSteps*:HfaxdRefresh*:*SocketStop*:SocketSend*:LinkStop*:*StoppedLinkTest*'
    exec "$dir/bin/FaxDeskWorkTaskTest"
fi
# --no-tests=error: a run in which no test was found is a failure. Every test runs once, except
# those of the suites that drive a real server (label real_server): they depend on the server's
# scheduler timing on a loaded machine, so a program's server tests that fail are run once more
# (all of that program's), and a failure in both runs fails the run.
run=(ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
status=0
"${run[@]}" -L real_server --repeat until-pass:2 || status=1
"${run[@]}" -LE real_server || status=1
exit $status
