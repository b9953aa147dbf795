/*
 * Draws a rectangular or rounded frame around the owner shape's document box into a separate
 * bitmap of the same size, then merges it under the effect's bitmap. Width and spacing are kept
 * exactly as set or read, and are limited to plus or minus MaxReach only where drawing and
 * ExtendMargins use them. These two values are the ones ExtendMargins depends on, and their
 * setters alone call BeforeChange before the value changes.
 */
#include "effects/fsFrameEffects.h"

#include "effects/fsEffectLimits.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>

using fsEffectLimits::Limited;
using fsEffectLimits::MaxReach;

void TfsFrameEffect::SetFillAlpha(int32_t value) {
  if (value == FFillAlpha)
    return;
  FFillAlpha = value;
  PropertyChanged();
}

void TfsFrameEffect::SetFillColor(TColor value) {
  if (value == FFillColor)
    return;
  FFillColor = value;
  PropertyChanged();
}

void TfsFrameEffect::SetFrameWidth(float value) {
  if (value == FFrameWidth)
    return;
  // BeforeChange runs while the old width is still in place, before the margins that depend on it
  // change.
  BeforeChange();
  FFrameWidth = value;
  PropertyChanged();
}

void TfsFrameEffect::SetFrameRadius(float value) {
  if (value == FFrameRadius)
    return;
  FFrameRadius = value;
  PropertyChanged();
}

void TfsFrameEffect::SetFrameSpacing(float value) {
  if (value == FFrameSpacing)
    return;
  BeforeChange();
  FFrameSpacing = value;
  PropertyChanged();
}

void TfsFrameEffect::SetFrameColor(TColor value) {
  if (value == FFrameColor)
    return;
  FFrameColor = value;
  PropertyChanged();
}

float TfsFrameEffect::SoundWidth() const {
  // NaN counts as 0, and any other value is clamped to -100..100 mm.
  return Limited(FFrameWidth, -MaxReach, MaxReach);
}

float TfsFrameEffect::SoundSpacing() const {
  return Limited(FFrameSpacing, -MaxReach, MaxReach);
}

void TfsFrameEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  TfsEffectShape *shape = Owner();
  if (!shape || bitmap.IsBlank())
    return;
  TBitmap32 frame;
  frame.SetSize(bitmap.Width(), bitmap.Height());
  // Merge mode lets the fill and the outline combine on the frame bitmap before it goes under the
  // shape.
  frame.SetCombineMode(cmMerge);
  const float w = shape->DocWidth(), h = shape->DocHeight(), s = SoundSpacing();
  const float width = SoundWidth();
  // A negative radius is no radius; the rounded rectangle then limits it
  // to half of the frame's own sides as well.
  float r = std::min(FFrameRadius, std::min(w, h) / 2);
  // NaN or a value not above 0 becomes 0, which selects square corners. Example: w = 40, h = 20
  // and radius 15 give min(15, 10) = 10.
  if (!(r > 0))
    r = 0;
  TFloatContour contour;
  if (r != 0) {
    const float m11 = static_cast<float>(shape->DeviceMatrix().m11);
    // The rounded contour is built from the origin with size w + 2s and then shifted by -s. With s
    // = 2 and w = 40 it spans -2..42. A zero m11 is passed as 1.
    contour = RoundRectContour(w + 2 * s, h + 2 * s, r, r, m11 == 0 ? 1.0f : m11);
    for (TFloatPoint &p : contour) {
      p.X -= s;
      p.Y -= s;
    }
  } else {
    // Square corners: the same box, widened by the spacing on every side.
    contour = {FloatPoint(-s, -s), FloatPoint(w + s, -s), FloatPoint(w + s, h + s),
               FloatPoint(-s, h + s)};
  }
  // The closed contour is turned into device polygons using the sound width. Fill covers the
  // inside, and Outline, which may be null, is the band of that width.
  const TDevicePolygons polygons = BuildDevicePolygons({contour}, true, width, *shape);
  // FillAlpha 0 skips the fill; any other value is applied as the alpha of the fill colour.
  if (FFillAlpha != 0)
    polygons.Fill->FillContours(frame, WithAlpha(ToColor32(FFillColor), FFillAlpha));
  const TColor32 line = ToColor32(FFrameColor);
  // A width of 0 draws the fill polygon's edges as a hairline. Any other width fills the outline
  // band, if one was built.
  if (width != 0) {
    if (polygons.Outline)
      polygons.Outline->FillContours(frame, line);
  } else {
    polygons.Fill->StrokeEdges(frame, line);
  }
  // The frame goes beneath the bitmap's existing pixels, so the shape stays on top.
  MergeUnder(bitmap, frame, 255);
}

void TfsFrameEffect::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  // Example: width 1 and spacing 2 give 3.5. A negative sum is raised to 0, and each margin is
  // only raised, never lowered.
  const float x = std::max(0.0f, SoundWidth() + SoundSpacing() + 0.5f);
  left = std::max(x, left);
  top = std::max(x, top);
  right = std::max(x, right);
  bottom = std::max(x, bottom);
}

void TfsFrameEffect::LoadFromXml(const TXmlNode &node) {
  TfsEffect::LoadFromXml(node);
  // A key that is absent reads as 0 or as colour 0, whatever the member held before.
  FFillAlpha = node.LoadInteger("FillAlpha", 0);
  FFillColor = node.LoadColor("FillColor", 0);
  FFrameColor = node.LoadColor("FrameColor", 0);
  FFrameWidth = node.LoadFloat("FrameWidth", 0.0f);
  FFrameSpacing = node.LoadFloat("FrameSpacing", 0.0f);
  FFrameRadius = node.LoadFloat("FrameRadius", 0.0f);
}

void TfsFrameEffect::SaveToXml(TXmlNode &node) {
  TfsEffect::SaveToXml(node);
  node.StoreInteger("FillAlpha", FFillAlpha, 0);
  node.StoreColor("FillColor", FFillColor, 0);
  node.StoreColor("FrameColor", FFrameColor, 0);
  node.StoreFloat("FrameWidth", FFrameWidth, 0.0f);
  node.StoreFloat("FrameSpacing", FFrameSpacing, 0.0f);
  node.StoreFloat("FrameRadius", FFrameRadius, 0.0f);
}
