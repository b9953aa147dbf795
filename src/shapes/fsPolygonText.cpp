/*
 * Lays out one line of text as glyph outlines in 16.16 fixed-point millimetres, bends them and
 * fills them through the shape's device matrix. BuildOutline gets contours and per-character
 * placements from the font renderer, records the unbent extent, calls the virtual Warp, and can
 * move the bent result so that its box starts at (0, 0). Measuring, margins and painting all read
 * that outline. The curved subclass bends along an arc, point by point or glyph by glyph, and the
 * wavy subclass shifts points by two sine waves. While XML is being read, the setters only store
 * values, and the outline is built in Loaded.
 */
#include "shapes/fsPolygonText.h"

#include "base/fsConvert.h"
#include "engine/fsProperties.h"
#include "persist/fsPlainXml.h"
#include "raster/fsGR32_Polygons.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// A 16.16 value from a wide one, kept within reach of the type: a damaged
// file may ask for any angle or amplitude.
int32_t Saturate(int64_t v) {
  // Example: a sum of 2147483647 and 1 stays at 2147483647 instead of wrapping round to the
  // negative end.
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t TfsPolygonText::AddFixed(int32_t a, int32_t b) {
  return Saturate(int64_t(a) + b);
}

int32_t TfsPolygonText::MulFixed(int32_t a, int32_t b) {
  // The 64-bit product of two 16.16 values is 32.32, and the shift returns it to 16.16. Example:
  // 2.0 (131072) times 1.5 (98304) gives 12884901888, and shifting that by 16 gives 196608, which
  // is 3.0. Negative products round toward minus infinity.
  return Saturate((int64_t(a) * b) >> 16);
}

// ---- polygon text --------------------------------------------------------------------

TfsPolygonText::TfsPolygonText() = default;

TfsPolygonText::~TfsPolygonText() = default;

void TfsPolygonText::AcquireFont() {
  TfsFontManager *fonts = Document() ? Document()->DocumentFonts() : nullptr;
  // Without a document or a font manager the font becomes null, so BuildOutline then leaves the
  // outline empty and Paint draws nothing.
  FFont = fonts ? fonts->AcquireFont(GetFontName(), GetFontStyle(), FFont) : nullptr;
}

void TfsPolygonText::SetTransformMethod(uint8_t value) {
  if (value == FTransformMethod)
    return;
  RecordInteger(ckProperty, "TransformMethod", FTransformMethod);
  FTransformMethod = value;
  // Method 0 bends every point, so its edges must be cut short first or long straight edges would
  // stay straight. The other methods turn whole glyphs and do not need the cuts.
  FSubdivide = value == 0;
  // While reading, the layout waits for Loaded, when every key and the font are known.
  if (!FReadingXml)
    Relayout();
}

void TfsPolygonText::BuildOutline() {
  // Both lists are cleared before the font check, so a missing font leaves no stale outline.
  FOutline.clear();
  FPlacements.clear();
  if (!FFont)
    return;
  TfsFontRenderer renderer(FFont);
  renderer.Size = LayoutFontHeight();
  renderer.Placements = &FPlacements;
  renderer.Step = FSubdivide ? 1.0f : 0.0f;
  renderer.CharacterSpacing = CharacterSpacing();
  renderer.WordSpacing = WordSpacing();
  renderer.Kerning = UseKerning();
  renderer.TrimFirstBearing = false;
  renderer.AppendContours(Text(), FOutline, 1, renderer.Ascent(), 0);
  float width = 0, height = 0;
  renderer.TextExtent(Text(), width, height);
  FExtentWidth = width;
  FExtentHeight = height;
  // Warp sees the extent of the unbent text, not the box of the bent outline.
  Warp(Fixed(width), Fixed(height));
  if (!FNormalise)
    return;
  int32_t left = std::numeric_limits<int32_t>::max(), top = left;
  int32_t right = std::numeric_limits<int32_t>::min(), bottom = right;
  for (const TfsContour &c : FOutline)
    for (const TfsOutlinePoint &p : c) {
      left = std::min(left, p.X), right = std::max(right, p.X);
      top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
    }
  // An empty outline leaves left above right, which would give a huge negative extent. The zeros
  // make that extent 0 × 0.
  if (left > right)
    left = top = right = bottom = 0;
  // The subtraction is done in double because right − left can exceed the int32 range. Example:
  // left −65536 and right 131072 give 3 mm.
  FExtentWidth = (double(right) - left) / 65536.0;
  FExtentHeight = (double(bottom) - top) / 65536.0;
  for (TfsContour &c : FOutline)
    for (TfsOutlinePoint &p : c) {
      // Every point is moved so that the bent outline's top-left is (0, 0).
      p.X = Saturate(int64_t(p.X) - left);
      p.Y = Saturate(int64_t(p.Y) - top);
    }
}

void TfsPolygonText::Relayout() {
  // The font is acquired again first, so the layout uses the current font name and style.
  AcquireFont();
  TfsTextBaseShape::Relayout();
}

void TfsPolygonText::PrepareMeasure() {
  BuildOutline();
}

// The whole line's extent is reported whatever the range, as set by BuildOutline in
// PrepareMeasure.
void TfsPolygonText::MeasureText(int32_t, int32_t, float &height, float &width) {
  height = float(FExtentHeight);
  width = float(FExtentWidth);
}

void TfsPolygonText::MeasureSpanChars(TfsTextSpan &span, float) {
  // CharPos counts from 1. A span whose characters lie outside the last layout's placements keeps
  // its boundaries.
  const int64_t first = int64_t(span.CharPos) - 1;
  const int64_t count = std::max<int32_t>(span.CharCount, 0);
  if (first < 0 || count == 0 || first + count > int64_t(FPlacements.size()))
    return;
  // There are count + 1 boundaries: the left edge of each character, then the right edge of the
  // last one. Example: CharPos 3 and CharCount 2 take placements[2].Left, placements[3].Left and
  // placements[3].Right.
  for (int64_t i = 0; i < count; ++i)
    SetSpanBoundary(span, int32_t(i), float(FPlacements[size_t(first + i)].Left / 65536.0));
  SetSpanBoundary(span, int32_t(count),
                  float(FPlacements[size_t(first + count - 1)].Right / 65536.0));
}

void TfsPolygonText::Loaded() {
  AcquireFont();
  TfsTextBaseShape::Loaded();
  // A file without spans is measured now through Relayout. A file with spans keeps them, and only
  // the outline and extents are rebuilt.
  if (FMeasureWhenLoaded && FFont) {
    // The box was sized before the subclass's keys and the font were known.
    FMeasureWhenLoaded = false;
    Relayout();
    return;
  }
  BuildOutline();
  UpdateExtents();
}

void TfsPolygonText::SetDocSize(float width, float height) {
  TfsTextBaseShape::SetDocSize(width, height);
  // The margins are the ink's reach beyond the new box.
  UpdateExtents();
}

void TfsPolygonText::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  TfsTextBaseShape::ExtendMargins(left, top, right, bottom);
  int32_t minX = std::numeric_limits<int32_t>::max(), minY = minX;
  int32_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
  for (const TfsContour &c : FOutline)
    for (const TfsOutlinePoint &p : c) {
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
  // With an empty outline the margins stay as the base class left them.
  if (minX > maxX)
    return;
  // Margins stay within what a cache can be made of.
  constexpr double Limit = 1e4;
  auto grow = [&](float &margin, double beyond) {
    // A margin only grows. A negative reach, meaning the ink stays inside the box, leaves the
    // margin as it is.
    margin = std::max(margin, float(std::min(beyond, Limit)));
  };
  grow(left, -double(minX) / 65536.0);
  grow(top, -double(minY) / 65536.0);
  // Example: an outline reaching 105 mm in a 100 mm wide box asks for at least 5 mm on the right.
  grow(right, maxX / 65536.0 - DocWidth());
  grow(bottom, maxY / 65536.0 - DocHeight());
}

void TfsPolygonText::SetDocument(TfsShapeDocument *document) {
  if (document != Document()) {
    // The font belongs to the manager of the document it came from.
    if (FFont && Document() && Document()->DocumentFonts())
      --FFont->RefCount;
    // Clearing the font makes the next AcquireFont fetch it from the new document's manager.
    FFont = nullptr;
  }
  TfsTextBaseShape::SetDocument(document);
  // A document being read calls Loaded once the shape is complete.
  if (document && !document->IsLoading())
    Relayout();
}

void TfsPolygonText::LoadFromXml(const TXmlNode *node) {
  // The flag stops SetTransformMethod from laying out half-read state. The catch clears the flag
  // again if reading throws.
  FReadingXml = true;
  try {
    TfsTextBaseShape::LoadFromXml(node);
    TOwnLoad scope(*this);
    // A missing key gives method 0. The cast keeps only the low 8 bits, so 257 becomes 1.
    SetTransformMethod(static_cast<uint8_t>(node->LoadInteger("TransformMethod", 0)));
    FMeasureWhenLoaded = !node->FindChild("Span");
  } catch (...) {
    FReadingXml = false;
    throw;
  }
  FReadingXml = false;
}

void TfsPolygonText::SaveToXml(TXmlNode &node) {
  TfsTextBaseShape::SaveToXml(node);
  node.StoreInteger("TransformMethod", FTransformMethod, 0);
}

void TfsPolygonText::SetPropertyByName(const std::string &propName, const std::string &value) {
  if (SameText(propName, "TransformMethod"))
    SetTransformMethod(static_cast<uint8_t>(StrToInt(value)));
  else
    TfsTextBaseShape::SetPropertyByName(propName, value);
}

void TfsPolygonText::Paint(TBitmap32 &bitmap, const TDeviceContext &) {
  EnsureLayout();
  if (FOutline.empty())
    return;
  const TfsAffineTransform &m = DeviceMatrix();
  // The device matrix is converted to 16.16 so that the whole transform runs in saturating fixed
  // point. Each point maps to (a·x + c·y + e, b·x + d·y + f).
  const int32_t a = Fixed(m.m11), b = Fixed(m.m12), c = Fixed(m.m21), d = Fixed(m.m22);
  const int32_t e = Fixed(m.m31), f = Fixed(m.m32);
  TPolygon32 polygon;
  polygon.SetSmoothed(true);
  // The winding rule fills overlapping glyph contours, and it leaves holes according to contour
  // direction.
  polygon.SetFillRule(pfWinding);
  std::vector<TFixedPoint> points;
  bool first = true;
  for (const TfsContour &contour : FOutline) {
    // Every contour after the first starts a new contour in the polygon, so glyphs are not joined
    // by edges.
    if (!first)
      polygon.StartContour();
    first = false;
    points.resize(contour.size());
    for (size_t i = 0; i < contour.size(); ++i) {
      const TfsOutlinePoint &p = contour[i];
      points[i] = {AddFixed(AddFixed(MulFixed(a, p.X), MulFixed(c, p.Y)), e),
                   AddFixed(AddFixed(MulFixed(b, p.X), MulFixed(d, p.Y)), f)};
    }
    if (!points.empty())
      polygon.AppendPoints(points.data(), int32_t(points.size()));
  }
  // The colour's alpha byte is forced to full, so the text is always drawn opaque.
  polygon.FillContours(bitmap, ResolvedFontColor() | 0xFF000000u);
}

// ---- curved text ---------------------------------------------------------------------

TfsCurvedText::TfsCurvedText() {
  // Whole glyphs turning, yet subdivided: the flag follows the method only
  // once the method is changed.
  InitTransform(1, true, true);
}

void TfsCurvedText::SetCurveAngle(float value) {
  if (value == FCurveAngle)
    return;
  RecordFloat(ckProperty, "CurveAngle", FCurveAngle);
  FCurveAngle = value;
  if (!ReadingXml())
    Relayout();
}

void TfsCurvedText::Warp(int32_t width, int32_t height) {
  // The 64-bit product is zero when either side of the extent is zero. A non-finite angle would
  // make the radius useless.
  if (FCurveAngle == 0 || int64_t(width) * height == 0 || !std::isfinite(FCurveAngle))
    return;
  if (TransformMethod() == 0)
    WarpPoints(width, height);
  else
    WarpGlyphs(width, height);
}

void TfsCurvedText::WarpPoints(int32_t width, int32_t height) {
  // The radius makes the text width the length of an arc of 2 × CurveAngle degrees. Example: width
  // 100 mm at 90° gives a radius of about 31.83 mm, which is a half circle.
  double radius = (width / 65536.0) * 180.0 / (2.0 * double(FCurveAngle) * std::numbers::pi);
  const bool arch = FCurveAngle > 0;
  // The text is centred on x = 0. For an arch, the y values are moved to 0 or below, so r = radius
  // − y puts the top of the text outermost. For a bowl, r = radius + y puts the bottom outermost.
  const int64_t dx = -(int64_t(width) / 2);
  const int64_t dy = arch ? -int64_t(height) : 0;
  radius = std::fabs(radius);
  for (TfsContour &c : MutableOutline())
    for (TfsOutlinePoint &p : c) {
      const double x = double(p.X + dx) / 65536.0;
      const double y = double(p.Y + dy) / 65536.0;
      const double r = arch ? radius - y : radius + y;
      // The angle is arc length over radius, so the middle of the text (x = 0) lands straight
      // above or below the circle's centre.
      const double phi = -x / radius;
      // round(-v) is -round(v) with halves to even, and cannot overflow.
      p.X = Fixed(-std::sin(phi) * r);
      p.Y = Fixed((arch ? -std::cos(phi) : std::cos(phi)) * r);
    }
}

void TfsCurvedText::WarpGlyphs(int32_t width, int32_t height) {
  const double radius = (width / 65536.0) * 180.0 / (2.0 * double(FCurveAngle) * std::numbers::pi);
  // Each glyph turns about a pivot at 0.7 of the height for an arch and 0.3 for a bowl. Example: a
  // height of 10 mm gives a pivot at 7 mm for an arch.
  const int32_t t = Saturate(std::llrint((FCurveAngle > 0 ? 0.7 : 0.3) * height));
  TfsContours &outline = MutableOutline();
  for (const TfsGlyphPlacement &g : Placements()) {
    const int32_t m = int32_t((int64_t(g.Left) + g.Right) / 2);
    // Each glyph's angle comes from its horizontal middle m. The radius keeps the sign of the
    // angle, so a bowl mirrors the arch.
    const double phi = -(m - width / 2.0) / (65536.0 * radius);
    const int32_t cs = Fixed(std::cos(phi)), sn = Fixed(std::sin(phi));
    // This is where the glyph's pivot lands on the circle.
    const int32_t px = Fixed(-std::sin(phi) * radius), py = Fixed(-std::cos(phi) * radius);
    const int64_t from = std::max<int32_t>(g.FirstContour, 0);
    // The placement's contour range is clamped to the outline, and a negative start counts as 0.
    const int64_t to =
        std::min<int64_t>(from + std::max<int32_t>(g.ContourCount, 0), int64_t(outline.size()));
    for (int64_t k = from; k < to; ++k)
      for (TfsOutlinePoint &p : outline[size_t(k)]) {
        const int32_t ox = Saturate(int64_t(p.X) - m), oy = Saturate(int64_t(p.Y) - t);
        // The pivot-relative point is rotated by phi, then moved to the glyph's place on the
        // circle.
        p.X = AddFixed(AddFixed(MulFixed(cs, ox), MulFixed(sn, oy)), px);
        p.Y = AddFixed(AddFixed(MulFixed(-sn, ox), MulFixed(cs, oy)), py);
      }
  }
}

void TfsCurvedText::LoadFromXml(const TXmlNode *node) {
  // The angle is written straight to the field after the base keys, without recording or relayout.
  // Loaded builds the outline.
  TfsPolygonText::LoadFromXml(node);
  TOwnLoad scope(*this);
  // A file without the key keeps the angle the shape was made with.
  FCurveAngle = node->LoadFloat("CurveAngle", FCurveAngle);
}

void TfsCurvedText::SaveToXml(TXmlNode &node) {
  TfsPolygonText::SaveToXml(node);
  node.StoreFloat("CurveAngle", FCurveAngle, 0.0f);
}

void TfsCurvedText::SetPropertyByName(const std::string &propName, const std::string &value) {
  if (SameText(propName, "CurveAngle"))
    SetCurveAngle(fsPropertyText::ToFloat(value));
  else
    TfsPolygonText::SetPropertyByName(propName, value);
}

// ---- waves ---------------------------------------------------------------------------

void TWaveTransform::Set(float &field, float value) {
  // An equal value changes nothing, so no OnChange call is made.
  if (value == field)
    return;
  field = value;
  if (OnChange)
    OnChange(*this);
}

void TWaveTransform::SetWaveLength(float value) {
  Set(FWaveLength, value);
}

void TWaveTransform::SetWaveShift(float value) {
  Set(FWaveShift, value);
}

void TWaveTransform::SetAmplitude(float value) {
  Set(FAmplitude, value);
}

int32_t TWaveTransform::Displacement(int32_t coordinate) const {
  // Example: a wavelength of 10 mm with no shift gives an angle of π/2 at 2.5 mm, so the
  // displacement equals the amplitude. Active() in Warp keeps a zero wavelength from reaching this
  // division.
  const double angle =
      2.0 * std::numbers::pi / double(FWaveLength) * (coordinate / 65536.0 + double(FWaveShift));
  return Fixed(std::sin(angle) * double(FAmplitude));
}

void TWaveTransform::SaveToXml(TXmlNode &node) const {
  node.StoreFloat("WaveLength", FWaveLength, 0.0f);
  node.StoreFloat("WaveShift", FWaveShift, 0.0f);
  node.StoreFloat("Amplitude", FAmplitude, 0.0f);
}

void TWaveTransform::LoadFromXml(const TXmlNode &node) {
  // The fields are set directly, without OnChange. Missing keys give 0, which makes the wave
  // inactive.
  FWaveLength = node.LoadFloat("WaveLength", 0.0f);
  FWaveShift = node.LoadFloat("WaveShift", 0.0f);
  FAmplitude = node.LoadFloat("Amplitude", 0.0f);
}

// ---- wavy text -----------------------------------------------------------------------

TfsWavyText::TfsWavyText() {
  InitTransform(0, true, true);
  // Each wave change lays the text out again, unless the shape is reading XML.
  FWaveX.OnChange = [this](TWaveTransform &) { WaveChanged(); };
  FWaveY.OnChange = [this](TWaveTransform &) { WaveChanged(); };
}

void TfsWavyText::WaveChanged() {
  if (!ReadingXml())
    Relayout();
}

// The waves ignore the extent. They depend only on each point's own coordinates.
void TfsWavyText::Warp(int32_t, int32_t) {
  const bool x = FWaveX.Active(), y = FWaveY.Active();
  if (!x && !y)
    return;
  for (TfsContour &c : MutableOutline())
    for (TfsOutlinePoint &p : c) {
      // Both waves read the point as it was.
      const TfsOutlinePoint was = p;
      // The vertical move depends on the original x, and the horizontal move on the original y, so
      // applying both waves does not depend on their order.
      if (x)
        p.Y = Saturate(int64_t(was.Y) - FWaveX.Displacement(was.X));
      if (y)
        p.X = Saturate(int64_t(was.X) - FWaveY.Displacement(was.Y));
    }
}

void TfsWavyText::LoadFromXml(const TXmlNode *node) {
  TfsPolygonText::LoadFromXml(node);
  // A missing child keeps that wave's current values.
  if (const TXmlNode *wave = node->FindChild("WaveX"))
    FWaveX.LoadFromXml(*wave);
  if (const TXmlNode *wave = node->FindChild("WaveY"))
    FWaveY.LoadFromXml(*wave);
}

void TfsWavyText::SaveToXml(TXmlNode &node) {
  TfsPolygonText::SaveToXml(node);
  FWaveX.SaveToXml(*node.FindOrAddChild("WaveX"));
  FWaveY.SaveToXml(*node.FindOrAddChild("WaveY"));
}
