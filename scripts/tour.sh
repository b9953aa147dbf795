#!/usr/bin/env bash
# The road of a user through the real window on a virtual X display
# (Xvfb): a starter template from the browser, a photograph, a curved text,
# effects, side B, save, a new start with the design, the Print tab and a
# printed sheet. Every step leaves a numbered picture of the screen in
# OUTDIR (01-start.png, 02-browser.png, ...), the printed sheet as
# OUTDIR/sheet.pdf and its rendering as 14-sheet.png.
#   scripts/tour.sh OUTDIR
# The road is the window test RoadTest of the test build's app_tests
# (TALLISYN_TEST_BIN names another); TALLISYN_TOUR_DIR makes it take the
# pictures. Missing Debian packages are installed by install-deps.sh.
set -euo pipefail
out="${1:?usage: tour.sh OUTDIR}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${TALLISYN_TEST_BIN:-$root/build/test/bin/app_tests}"
[ -x "$bin" ] || { echo "tour: no $bin (cmake --build build/test --target app_tests)" >&2; exit 1; }
if ! command -v xvfb-run >/dev/null || ! command -v pdftoppm >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$out"
rm -f "$out"/[0-9][0-9]-*.png "$out/sheet.pdf"

# Under the test build, libdbus's buffer would count as our leak.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}"
TALLISYN_TOUR_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1200x820x24" \
  "$bin" --gtest_filter='RoadTest.*' --gtest_brief=1
ls "$out"/[0-9][0-9]-*.png >/dev/null && test -s "$out/sheet.pdf"
echo "tour: $(ls "$out" | wc -l) files in $out"
