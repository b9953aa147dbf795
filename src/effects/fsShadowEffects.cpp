/*
 * Implements the drop shadow: each setter returns on an unchanged value, otherwise records the old
 * value as text under the property's name, stores the new one and calls PropertyChanged. Drawing
 * and margins use only the Sound values, which hold the stored blur and offsets to the
 * fsEffectLimits ranges. Apply turns millimetres into device pixels with the context's dots per mm
 * and hands them to DropShadow. SetPropertyByName maps the five names onto the setters.
 */
#include "effects/fsShadowEffects.h"

#include "base/fsConvert.h"
#include "effects/fsEffectLimits.h"
#include "engine/fsProperties.h"
#include "persist/fsPlainXml.h"

#include <algorithm>

using fsEffectLimits::Limited;
using fsEffectLimits::MaxBlur;
using fsEffectLimits::MaxReach;

// An equal value returns at once, so a no-op makes no record and sends no change notice.
void TfsShadowEffect::SetDeltaX(float value) {
  if (value == FDeltaX)
    return;
  BeforeChange();
  RecordProperty("DeltaX", fsPropertyText::FloatText(FDeltaX));
  FDeltaX = value;
  PropertyChanged();
}

void TfsShadowEffect::SetDeltaY(float value) {
  if (value == FDeltaY)
    return;
  BeforeChange();
  RecordProperty("DeltaY", fsPropertyText::FloatText(FDeltaY));
  FDeltaY = value;
  PropertyChanged();
}

void TfsShadowEffect::SetIntensity(float value) {
  if (value == FIntensity)
    return;
  RecordProperty("Intensity", fsPropertyText::FloatText(FIntensity));
  FIntensity = value;
  PropertyChanged();
}

void TfsShadowEffect::SetBlur(float value) {
  if (value == FBlur)
    return;
  BeforeChange();
  RecordProperty("Blur", fsPropertyText::FloatText(FBlur));
  FBlur = value;
  PropertyChanged();
}

void TfsShadowEffect::SetColor(TColor value) {
  if (value == FColor)
    return;
  // The colour is recorded as its decimal integer text, the form SetPropertyByName reads back with
  // StrToInt.
  RecordProperty("Color", std::to_string(FColor));
  FColor = value;
  PropertyChanged();
}

float TfsShadowEffect::SoundBlur() const {
  return Limited(FBlur, 0.0f, MaxBlur);
}

float TfsShadowEffect::SoundDeltaX() const {
  return Limited(FDeltaX, -MaxReach, MaxReach);
}

float TfsShadowEffect::SoundDeltaY() const {
  return Limited(FDeltaY, -MaxReach, MaxReach);
}

void TfsShadowEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &context) {
  const float d = context.DestDpm;
  // The tests are negated so that a NaN resolution also returns; a zero, negative or huge
  // resolution draws no shadow.
  if (!(d > 0) || !(d < 1.0e6f))
    return;
  // Offsets go through Pixels, the blur stays a float; e.g. DeltaX 2 mm at 10 dots per mm hands 20
  // to Pixels.
  DropShadow(bitmap, FIntensity, fsEffectLimits::Pixels(SoundDeltaX() * d),
             fsEffectLimits::Pixels(SoundDeltaY() * d), SoundBlur() * d, ToColor32(FColor));
}

void TfsShadowEffect::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  // E.g. blur 1.5 and DeltaX 2 give a spread of 2.25, so left grows by max(2.25 − 2, 0) = 0.25 mm
  // and right by 4.25 mm; a shadow pushed past its blur needs no room behind it, hence the clamp
  // at 0.
  const float spread = 1.5f * SoundBlur(), dx = SoundDeltaX(), dy = SoundDeltaY();
  left += std::max(spread - dx, 0.0f);
  right += std::max(spread + dx, 0.0f);
  top += std::max(spread - dy, 0.0f);
  bottom += std::max(spread + dy, 0.0f);
}

void TfsShadowEffect::SetPropertyByName(const std::string &name, const std::string &value) {
  if (SameText(name, "DeltaX"))
    SetDeltaX(fsPropertyText::ToFloat(value));
  else if (SameText(name, "DeltaY"))
    SetDeltaY(fsPropertyText::ToFloat(value));
  else if (SameText(name, "Intensity"))
    SetIntensity(fsPropertyText::ToFloat(value));
  else if (SameText(name, "Blur"))
    SetBlur(fsPropertyText::ToFloat(value));
  else if (SameText(name, "Color"))
    SetColor(StrToInt(value));
  else
    TfsEffect::SetPropertyByName(name, value);
}

// An absent attribute loads as 0, the same default SaveToXml passes, not the constructor's
// defaults.
void TfsShadowEffect::LoadFromXml(const TXmlNode &node) {
  TfsEffect::LoadFromXml(node);
  FDeltaX = node.LoadFloat("DeltaX", 0.0f);
  FDeltaY = node.LoadFloat("DeltaY", 0.0f);
  FIntensity = node.LoadFloat("Intensity", 0.0f);
  FBlur = node.LoadFloat("Blur", 0.0f);
  FColor = node.LoadColor("Color", 0);
}

void TfsShadowEffect::SaveToXml(TXmlNode &node) {
  TfsEffect::SaveToXml(node);
  node.StoreFloat("DeltaX", FDeltaX, 0.0f);
  node.StoreFloat("DeltaY", FDeltaY, 0.0f);
  node.StoreFloat("Intensity", FIntensity, 0.0f);
  node.StoreFloat("Blur", FBlur, 0.0f);
  node.StoreColor("Color", FColor, 0);
}
