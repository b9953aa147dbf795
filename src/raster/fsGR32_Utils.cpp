// Whole-bitmap utilities of the effects: rotations, mirrors, weight maps and
// the running-sum box blur.

#include "raster/fsGR32.h"
#include "raster/fsGR32_EffectKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Copies the pixels aside, resizes B to h wide and w high, then writes each old pixel (x, y) at
// map(x, y, w, h) in the new layout, whose rows are h pixels long, so map must return a point
// inside that h x w picture.
template <class Map> void Rotate90(TBitmap32 &B, Map map) {
  if (B.IsBlank())
    return;
  const int32_t w = B.Width(), h = B.Height();
  std::vector<TColor32> old(B.Bits(), B.Bits() + B.PixelCount());
  TUpdateScope scope(B, true);
  B.Resize(h, w);
  TColor32 *dst = B.Bits();
  for (int32_t y = 0; y < h; ++y) {
    const TColor32 *row = old.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const TPoint p = map(x, y, w, h);
      dst[p.X + static_cast<size_t>(p.Y) * h] = row[x];
    }
  }
}

using fsEffectKernels::RoundRadius;

// temp pixel x * Height + y := B pixel (x, y), and back.
void TransposeInto(const TBitmap32 &Src, TColor32 *dst) {
  // Writes Src column by column: the Height() pixels of column x become one run at dst + x *
  // Height, so dst needs Src.PixelCount() pixels; for a 3 x 2 source, pixel (2, 1) lands at index
  // 5.
  const int32_t w = Src.Width(), h = Src.Height();
  for (int32_t y = 0; y < h; ++y) {
    const TColor32 *row = Src.ScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      dst[static_cast<size_t>(x) * h + y] = row[x];
  }
}

// The inverse of TransposeInto for Dst's own width and height: reading src as Width() runs of
// Height() pixels restores the row layout that TransposeInto took apart.
void TransposeBack(const TColor32 *src, TBitmap32 &Dst) {
  const int32_t w = Dst.Width(), h = Dst.Height();
  for (int32_t y = 0; y < h; ++y) {
    TColor32 *row = Dst.ScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      row[x] = src[static_cast<size_t>(x) * h + y];
  }
}

} // namespace

void Rotate90Left(TBitmap32 &B) {
  // Old (x, y) goes to (y, w - 1 - x): for w = 3, the top-left pixel ends at row 2 of the result,
  // its bottom-left corner.
  Rotate90(B, [](int32_t x, int32_t y, int32_t w, int32_t) { return Point(y, w - 1 - x); });
}

void Rotate90Right(TBitmap32 &B) {
  // Old (x, y) goes to (h - 1 - y, x): for h = 2, the top-left pixel moves to column 1 of row 0,
  // the result's top-right corner.
  Rotate90(B, [](int32_t x, int32_t y, int32_t, int32_t h) { return Point(h - 1 - y, x); });
}

void MirrorHorizontal(TBitmap32 &B) {
  if (B.IsBlank())
    return;
  TUpdateScope scope(B, true);
  for (int32_t y = 0; y < B.Height(); ++y)
    std::reverse(B.ScanLine(y), B.ScanLine(y) + B.Width());
}

