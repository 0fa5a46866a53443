#!/bin/sh
# Draws the toolkit's own pictures with ImageMagick; run from the repository root.
set -e
cd "$(dirname "$0")"
# The 2D start-up splash: 320x240, a dark gradient with the program's name.
convert -size 320x240 gradient:'#10283c-#02060a' \
    -fill '#4fb0e0' -draw 'rectangle 20,150 300,154' \
    -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -fill white -pointsize 28 -draw "text 24,130 'Zmodular'" \
    -quality 90 SnapShot.jpg
