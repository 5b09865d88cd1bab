#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree; dpkg-deb shows the
# installed files and the control fields (the version the program prints,
# dependencies found from the libraries it links); apt-get installs it, the
# installed program answers, and apt-get removes it again. Installing needs
# root: exit 77 (skipped) otherwise, or when the tools are missing.
source "$(dirname "$0")/lib/e2e.sh"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
need_tools cpack dpkg-deb dpkg-shlibdeps apt-get flock
build=$(dirname "$VELLIX")

(cd "$build" && cpack -G DEB -B "$WORK/out") > "$WORK/log" 2>&1 || fail "cpack: $(tail -20 "$WORK/log")"
debs=("$WORK"/out/vellix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made: $(ls "$WORK/out")"
deb=${debs[0]}
version=$("$VELLIX" --version | head -1)
version=${version#vellix }
[ "$(basename "$deb")" = "vellix_${version}_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"

dpkg-deb -I "$deb" > "$WORK/info" || fail "dpkg-deb -I"
field() { sed -n "s/^ $1: //p" "$WORK/info"; }
[ "$(field Package)" = vellix ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program says $version"
depends=$(field Depends)
for dependency in libc6 libx11-6 libxext6 libfreetype6 libfontconfig1 libpng16-16 fonts-dejavu-core; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$dependency\( \|$\)" || fail "Depends lacks $dependency: $depends"
done
echo "ok: $(basename "$deb"), Depends: $depends"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$WORK/files"
{
  echo ./usr/bin/vellix
  echo ./usr/share/applications/vellix.desktop
  echo ./usr/share/doc/vellix/README.md
  for s in 128 16 24 256 32 48 64; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/vellix.png"; done
  echo ./usr/share/icons/hicolor/scalable/apps/vellix.svg
  echo ./usr/share/man/man1/vellix.1
} | sort > "$WORK/wanted"
diff "$WORK/wanted" "$WORK/files" > "$WORK/diff" || fail "the package's files:$(cat "$WORK/diff")"
echo "ok: the package holds the install tree under /usr"

# One install at a time on this machine: other builds may run this test too.
exec 8> /var/lock/vellix-package-test.lock
flock -w 600 8 || fail "no turn at installing within 10 minutes"
if dpkg-query -W -f='${Status}' vellix 2>/dev/null | grep -q "install ok installed"; then
  echo "package_deb: a vellix package is installed on this machine already; not replaced, install not tried"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "$deb" > "$WORK/log" 2>&1 ||
  fail "apt-get install: $(tail -20 "$WORK/log")"
installed=$(/usr/bin/vellix --version 2>&1 | head -1)
removed_ok=true
apt-get -o DPkg::Lock::Timeout=300 remove -y -q --purge vellix > "$WORK/log" 2>&1 || removed_ok=false
[ "$installed" = "vellix $version" ] || fail "the installed /usr/bin/vellix --version said: $installed"
$removed_ok || fail "apt-get remove: $(tail -20 "$WORK/log")"
[ ! -e /usr/bin/vellix ] || fail "/usr/bin/vellix is still there after the removal"
echo "package_deb: ok (installed, /usr/bin/vellix --version said \"$installed\", removed)"
