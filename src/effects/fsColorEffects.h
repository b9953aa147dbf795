#pragma once

#include "shapes/fsEffectShape.h"

#include <array>
#include <cstdint>
#include <string>

// Effects that change the colours of a shape's pixels in place, keeping
// their alpha and leaving fully transparent pixels alone.

// Red, green and blue each through a table of 256 bytes (identity at
// creation). Not offered to the user.
class TfsColorLUTEffect : public TfsEffect {
public:
  using TTable = std::array<uint8_t, 256>;

  TfsColorLUTEffect();

  std::string ClassName() const override { return "TfsColorLUTEffect"; }

  const TTable &RedTable() const { return FRed; }
  const TTable &GreenTable() const { return FGreen; }
  const TTable &BlueTable() const { return FBlue; }

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;

protected:
  TTable FRed;
  TTable FGreen;
  TTable FBlue;
};

// v = round((i - 127) x Contrast + 127 + Brightness), limited to 0..255, for
// all three channels.
class TfsBrightContrEffect : public TfsColorLUTEffect {
public:
  TfsBrightContrEffect();

  std::string ClassName() const override { return "TfsBrightContrEffect"; }
  std::string DisplayName() const override { return "Brightness/Contrast"; }

  // Channel units.
  float Brightness() const { return FBrightness; }
  void SetBrightness(float value);
  // A factor.
  float Contrast() const { return FContrast; }
  void SetContrast(float value);

  void Prepare() override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  float FBrightness = 0;
  float FContrast = 1;
};

// A colour function run on every pixel whose alpha is not 0. Not offered to
// the user.
class TfsColorFunctionEffect : public TfsEffect {
public:
  std::string ClassName() const override { return "TfsColorFunctionEffect"; }

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // The new colour of one pixel; the base leaves it.
  virtual void ColorFunction(TColor32 &pixel);
};

// Offsets of hue, saturation and lightness on the 0..1 scales of
// Color32ToHSL (HSLAdjustColor of the raster layer).
class TfsHSLAdjustEffect : public TfsColorFunctionEffect {
public:
  std::string ClassName() const override { return "TfsHSLAdjustEffect"; }
  std::string DisplayName() const override { return "HSL Adjustment"; }

  float Hue() const { return FHue; }
  void SetHue(float value);
  float Lightness() const { return FLightness; }
  void SetLightness(float value);
  float Saturation() const { return FSaturation; }
  void SetSaturation(float value);

  // The whole bitmap at once through the raster layer's HSLAdjust.
  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  void ColorFunction(TColor32 &pixel) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  float FHue = 0;
  float FLightness = 0;
  float FSaturation = 0;
};

// Brown toning: I = Luma; red I + 2 x Depth, green I + Depth, blue I, each
// limited to 0..255.
class TfsSepiaEffect : public TfsColorFunctionEffect {
public:
  std::string ClassName() const override { return "TfsSepiaEffect"; }

  int32_t Depth() const { return FDepth; }
  void SetDepth(int32_t value);

  void ColorFunction(TColor32 &pixel) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  int32_t FDepth = 35;
};
