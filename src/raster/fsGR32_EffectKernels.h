#pragma once

#include "raster/fsGR32.h"
#include "raster/fsGR32_ByteMaps.h"

#include <cstdint>

// The kernels behind the effects' composite operations (fsGR32.h): for each
// a plain form that spells out the rule step by step, and a fast form that
// gives the same bits or declines (false, nothing done) when it cannot. The
// public operations try the fast form first. Internal to the raster layer
// and its tests; the switch that turns the vector forms off is
// fsMergeKernels::Avx2Allowed (fsGR32_Merge_avx2.h).
namespace fsEffectKernels {

// A blur radius in whole pixels: rounded halves to even, what is no number
// 0, huge ones held to 10^9.
int32_t RoundRadius(float r);

// BlurSmooth's window and the offsets of its two kinds of pass; Window 0
// when the radius rounds below 2 (no blur).
struct TBlurPasses {
  int32_t Window = 0;
  int32_t OffsetB = 0;
  int32_t OffsetC = 0;
};
TBlurPasses BlurSmoothPasses(float Radius);

// BlurSmooth step by step: four running-sum passes over the pixel
// sequence, a transpose, four more, a transpose back.
void BlurSmoothPlain(TBitmap32 &B, float Radius);
// The same passes worked down columns of eight pixels at a time. Declines on
// bitmaps too small for the passes' reach, and when sums could leave 32 bits.
bool BlurSmoothFast(TBitmap32 &B, float Radius);

// DropShadow as its steps: Assign, AlphaToWeights, ShiftPixels,
// BlurSmoothPlain, WeightsToColor, MergeUnder.
void DropShadowPlain(TBitmap32 &B, float Intensity, int32_t Dx, int32_t Dy, float Radius,
                     TColor32 Color);
// The steps fused into four sweeps. Declines where BlurSmoothFast would, and
// for factors whose weights do not fit 31 bits.
bool DropShadowFast(TBitmap32 &B, float Intensity, int32_t Dx, int32_t Dy, float Radius,
                    TColor32 Color);

// HSLAdjustColor on every pixel whose alpha is not 0, one at a time.
void HSLAdjustPlain(TBitmap32 &B, float Hue, float Saturation, float Lightness);
// Eight pixels at a time with the same single-precision operations.
bool HSLAdjustFast(TBitmap32 &B, float Hue, float Saturation, float Lightness);

// The replacement rule pixel by pixel.
void ReplaceSpanPlain(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors, int32_t Count,
                      TReplaceMode Mode);
// Eight pixels at a time for the modes whose weight is 0 or 255 (rmAlpha,
// rmAny); declines the others.
bool ReplaceSpanFast(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors, int32_t Count,
                     TReplaceMode Mode);

// FeatherMap as its steps, through a 32-bit bitmap.
void FeatherMapPlain(const TByteMap &A, TByteMap &M, float Radius);
// The two running-sum passes on integers straight from the bytes, the
// column pass worked along rows. Declines maps lower than the window (a
// window would reach beyond the neighbouring column) and windows whose sums
// could leave 31 bits.
bool FeatherMapFast(const TByteMap &A, TByteMap &M, float Radius);

// The hue offset as HSLAdjustColor uses it: its fraction beyond +-1, 0 for
// what is no number.
float SoundHueOffset(float Hue);

} // namespace fsEffectKernels
