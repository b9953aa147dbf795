/*
 * Lays out, measures, edits and paints text shapes. TfsTextBaseShape holds the text and font
 * properties and records each old value for undo before a change. It splits the text into spans,
 * one per line, using a subclass's PrepareMeasure and MeasureText; with AutoSize on it fits the
 * box to them, then places them by alignment. Editing runs through a line editor whose changes
 * return through TakeEditorState. UpdateCharPositions fills per-boundary positions for caret
 * moves, hit tests and selection drawing. TfsTextShape measures on a per-thread bitmap at a fixed
 * resolution and fits the font to each span's saved size when painting.
 */
#include "shapes/fsTextShape.h"

#include "base/fsConvert.h"
#include "base/fsUtf.h"
#include "engine/fsProperties.h"
#include "persist/fsPlainXml.h"
#include "raster/fsGR32_Polygons.h"
#include "shapes/fsPlaceHolder.h"
#include "text/fsTextLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Texts are measured at 300 dpi whatever the output, so that a layout is
// the same on every screen and printer.
constexpr double MeasureDpm = 11.8110236220472440945;
// The caret toggles on each tick, so a full blink takes two periods.
constexpr int32_t CaretBlinkMs = 400;
// Beyond the text layer's largest size a fit would only repeat itself.
constexpr int32_t MaxFitHeight = 8192;

// The program's small bitmap that measures with a font; one per thread,
// since painting may run beside the window.
TBitmap32 &MeasureBitmap() {
  // The text layer is installed lazily, before the first measurement needs it.
  if (!Bitmap32TextBackend())
    InstallTextLayer();
  thread_local TBitmap32 bitmap;
  // A width of 0 marks this thread's bitmap as new. Measuring needs only a small surface to hold
  // the font.
  if (bitmap.Width() == 0)
    bitmap.SetSize(8, 8);
  return bitmap;
}

int32_t RoundToInt(double v) {
  return static_cast<int32_t>(std::lrint(v));
}

// A size in pixels from a file's numbers: rounded, and kept to what the
// text layer can draw (a damaged file may hold any value).
int32_t PixelSize(double v) {
  // The negated comparison also catches NaN, which becomes 0. Out-of-range values keep their sign,
  // so 10000 gives 8192 and −1e9 gives −8192.
  if (!(std::fabs(v) <= MaxFitHeight))
    v = std::isnan(v) ? 0 : std::copysign(double(MaxFitHeight), v);
  return RoundToInt(v);
}

// A span's extent in pixels, kept within a bitmap's reach.
int32_t PixelExtent(double v) {
  // The same clamping as PixelSize, with a far larger limit.
  constexpr double Limit = 1 << 30;
  if (!(std::fabs(v) <= Limit))
    v = std::isnan(v) ? 0 : std::copysign(Limit, v);
  return RoundToInt(v);
}

bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

float DeviceScaleOf(const TfsAffineTransform &m) {
  // The length of the transform's x basis vector, which is the number of device units per local
  // unit along a line of text.
  return static_cast<float>(std::hypot(m.m11, m.m12));
}

void DeleteNamedChildren(TXmlNode &node, std::string_view name) {
  // Deleting from the end keeps the indices still to be visited valid. Only element nodes with the
  // given name are removed.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), name))
      node.DeleteChild(i);
}

} // namespace

// ---- spans -------------------------------------------------------------------------

void TfsTextSpan::SaveToXml(TXmlNode &node) const {
  node.StoreInteger("CharPos", CharPos, 0);
  node.StoreInteger("CharCount", CharCount, 0);
  node.StoreFloat("Width", Width, 0.0f);
  node.StoreFloat("Height", Height, 0.0f);
}

void TfsTextSpan::LoadFromXml(const TXmlNode &node) {
  CharPos = node.LoadInteger("CharPos", 0);
  CharCount = node.LoadInteger("CharCount", 0);
  Width = node.LoadFloat("Width", 0.0f);
  Height = node.LoadFloat("Height", 0.0f);
}

// ---- the base ----------------------------------------------------------------------

TfsTextBaseShape::TfsTextBaseShape() = default;

// An edit timer left running stops itself at its next tick: the document
// may be going too, so it is not called from here.
TfsTextBaseShape::~TfsTextBaseShape() = default;

TfsTextSpan &TfsTextBaseShape::AddSpan() {
  // Spans are held by unique_ptr, so the returned reference stays valid when later push_backs
  // reallocate the vector.
  FSpans.push_back(std::make_unique<TfsTextSpan>(this));
  return *FSpans.back();
}

void TfsTextBaseShape::ClearSpans() {
  FSpans.clear();
}

std::u16string TfsTextBaseShape::SpanText(const TfsTextSpan &span) const {
  // CharPos is 1-based. A start outside the text, or a count of 0 or less, gives an empty string,
  // and the count is cut at the text's end. For "abc", CharPos 2 and CharCount 5 give "bc".
  const int64_t first = int64_t(span.CharPos) - 1;
  if (first < 0 || first >= int64_t(FText.size()) || span.CharCount <= 0)
    return {};
  return FText.substr(size_t(first),
                      size_t(std::min<int64_t>(span.CharCount, int64_t(FText.size()) - first)));
}

TColor32 TfsTextBaseShape::ResolvedFontColor() const {
  // Only the low three bytes are kept; Paint puts each pixel's coverage into the top byte.
  return ToColor32(ColorToRGB(FFontColor)) & 0x00FFFFFFu;
}

