#!/usr/bin/env bash
# Installs the Debian packages Vellix needs, by set:
#   build  what building and running it needs (`make run`)
#   test   what the tests need on top (`make test`): GoogleTest, the
#          benchmarks' library, Xvfb and the X tools, OCR, packaging tools
# Usage: scripts/install-deps.sh [build] [test]   (no set named: both)
# As root it installs what is missing; otherwise it prints the one command to
# run for the sets asked for and fails.
set -eu

build_packages=(
  cmake ninja-build g++ pkg-config make
  libx11-dev libxext-dev libxfixes-dev libfreetype-dev libfontconfig-dev libpng-dev libre2-dev
  libfuse3-dev fuse3
  fonts-dejavu-core fonts-wqy-microhei unicode-data
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool xclip x11-utils x11-apps imagemagick openbox
  procps util-linux socat iproute2
  tesseract-ocr tesseract-ocr-eng
  groff-base desktop-file-utils dpkg-dev file
)

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(build test)
packages=()
for set in "${sets[@]}"; do
  case "$set" in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *)
      echo "install-deps.sh: unknown set '$set' (the sets are: build, test)" >&2
      exit 2
      ;;
  esac
done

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
  echo "Vellix needs these Debian packages (${sets[*]}). Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing (${sets[*]}): ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another apt (a second build on the machine) may hold the lock for a while.
apt-get -o DPkg::Lock::Timeout=300 update -q
apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
