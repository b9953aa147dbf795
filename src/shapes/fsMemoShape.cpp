/*
 * Keeps a memo's text and its list of lines in step in both directions, and draws a polygon memo's
 * characters as filled font outlines. Edits to the list go into Text through the list's change
 * handler, while SetText and LoadFromXml refill the list with FSilent set so that the handler does
 * not write the text back. The polygon memo gets its font from the current document's font
 * manager. It gets it again on load, on relayout and on a change of document, and it measures and
 * paints nothing while it has no font. MakePlaceImageHereMemo builds the fixed prompt shown in
 * empty picture frames.
 */
#include "shapes/fsMemoShape.h"

#include "raster/fsGR32_Polygons.h"
#include "text/fsTruetypeFonts.h"

#include <algorithm>
#include <cmath>

// ---- memo ----------------------------------------------------------------------------

TfsMemoShape::TfsMemoShape() {
  SetMultiLine(true);
  SetScaleFontWithBox(false);
  // The joined lines become the shape's text, except while the shape itself is filling the list;
  // without this check SetText would call itself through the list again.
  FLines.OnChange = [this](TnvWidestringList &list) {
    if (!FSilent)
      TfsTextShape::SetText(list.Text());
  };
}

void TfsMemoShape::TakeLinesSilently(const std::u16string &text) {
  FSilent = true;
  // FSilent is cleared on both the normal and the exceptional exit, so a throwing SetText cannot
  // leave list edits cut off from the text for good.
  try {
    FLines.SetText(text);
  } catch (...) {
    FSilent = false;
    throw;
  }
  FSilent = false;
}

void TfsMemoShape::SetText(const std::u16string &value) {
  // The list is filled first and silently, so the base setter stores the text only once.
  TakeLinesSilently(value);
  TfsTextShape::SetText(value);
}

// The base load sets the text directly, so the list is refreshed from Text afterwards without
// writing it back.
void TfsMemoShape::LoadFromXml(const TXmlNode *node) {
  TfsTextShape::LoadFromXml(node);
  TakeLinesSilently(Text());
}

std::unique_ptr<TfsMemoShape> MakePlaceImageHereMemo(float left, float top, float width,
                                                     float height) {
  auto memo = std::make_unique<TfsMemoShape>();
  memo->SetAutoSize(false);
  memo->SetFontHeightPoints(12);
  memo->SetText(u"Place image here");
  memo->SetAlignment(TfsTextBaseShape::taCenter);
  memo->SetVertAlign(TfsTextBaseShape::vaCenter);
  memo->SetAllowEdit(false);
  memo->SetAnchors(akSizeXProp | akSizeYProp | akLeftLock | akTopLock);
  memo->SetBounds(left, top, width, height);
  memo->SetIsInternal(true);
  return memo;
}

// ---- polygon memo --------------------------------------------------------------------

TfsPolygonMemo::TfsPolygonMemo() {
  SetForceCache(false);
}

void TfsPolygonMemo::AcquireFont() {
  // Without a document or a font manager the memo has no font, and measuring and painting then do
  // nothing; the current font is passed along to the manager.
  TfsFontManager *fonts = Document() ? Document()->DocumentFonts() : nullptr;
  FFont = fonts ? fonts->AcquireFont(GetFontName(), GetFontStyle(), FFont) : nullptr;
}

void TfsPolygonMemo::Loaded() {
  // Kept to tell whether this load is what brought the font.
  TfsFont *before = FFont;
  AcquireFont();
  TfsMemoShape::Loaded();
  // Read before its font was known: the lines stand one line height
  // apart only now, and a text without stored spans is measured only now.
  if (FFont && FFont != before) {
    // FMeasuredWithoutFont is set by MeasureText when it ran while no font was there.
    if (FMeasuredWithoutFont)
      Relayout();
    else
      PositionSpans();
  }
}

