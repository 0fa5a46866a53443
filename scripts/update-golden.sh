#!/bin/bash
# Rewrites the golden renders of tests/golden/ after a change that is meant to alter the sound:
#     scripts/update-golden.sh [BUILD_DIR]      (default build; its zsyrender is built first)
# Renders every patch that tests/golden/renders.txt names and says which reference it rewrote;
# review the diff (and listen) before committing. The tests themselves only ever compare.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake --build "$dir" --target zsyrender >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rewritten=0
while read -r patch seconds; do
    case $patch in '' | '#'*) continue ;; esac
    render=$work/$patch.wav
    if ! "$dir/bin/zsyrender" "ZSY/$patch.zsy" "$render" "$seconds" >"$work/log" 2>&1; then
        cat "$work/log"
        echo "zsyrender failed on ZSY/$patch.zsy: nothing rewritten for it" >&2
        exit 1
    fi
    golden=tests/golden/$patch.wav
    if cmp -s "$render" "$golden"; then
        echo "unchanged  $golden"
        continue
    fi
    if [ -f "$golden" ]; then echo "rewrote    $golden"; else echo "wrote new  $golden"; fi
    cp "$render" "$golden"
    rewritten=$((rewritten + 1))
done <tests/golden/renders.txt
echo "$rewritten reference(s) rewritten: review them with git diff --stat tests/golden before committing"
