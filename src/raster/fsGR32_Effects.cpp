// The effects' composite operations: each entry tries its fast kernel
// (fsGR32_Effects_avx2.cpp) and otherwise runs the plain steps here, which
// are the definition both must meet.

#include "raster/fsGR32.h"
#include "raster/fsGR32_EffectKernels.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <algorithm>
#include <cmath>

// ---- drop shadow -------------------------------------------------------------

void fsEffectKernels::DropShadowPlain(TBitmap32 &B, float Intensity, int32_t Dx, int32_t Dy,
                                      float Radius, TColor32 Color) {
  if (B.IsBlank())
    return;
  TBitmap32 shadow;
  shadow.Assign(B);
  AlphaToWeights(shadow, Intensity);
  ShiftPixels(shadow, Dx, Dy);
  BlurSmoothPlain(shadow, Radius);
  WeightsToColor(shadow, Color);
  MergeUnder(B, shadow, 255);
}

void DropShadow(TBitmap32 &B, float Intensity, int32_t Dx, int32_t Dy, float Radius,
                TColor32 Color) {
  if (!fsEffectKernels::DropShadowFast(B, Intensity, Dx, Dy, Radius, Color))
    fsEffectKernels::DropShadowPlain(B, Intensity, Dx, Dy, Radius, Color);
}

// ---- HSL adjustment ------------------------------------------------------------

float fsEffectKernels::SoundHueOffset(float Hue) {
  if (!std::isfinite(Hue))
    return 0.0f;
  // The fraction of a float is exact; it keeps the wrap below to one step.
  if (Hue > 1.0f || Hue < -1.0f)
    return Hue - std::trunc(Hue);
  return Hue;
}

TColor32 HSLAdjustColor(TColor32 c, float Hue, float Saturation, float Lightness) {
  Hue = fsEffectKernels::SoundHueOffset(Hue);
  if (std::isnan(Saturation))
    Saturation = 0.0f;
  if (std::isnan(Lightness))
    Lightness = 0.0f;
  float H, S, L;
  Color32ToHSL(c, H, S, L);
  H = H + Hue;
  while (H > 1.0f)
    H = H - 1.0f;
  while (H < 0.0f)
    H = H + 1.0f;
  S = std::min(std::max(S + Saturation, 0.0f), 1.0f);
  L = std::min(std::max(L + Lightness, 0.0f), 1.0f);
  return (HSLToColor32(H, S, L) & 0x00FFFFFFu) | (c & 0xFF000000u);
}

void fsEffectKernels::HSLAdjustPlain(TBitmap32 &B, float Hue, float Saturation, float Lightness) {
  if (B.IsBlank())
    return;
  TColor32 *p = B.Bits();
  for (size_t i = 0, n = B.PixelCount(); i < n; ++i)
    if (p[i] >> 24 != 0)
      p[i] = HSLAdjustColor(p[i], Hue, Saturation, Lightness);
  B.Changed();
}

void HSLAdjust(TBitmap32 &B, float Hue, float Saturation, float Lightness) {
  if (!fsEffectKernels::HSLAdjustFast(B, Hue, Saturation, Lightness))
    fsEffectKernels::HSLAdjustPlain(B, Hue, Saturation, Lightness);
}

// ---- replacement ------------------------------------------------------------------

void fsEffectKernels::ReplaceSpanPlain(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors,
                                       int32_t Count, TReplaceMode Mode) {
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32 s = Src[i];
    const uint32_t a = s >> 24;
    uint32_t w, v = a;
    switch (Mode) {
    case rmRed:
      w = (s >> 16) & 255;
      break;
    case rmGreen:
      w = (s >> 8) & 255;
      break;
    case rmBlue:
      w = s & 255;
      break;
    case rmAlpha:
      w = a != 0 ? 255 : 0;
      break;
    default:
      w = v = a != 0 ? 255 : 0;
      break;
    }
    if (w == 0 || v == 0)
      continue;
    const TColor32 e = Colors[i];
    const TColor32 alpha = ((e >> 24) * v / 255) << 24;
    if (w == 255)
      Dst[i] = (e & 0x00FFFFFFu) | alpha;
    else
      Dst[i] = (ColorMergeScaledExact(e, Dst[i], w) & 0x00FFFFFFu) | alpha;
  }
}

