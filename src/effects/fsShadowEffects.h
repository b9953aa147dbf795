#pragma once

#include "shapes/fsEffectShape.h"

#include <string>

// A soft, offset drop shadow in one colour, made from the shape's own
// coverage and put under it.
class TfsShadowEffect : public TfsEffect {
public:
  TfsShadowEffect() = default;

  std::string ClassName() const override { return "TfsShadowEffect"; }

  // mm, positive to the right.
  float DeltaX() const { return FDeltaX; }
  void SetDeltaX(float value);
  // mm, positive downwards.
  float DeltaY() const { return FDeltaY; }
  void SetDeltaY(float value);
  // Opacity factor; above 1 the shadow grows denser until it saturates.
  float Intensity() const { return FIntensity; }
  void SetIntensity(float value);
  // mm, blur radius.
  float Blur() const { return FBlur; }
  void SetBlur(float value);
  // Platform colour $00BBGGRR.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // Each margin grows by what the offset and 1.5 blur radii need on its
  // side.
  void ExtendMargins(float &left, float &top, float &right, float &bottom) override;
  void SetPropertyByName(const std::string &name, const std::string &value) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  // The values drawn with (fsEffectLimits).
  float SoundBlur() const;
  float SoundDeltaX() const;
  float SoundDeltaY() const;

  float FDeltaX = 2.0f;
  float FDeltaY = 1.0f;
  float FIntensity = 0.7f;
  float FBlur = 1.5f;
  TColor FColor = 0;
};
