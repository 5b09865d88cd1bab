#!/usr/bin/env bash
# Renders the PNG sizes of the icon from data/icons/vellix.svg (needs
# rsvg-convert, Debian's librsvg2-bin). The PNGs are kept in the repository,
# so a build needs no SVG renderer; run this after changing the SVG.
set -eu
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" vellix.svg -o "hicolor/${size}x${size}/apps/vellix.png"
done
