// The effects' composite operations: each entry tries its fast kernel
// (fsGR32_Effects_avx2.cpp) and otherwise runs the plain steps here, which
// are the definition both must meet.

#include "raster/fsGR32.h"
#include "raster/fsGR32_EffectKernels.h"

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
