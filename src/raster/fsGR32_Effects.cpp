// The effects' composite operations: each entry tries its fast kernel
// (fsGR32_Effects_avx2.cpp) and otherwise runs the plain steps here, which
// are the definition both must meet.

#include "raster/fsGR32.h"
#include "raster/fsGR32_EffectKernels.h"

#include <cstdint>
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

namespace {

// floor(x / d) for every x below 2^Bits (Bits <= 31) by a multiply and a
// shift (Granlund and Montgomery: m = ceil(2^(Bits + l) / d), 2^l >= d).
struct TQuotient {
  uint64_t M = 1;
  int Shift = 0;
  TQuotient(uint32_t d, int bits) {
    int l = 0;
    while ((uint64_t(1) << l) < d)
      ++l;
    Shift = bits + l;
    M = ((uint64_t(1) << Shift) + d - 1) / d;
  }
  uint32_t operator()(uint32_t x) const { return static_cast<uint32_t>((x * M) >> Shift); }
};

int BitsFor(uint64_t top) {
  int bits = 0;
  while ((uint64_t(1) << bits) <= top)
    ++bits;
  return bits;
}

} // namespace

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
  // The passes' sums stay below 2^31, and each column's window reaches
  // into its neighbours only.
  const uint64_t top = uint64_t(65280) * uint64_t(n);
  if (n > h || top >= (uint64_t(1) << 31))
    return false;
  const int32_t b = n / 2;
  const int bits = BitsFor(top);
  const TQuotient byN(static_cast<uint32_t>(n), bits);
  const TQuotient byWeights(static_cast<uint32_t>(n) * 256u, bits);
  const int64_t N = int64_t(w) * h;
  // The first pass over the row sequence (rows run on into each other):
  // floor(256 x the window's sum / n), at most 65280.
  std::vector<uint16_t> first(static_cast<size_t>(N));
  const uint8_t *a = A.Bits();
  uint32_t sum = 0;
  for (int64_t i = std::max<int64_t>(b - n + 1, 0); i < std::min<int64_t>(b, N); ++i)
    sum += a[i];
  for (int64_t k = 0; k < N; ++k) {
    const int64_t enter = k + b, leave = enter - n + 1;
    if (enter < N)
      sum += a[enter];
    first[static_cast<size_t>(k)] = static_cast<uint16_t>(byN(sum * 256u));
    if (leave >= 0)
      sum -= a[leave];
  }
  // The second pass over the column sequence (each column runs on into the
  // next), all columns side by side along the rows: the window of row y
  // of column x takes rows y + b - n + 1 .. y + b, those above the top from
  // the end of column x - 1, those below the bottom from the top of column
  // x + 1. Its value, floor(floor(sum / n) / 256), is the alpha.
  M.SetSize(w, h);
  std::vector<uint32_t> sums(static_cast<size_t>(w), 0);
  auto row = [&](int32_t y) { return first.data() + static_cast<ptrdiff_t>(y) * w; };
  // Adds (sign 1) or takes away (-1) row t of the window, t in -h .. 2h - 1.
  auto take = [&](int32_t t, bool add) {
    uint32_t *s = sums.data();
    if (t >= 0 && t < h) {
      const uint16_t *r = row(t);
      if (add)
        for (int32_t x = 0; x < w; ++x)
          s[x] += r[x];
      else
        for (int32_t x = 0; x < w; ++x)
          s[x] -= r[x];
    } else if (t >= h) {
      const uint16_t *r = row(t - h) + 1;
      if (add)
        for (int32_t x = 0; x + 1 < w; ++x)
          s[x] += r[x];
      else
        for (int32_t x = 0; x + 1 < w; ++x)
          s[x] -= r[x];
    } else {
      const uint16_t *r = row(t + h) - 1;
      if (add)
        for (int32_t x = 1; x < w; ++x)
          s[x] += r[x];
      else
        for (int32_t x = 1; x < w; ++x)
          s[x] -= r[x];
    }
  };
  for (int32_t t = b - n + 1; t < b; ++t)
    take(t, true);
  for (int32_t y = 0; y < h; ++y) {
    take(y + b, true);
    uint8_t *out = M.ScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>(byWeights(sums[static_cast<size_t>(x)]));
    take(y + b - n + 1, false);
  }
  M.Changed();
  return true;
}

void FeatherMap(const TByteMap &A, TByteMap &M, float Radius) {
  if (!fsEffectKernels::FeatherMapFast(A, M, Radius))
    fsEffectKernels::FeatherMapPlain(A, M, Radius);
}
