/*
 * Rewrites the colour of each pixel whose alpha is not 0, in place, and keeps its alpha. The table
 * effect sends red, green and blue through three 256-byte tables. The brightness/contrast effect
 * refills those tables in Prepare from its two settings. The function effect calls the virtual
 * ColorFunction once per pixel, and the HSL and sepia effects override it. Each setter returns
 * early on an equal value and otherwise calls PropertyChanged. Each LoadFromXml and SaveToXml runs
 * its base class first and then handles its own keys, with 0 as the default.
 */
#include "effects/fsColorEffects.h"

#include "persist/fsPlainXml.h"

#include <algorithm>
#include <cmath>

namespace {

// A channel value of any size limited to 0..255; what is no number is 0.
uint8_t ChannelOf(float v) {
  // The negated test also catches NaN, so NaN and negatives both give 0. Rounding uses lrint,
  // which rounds halves to even in the default mode: 127.5 becomes 128 and 126.5 becomes 126.
  if (!(v > 0.0f))
    return 0;
  if (v >= 255.0f)
    return 255;
  return static_cast<uint8_t>(std::lrint(v));
}

} // namespace

// ---- table effect ----------------------------------------------------------------

TfsColorLUTEffect::TfsColorLUTEffect() {
  // The tables start as the identity, so an effect whose tables were never refilled leaves every
  // colour as it was.
  for (int i = 0; i < 256; ++i)
    FRed[static_cast<size_t>(i)] = FGreen[static_cast<size_t>(i)] = FBlue[static_cast<size_t>(i)] =
        static_cast<uint8_t>(i);
}

void TfsColorLUTEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  if (bitmap.IsBlank())
    return;
  TColor32 *p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
    const TColor32 c = p[i];
    // Pixels with alpha 0 are skipped, so their colour bytes stay exactly as they were.
    if (c >> 24 == 0)
      continue;
    // Each channel indexes its own table. For 0x80102030 the alpha 0x80 is kept and red becomes
    // FRed[0x10], green FGreen[0x20] and blue FBlue[0x30].
    p[i] = (c & 0xFF000000u) | (TColor32(FRed[(c >> 16) & 255]) << 16) |
           (TColor32(FGreen[(c >> 8) & 255]) << 8) | FBlue[c & 255];
  }
  bitmap.Changed();
}

// ---- brightness and contrast -----------------------------------------------------

TfsBrightContrEffect::TfsBrightContrEffect() {
  // With the defaults Brightness 0 and Contrast 1, each entry is (i - 127) + 127 = i, so the
  // tables stay the identity.
  Prepare();
}

void TfsBrightContrEffect::SetBrightness(float value) {
  if (value == FBrightness)
    return;
  FBrightness = value;
  // Only Prepare refills the tables; a setter alone leaves them as they were.
  PropertyChanged();
}

void TfsBrightContrEffect::SetContrast(float value) {
  if (value == FContrast)
    return;
  FContrast = value;
  PropertyChanged();
}

void TfsBrightContrEffect::Prepare() {
  for (int i = 0; i < 256; ++i) {
    // Example with Contrast 1.5 and Brightness 10: i = 200 gives 73 x 1.5 + 137 = 246.5, which
    // rounds to 246; i = 0 gives -53.5, which becomes 0.
    const uint8_t v = ChannelOf(static_cast<float>(i - 127) * FContrast + 127.0f + FBrightness);
    FRed[static_cast<size_t>(i)] = FGreen[static_cast<size_t>(i)] = FBlue[static_cast<size_t>(i)] =
        v;
  }
}

void TfsBrightContrEffect::LoadFromXml(const TXmlNode &node) {
  TfsColorLUTEffect::LoadFromXml(node);
  // The tables are not refilled here; they change only when Prepare runs.
  FBrightness = node.LoadFloat("Brightness", 0.0f);
  FContrast = node.LoadFloat("Contrast", 0.0f);
}