void MirrorVertical(TBitmap32 &B) {
  if (B.IsBlank())
    return;
  TUpdateScope scope(B, true);
  // On an odd height top meets bottom at the middle row, which stays in place.
  for (int32_t top = 0, bottom = B.Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(B.ScanLine(top), B.ScanLine(top) + B.Width(), B.ScanLine(bottom));
}

void Rotate180(TBitmap32 &B) {
  if (B.IsBlank())
    return;
  TUpdateScope scope(B, true);
  // The two mirrors in turn send (x, y) to (w - 1 - x, h - 1 - y).
  MirrorHorizontal(B);
  MirrorVertical(B);
}

void InvertAlpha(TBitmap32 &B) {
  if (B.IsBlank())
    return;
  TColor32 *p = B.Bits();
  const size_t n = B.PixelCount();
  for (size_t i = 0; i < n; ++i)
    p[i] ^= 0xFF000000;
  B.Changed();
}

bool IsUniform(const TBitmap32 &B, TColor32 c) {
  // A blank bitmap counts as uniform for any colour.
  if (B.IsBlank())
    return true;
  const int32_t w = B.Width();
  auto rowUniform = [&](int32_t y) {
    const TColor32 *row = B.ScanLine(y);
    return std::all_of(row, row + w, [c](TColor32 p) { return p == c; });
  };
  // From the outside in: borders differ first in the pictures this checks.
  for (int32_t top = 0, bottom = B.Height() - 1; top <= bottom; ++top, --bottom) {
    if (!rowUniform(top))
      return false;
    // On an odd height the middle row is reached with bottom == top and is checked once.
    if (bottom != top && !rowUniform(bottom))
      return false;
  }
  return true;
}

void ShiftPixels(TBitmap32 &B, int32_t dx, int32_t dy) {
  if (B.IsBlank())
    return;
  const int64_t n = static_cast<int64_t>(B.PixelCount());
  // The pixels are shifted as one sequence in memory order, so dx spills across row ends: with
  // width 10, dx = 2 and dy = 1 give offset 12, and pixel 0 moves to pixel 12.
  const int64_t offset = static_cast<int64_t>(dx) + static_cast<int64_t>(dy) * B.Width();
  if (offset == 0 || offset > n || offset < -n)
    return;
  TColor32 *p = B.Bits();
  const int64_t kept = n - (offset < 0 ? -offset : offset);
  if (offset > 0) {
    // A positive offset moves the content towards the end and clears the first offset pixels; a
    // negative one moves it towards the start and clears the last ones; an offset of plus or minus
    // n keeps no pixel and clears them all.
    std::memmove(p + offset, p, static_cast<size_t>(kept) * sizeof(TColor32));
    std::fill_n(p, offset, 0);
  } else {
    std::memmove(p, p - offset, static_cast<size_t>(kept) * sizeof(TColor32));
    std::fill_n(p + kept, -offset, 0);
  }
  B.Changed();
}

void AlphaToWeights(TBitmap32 &B, float f) {
  if (B.IsBlank())
    return;
  // One weight per alpha value; out-of-range factors saturate.
  std::array<TColor32, 256> weights{};
  for (uint32_t a = 0; a < 256; ++a) {
    // The weight is f times alpha in 8.8 fixed point: with f = 1, alpha 0 gives 0 and alpha 255
    // gives 65280; a NaN fails v > 0 and gives 0.
    const float v = f * static_cast<float>(a) * 256.0f;
    if (!(v > 0.0f))
      weights[a] = 0;
    else if (v >= 4294967295.0f)
      weights[a] = std::numeric_limits<TColor32>::max();
    else
      weights[a] = static_cast<TColor32>(std::llrint(v));
  }
  TColor32 *p = B.Bits();
  const size_t n = B.PixelCount();
  // Only the alpha byte picks the weight; the colour bytes are dropped.
  for (size_t i = 0; i < n; ++i)
    p[i] = weights[p[i] >> 24];
  B.Changed();
}

void WeightsToColor(TBitmap32 &B, TColor32 c) {
  if (B.IsBlank())
    return;
  const TColor32 rgb = c & 0xFFFFFF;
  TColor32 *p = B.Bits();
  const size_t n = B.PixelCount();
  for (size_t i = 0; i < n; ++i) {
    const TColor32 v = p[i];
    // Weights are read back as 8.8 alpha capped at 255: 65280 gives alpha 255 and 256 gives 1; a
    // weight below 256 already reads as a pixel with alpha 0 and is left as it stands.
    if (v > 255)
      p[i] = ((std::min<TColor32>(v, 65280) >> 8) << 24) | rgb;
  }
  B.Changed();
}

// Sums whole 32-bit pixel values rather than channels, so it suits weight maps, and it takes the
// pixels as one sequence in memory order, row after row. Src and Dst need equal pixel counts of at
// least Window.
void BoxBlurPass(const TBitmap32 &Src, TBitmap32 &Dst, int32_t Offset, int32_t Window) {
  if (Src.IsBlank() || Dst.IsBlank() || Window <= 0)
    return;
  const int64_t n = static_cast<int64_t>(Src.PixelCount());
  if (static_cast<int64_t>(Dst.PixelCount()) != n || n < Window)
    return;
  std::vector<TColor32> copy;
  const TColor32 *src = Src.Bits();
  if (&Src == &Dst) {
    copy.assign(src, src + n);
    src = copy.data();
  }
  TColor32 *dst = Dst.Bits();
  const int64_t a = Offset, w = Window;
  // Output k averages src[k + a - w + 1 .. k + a]; values outside the
  // sequence count as 0. The sum is wide so that weight maps cannot overflow.
  uint64_t sum = 0;
  // Primes the sum with output 0's window minus its entering element src[a]: with a = 1 and w = 3
  // it holds src[0], and output 0 becomes (src[0] + src[1]) / 3, the division truncating.
  for (int64_t i = std::max<int64_t>(a - w + 1, 0); i < std::min<int64_t>(a, n); ++i)
    sum += src[i];
  for (int64_t k = 0; k < n; ++k) {
    const int64_t enter = k + a;
    if (enter >= 0 && enter < n)
      sum += src[enter];
    dst[k] = static_cast<TColor32>(sum / static_cast<uint64_t>(w));
    const int64_t leave = enter - w + 1;
    if (leave >= 0 && leave < n)
      sum -= src[leave];
  }
  Dst.Changed();
}

void Transpose(const TBitmap32 &Src, TBitmap32 &Dst) {
  // Dst keeps its own width and height; its bits receive Src's columns as consecutive runs of
  // Src.Height() pixels.
  if (Src.IsBlank() || Dst.IsBlank() || &Src == &Dst || Src.PixelCount() != Dst.PixelCount())
    return;
  TransposeInto(Src, Dst.Bits());
  Dst.Changed();
}

void BlurSmooth(TBitmap32 &B, float Radius) {
  // The plain passes run only when BlurSmoothFast returns false.
  if (!fsEffectKernels::BlurSmoothFast(B, Radius))
    fsEffectKernels::BlurSmoothPlain(B, Radius);
}

fsEffectKernels::TBlurPasses fsEffectKernels::BlurSmoothPasses(float Radius) {
  // A window of n with two offsets. For odd n both are n / 2, which centres the window; for even n
  // the second is one less, so the paired passes lean half a pixel each way. Radius 4 gives window
  // 4 with offsets 2 and 1; radius 2 widens to window 3 with offsets 1 and 1.
  int32_t n = RoundRadius(Radius);
  if (n < 2)
    return {};
  if (n == 2)
    n = 3;
  const int32_t b = n / 2;
  return {n, b, (n % 2 == 1) ? b : std::max(1, b - 1)};
}

void fsEffectKernels::BlurSmoothPlain(TBitmap32 &B, float Radius) {
  const TBlurPasses p = BlurSmoothPasses(Radius);
  if (B.IsBlank() || p.Window == 0)
    return;
  const int32_t n = p.Window, b = p.OffsetB, c = p.OffsetC;
  TBitmap32 temp;
  temp.Resize(B.Width(), B.Height());
  TUpdateScope scope(B, true);
  // Four row passes with alternating offsets, ending in B.
  for (int i = 0; i < 2; ++i) {
    BoxBlurPass(B, temp, b, n);
    BoxBlurPass(temp, B, c, n);
  }
  // From here B's bits and temp hold column runs; the four column passes end in temp, and
  // TransposeBack restores rows into B.
  TransposeInto(B, temp.Bits());
  for (int i = 0; i < 2; ++i) {
    BoxBlurPass(temp, B, c, n);
    BoxBlurPass(B, temp, b, n);
  }
  TransposeBack(temp.Bits(), B);
}

int32_t fsEffectKernels::RoundRadius(float r) {
  // NaN gives 0, and anything from 1e9 up, infinity included, gives 1e9. Smaller values round to
  // nearest, with values below -1 and minus infinity taken as -1.
  if (!(r < 1e9f))
    return std::isnan(r) ? 0 : 1000000000;
  return static_cast<int32_t>(std::lrint(std::max(r, -1.0f)));
}

void BlurFast(TBitmap32 &B, float Radius) {
  if (B.IsBlank())
    return;
  int32_t n = RoundRadius(Radius);
  if (n < 2)
    return;
  // An even window is widened to odd so that offset n / 2 centres it: radius 4 averages the five
  // values k - 2 .. k + 2.
  if (n % 2 == 0)
    ++n;
  const int32_t b = n / 2;
  TBitmap32 temp;
  temp.Resize(B.Width(), B.Height());
  TUpdateScope scope(B, true);
  BoxBlurPass(B, temp, b, n);
  // B then holds the columns as contiguous runs for the second pass.
  TransposeInto(temp, B.Bits());
  BoxBlurPass(B, temp, b, n);
  TransposeBack(temp.Bits(), B);
}

void MergeUnder(TBitmap32 &B, const TBitmap32 &Other, TColor32 Alpha) {
  // Pixels are paired by memory index, so only the counts must match, not the shapes.
  if (B.IsBlank() || Other.IsBlank() || B.PixelCount() != Other.PixelCount())
    return;
  TColor32 *p = B.Bits();
  const TColor32 *q = Other.Bits();
  const size_t n = B.PixelCount();
  for (size_t i = 0; i < n; ++i)
    p[i] = ColorMergeScaledExact(p[i], q[i], Alpha);
  B.Changed();
}
