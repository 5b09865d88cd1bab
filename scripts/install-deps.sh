#!/usr/bin/env bash
# Installs the Debian packages Vellix needs to build, test and benchmark.
# As root it installs what is missing; otherwise it prints the one command to run.
set -eu

packages=(
  cmake ninja-build g++ pkg-config make
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libx11-dev libxext-dev libxfixes-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-dejavu-core fonts-wqy-microhei
  xvfb xdotool xclip x11-utils x11-apps imagemagick
  procps
  tesseract-ocr tesseract-ocr-eng
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Vellix needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