void TfsBrightContrEffect::SaveToXml(TXmlNode &node) {
  TfsColorLUTEffect::SaveToXml(node);
  node.StoreFloat("Brightness", FBrightness, 0.0f);
  node.StoreFloat("Contrast", FContrast, 0.0f);
}

// ---- function effect ----------------------------------------------------------------

void TfsColorFunctionEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  if (bitmap.IsBlank())
    return;
  TColor32 *p = bitmap.Bits();
  // Only pixels with nonzero alpha reach ColorFunction.
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i)
    if (p[i] >> 24 != 0)
      ColorFunction(p[i]);
  bitmap.Changed();
}

// The base leaves the pixel unchanged, so this effect on its own changes nothing.
void TfsColorFunctionEffect::ColorFunction(TColor32 &) {}

// ---- HSL adjustment ---------------------------------------------------------------------

void TfsHSLAdjustEffect::SetHue(float value) {
  if (value == FHue)
    return;
  FHue = value;
  PropertyChanged();
}

void TfsHSLAdjustEffect::SetLightness(float value) {
  if (value == FLightness)
    return;
  FLightness = value;
  PropertyChanged();
}

void TfsHSLAdjustEffect::SetSaturation(float value) {
  if (value == FSaturation)
    return;
  FSaturation = value;
  PropertyChanged();
}

void TfsHSLAdjustEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  // This Apply does not go through ColorFunction. It hands the whole bitmap and the three offsets
  // to HSLAdjust.
  HSLAdjust(bitmap, FHue, FSaturation, FLightness);
}

void TfsHSLAdjustEffect::ColorFunction(TColor32 &pixel) {
  pixel = HSLAdjustColor(pixel, FHue, FSaturation, FLightness);
}

void TfsHSLAdjustEffect::LoadFromXml(const TXmlNode &node) {
  TfsColorFunctionEffect::LoadFromXml(node);
  FHue = node.LoadFloat("Hue", 0.0f);
  FSaturation = node.LoadFloat("Saturation", 0.0f);
  FLightness = node.LoadFloat("Lightness", 0.0f);
}

void TfsHSLAdjustEffect::SaveToXml(TXmlNode &node) {
  TfsColorFunctionEffect::SaveToXml(node);
  node.StoreFloat("Hue", FHue, 0.0f);
  node.StoreFloat("Saturation", FSaturation, 0.0f);
  node.StoreFloat("Lightness", FLightness, 0.0f);
}

// ---- sepia ----------------------------------------------------------------------------------

void TfsSepiaEffect::SetDepth(int32_t value) {
  if (value == FDepth)
    return;
  FDepth = value;
  PropertyChanged();
}

void TfsSepiaEffect::ColorFunction(TColor32 &pixel) {
  // The pixel's Luma becomes blue and the base of red and green. It is held in 64 bits so that
  // adding twice any 32-bit depth cannot overflow.
  const int64_t i = Luma(pixel);
  // Wide, so that any depth a file holds stays a sum; negative depths darken.
  auto limit = [](int64_t v) { return static_cast<TColor32>(std::clamp<int64_t>(v, 0, 255)); };
  // Example with I = 100 and Depth 35: red 170, green 135, blue 100. With Depth -60, red clamps to
  // 0 and green becomes 40.
  pixel = (pixel & 0xFF000000u) | (limit(i + 2 * int64_t(FDepth)) << 16) |
          (limit(i + FDepth) << 8) | static_cast<TColor32>(i);
}

void TfsSepiaEffect::LoadFromXml(const TXmlNode &node) {
  TfsColorFunctionEffect::LoadFromXml(node);
  FDepth = node.LoadInteger("Depth", 0);
}

void TfsSepiaEffect::SaveToXml(TXmlNode &node) {
  TfsColorFunctionEffect::SaveToXml(node);
  node.StoreInteger("Depth", FDepth, 0);
}
