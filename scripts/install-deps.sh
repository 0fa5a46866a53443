#!/bin/sh
# Installs what building, running and testing need on Debian 12, as root.
# Quiet and quick when everything is already there.
set -e

PACKAGES="
build-essential cmake pkg-config git ccache
libgtest-dev libgmock-dev libbenchmark-dev libsleef-dev
libsdl1.2-dev libsdl-image1.2-dev libsdl-net1.2-dev libsdl-gfx1.2-dev
libfreetype-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
libasound2-dev libasound2-plugins alsa-utils libpulse-dev pulseaudio
jackd2 libjack-jackd2-dev libzita-resampler-dev
xvfb x11-utils libx11-dev xdotool
clang libclang-rt-14-dev
fonts-dejavu-core imagemagick
python3 procps iproute2 util-linux
"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow real-time scheduling: answered here, so the install never waits.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
# A fresh machine has no package lists yet; an old list may name versions gone from the mirror.
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
