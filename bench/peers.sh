#!/bin/bash
# Renders the three reference workloads with zsyrender and, in the same run, with the peer
# engines of ../shared/peers/ (installed here if missing). Run from the repository root:
#   bench/peers.sh [ZSYRENDER] [ZSYRENDER_BEFORE]
# ZSYRENDER defaults to build/bin/zsyrender; a second binary (an older build) gets rows too.
set -euo pipefail
cd "$(dirname "$0")/.."

PEERS=${PEERS:-../shared/peers}
packages="csound puredata-core puredata-utils supercollider-server sox libsox-fmt-all bc time"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

export ZSY_ROOT=$PWD
export ZSY_AFTER=$(realpath "${1:-build/bin/zsyrender}")
export ZSY_BEFORE=${2:+$(realpath "$2")}
export OUT=${OUT:-$(mktemp -d)}
extra=$(mktemp)
cat >"$extra" <<'ROWS'
# Sourced by the peers' run.sh: the same timing and checks for this synthesizer's renders.
cd "$ZSY_ROOT"
for w in w1:sines64 w2:voices16 w3:noises24; do
  for version in after before; do
    binary=$ZSY_AFTER
    [ $version = before ] && binary=$ZSY_BEFORE
    [ -n "$binary" ] || continue
    bench zsy-$version ${w%%:*} 1 "$OUT/zsy_${w%%:*}.wav" "$binary" "bench/patches/${w#*:}.zsy" "$OUT/zsy_${w%%:*}.wav" 60
  done
done
for version in after before; do
  binary=$ZSY_AFTER
  [ $version = before ] && binary=$ZSY_BEFORE
  [ -n "$binary" ] || continue
  bench zsy-$version ZZZ 1 "$OUT/zsy_ZZZ.wav" "$binary" ZSY/ZZZ.zsy "$OUT/zsy_ZZZ.wav" 60
done
ROWS
EXTRA=$extra bash "$PEERS/run.sh"
rm -f "$extra"
