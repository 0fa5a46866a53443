#!/bin/bash
# Measures zsyedit left alone under a private Xvfb with software OpenGL: the share of one core it uses on
# ZSY/vco.zsy and on the demo patch ZSY/ZZZ.zsy (all its threads, a minute each), then the demo patch's resident
# size minute by minute, left alone and then with its first three sequencers' full views open and playing (their
# EDIT buttons clicked with xdotool). Usage: scripts/measure-editor.sh [minutes, default 3]; run after a build in
# build/.
set -e
cd "$(dirname "$0")/.."
bin=${BIN:-build/bin}
minutes=${1:-3}
display=:${ZSY_DISPLAY:-78}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
editor=
trap 'kill $server 2>/dev/null; [ -n "$editor" ] && kill $editor 2>/dev/null; true' EXIT
sleep 1
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 ZSY_REMOTE_PORT=${ZSY_REMOTE_PORT:-29998}
hz=$(getconf CLK_TCK)

# User and system time of the whole process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$editor/stat"; }
resident_mb() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$editor/status"; }
start() {
    printf "41" | "$bin/zsyedit" "$1" >/dev/null 2>&1 &
    editor=$!
    # Start-up and the first drawing.
    sleep 20
}
stop() {
    kill "$editor"
    wait "$editor" 2>/dev/null || true
    editor=
}

for patch in ZSY/vco.zsy ZSY/ZZZ.zsy; do
    start "$patch"
    a=$(ticks)
    sleep 60
    b=$(ticks)
    awk -v a="$a" -v b="$b" -v hz="$hz" -v p="$patch" 'BEGIN {printf "idle CPU %s: %.1f %% of a core\n", p, 100 * (b - a) / hz / 60}'
    stop
done
start ZSY/ZZZ.zsy
for m in $(seq 0 "$minutes"); do
    echo "resident size ZSY/ZZZ.zsy, $m min after start-up: $(resident_mb) MB"
    [ "$m" -lt "$minutes" ] && sleep 60
done
# Each full view pushes the panels below it down: the next EDIT button is where the previous view's foot puts it.
for y in 56 303 552; do
    xdotool mousemove 92 "$y" click 1
    sleep 2
done
a=$(ticks)
for m in $(seq 1 "$minutes"); do
    sleep 60
    echo "resident size ZSY/ZZZ.zsy, three full views playing for $m min: $(resident_mb) MB"
done
b=$(ticks)
awk -v a="$a" -v b="$b" -v hz="$hz" -v m="$minutes" 'BEGIN {printf "CPU ZSY/ZZZ.zsy, three full views playing: %.1f %% of a core\n", 100 * (b - a) / hz / 60 / m}'
stop