void ReplaceSpan(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors, int32_t Count,
                 TReplaceMode Mode) {
  if (Count <= 0)
    return;
  if (!fsEffectKernels::ReplaceSpanFast(Dst, Src, Colors, Count, Mode))
    fsEffectKernels::ReplaceSpanPlain(Dst, Src, Colors, Count, Mode);
}

// ---- feather ---------------------------------------------------------------------

void fsEffectKernels::FeatherMapPlain(const TByteMap &A, TByteMap &M, float Radius) {
  TBitmap32 t;
  A.ByteMapToBitmap(t, ckAlpha);
  AlphaToWeights(t, 1.0f);
  BlurFast(t, Radius);
  WeightsToColor(t, 0);
  M.ByteMapFromBitmap(t, ckAlpha);
}

bool fsEffectKernels::FeatherMapFast(const TByteMap &A, TByteMap &M, float Radius) {
  const int32_t w = A.Width(), h = A.Height();
  if (A.IsBlank() || &A == &M)
    return false;
  int32_t n = fsEffectKernels::RoundRadius(Radius);
  if (n < 2) {
    // No blur: each weight a x 256 comes back as the alpha a.
    M.Assign(A);
    return true;
  }
  if (n % 2 == 0)
    ++n;
  // Each column's window reaches into its neighbours only, and the sums
  // stay below 2^31.
  if (n > h || uint64_t(65280) * uint64_t(n) >= (uint64_t(1) << 31))
    return false;
  const int32_t b = n / 2;
  const int64_t N = int64_t(w) * h;
  // A window's sum of bytes S (at most 255 n) gives the first pass's value
  // floor(256 S / n); the second pass's sum S2 of those gives the alpha
  // floor(floor(S2 / n) / 256) = floor((S2 div 256) / n). Both by table.
  const size_t sums = size_t(255) * static_cast<size_t>(n) + 1;
  std::vector<uint16_t> firstOf(sums);
  std::vector<uint8_t> alphaOf(sums);
  for (size_t s = 0; s < sums; ++s) {
    firstOf[s] = static_cast<uint16_t>(s * 256 / static_cast<size_t>(n));
    alphaOf[s] = static_cast<uint8_t>(s / static_cast<size_t>(n));
  }
  // The first pass over the row sequence (rows run on into each other),
  // one row at a time as the second pass needs it: its window's sum is
  // started afresh at the row's first pixel, so rows need no order and only
  // the second pass's window of rows is kept (it stays in the cache).
  const uint8_t *a = A.Bits();
  const uint16_t *toFirst = firstOf.data();
  // A row right after the one made last carries on with its sum, so that
  // wide windows on narrow maps cost no more than the pixels.
  int32_t lastRow = -2;
  uint32_t carried = 0;
  auto firstRow = [&](int32_t r, uint16_t *out) {
    const int64_t k0 = int64_t(r) * w, k1 = k0 + w;
    uint32_t sum = 0;
    if (r == lastRow + 1) {
      sum = carried;
    } else {
      for (int64_t i = std::max<int64_t>(k0 + b - n + 1, 0); i < std::min<int64_t>(k0 + b, N); ++i)
        sum += a[i];
    }
    // Where the window lies inside the sequence on both sides.
    const int64_t lo = std::clamp<int64_t>(n - 1 - b, k0, k1),
                  hi = std::clamp<int64_t>(N - b, lo, k1);
    int64_t k = k0;
    for (; k < lo; ++k) {
      if (k + b < N)
        sum += a[k + b];
      out[k - k0] = toFirst[sum];
      if (k + b - n + 1 >= 0)
        sum -= a[k + b - n + 1];
    }
    // In runs of one byte entering and the same leaving (inside and outside
    // a shape) every value is the same: sixteen at a time.
    constexpr int64_t Run = 16;
    while (k < hi) {
      const uint8_t *enter = a + k + b;
      if (k + Run <= hi && std::memcmp(enter, enter + 1, Run - 1) == 0 &&
          std::memcmp(enter, enter - n + 1, Run) == 0) {
        std::fill(out + (k - k0), out + (k - k0) + Run, toFirst[sum + *enter]);
        k += Run;
        continue;
      }
      for (const int64_t end = std::min(k + Run, hi); k < end; ++k) {
        sum += a[k + b];
        out[k - k0] = toFirst[sum];
        sum -= a[k + b - n + 1];
      }
    }
    for (; k < k1; ++k) {
      if (k + b < N)
        sum += a[k + b];
      out[k - k0] = toFirst[sum];
      if (k + b - n + 1 >= 0)
        sum -= a[k + b - n + 1];
    }
    lastRow = r;
    carried = sum;
  };
  // Rows above the top come from the bottom rows (n - 1 - b of them), rows
  // below the bottom from the top rows (b of them); the rows in between
  // live in a ring of n, each from the step that adds it to the one that
  // takes it away.
  const int32_t above = n - 1 - b;
  // The bottom rows are read one column to the left: one more value in
  // front keeps that inside the store.
  std::vector<uint16_t> bottom(size_t(above) * w + 1), top(size_t(b) * w), ring(size_t(n) * w);
  for (int32_t i = 0; i < above; ++i)
    firstRow(h - above + i, bottom.data() + 1 + size_t(i) * w);
  for (int32_t i = 0; i < b; ++i)
    firstRow(i, top.data() + size_t(i) * w);
  auto rowOf = [&](int32_t t) -> uint16_t * {
    if (t < 0)
      return bottom.data() + 1 + size_t(t + above) * w;
    if (t >= h)
      return top.data() + size_t(t - h) * w;
    return ring.data() + size_t(t % n) * w;
  };
  // The second pass over the column sequence (each column runs on into the
  // next), all columns side by side along the rows: the window of row y of
  // column x takes rows y + b - n + 1 .. y + b, those above the top from the
  // end of column x - 1, those below the bottom from the top of column
  // x + 1.
  M.SetSize(w, h);
  std::vector<uint32_t> column(static_cast<size_t>(w), 0);
  uint32_t *s2 = column.data();
  const uint8_t *toAlpha = alphaOf.data();
  // floor(j / n) for j below 2^21 in single precision, so that the rows
  // vectorise: (j + 0.5) / n lies at least half of 1 / n from every
  // integer, and the product's error stays under a quarter of it.
  const bool singleDivide = sums <= (size_t(1) << 21);
  const float inverse = 1.0f / static_cast<float>(n);
  // Row t of the window (t in -h .. 2h - 1) as the values it gives column
  // x at [x], and the columns 0 .. count - 1 it reaches from x0.
  struct TWindowRow {
    const uint16_t *At;
    int32_t X0, X1;
  };
  auto windowRow = [&](int32_t t) -> TWindowRow {
    if (t >= h)
      return {rowOf(t) + 1, 0, w - 1};
    if (t < 0)
      return {rowOf(t) - 1, 1, w};
    return {rowOf(t), 0, w};
  };
  for (int32_t t = b - n + 1; t < b; ++t) {
    if (t >= 0)
      firstRow(t, rowOf(t));
    const TWindowRow r = windowRow(t);
    for (int32_t x = r.X0; x < r.X1; ++x)
      s2[x] += r.At[x];
  }
  for (int32_t y = 0; y < h; ++y) {
    if (y + b < h)
      firstRow(y + b, rowOf(y + b));
    const TWindowRow in = windowRow(y + b), out = windowRow(y + b - n + 1);
    uint8_t *alpha = M.ScanLine(y);
    if (in.X0 == 0 && in.X1 == w && out.X0 == 0 && out.X1 == w) {
      if (singleDivide) {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = s2[x] + in.At[x];
          alpha[x] = static_cast<uint8_t>(
              static_cast<int32_t>((static_cast<float>(v >> 8) + 0.5f) * inverse));
          s2[x] = v - out.At[x];
        }
      } else {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = s2[x] + in.At[x];
          alpha[x] = toAlpha[v >> 8];
          s2[x] = v - out.At[x];
        }
      }
      continue;
    }
    for (int32_t x = in.X0; x < in.X1; ++x)
      s2[x] += in.At[x];
    for (int32_t x = 0; x < w; ++x)
      alpha[x] = toAlpha[s2[x] >> 8];
    for (int32_t x = out.X0; x < out.X1; ++x)
      s2[x] -= out.At[x];
  }
  M.Changed();
  return true;
}

void FeatherMap(const TByteMap &A, TByteMap &M, float Radius) {
  if (!fsEffectKernels::FeatherMapFast(A, M, Radius))
    fsEffectKernels::FeatherMapPlain(A, M, Radius);
}