void TfsTextBaseShape::BuildSpans() {
  PrepareMeasure();
  ClearSpans();
  const int32_t length = static_cast<int32_t>(FText.size());
  // A single-line text is one span over the whole text, line breaks included.
  if (!FMultiLine) {
    TfsTextSpan &span = AddSpan();
    span.CharPos = 1;
    span.CharCount = length;
  } else {
    int32_t lineStart = 0;
    auto addLine = [&](int32_t start, int32_t end) {
      // Without word wrap, each line is a single span.
      if (!FWordWrap) {
        TfsTextSpan &span = AddSpan();
        span.CharPos = start + 1;
        span.CharCount = end - start;
        return;
      }
      // Wrapping is against the current box width, so the box must be sized before layout.
      const float boxWidth = DocWidth();
      auto fits = [&](int32_t p, int32_t count) {
        float h = 0, w = 0;
        MeasureText(p + 1, count, h, w);
        // Strictly narrower: a candidate exactly as wide as the box does not fit.
        return w < boxWidth;
      };
      auto isBreak = [&](int32_t at) {
        return FText[size_t(at)] == u' ' || FText[size_t(at)] == u'-';
      };
      std::vector<int32_t> lastBreak; // per candidate length: the last break before its end
      int32_t p = start;
      while (p < end) {
        const int32_t rest = end - p;
        // lastBreak[c] is the length of the line that would end just before the last space or
        // hyphen among the candidate's first c characters. In "ab cd" from p = 0, lastBreak[5] =
        // 2, so a 5-character candidate that is too wide falls back to "ab". Entries 0 and 1 stay
        // −1, so a break never leaves a line empty.
        lastBreak.assign(size_t(rest) + 1, -1);
        for (int32_t c = 2; c <= rest; ++c)
          lastBreak[size_t(c)] = isBreak(p + c - 1) ? c - 1 : lastBreak[size_t(c - 1)];
        // The candidate shrinks to the last space or hyphen before its end,
        // or by one character where there is none, trailing blanks dropped.
        auto next = [&](int32_t count) {
          const int32_t i = lastBreak[size_t(count)];
          count = std::max(i >= 1 ? i : count - 1, 1);
          // A line holds at least one character, or a run of blanks would
          // never be passed.
          while (count > 1 && FText[size_t(p + count - 1)] <= u' ')
            --count;
          return count;
        };
        int32_t count = rest;
        // A single character is always taken, even if it is too wide.
        if (count > 1 && !fits(p, count)) {
          // Widths grow with the length, so every candidate longer than the
          // longest fitting prefix is too wide: those are passed without
          // measuring, which keeps long lines from taking quadratic time.
          int32_t lo = 0, hi = count;
          while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            (fits(p, mid) ? lo : hi) = mid;
          }
          while (count > 1 && count > lo) {
            // With no break left and some prefix fitting, the line is cut mid-word at that prefix
            // instead of being shortened one character at a time.
            if (lastBreak[size_t(count)] < 1 && lo >= 1) {
              count = lo;
              while (count > 1 && FText[size_t(p + count - 1)] <= u' ')
                --count;
              break;
            }
            count = next(count);
          }
          // Break points at or below lo are still measured, since dropping trailing blanks may not
          // have been enough.
          while (count > 1 && !fits(p, count))
            count = next(count);
        }
        TfsTextSpan &span = AddSpan();
        span.CharPos = p + 1;
        span.CharCount = count;
        p += count;
        // Spaces and line breaks after a line are skipped, so a wrapped line does not start with
        // the space it broke at.
        while (p < end && (FText[size_t(p)] == u' ' || IsLineBreak(FText[size_t(p)])))
          ++p;
      }
    };
    for (int32_t i = 0; i < length; ++i) {
      if (!IsLineBreak(FText[size_t(i)]))
        continue;
      addLine(lineStart, i);
      // CR followed by LF counts as a single break.
      if (FText[size_t(i)] == u'\r' && i + 1 < length && FText[size_t(i + 1)] == u'\n')
        ++i;
      lineStart = i + 1;
    }
    // Text ending in a line break adds no empty last span, and an empty multi-line text has no
    // spans at all.
    if (lineStart < length)
      addLine(lineStart, length);
  }
  for (const auto &span : FSpans)
    MeasureText(span->CharPos, span->CharCount, span->Height, span->Width);
}

void TfsTextBaseShape::ContentSize(float &width, float &height) const {
  width = height = 0;
  if (FSpans.empty())
    return;
  if (!FMultiLine) {
    width = FSpans[0]->Width;
    height = FSpans[0]->Height;
    return;
  }
  for (const auto &span : FSpans)
    width = std::max(width, span->Width);
  // The height is the number of lines times LineHeight, so 3 spans at a LineHeight of 5 give 15.
  height = float(FSpans.size()) * LineHeight();
}

void TfsTextBaseShape::PositionSpans() {
  float contentWidth, contentHeight;
  ContentSize(contentWidth, contentHeight);
  float top = 0;
  // Content taller than the box gives a negative top. A 10-high box with 15 of content, centred,
  // starts at −2.5.
  if (FVertAlign == vaCenter)
    top = (DocHeight() - contentHeight) / 2;
  else if (FVertAlign == vaBottom)
    top = DocHeight() - contentHeight;
  for (const auto &span : FSpans) {
    if (FAlignment == taRight)
      span->Left = DocWidth() - span->Width;
    else if (FAlignment == taCenter)
      span->Left = (DocWidth() - span->Width) / 2;
    else
      span->Left = 0;
    span->Top = top;
    top += LineHeight();
  }
  // Caret data is built from each span's Left and Top, so it is refreshed whenever they move.
  if (FEditing)
    UpdateCharPositions();
}

