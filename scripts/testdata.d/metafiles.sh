#!/usr/bin/env bash
# Enhanced metafiles that another program wrote: xfig's clip-art libraries
# (Debian's xfig-libs) converted by fig2dev's EMF driver. Beside each file a
# reference rendering, 256 pixels wide, made by Debian's emf2svg (EMF to
# SVG) and librsvg's rsvg-convert (SVG to PNG), for a comparison of where
# the ink lies. Packages are unpacked in a scratch folder, never installed.
set -euo pipefail
source "$(dirname "$0")/../testdata-fetch.sh"
dest="$1/metafiles"
[ -f "$dest/.done" ] && exit 0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
fetch_deb fig2dev 1:3.2.8b-3+deb12u2 10943f2729d017a321cf091a46a96f96236d926ef41ab8b44e064602bfd0e0cb "$work"
fetch_deb xfig-libs 1:3.2.8b-2 9b24ac44d496cdbf04b1441745b97f18e9f502dab0db3effad953f9c9f0eb769 "$work"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/x"; done
rm -rf "$dest"
mkdir -p "$dest/emf"
# Every 40th drawing of the libraries, so that each library is met.
find "$work/x/usr/share/xfig/Libraries" -name '*.fig' | LC_ALL=C sort | awk 'NR % 40 == 1' |
  while read -r fig; do
    name=$(echo "${fig#"$work/x/usr/share/xfig/Libraries/"}" | tr '/ ' '__')
    "$work/x/usr/bin/fig2dev" -L emf "$fig" "$dest/emf/${name%.fig}.emf" 2>/dev/null ||
      rm -f "$dest/emf/${name%.fig}.emf"
  done
# The reference renderer is optional: without it the files are still played
# (unless the test data is strict, as in CI).
if fetch_deb emf2svg 1.1.0+ds-3 78caaa27d5be13d77892547b1e5084e59c0ab17cf0e384d8448032aea38198cb "$work" &&
  fetch_deb libemf2svg1 1.1.0+ds-3 3c286e2b096e2002a071f9550690125fcf98e8f28c8291df212401a9da8cef20 "$work" &&
  fetch_deb libuemf0 0.2.8+ds-3 e4b10471f1960b612524b2a388ff1a579762ebc0d20955950a2050852f16a19e "$work" &&
  fetch_deb librsvg2-bin 2.54.7+dfsg-1~deb12u2 dd013df551bb2926e320dfbab1f64c99dffccf26ad7af31760344e61ab91a26a "$work"; then
  for deb in "$work"/emf2svg_*.deb "$work"/libemf2svg1_*.deb "$work"/libuemf0_*.deb \
    "$work"/librsvg2-bin_*.deb; do
    dpkg-deb -x "$deb" "$work/r"
  done
  libs=$(find "$work/r" -name '*.so*' -printf '%h\n' | sort -u | tr '\n' ':')
  for emf in "$dest"/emf/*.emf; do
    LD_LIBRARY_PATH="$libs" "$work/r/usr/bin/emf2svg-conv" -i "$emf" -o "$work/t.svg" 2>/dev/null &&
      LD_LIBRARY_PATH="$libs" "$work/r/usr/bin/rsvg-convert" -w 256 -o "${emf%.emf}.png" \
        "$work/t.svg" 2>/dev/null || rm -f "${emf%.emf}.png"
  done
elif [ -n "${TALLISYN_STRICT_TESTDATA:-}" ]; then
  exit 1
fi
touch "$dest/.done"
