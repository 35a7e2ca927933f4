#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) in
# build/fuzz and runs them.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   each target runs SECONDS (600) from its seed corpus;
#                                           new inputs it finds are kept in build/fuzz/corpus
#   scripts/fuzz.sh --ci                    every target over its seed corpus, then a fresh run of
#                                           a few seconds (CI)
#   scripts/fuzz.sh --build                 only builds the targets
# A crash leaves its input in build/fuzz/crashes and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
ci=0
seconds=600
build_only=0
if [ "${1:-}" = "--build" ]; then
    build_only=1
elif [ "${1:-}" = "--ci" ]; then
    ci=1
    seconds=${FAX_FUZZ_CI_SECONDS:-5}
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

scripts/install-deps.sh
dir=build/fuzz
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Headers from the compiler's dependency file on a miss, as in scripts/test.sh.
    export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
fi
# Line tables only (all a crash's stack trace needs), linked by LLVM's linker (faster).
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DFAX_SANITIZE=ON -DFAX_BUILD_FUZZ=ON -DFAX_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS \
    -DFAX_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz
[ $build_only -eq 0 ] || exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for corpus in fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi
mkdir -p "$dir/crashes" "$dir/logs"
# One target per core at a time; each writes its log, and its status file unless it passed.
fuzz_one() {
    local target=$1 bin="$dir/bin/$1" seeds="fuzz/corpus/$1" status="$dir/logs/$1.failed"
    # A run cut short leaves this line.
    echo "$target (stopped)" >"$status"
    # Inputs found by this run go to a corpus outside the tree; the seeds stay as they are.
    local work="$dir/corpus/$target"
    if [ $ci -eq 1 ]; then
        work=$(mktemp -d)
    fi
    mkdir -p "$work"
    local options=(-timeout=30 -rss_limit_mb=4096 -max_len=65536
        -artifact_prefix="$dir/crashes/$target-")
    echo "== $target: seed corpus"
    if ! "$bin" "${options[@]}" -runs=0 "$seeds"; then
        echo "$target (seed corpus)" >"$status"
    else
        echo "== $target: ${seconds} s fresh run"
        if "$bin" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" \
            "$seeds" 2>&1 | tail -n 20; then
            rm "$status"
        else
            echo "$target" >"$status"
        fi
    fi
    if [ $ci -eq 1 ]; then
        rm -rf "$work"
    fi
}
running=0
for target in "${targets[@]}"; do
    if [ $running -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" >"$dir/logs/$target.log" 2>&1 &
    running=$((running + 1))
done
wait || true
failed=()
for target in "${targets[@]}"; do
    cat "$dir/logs/$target.log"
    if [ -f "$dir/logs/$target.failed" ]; then
        failed+=("$(cat "$dir/logs/$target.failed")")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]} (inputs in $dir/crashes)" >&2
    exit 1
fi
