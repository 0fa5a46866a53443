#!/bin/bash
# Installs what is missing, builds, and runs every test twice: a plain build and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -uo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh || exit 1

JOBS=$(nproc)
status=0

build() { # folder, cmake options...
    local dir=$1
    shift
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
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

fuzz_reader() {
    # The patch reader under libFuzzer and ASan for about a minute, seeded with the project's patches.
    local dir=build-fuzz corpus
    mkdir -p "$dir"
    if ! { CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZSY_FUZZ=ON -DZSY_BENCH=OFF &&
        cmake --build "$dir" -j "$JOBS" --target zsy_reader_fuzz; } >"$dir/build.log" 2>&1; then
        tail -60 "$dir/build.log"
        status=1
        return
    fi
    corpus=$(mktemp -d)
    # Samplers hold whole samples (up to 16 MB each), so the memory limit is raised.
    if "./$dir/bin/zsy_reader_fuzz" -max_total_time=60 -max_len=4096 -timeout=10 -rss_limit_mb=3072 \
        -artifact_prefix="$dir/" "$corpus" ZSY/ </dev/null >"$dir/fuzz.log" 2>&1; then
        echo "fuzzer: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/fuzz.log"), nothing found"
    else
        tail -60 "$dir/fuzz.log"
        status=1
    fi
    rm -rf "$corpus"
}

echo "== plain build"
build build || exit 1
run_tests build

echo "== patch reader fuzzer"
fuzz_reader

echo "== sanitizer build"
build build-asan -DZSY_SANITIZE=ON -DZSY_BENCH=OFF || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan

exit $status
