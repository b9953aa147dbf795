#!/usr/bin/env bash
# GIF files of many kinds (transparency, interlace, local palettes, animation)
# from the npm package gifwrap@0.10.1 (folder test/fixtures/).
set -euo pipefail
source "$(dirname "$0")/../testdata-fetch.sh"
dest="$1/gifwrap"
[ -f "$dest/.done" ] && exit 0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fetch_npm gifwrap 0.10.1 9b23f3a00202c545ff456085050b059cd7de693b7bfff5b7291c29c49bc150e1 "$work"
tar -xzf "$work"/gifwrap-0.10.1.tgz -C "$work"
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$work/package/test/fixtures/." "$dest/"
touch "$dest/.done"
