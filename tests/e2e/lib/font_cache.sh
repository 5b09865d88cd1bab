# Sourced by the e2e libraries; needs WORK, the test's own folder.
# For a program started under an address-space limit: fontconfig that cannot
# read the fonts there writes their folders' caches empty, and as root those
# would replace the system's, so that no later program on the machine found
# the fonts. Its caches are written in the test's own folder instead; the
# system's are still read.
private_font_cache() {
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s/fc-cache</cachedir><include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>\n' "$WORK" >"$WORK/fonts.conf"
  export FONTCONFIG_FILE=$WORK/fonts.conf
}
