#!/bin/sh
# Makes the pictures of the README under a private Xvfb: docs/panels.png (one panel of every kind, drawn by
# the panel classes on docs/panels.zsy) and docs/zsyedit.png (zsyedit playing ZSY/ZZZ.zsy).
# Run from anywhere after a build in build/; needs Xvfb, xdotool and ImageMagick (scripts/install-deps.sh).
set -e
cd "$(dirname "$0")/.."
bin=${BIN:-build/bin}
work=$(mktemp -d)
Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=:77 LIBGL_ALWAYS_SOFTWARE=1

"$bin/panelsheet" docs/panels.zsy "$work/panels.bmp" >/dev/null
convert "$work/panels.bmp" -trim +repage -bordercolor '#17191c' -border 10 -strip PNG24:docs/panels.png

printf "41" | ZSY_REMOTE_PORT=29999 "$bin/zsyedit" ZSY/ZZZ.zsy >"$work/zsyedit.log" 2>&1 &
editor=$!
sleep 6
import -window root -strip PNG24:docs/zsyedit.png
kill -9 $editor 2>/dev/null || { tail -5 "$work/zsyedit.log"; exit 1; }
echo "docs/panels.png and docs/zsyedit.png written"