void TfsTextBaseShape::LayoutText(bool autoSize) {
  // Cleared first, so EnsureLayout does not run this again during the layout.
  FLayoutPending = false;
  BuildSpans();
  if (autoSize && FAutoSize) {
    TUpdateScope bracket(*this);
    const bool wasSizing = FSizing;
    // FSizing makes SetDocSize go straight to the base, without scaling the font or laying out
    // again. It is restored even when an exception is thrown.
    FSizing = true;
    try {
      float width, height;
      ContentSize(width, height);
      // With no content, MeasureText is called with a count of 0, so an empty text still gets a
      // box of one character's size.
      if (width == 0 && height == 0)
        MeasureText(1, 0, height, width);
      // Wrapped text keeps its box width; only the height follows the content.
      if (FMultiLine && FWordWrap)
        width = DocWidth();
      float left = DocLeft(), top = DocTop();
      // The box is anchored by the alignment. A box at left 10 and width 40, right-aligned, with
      // content 30 wide, gets left 20 and keeps its right edge.
      if (FAlignment == taRight)
        left += DocWidth() - width;
      else if (FAlignment == taCenter)
        left += (DocWidth() - width) / 2;
      if (FVertAlign == vaCenter)
        top += (DocHeight() - height) / 2;
      else if (FVertAlign == vaBottom)
        top += DocHeight() - height;
      SetBounds(left, top, width, height);
    } catch (...) {
      FSizing = wasSizing;
      throw;
    }
    FSizing = wasSizing;
  }
  PositionSpans();
}

void TfsTextBaseShape::Relayout() {
  // Invalidated before the layout so that the old area is repainted too.
  Invalidate();
  LayoutText(true);
  EffectChanged();
}

void TfsTextBaseShape::EnsureLayout() {
  if (FLayoutPending)
    LayoutText(true);
}

// ---- properties ----------------------------------------------------------------------

void TfsTextBaseShape::SetText(const std::u16string &value) {
  if (value == FText)
    return;
  // The old value is recorded before the assignment. Records are dropped while FHeldRecords is
  // above 0.
  RecordChange(ckProperty, "Text", Utf16ToUtf8(FText));
  FText = value;
  // The placeholder child shows only while the text is empty.
  SetPlaceHolderVisible(FText.empty());
  Relayout();
}

void TfsTextBaseShape::SetPlaceHolderVisible(bool visible) {
  if (ShapeCount() > 0)
    if (auto *holder = dynamic_cast<TfsPlaceHolder *>(GetShape(0)))
      holder->SetVisible(visible);
}

void TfsTextBaseShape::SetFontName(const std::string &value) {
  if (value == FFontName)
    return;
  RecordChange(ckProperty, "FontName", FFontName);
  FFontName = value;
  Relayout();
}

void TfsTextBaseShape::SetFontHeight(float value) {
  if (value == FFontHeight)
    return;
  RecordFloat(ckProperty, "FontHeight", FFontHeight);
  FFontHeight = value;
  Relayout();
}

void TfsTextBaseShape::SetFontStyle(TfsFontStyles value) {
  if (value == FFontStyle)
    return;
  RecordFontStyle(ckProperty, "FontStyle", FFontStyle);
  FFontStyle = value;
  Relayout();
}

void TfsTextBaseShape::SetFontColor(TColor value) {
  if (value == FFontColor)
    return;
  RecordInteger(ckProperty, "FontColor", FFontColor);
  FFontColor = value;
  // The colour does not change the metrics, so the effect is redone without a new layout.
  EffectChanged();
}

void TfsTextBaseShape::SetAlignment(uint8_t value) {
  if (value == FAlignment)
    return;
  RecordInteger(ckProperty, "Alignment", FAlignment);
  FAlignment = value;
  // Alignment only moves the spans; the line breaks do not depend on it.
  PositionSpans();
  Refresh();
}

void TfsTextBaseShape::SetVertAlign(uint8_t value) {
  if (value == FVertAlign)
    return;
  RecordInteger(ckProperty, "VertAlign", FVertAlign);
  FVertAlign = value;
  PositionSpans();
  Refresh();
  Changed();
}

void TfsTextBaseShape::SetAutoSize(bool value) {
  if (value == FAutoSize)
    return;
  RecordBoolean(ckProperty, "AutoSize", FAutoSize);
  FAutoSize = value;
  // Turning AutoSize off leaves the box as it is.
  if (FAutoSize)
    Relayout();
}

void TfsTextBaseShape::SetWordWrap(bool value) {
  if (value == FWordWrap)
    return;
  RecordBoolean(ckProperty, "WordWrap", FWordWrap);
  FWordWrap = value;
  Relayout();
  Changed();
}

void TfsTextBaseShape::SetWordSpacing(float value) {
  if (value == FWordSpacing)
    return;
  RecordFloat(ckProperty, "WordSpacing", FWordSpacing);
  FWordSpacing = value;
  Relayout();
}

void TfsTextBaseShape::SetUseKerning(bool value) {
  if (value == FUseKerning)
    return;
  RecordBoolean(ckProperty, "UseKerning", FUseKerning);
  FUseKerning = value;
  Relayout();
}

void TfsTextBaseShape::SetCharacterSpacing(float value) {
  if (value == FCharacterSpacing)
    return;
  RecordFloat(ckProperty, "CharacterSpacing", FCharacterSpacing);
  FCharacterSpacing = value;
  Relayout();
}

// ---- TfsShape ------------------------------------------------------------------------

void TfsTextBaseShape::SetDocument(TfsShapeDocument *document) {
  TfsEffectShape::SetDocument(document);
  // A layout put off while detached runs once the shape is in a document that is not loading.
  if (document && FLayoutPending && !document->IsLoading())
    LayoutText(true);
}

