#!/usr/bin/env bash
# A contact sheet of the starter templates: side A of every template the
# table data/templates/templates.csv makes, in table order, followed by side
# B for the two-sided ones, six to a row on a grey ground.
#   scripts/starter-contact-sheet.sh OUT.png [TEMPLATES-FOLDER]
# TEMPLATES-FOLDER defaults to the templates beside the release build's
# programs (make build-release first); TALLISYN_CLI names another
# tallisyn-cli. Needs python3 (standard library only).
set -euo pipefail
out="${1:?usage: starter-contact-sheet.sh OUT.png [TEMPLATES-FOLDER]}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${TALLISYN_CLI:-$root/build/release/bin/tallisyn-cli}"
folder="${2:-$(dirname "$cli")/templates}"
[ -x "$cli" ] || { echo "contact sheet: no $cli (run make build-release)" >&2; exit 1; }
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
n=0
# Output name (column 1) and layout pattern (column 11) of each line.
tail -n +2 "$root/data/templates/templates.csv" | while IFS=, read -r marker name _ _ _ _ _ _ _ _ _ pattern _; do
  [ -n "$name" ] && [ "${marker:0:1}" != x ] || continue
  sides=A
  [ -n "$pattern" ] && sides="A B"
  for side in $sides; do
    n=$((n + 1))
    png="$scratch/$(printf %03d $n).png"
    "$cli" render "$folder/$name.fbt" --side "$side" --dpi 100 -o "$png" >/dev/null
    "$cli" image convert "$png" "${png%.png}.bmp" >/dev/null
    echo "$(printf %03d $n) $name side $side"
  done
done
python3 - "$scratch" <<'PY'
import glob, os, struct, sys

def read_bmp(path):
    data = open(path, 'rb').read()
    off, = struct.unpack_from('<I', data, 10)
    w, h, _, bpp = struct.unpack_from('<iiHH', data, 18)
    step = (w * bpp // 8 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        row = data[off + y * step: off + y * step + w * bpp // 8]
        rows.append([tuple(row[x * bpp // 8: x * bpp // 8 + 3]) for x in range(w)])
    if h > 0:
        rows.reverse()
    return w, abs(h), rows

pics = [read_bmp(p) for p in sorted(glob.glob(os.path.join(sys.argv[1], '*.bmp')))]
cols, pad = 6, 16
cw = max(p[0] for p in pics) + pad
ch = max(p[1] for p in pics) + pad
nrows = (len(pics) + cols - 1) // cols
W, H = cols * cw + pad, nrows * ch + pad
sheet = [[(200, 200, 200)] * W for _ in range(H)]
for i, (w, h, rows) in enumerate(pics):
    x0 = pad + (i % cols) * cw + (cw - pad - w) // 2
    y0 = pad + (i // cols) * ch + (ch - pad - h) // 2
    for y in range(h):
        sheet[y0 + y][x0:x0 + w] = rows[y]
step = (W * 3 + 3) & ~3
body = b''.join(bytes(b for px in row for b in px).ljust(step, b'\0') for row in reversed(sheet))
with open(os.path.join(sys.argv[1], 'sheet.bmp'), 'wb') as f:
    f.write(b'BM' + struct.pack('<IHHI', 54 + len(body), 0, 0, 54))
    f.write(struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(body), 2835, 2835, 0, 0))
    f.write(body)
PY
"$cli" image convert "$scratch/sheet.bmp" "$out" >/dev/null
echo "contact sheet: $out"
