// Whole-pixel copies of a bitmap turned by quarter turns: the print sheet's
// cells land on whole device pixels, so their cached picture is copied, not
// resampled.

#include "raster/fsGR32.h"

#include <algorithm>
#include <cstring>

namespace {

// Square tiles keep both the rows read and the rows written in cache while
// a quarter turn walks one of them by columns.
constexpr int32_t Tile = 32;

} // namespace

void CopyTurned(const TBitmap32 &Src, TBitmap32 &Dst, int Turns, int32_t Left, int32_t Top) {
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
  const TColor32 *s = Src.Bits();
  switch (Turns) {
  case 0:
    for (int32_t y = y0; y < y1; ++y)
      std::memcpy(Dst.PixelPtr(x0, y), Src.PixelPtr(x0 - Left, y - Top),
                  static_cast<size_t>(x1 - x0) * sizeof(TColor32));
    break;
  case 2:
    for (int32_t y = y0; y < y1; ++y) {
      const TColor32 *row = Src.ScanLine(sh - 1 - (y - Top));
      TColor32 *d = Dst.PixelPtr(x0, y);
      for (int32_t x = x0; x < x1; ++x)
        *d++ = row[sw - 1 - (x - Left)];
    }
    break;
  default:
    // Turned (x, y) = Src (sw - 1 - y, x) a quarter to the left,
    // Src (y, sh - 1 - x) a quarter to the right.
    for (int32_t ty = y0; ty < y1; ty += Tile)
      for (int32_t tx = x0; tx < x1; tx += Tile) {
        const int32_t ey = std::min(ty + Tile, y1), ex = std::min(tx + Tile, x1);
        for (int32_t y = ty; y < ey; ++y) {
          TColor32 *d = Dst.PixelPtr(tx, y);
          const int32_t v = y - Top;
          if (Turns == 1) {
            const TColor32 *col = s + (sw - 1 - v);
            for (int32_t x = tx; x < ex; ++x)
              *d++ = col[static_cast<ptrdiff_t>(x - Left) * sw];
          } else {
            const TColor32 *col = s + v;
            for (int32_t x = tx; x < ex; ++x)
              *d++ = col[static_cast<ptrdiff_t>(sh - 1 - (x - Left)) * sw];
          }
        }
      }
    break;
  }
  Dst.Changed();
}