void TfsTextBaseShape::SetDocSize(float width, float height) {
  // SetDocSize has four cases. The first is the box being set by LayoutText, which is taken as it
  // is.
  if (FSizing) {
    TfsEffectShape::SetDocSize(width, height);
    return;
  }
  // An undo restores the exact size. A zero height also avoids dividing by it in the next case.
  if (FUndoing || DocHeight() == 0) {
    // The lines still stand by the alignment in the new box.
    TfsEffectShape::SetDocSize(width, height);
    if (!FLayoutPending)
      PositionSpans();
    return;
  }
  // A single-line auto-sized text scales its font instead. Going from height 10 to 20 doubles a
  // font of 4 to 8, and the Relayout in SetFontHeight then sizes the box; the width given here is
  // ignored.
  if (!FMultiLine && FAutoSize && FScaleFontWithBox) {
    if (height != DocHeight())
      SetFontHeight(FFontHeight * (height / DocHeight()));
    return;
  }
  TfsEffectShape::SetDocSize(width, height);
  // A new width changes the wrapping of a multi-line text, so it is laid out again. A single line
  // only moves.
  if (FMultiLine)
    LayoutText(true);
  else
    PositionSpans();
}

void TfsTextBaseShape::SaveToXml(TXmlNode &node) {
  // The spans are saved with the text, so any pending layout is done first to make them match.
  EnsureLayout();
  TfsEffectShape::SaveToXml(node);
  node.StoreWideString("Text", FText, u"");
  node.StoreFloat("FontHeight", FFontHeight, 0.0f);
  node.StoreBool("AutoSize", FAutoSize, false);
  node.StoreInteger("Alignment", FAlignment, 0);
  node.StoreBool("WordWrap", FWordWrap, false);
  node.StoreInteger("VertAlign", FVertAlign, 0);
  // Font and Span children are replaced rather than added to.
  DeleteNamedChildren(node, "Font");
  TXmlNode *font = node.NewChild("Font");
  font->StoreString("Name", FFontName, "");
  font->StoreColor("Color", FFontColor, 0);
  font->StoreBool("Bold", (FFontStyle & fsBold) != 0, false);
  font->StoreBool("Italic", (FFontStyle & fsItalic) != 0, false);
  font->StoreBool("Underline", (FFontStyle & fsUnderline) != 0, false);
  font->StoreBool("Strikeout", (FFontStyle & fsStrikeOut) != 0, false);
  node.StoreFloat("CharacterSpacing", FCharacterSpacing, 0.0f);
  node.StoreFloat("WordSpacing", FWordSpacing, 0.0f);
  node.StoreBool("UseKerning", FUseKerning, false);
  DeleteNamedChildren(node, "Span");
  for (const auto &span : FSpans)
    span->SaveToXml(*node.NewChild("Span"));
}

void TfsTextBaseShape::LoadFromXml(const TXmlNode *node) {
  TfsEffectShape::LoadFromXml(node);
  TOwnLoad scope(*this);
  FText = node->LoadWideString("Text", u"");
  FFontHeight = node->LoadFloat("FontHeight", 0.0f);
  FAutoSize = node->LoadBool("AutoSize", false);
  FAlignment = static_cast<uint8_t>(node->LoadInteger("Alignment", 0));
  FWordWrap = node->LoadBool("WordWrap", false);
  FVertAlign = static_cast<uint8_t>(node->LoadInteger("VertAlign", 0));
  if (const TXmlNode *font = node->FindChild("Font")) {
    FFontName = font->LoadString("Name", "");
    FFontColor = font->LoadColor("Color", 0);
    FFontStyle = static_cast<TfsFontStyles>((font->LoadBool("Bold", false) ? fsBold : 0) |
                                            (font->LoadBool("Italic", false) ? fsItalic : 0) |
                                            (font->LoadBool("Underline", false) ? fsUnderline : 0) |
                                            (font->LoadBool("Strikeout", false) ? fsStrikeOut : 0));
  } else {
    FFontName = "Arial";
    FFontColor = 0;
    FFontStyle = 0;
  }
  FCharacterSpacing = node->LoadFloat("CharacterSpacing", 0.0f);
  FWordSpacing = node->LoadFloat("WordSpacing", 0.0f);
  FUseKerning = node->LoadBool("UseKerning", false);
  ClearSpans();
  TXmlNodeList spans;
  node->FindChildren("Span", spans);
  for (const TXmlNode *s : spans)
    AddSpan().LoadFromXml(*s);
  // Spans saved in the file are taken as the layout and only repositioned. A full layout runs only
  // when there are none.
  FLayoutPending = false;
  if (!FSpans.empty())
    PositionSpans();
  else
    LayoutText(true);
  ClearCache();
}

void TfsTextBaseShape::SetPropertyByName(const std::string &propName, const std::string &value) {
  using namespace fsPropertyText;
  const std::string_view n = propName;
  if (SameText(n, "AutoSize"))
    SetAutoSize(ToBool(value));
  else if (SameText(n, "Text"))
    SetText(Utf8ToUtf16(value));
  else if (SameText(n, "FontName"))
    SetFontName(value);
  else if (SameText(n, "FontStyle"))
    SetFontStyle(TextToFontStyle(value));
  else if (SameText(n, "FontHeight"))
    SetFontHeight(ToFloat(value));
  else if (SameText(n, "FontColor"))
    SetFontColor(StrToInt(value));
  else if (SameText(n, "Alignment"))
    SetAlignment(static_cast<uint8_t>(StrToInt(value)));
  else if (SameText(n, "VertAlign"))
    SetVertAlign(static_cast<uint8_t>(StrToInt(value)));
  else if (SameText(n, "WordWrap"))
    SetWordWrap(ToBool(value));
  else if (SameText(n, "WordSpacing"))
    SetWordSpacing(ToFloat(value));
  else if (SameText(n, "UseKerning"))
    SetUseKerning(ToBool(value));
  else if (SameText(n, "CharacterSpacing"))
    SetCharacterSpacing(ToFloat(value));
  else
    TfsEffectShape::SetPropertyByName(propName, value);
}

