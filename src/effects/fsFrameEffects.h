#pragma once

#include "shapes/fsEffectShape.h"

#include <cstdint>
#include <string>

// A rectangular or rounded frame, filled and outlined, at a distance around
// the shape's box and under the shape.
class TfsFrameEffect : public TfsEffect {
public:
  TfsFrameEffect() = default;

  std::string ClassName() const override { return "TfsFrameEffect"; }

  // 0..255; 0 draws no fill.
  int32_t FillAlpha() const { return FFillAlpha; }
  void SetFillAlpha(int32_t value);
  TColor FillColor() const { return FFillColor; }
  void SetFillColor(TColor value);
  // mm; 0 draws a one-pixel hairline.
  float FrameWidth() const { return FFrameWidth; }
  void SetFrameWidth(float value);
  // mm; 0 gives square corners.
  float FrameRadius() const { return FFrameRadius; }
  void SetFrameRadius(float value);
  // mm between the shape's box and the frame's path.
  float FrameSpacing() const { return FFrameSpacing; }
  void SetFrameSpacing(float value);
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor value);

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // Every margin at least width + spacing + 0.5 mm (raised, not added to).
  void ExtendMargins(float &left, float &top, float &right, float &bottom) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  // The values drawn with (fsEffectLimits).
  float SoundWidth() const;
  float SoundSpacing() const;

  int32_t FFillAlpha = 255;
  TColor FFillColor = 0xFFFFFF;
  float FFrameWidth = 1.0f;
  float FFrameRadius = 0;
  float FFrameSpacing = 2.0f;
  TColor FFrameColor = 0;
};
