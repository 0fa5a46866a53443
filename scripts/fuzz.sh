#!/bin/bash
# Runs one libFuzzer target for as long as asked, from the repository root:
#     scripts/fuzz.sh NAME SECONDS
# NAME is a target fuzz/NAME_fuzz.cpp (e.g. patch, wav, partition, image_pack, font_list, remote);
# it starts from its seeds in fuzz/seeds/NAME/ and takes the libFuzzer options written in its
# source on a line "// libFuzzer options: ...". Built with clang, ASan and UBSan in build-fuzz/.
# A failing input is left as build-fuzz/NAME-crash-* (or -leak-, -timeout-, -oom-); once fixed,
# copy it into fuzz/seeds/NAME/ as regression-WHAT so that every later run tries it again.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || [ ! -f "fuzz/$1_fuzz.cpp" ]; then
    echo "usage: scripts/fuzz.sh NAME SECONDS, NAME one of:" $(ls fuzz/*_fuzz.cpp | sed 's|fuzz/\(.*\)_fuzz.cpp|\1|')
    exit 2
fi
name=$1
seconds=$2
dir=build-fuzz
mkdir -p "$dir"

if ! { CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZSY_FUZZ=ON -DZSY_BENCH=OFF &&
    cmake --build "$dir" -j "$(nproc)" --target "${name}_fuzz"; } >"$dir/build-$name.log" 2>&1; then
    tail -60 "$dir/build-$name.log"
    exit 1
fi

options=$(sed -n 's|^// libFuzzer options: ||p' "fuzz/${name}_fuzz.cpp")
corpus=$(mktemp -d)
log="$dir/fuzz-$name.log"
# shellcheck disable=SC2086 # the options are separate words
"./$dir/bin/${name}_fuzz" $options -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/$name-" "$corpus" "fuzz/seeds/$name" </dev/null >"$log" 2>&1
result=$?
rm -rf "$corpus"
if [ $result -ne 0 ]; then
    tail -60 "$log"
    echo "fuzzer $name: failure found, input in $dir/$name-*"
    exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
echo "fuzzer $name: $runs runs in ${seconds} s ($speed per second), nothing found"