// Commands for other shapes go straight through. This shape's own commands run with FUndoing set,
// which is restored even on an exception.
bool TfsTextBaseShape::ExecuteCommand(const TfsCommand &command) {
  if (command.ShapeID != ID())
    return TfsEffectShape::ExecuteCommand(command);
  // A size taken back is that size, not a reason to scale the font.
  const bool was = FUndoing;
  FUndoing = true;
  try {
    const bool done = TfsEffectShape::ExecuteCommand(command);
    FUndoing = was;
    return done;
  } catch (...) {
    FUndoing = was;
    throw;
  }
}

void TfsTextBaseShape::RecordChange(uint8_t kind, const std::string &propName,
                                    const std::string &value) {
  if (FHeldRecords > 0)
    return;
  TfsEffectShape::RecordChange(kind, propName, value);
}

void TfsTextBaseShape::GetPasteOffset(TFloatPoint &offset) const {
  // A pasted copy lands one line lower.
  offset = {0, LineHeight()};
}

// ---- caret positions -----------------------------------------------------------------

void TfsTextBaseShape::SetSpanBoundary(const TfsTextSpan &span, int32_t k, float x) {
  // Boundary k of a span is text index CharPos − 1 + k. Indices outside the text are dropped.
  const int64_t index = int64_t(span.CharPos) - 1 + k;
  if (index >= 0 && index < int64_t(FCharPositions.size()))
    FCharPositions[size_t(index)].X = x;
}

void TfsTextBaseShape::UpdateCharPositions() {
  // There are length + 1 boundaries, one per caret position. FCharSpans stays −1 for boundaries in
  // no span, such as skipped blanks and line breaks.
  const size_t n = FText.size() + 1;
  FCharPositions.assign(n, TFloatPoint{0, 0});
  FCharSpans.assign(n, -1);
  FSpanEnds.assign(FSpans.size(), 0.0f);
  if (FText.empty() || !Document())
    return;
  const float scale = Document()->RenderResolution();
  if (!(scale > 0))
    return;
  PrepareCharMeasure(scale);
  for (size_t s = 0; s < FSpans.size(); ++s) {
    TfsTextSpan &span = *FSpans[s];
    MeasureSpanChars(span, scale);
    const int64_t first = int64_t(span.CharPos) - 1;
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(first + std::max(span.CharCount, 0), int64_t(n) - 1);
    // In "ab\ncd", span 0 covers boundaries 0 to 2 and span 1 covers 3 to 5, so the line break's
    // own index 2 is the end of the first line. A boundary shared by two spans ends up in the
    // later one.
    for (int64_t k = from; k <= to; ++k) {
      FCharPositions[size_t(k)].X += span.Left;
      FCharPositions[size_t(k)].Y = span.Top;
      FCharSpans[size_t(k)] = static_cast<int32_t>(s);
    }
    const int64_t last = first + span.CharCount;
    // This span's end is taken now, before a following span that starts at the same boundary
    // overwrites it.
    FSpanEnds[s] = last >= 0 && last < int64_t(n) ? FCharPositions[size_t(last)].X : span.Left;
  }
}

// ---- editing -------------------------------------------------------------------------

void TfsTextBaseShape::Edit() {
  if (!AllowEdit()) {
    TfsEffectShape::Edit();
    return;
  }
  EnsureLayout();
  // The text and box at the start are kept so that EndEdit can record the whole edit as one undo
  // step.
  FEditOriginal = FText;
  FEditStart[0] = DocLeft();
  FEditStart[1] = DocTop();
  FEditStart[2] = DocWidth();
  FEditStart[3] = DocHeight();
  FEditing = true;
  UpdateCharPositions();
  FCaretVisible = true;
  FLineEdit = Document() ? Document()->CreateLineEdit() : std::make_unique<TfsLineEdit>();
  FLineEdit->SetText(FText);
  // Each change in the editor comes back through TakeEditorState; caret moves are answered by
  // MoveCaret.
  FLineEdit->OnChange = [this](TfsLineEdit &) { TakeEditorState(); };
  FLineEdit->OnMoveCaret = [this](TfsLineEdit &, int32_t position, uint16_t key) {
    return MoveCaret(position, key);
  };
  FCaret = FLineEdit->CaretPos;
  FSelStart = FLineEdit->SelStart;
  FSelLength = FLineEdit->SelLength;
  if (Document())
    Document()->StartEditTimer(CaretBlinkMs);
  Invalidate();
}

void TfsTextBaseShape::TakeEditorState() {
  if (!FLineEdit)
    return;
  InvalidateScreen();
  // Records are held so that keystrokes add no undo steps. The screen is invalidated before and
  // after, covering both the old and the new area.
  ++FHeldRecords;
  try {
    SetText(FLineEdit->Text());
  } catch (...) {
    --FHeldRecords;
    throw;
  }
  --FHeldRecords;
  FCaret = FLineEdit->CaretPos;
  FSelStart = FLineEdit->SelStart;
  FSelLength = FLineEdit->SelLength;
  FCaretVisible = true;
  UpdateCharPositions();
  InvalidateScreen();
}

void TfsTextBaseShape::FinishEditing(bool accepted) {
  // With a document, the edit is finished through it; without one, EndEdit runs directly.
  if (Document())
    Document()->FinishEdit(*this, accepted);
  else
    EndEdit(accepted);
}

