#!/usr/bin/env bash
# PNG test images: the PngSuite and the corrupt files that ship with Go's
# image/png tests, taken from Debian's golang-1.19-src package (extracted in a
# scratch folder, never installed). Only the test images are kept.
set -euo pipefail
source "$(dirname "$0")/../testdata-fetch.sh"
dest="$1/pngsuite"
[ -f "$dest/.done" ] && exit 0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
fetch_deb golang-1.19-src 1.19.8-2 2dfa82fe4f08f4e0193c532e561af4c91871f5235608f04f2bb8d57bb288df5a "$work"
dpkg-deb -x "$work"/golang-1.19-src_*.deb "$work/x"
src="$work/x/usr/share/go-1.19/src/image"
rm -rf "$dest"
mkdir -p "$dest/png" "$dest/image"
cp -r "$src/png/testdata/." "$dest/png/"
cp -r "$src/testdata/." "$dest/image/"
touch "$dest/.done"
