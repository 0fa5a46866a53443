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
    # Tests share the remote-control port 9999, so they run one at a time.
    ctest --test-dir "$1" --output-on-failure --timeout 300 || status=1
}

echo "== plain build"
build build || exit 1
run_tests build

echo "== sanitizer build"
build build-asan -DZSY_SANITIZE=ON -DZSY_BENCH=OFF || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan

exit $status