void TfsTextBaseShape::EndEdit(bool accepted) {
  if (!FEditing) {
    TfsEffectShape::EndEdit(accepted);
    return;
  }
  FEditing = false;
  if (Document())
    Document()->StopEditTimer();
  FLineEdit.reset();
  InvalidateScreen();
  // A cancel restores the original text without recording anything.
  if (!accepted) {
    ++FHeldRecords;
    try {
      SetText(FEditOriginal);
    } catch (...) {
      --FHeldRecords;
      throw;
    }
    --FHeldRecords;
  } else if (FText != FEditOriginal && Document()) {
    // The whole edit is one step: the text it began with and the box it
    // had then.
    Document()->BeginUndoGroup();
    try {
      static const char *const names[4] = {"DocLeft", "DocTop", "DocWidth", "DocHeight"};
      const float now[4] = {DocLeft(), DocTop(), DocWidth(), DocHeight()};
      // Only the box values that changed are recorded, each with its value from the start of the
      // edit.
      for (int i = 0; i < 4; ++i)
        if (now[i] != FEditStart[i])
          RecordFloat(ckProperty, names[i], FEditStart[i]);
      RecordChange(ckProperty, "Text", Utf16ToUtf8(FEditOriginal));
    } catch (...) {
      Document()->EndUndoGroup();
      throw;
    }
    Document()->EndUndoGroup();
  }
  Invalidate();
}

void TfsTextBaseShape::EditKeyDown(uint16_t &key, TShiftState shift) {
  if (!FEditing || !FLineEdit)
    return;
  switch (key) {
  // These keys finish the edit and are set to 0 so that they go no further.
  case 3:
  case vkEscape:
    key = 0;
    FinishEditing(false);
    return;
  case vkReturn:
    // Return ends the edit only when ReturnEndsEdit allows it; otherwise the line editor gets it.
    if (!ReturnEndsEdit())
      break;
    [[fallthrough]];
  case vkTab:
  case 43:
  case vkF2:
    key = 0;
    FinishEditing(true);
    return;
  default:
    break;
  }
  FLineEdit->KeyDown(key, shift);
}

void TfsTextBaseShape::EditKeyPress(char16_t &key) {
  if (FEditing && FLineEdit)
    FLineEdit->KeyPress(key);
}

void TfsTextBaseShape::EditMouseDown(TMouseButton button, TShiftState shift,
                                     const TPoint &screenPoint) {
  (void)button, (void)shift;
  if (!FEditing)
    return;
  // A press outside the shape accepts the edit.
  if (!HitTest(screenPoint)) {
    FinishEditing(true);
    return;
  }
  // A press inside puts the caret at the nearest character boundary.
  const TFloatPoint local = ScreenToLocal(FloatPoint(float(screenPoint.X), float(screenPoint.Y)));
  // Stored positions are not mirrored, so the point is mirrored into their coordinates first.
  const int32_t index = NearestCharIndex(MirroredPoint(local));
  if (index >= 0 && FLineEdit) {
    FLineEdit->CaretPos = index;
    FLineEdit->SelStart = index;
    FLineEdit->SelLength = 0;
    FLineEdit->Normalise();
  }
}

void TfsTextBaseShape::EditTimerTick() {
  if (!FEditing)
    return;
  FCaretVisible = !FCaretVisible;
  InvalidateScreen();
}

int32_t TfsTextBaseShape::MoveCaret(int32_t position, uint16_t key) const {
  const int32_t n = static_cast<int32_t>(FCharSpans.size()) - 1;
  if (n < 0)
    return position;
  // The position is clamped to the boundaries.
  position = std::clamp(position, 0, n);
  const int32_t span = FCharSpans[size_t(position)];
  switch (key) {
  case vkEnd:
  case vkHome:
    if (span < 0)
      return position;
    // Home and End go to the start or end boundary of the caret's span.
    return key == vkHome ? FSpans[size_t(span)]->CharPos - 1
                         : FSpans[size_t(span)]->CharPos - 1 + FSpans[size_t(span)]->CharCount;
  case vkLeft:
    // Left and Right skip boundaries that belong to no span, so a CRLF or skipped spaces are
    // passed in one step.
    for (int32_t j = position - 1; j >= 0; --j)
      if (FCharSpans[size_t(j)] >= 0)
        return j;
    return position;
  case vkRight:
    for (int32_t j = position + 1; j <= n; ++j)
      if (FCharSpans[size_t(j)] >= 0)
        return j;
    return position;
  case vkUp:
  case vkDown: {
    if (span < 0)
      return position;
    // Up and Down go to the boundary on the neighbouring span nearest in X. Ties go to the first
    // such boundary, and with no neighbouring span the caret stays.
    const int32_t target = key == vkUp ? span - 1 : span + 1;
    if (target < 0 || target >= SpanCount())
      return position;
    const float x = FCharPositions[size_t(position)].X;
    int32_t best = position;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int32_t j = 0; j <= n; ++j) {
      if (FCharSpans[size_t(j)] != target)
        continue;
      const float d = std::fabs(FCharPositions[size_t(j)].X - x);
      if (d < bestDistance) {
        bestDistance = d;
        best = j;
      }
    }
    return best;
  }
  default:
    return position;
  }
}

int32_t TfsTextBaseShape::NearestCharIndex(const TFloatPoint &local) const {
  int32_t best = -1;
  float bestLine = std::numeric_limits<float>::infinity();
  float bestX = std::numeric_limits<float>::infinity();
  const float lineHeight = LineHeight();
  for (size_t j = 0; j < FCharSpans.size(); ++j) {
    if (FCharSpans[j] < 0)
      continue;
    const TFloatPoint &p = FCharPositions[j];
    // The distance to the line's band, 0 inside it, counts before the horizontal distance. The
    // result is −1 when no boundary belongs to a span.
    const float line = local.Y < p.Y                ? p.Y - local.Y
                       : local.Y > p.Y + lineHeight ? local.Y - p.Y - lineHeight
                                                    : 0.0f;
    const float dx = std::fabs(local.X - p.X);
    if (line < bestLine || (line == bestLine && dx < bestX)) {
      bestLine = line;
      bestX = dx;
      best = static_cast<int32_t>(j);
    }
  }
  return best;
}

TFloatPoint TfsTextBaseShape::MirroredPoint(TFloatPoint p) const {
  if (Mirrored())
    p.X = DocWidth() - p.X;
  return p;
}

