#!/usr/bin/env bash
# A picture of the designer's main window as a user sees it, taken on a
# virtual X display (xvfb-run; it needs the xauth package).
#   scripts/screenshot.sh OUT.png [extra] [FILE.fbt|FILE.fbd|--demo|--recovery] [--tab CAPTION]
#                         [--click BUTTON] [--add FILE] [--fresh] [--select CLASS]
#                         [--effect N] [--masked-demo] [--menu NAME]...
# --click presses the named button once the window is up (BOpenTemplate
# shows the browser); --add copies a file into the templates folder;
# --select selects the design's shapes of that class (TfsTextShape), so
# that the property panel shows; --effect N then shows the "Effects" page with
# the shape's effect N picked. --masked-demo opens the demo tag as a design
# whose green card has a feathered oval mask and a drop shadow, its card
# selected and its mask effect picked (the mask inlay).
# --demo opens the program's demo tag (made from data/demo, a two-sided tag
# of geometric shapes). --recovery leaves that tag behind as the recovery file
# of a program that died, so the start shows the recovery offer. Runs the
# release build (make build-release first). Settings and folders
# live in a scratch folder, so nothing of the user's is touched; one
# template in its templates folder keeps the first-run question away, and
# the terms count as accepted. --fresh leaves the templates folder for the
# program to make, so that it starts with the starter templates.
set -euo pipefail
out="${1:?usage: screenshot.sh OUT.png [FILE] [extra]}"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${TALLISYN_BIN:-$root/build/release/bin/tallisyn}"
cli="$(dirname "$bin")/tallisyn-cli"
[ -x "$bin" ] || { echo "screenshot: no $bin (run make build-release)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshot: xvfb-run missing (make deps)" >&2; exit 1; }
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config/Orvane"
fresh=0
for a in "$@"; do [ "$a" = --fresh ] && fresh=1; done
if [ "$fresh" = 0 ]; then
  mkdir -p "$scratch/home/templates"
  : > "$scratch/home/templates/placeholder.fbt"
fi
printf '[General]\nAcceptTermsAndConditions=1\n' > "$scratch/config/Orvane/Tallisyn2.conf"

args=()
while [ $# -gt 0 ]; do
  a="$1"
  shift
  case "$a" in
    extra) args+=("$a") ;;
    --fresh) ;;
    --tab) args+=("$a" "${1:?--tab needs a caption}"); shift ;;
    --click) args+=("$a" "${1:?--click needs a button name}"); shift ;;
    --menu) args+=("$a" "${1:?--menu needs a menu name}"); shift ;;
    --select) args+=("$a" "${1:?--select needs a shape class}"); shift ;;
    --effect) args+=("$a" "${1:?--effect needs an index}"); shift ;;
    --masked-demo)
      side="$scratch/masked.stor"
      page="$scratch/Page0001.xml"
      awk '{ print } /<CornerHeight>/ { print "    <Effect Index=\"1\"><ClassName>TfsMaskEffect</ClassName><Enabled>True</Enabled>" \
        "<Mask Index=\"1\"><ClassName>TfsPolygonMask</ClassName><Enabled>True</Enabled><Style>3</Style></Mask>" \
        "<Mask Index=\"2\"><ClassName>TfsFeatherMask</ClassName><Enabled>True</Enabled><Operation>3</Operation><Feather>0.08</Feather></Mask></Effect>" \
        "<Effect Index=\"2\"><ClassName>TfsShadowEffect</ClassName><Enabled>True</Enabled><DeltaX>1.5</DeltaX><DeltaY>1.5</DeltaY><Intensity>0.7</Intensity><Blur>1.5</Blur></Effect>" }' \
        "$root/data/demo/Page0001.xml" > "$page"
      "$cli" archive put "$side" Index.xml "$root/data/demo/Index.xml" >/dev/null
      "$cli" archive put "$side" Page0001.xml "$page" >/dev/null
      "$cli" sides join "$side" "$side" "$scratch/Masked Tag.fbd" >/dev/null
      args+=("$scratch/Masked Tag.fbd" --select TfsRoundRectShape --effect 0) ;;
    --add) cp "${1:?--add needs a file}" "$scratch/home/templates/"; shift ;;
    --demo) args+=("$a") ;;
    --recovery)
      side="$scratch/demo.stor"
      rec="$scratch/data/Orvane/Tallisyn 2/recovery"
      mkdir -p "$rec"
      "$cli" archive put "$side" Index.xml "$root/data/demo/Index.xml"
      "$cli" archive put "$side" Page0001.xml "$root/data/demo/Page0001.xml"
      "$cli" sides join "$side" "$side" "$rec/1-screenshot.fbd"
      printf 'DesignFileName=Gift Tag.fbd\nTemplateName=Demo Tag\nSavedAt=%s\n' "$(date +%s)" \
        > "$rec/1-screenshot.info" ;;
    *) args+=("$(readlink -f "$a")") ;;
  esac
done

# Under the test build, libdbus's buffer would count as our leak.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}"
XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" TALLISYN_HOME="$scratch/home" \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1200x820x24" \
  "$bin" --screenshot "$out" "${args[@]}"
echo "screenshot: $out"