void TfsPolygonMemo::LoadFromXml(const TXmlNode *node) {
  FMeasuredWithoutFont = false;
  TfsMemoShape::LoadFromXml(node);
}

void TfsPolygonMemo::Relayout() {
  AcquireFont();
  TfsMemoShape::Relayout();
}

void TfsPolygonMemo::SetDocument(TfsShapeDocument *document) {
  // Only a real move to another document drops the font; setting the same document again keeps it.
  if (document != Document()) {
    // The font belongs to the manager of the document it came from.
    if (FFont && Document() && Document()->DocumentFonts())
      --FFont->RefCount;
    FFont = nullptr;
  }
  TfsMemoShape::SetDocument(document);
  // While the document is still loading, Loaded does the layout once everything has been read.
  if (document && !document->IsLoading())
    Relayout();
}

TfsFontRenderer TfsPolygonMemo::Renderer() const {
  TfsFontRenderer r(FFont);
  r.Size = GetFontHeight();
  r.TrimFirstBearing = true;
  r.CharacterSpacing = CharacterSpacing();
  r.WordSpacing = WordSpacing();
  r.Kerning = UseKerning();
  r.Step = 0;
  return r;
}

float TfsPolygonMemo::LineHeight() const {
  return FFont ? FFont->LineHeight(GetFontHeight()) : 0.0f;
}

void TfsPolygonMemo::MeasureText(int32_t first, int32_t count, float &height, float &width) {
  height = width = 0;
  // Remembered for Loaded, which then lays the text out again instead of only placing the spans.
  FMeasuredWithoutFont = !FFont;
  if (!FFont)
    return;
  // With no characters asked for, a single "W" is measured, so even an empty range gets a line's
  // height.
  std::u16string_view text = u"W";
  if (count > 0) {
    // first counts from 1 and is clamped to the text, so substr cannot throw; for "Hello" with
    // first 2 and count 3 the measured text is "ell", and a count past the end is cut short.
    const int64_t start = std::clamp<int64_t>(int64_t(first) - 1, 0, int64_t(Text().size()));
    text = std::u16string_view(Text()).substr(size_t(start), size_t(count));
  }
  Renderer().TextExtent(text, width, height);
}

void TfsPolygonMemo::MeasureSpanChars(TfsTextSpan &span, float) {
  if (!FFont)
    return;
  std::vector<float> positions;
  // Each character position becomes span boundary k in the same order.
  Renderer().CharPositions(SpanText(span), positions);
  for (size_t k = 0; k < positions.size(); ++k)
    SetSpanBoundary(span, int32_t(k), positions[k]);
}

void TfsPolygonMemo::Paint(TBitmap32 &bitmap, const TDeviceContext &) {
  EnsureLayout();
  if (!FFont)
    return;
  const TfsAffineTransform &m = DeviceMatrix();
  // The length of the matrix's first row is the device scale, rotation included; m11 3 and m12 4
  // give 5.
  const float k = static_cast<float>(std::hypot(m.m11, m.m12));
  TPolygon32 polygon;
  polygon.SetFillRule(pfWinding);
  TfsFontRenderer renderer = Renderer();
  // Font colours are always painted opaque, whatever alpha the resolved colour carries.
  const TColor32 color = ResolvedFontColor() | 0xFF000000u;
  for (int s = 0; s < SpanCount(); ++s) {
    const TfsTextSpan &span = Spans(s);
    const std::u16string text = SpanText(span);
    if (text.empty())
      continue;
    // Outlines are placed on the baseline, which lies one ascent below the span's top.
    const TFloatPoint origin = LocalToDevice({span.Left, span.Top + renderer.Ascent()});
    // Each span's outlines are filled on their own, so spans do not cut holes into each other
    // under the winding rule.
    polygon.ClearContours();
    renderer.AppendOutlines(text, polygon, k, origin.Y, origin.X);
    polygon.FillContours(bitmap, color);
  }
}
