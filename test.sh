#!/bin/bash
# Installs what is missing, builds, and runs every test twice: a plain build and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer; then every reader under
# libFuzzer for a short time, and the tests that run threads under ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh || exit 1

JOBS=$(nproc)
status=0

# The four builds compile the same sources again on every run: the compiler cache keeps what did not
# change, wherever the clone is.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
CACHE="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"

build() { # folder, cmake options...
    local dir=$1
    shift
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $CACHE "$@" &&
        cmake --build "$dir" -j "$JOBS"; } >"$dir/build.log" 2>&1; then
        tail -60 "$dir/build.log"
        return 1
    fi
    grep -E 'warning:' "$dir/build.log" || true
}

run_tests() { # folder
    # Many tests start players, X servers and sound servers: one at a time, none starves another.
    ctest --test-dir "$1" --output-on-failure --timeout 300 || status=1
}

# The test programs whose tests run threads (players with remote clients, the mixing thread,
# sample swaps, panels editing a playing patch): add a program's name here to have it checked by
# ThreadSanitizer as well.
TSAN_TESTS="test_engine test_host test_remote test_editor"

fuzz_readers() {
    # Every target of fuzz/ for a while, one after the other; all targets are built at once first.
    local seconds=20 names
    names=$(ls fuzz/*_fuzz.cpp | sed 's|fuzz/\(.*\)_fuzz.cpp|\1|')
    mkdir -p build-fuzz
    if ! { CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo $CACHE -DZSY_FUZZ=ON -DZSY_BENCH=OFF &&
        cmake --build build-fuzz -j "$JOBS" --target $(printf '%s_fuzz ' $names); } >build-fuzz/build.log 2>&1; then
        tail -60 build-fuzz/build.log
        status=1
        return
    fi
    for name in $names; do
        ./scripts/fuzz.sh "$name" "$seconds" || status=1
    done
}

thread_sanitizer() {
    # The tests of TSAN_TESTS (and the programs they start) built and run under ThreadSanitizer.
    local dir=build-tsan labels
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $CACHE -DZSY_TSAN=ON -DZSY_BENCH=OFF &&
        cmake --build "$dir" -j "$JOBS" --target $TSAN_TESTS; } >"$dir/build.log" 2>&1; then
        tail -60 "$dir/build.log"
        status=1
        return
    fi
    labels=$(echo "$TSAN_TESTS" | tr ' ' '|')
    # Left out, as they run no thread the other tests do not and take the sanitizer minutes: the two tests that
    # search the editor's window pixel by pixel for every control and every scroll, the sine checks over millions
    # of angles and the renders of many patches on one thread. The other builds run them.
    # The software GL driver draws on the calling thread: its own helper threads' locking is not ours to check.
    LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp" \
        ctest --test-dir "$dir" -L "^($labels)\$" \
        -E '^(ZsyeditProgram\.(EveryKindOfControlAnswersWhereItsPictureIsSeen|TheBackViewAndTheScrollComeBackToTheSameScene)|Sine\..*|RenderPlan\.(RandomPatches|ProjectAndBenchmarkPatches)RenderAsTheReference)$' \
        --output-on-failure --timeout 600 || status=1
}

echo "== plain build (at ${SECONDS}s)"
build build || exit 1
run_tests build

echo "== fuzzers (at ${SECONDS}s)"
fuzz_readers

echo "== sanitizer build (at ${SECONDS}s)"
build build-asan -DZSY_SANITIZE=ON -DZSY_BENCH=OFF || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan

echo "== thread sanitizer build (at ${SECONDS}s)"
thread_sanitizer

echo "== done in ${SECONDS}s, status $status"
exit $status