void TfsTextBaseShape::DrawHandles(TBitmap32 &canvas) {
  // While editing, the selection and caret are drawn in place of the handles.
  if (!FEditing) {
    TfsEffectShape::DrawHandles(canvas);
    return;
  }
  if (canvas.IsBlank() || FCharPositions.empty())
    return;
  const float lineHeight = LineHeight();
  auto screen = [&](float x, float y) { return LocalToScreen(MirroredPoint({x, y})); };

  // Each run of selected characters of one span: a grey cross-hatched
  // quadrilateral from its first to its last boundary.
  const int32_t selEnd = FSelStart + FSelLength;
  for (int32_t s = 0; s < SpanCount() && FSelLength > 0; ++s) {
    const TfsTextSpan &span = *FSpans[size_t(s)];
    // The selection is cut to this span's characters. Ends outside the span use its left edge or
    // FSpanEnds.
    const int32_t first = std::max(FSelStart, span.CharPos - 1);
    const int32_t last = std::min(selEnd, span.CharPos - 1 + span.CharCount);
    if (first >= last || first >= int32_t(FCharPositions.size()))
      continue;
    const float x1 = FCharSpans[size_t(first)] == s ? FCharPositions[size_t(first)].X : span.Left;
    const float x2 = last < int32_t(FCharSpans.size()) && FCharSpans[size_t(last)] == s
                         ? FCharPositions[size_t(last)].X
                         : FSpanEnds[size_t(s)];
    const std::array<TFloatPoint, 4> quad{screen(x1, span.Top), screen(x2, span.Top),
                                          screen(x2, span.Top + lineHeight),
                                          screen(x1, span.Top + lineHeight)};
    float minX = quad[0].X, maxX = quad[0].X, minY = quad[0].Y, maxY = quad[0].Y;
    for (const TFloatPoint &q : quad) {
      minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
      minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
    }
    // The quadrilateral's bounding box, clipped to the canvas. Each pixel centre in it is then
    // tested, and two diagonal lines every 6 pixels make the hatching.
    const int32_t left = std::max(0, int32_t(std::floor(minX)));
    const int32_t right = std::min(canvas.Width() - 1, int32_t(std::ceil(maxX)));
    const int32_t top = std::max(0, int32_t(std::floor(minY)));
    const int32_t bottom = std::min(canvas.Height() - 1, int32_t(std::ceil(maxY)));
    TfsShape::TScreenRegion region{quad[0], quad[3], quad[2], quad[1]};
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x)
        if (((x + y) % 6 == 0 || (x - y + 6000) % 6 == 0) &&
            RegionContains(region, FloatPoint(float(x) + 0.5f, float(y) + 0.5f)))
          canvas.SetPixel(x, y, 0xFF808080u);
  }

  if (!FCaretVisible || FCaret < 0 || FCaret >= int32_t(FCharPositions.size()))
    return;
  const TFloatPoint &c = FCharPositions[size_t(FCaret)];
  // The caret runs along the line's height in screen space, so rotation and scaling are followed.
  const TFloatPoint a = screen(c.X, c.Y), b = screen(c.X, c.Y + lineHeight);
  const float dx = b.X - a.X, dy = b.Y - a.Y;
  const float length = std::hypot(dx, dy);
  if (!(length > 0))
    return;
  // Two pixels wide across the line's direction.
  const float nx = -dy / length, ny = dx / length;
  TPolygon32 caret;
  caret.SetSmoothed(false);
  caret.SetFillRule(pfWinding);
  const TFixedPoint points[4] = {{Fixed(a.X), Fixed(a.Y)},
                                 {Fixed(a.X + 2 * nx), Fixed(a.Y + 2 * ny)},
                                 {Fixed(b.X + 2 * nx), Fixed(b.Y + 2 * ny)},
                                 {Fixed(b.X), Fixed(b.Y)}};
  caret.AppendPoints(points, 4);
  caret.FillContours(canvas, 0xFF000080u);
}

// ---- the single-line text -------------------------------------------------------------

TfsTextShape::TfsTextShape() {
  SetForceCache(true);
}

TBitmap32Font TfsTextShape::PlatformFont(int32_t height) const {
  TBitmap32Font font;
  font.Name = GetFontName();
  font.Height = height;
  const TfsFontStyles style = GetFontStyle();
  font.Bold = style & fsBold;
  font.Italic = style & fsItalic;
  font.Underline = style & fsUnderline;
  font.StrikeOut = style & fsStrikeOut;
  return font;
}

void TfsTextShape::PrepareMeasure() {
  // The font height is converted to pixels at the measuring resolution. A height of 5 gives
  // PixelSize(59.05…) = 59, set as −59.
  MeasureBitmap().SetFont(PlatformFont(-PixelSize(double(GetFontHeight()) * MeasureDpm)));
}

void TfsTextShape::MeasureText(int32_t first, int32_t count, float &height, float &width) {
  TBitmap32 &bitmap = MeasureBitmap();
  // A count of 0 measures "W", which gives an empty text its size.
  std::u16string_view text = u"W";
  if (count > 0) {
    const int64_t start = std::clamp<int64_t>(int64_t(first) - 1, 0, int64_t(Text().size()));
    text = std::u16string_view(Text()).substr(size_t(start), size_t(count));
  }
  const TSize extent = bitmap.TextExtentW(text);
  // Extents are converted back from measuring pixels into document units.
  height = static_cast<float>(extent.cy / MeasureDpm);
  width = static_cast<float>(extent.cx / MeasureDpm);
}

