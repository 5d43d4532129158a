#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Safe to run again; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  qt6-base-dev
  libsqlite3-dev
  # Text on the canvas (placeholders): Cairo with FreeType and fontconfig, and a font.
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  # Metric-compatible faces for the families captions name ("Arial" and its companions).
  fonts-liberation2
  # Peers and sample files of the image format tests and benchmarks.
  imagemagick netpbm libtiff-tools libjpeg-turbo-progs
  gdk-pixbuf-tests libsdl2-image-tests golang-golang-x-image-dev
  # Metafiles: the record layouts of EMF and WMF, and the WMF peer renderer with its samples.
  libuemf-dev libwmf-bin gsfonts
  # Peers of the photo metadata tests.
  libimage-exiftool-perl exiv2
  # Batch slices run the way the README shows them (GNU parallel).
  parallel
  # The object-model tests parse its XML output.
  libxml2-dev
  # Camera RAW files: the converter library (formats/raw) is built on LibRaw.
  libraw-dev
  # Trying the program under a virtual X server: the server, input and screenshots.
  xvfb xdotool x11-apps
  # Colour profiles (ICC) for the effects' profile conversion; transicc checks it in the tests.
  liblcms2-dev liblcms2-utils
  # The shared catalog: the PostgreSQL client library, and a throw-away server for its tests.
  libpq-dev postgresql
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq || true
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
