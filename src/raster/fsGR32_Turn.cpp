// Whole-pixel copies of a bitmap turned by quarter turns: the print sheet's
// cells land on whole device pixels, so their cached picture is copied, not
// resampled.

#include "raster/fsGR32.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Square tiles keep both the rows read and the rows written in cache while
// a quarter turn walks one of them by columns.
constexpr int32_t Tile = 32;

void PutRow(const TColor32 *src, TColor32 *dst, int32_t count, bool blend) {
  if (blend)
    ColorMergeSpan(src, dst, count);
  else
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(TColor32));
}

} // namespace

void CopyTurned(const TBitmap32 &Src, TBitmap32 &Dst, int Turns, int32_t Left, int32_t Top,
                bool Blend) {
  if (Src.IsBlank() || Dst.IsBlank())
    return;
  Turns &= 3;
  const int32_t sw = Src.Width(), sh = Src.Height();
  const bool quarter = Turns == 1 || Turns == 3;
  const int32_t tw = quarter ? sh : sw, th = quarter ? sw : sh;
  // The turned picture's part inside Dst, in Dst's pixels.
  const int32_t x0 = std::max(Left, 0), y0 = std::max(Top, 0);
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t(Left) + tw, Dst.Width()));
  const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t(Top) + th, Dst.Height()));
  if (x0 >= x1 || y0 >= y1)
    return;
  const int32_t n = x1 - x0;
  if (Turns == 0) {
    for (int32_t y = y0; y < y1; ++y)
      PutRow(Src.PixelPtr(x0 - Left, y - Top), Dst.PixelPtr(x0, y), n, Blend);
    Dst.Changed();
    return;
  }
  const TColor32 *s = Src.Bits();
  // A strip of Tile turned rows, filled tile by tile, then put row by row.
  std::vector<TColor32> strip(static_cast<size_t>(Tile) * static_cast<size_t>(n));
  for (int32_t ty = y0; ty < y1; ty += Tile) {
    const int32_t ey = std::min(ty + Tile, y1);
    for (int32_t tx = x0; tx < x1; tx += Tile) {
      const int32_t ex = std::min(tx + Tile, x1);
      for (int32_t y = ty; y < ey; ++y) {
        TColor32 *d = strip.data() + static_cast<size_t>(y - ty) * n + (tx - x0);
        const int32_t v = y - Top;
        switch (Turns) {
        case 1: {
          // Turned (x, y) = Src (sw - 1 - y, x): a quarter to the left.
          const TColor32 *col = s + (sw - 1 - v);
          for (int32_t x = tx; x < ex; ++x)
            *d++ = col[static_cast<ptrdiff_t>(x - Left) * sw];
          break;
        }
        case 3: {
          // Turned (x, y) = Src (y, sh - 1 - x): a quarter to the right.
          const TColor32 *col = s + v;
          for (int32_t x = tx; x < ex; ++x)
            *d++ = col[static_cast<ptrdiff_t>(sh - 1 - (x - Left)) * sw];
          break;
        }
        default: {
          const TColor32 *row = Src.ScanLine(sh - 1 - v);
          for (int32_t x = tx; x < ex; ++x)
            *d++ = row[sw - 1 - (x - Left)];
          break;
        }
        }
      }
    }
    for (int32_t y = ty; y < ey; ++y)
      PutRow(strip.data() + static_cast<size_t>(y - ty) * n, Dst.PixelPtr(x0, y), n, Blend);
  }
  Dst.Changed();
}