// FitFont changes the bitmap's font until the text's extent lies within width by height, and
// returns that extent. A text that is too big shrinks. One that fits grows until it no longer
// fits, then steps back one. The bitmap keeps the new font.
TSize TfsTextShape::FitFont(TBitmap32 &bitmap, std::u16string_view text, int32_t width,
                            int32_t height) {
  TBitmap32Font font = bitmap.Font();
  int32_t h = std::min(std::abs(font.Height), MaxFitHeight);
  TSize extent = bitmap.TextExtentW(text);
  auto setHeight = [&](int32_t value) {
    h = value;
    font.Height = -h;
    bitmap.SetFont(font);
    extent = bitmap.TextExtentW(text);
  };
  // One pixel at a time, as long as that takes a few steps; a span far from
  // its font (a damaged file) is found by halving instead.
  constexpr int32_t StepLimit = 64;
  // tooBig and fits are not exact opposites. An extent equal to a limit neither fits nor is too
  // big, so growth stops there.
  auto tooBig = [&] { return extent.cx > width || extent.cy > height; };
  auto fits = [&] { return extent.cx < width && extent.cy < height; };
  auto shrink = [&] {
    int32_t steps = 0;
    while (tooBig() && h > 1 && steps++ < StepLimit)
      setHeight(h - 1);
    // After 64 single steps, a binary search takes over. If even height 1 is too big, the font
    // stays at 1.
    if (tooBig() && h > 1) {
      int32_t lo = 1, hi = h; // hi is too big
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        setHeight(mid);
        (tooBig() ? hi : lo) = mid;
      }
      setHeight(lo);
    }
  };
  if (tooBig()) {
    shrink();
  } else if (fits()) {
    int32_t steps = 0;
    while (fits() && h < MaxFitHeight && steps++ < StepLimit)
      setHeight(h + 1);
    if (fits() && h < MaxFitHeight) {
      // hi ends as the smallest height that no longer fits, so h − 1 below is the largest that
      // does.
      int32_t lo = h, hi = MaxFitHeight + 1; // lo fits
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        setHeight(mid);
        (fits() ? lo : hi) = mid;
      }
      h = hi;
    }
    // For example, a span of 100 by 40 pixels where heights up to 32 fit and 33 reaches 41 high
    // ends at 32.
    setHeight(h - 1);
    // The first step goes from the cell height to character heights and
    // may jump past the span; then the line shrinks back into it rather
    // than being cut off at its end.
    if (tooBig())
      shrink();
  }
  return extent;
}

void TfsTextShape::PrepareCharMeasure(float scale) {
  // Caret positions are measured at the render resolution, so that they match the drawn glyphs.
  MeasureBitmap().SetFont(PlatformFont(-PixelSize(double(GetFontHeight()) * scale)));
}

void TfsTextShape::MeasureSpanChars(TfsTextSpan &span, float scale) {
  TBitmap32 &bitmap = MeasureBitmap();
  const std::u16string text = SpanText(span);
  const TBitmap32Font start = bitmap.Font();
  const TSize extent = FitFont(bitmap, text, PixelExtent(double(span.Width) * scale),
                               PixelExtent(double(span.Height) * scale));
  float offset = 0;
  // The unused width of the span, in document units. With scale 4, a span 20 wide (80 px) and an
  // extent of 72 px give a gap of 2, so centred text is offset by 1, as Paint offsets it.
  const float gap = (span.Width * scale - float(extent.cx)) / scale;
  if (Alignment() == taRight)
    offset = gap;
  else if (Alignment() == taCenter)
    offset = gap / 2;
  SetSpanBoundary(span, 0, offset);
  for (size_t k = 1; k <= text.size(); ++k)
    SetSpanBoundary(span, int32_t(k),
                    float(bitmap.TextExtentW(std::u16string_view(text).substr(0, k)).cx) / scale +
                        offset);
  // Every span starts from the same measuring font.
  bitmap.SetFont(start);
}

void TfsTextShape::Paint(TBitmap32 &bitmap, const TDeviceContext &) {
  EnsureLayout();
  // The bitmap starts at 0 everywhere, so only drawn text has coverage.
  bitmap.Clear(0);
  const float scale = DeviceScaleOf(DeviceMatrix());
  if (!(scale > 0))
    return;
  TBitmap32Font font = PlatformFont(PixelSize(double(GetFontHeight()) * scale));
  font.Color = 0xFFFFFFFFu;
  for (int s = 0; s < SpanCount(); ++s) {
    const TfsTextSpan &span = Spans(s);
    if (span.CharCount <= 0)
      continue;
    const std::u16string text = SpanText(span);
    if (text.empty())
      continue;
    bitmap.SetFont(font);
    // Each span is fitted separately to its saved size at device scale, so painting matches the
    // stored layout on any output.
    const TSize extent = FitFont(bitmap, text, PixelExtent(double(span.Width) * scale),
                                 PixelExtent(double(span.Height) * scale));
    const float gap = (span.Width * scale - float(extent.cx)) / scale;
    const float offset = Alignment() == taRight ? gap : Alignment() == taCenter ? gap / 2 : 0.0f;
    const TFloatPoint a = LocalToDevice({span.Left + offset, span.Top});
    const TFloatPoint b = LocalToDevice({span.Left + offset + span.Width, span.Top + span.Height});
    // Taking the min and max of the corners keeps the rectangle well-ordered when the transform
    // flips.
    TRect rect{PixelExtent(std::min(a.X, b.X)), PixelExtent(std::min(a.Y, b.Y)),
               PixelExtent(std::max(a.X, b.X)), PixelExtent(std::max(a.Y, b.Y))};
    bitmap.DrawTextW(text, rect, tfNoPrefix | tfSingleLine);
  }
  // The white text's coverage becomes the alpha of the font colour.
  const TColor32 color = ResolvedFontColor();
  TColor32 *p = bitmap.Bits();
  for (int64_t i = 0, n = int64_t(bitmap.Width()) * bitmap.Height(); i < n; ++i)
    p[i] = ((p[i] & 0xFFu) << 24) | color;
  // The pixels were written directly, so the bitmap is told it has changed.
  bitmap.Changed();
}
