/*
 * Tests the memo shape and its polygon variant. They check that a memo's line list and its text
 * stay in step, and how lines are measured into spans and stacked by font height. They also check
 * that resizing leaves the font height alone. For the polygon memo, they check that it draws with
 * a font taken from its document's font manager, whether it is attached directly or read while a
 * document loads. A polygon memo has a font only while it is attached to a document that keeps
 * fonts. A namespace-level object registers the standard shapes and installs the text layer at
 * static initialisation.
 */
#include "shapes/fsMemoShape.h"

#include "base/fsStream.h"
#include "engine/FakeShapeDocument.h"
#include "persist/fsPlainXml.h"
#include "shapes/SquareFont.h"
#include "shapes/fsStandardShapes.h"
#include "support/InstalledFace.h"
#include "text/fsGlyphOutline.h"
#include "text/fsTextLayer.h"
#include "text/fsTruetypeFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::FakeShapeDocument;
using shapestest::SquareFontFile;

struct Registered {
  Registered() {
    RegisterStandardShapes();
    InstallTextLayer();
  }
};
const Registered registered;

// A document that keeps outline fonts.
class FontDocument : public FakeShapeDocument {
public:
  TfsFontManager Fonts;
  // Gives shapes the test's own font manager, so faces loaded into Fonts are the ones a polygon
  // memo finds through its document.
  TfsFontManager *DocumentFonts() override { return &Fonts; }
};

TEST(Memo, LinesAndTextMirrorEachOther) {
  REQUIRE_FACE("Liberation Sans");
  TfsMemoShape memo;
  EXPECT_TRUE(memo.MultiLine());
  EXPECT_FALSE(memo.WordWrap());
  EXPECT_FALSE(memo.ScaleFontWithBox());
  EXPECT_TRUE(memo.ForceCache());
  // The adds are bracketed by BeginUpdate and EndUpdate. Afterwards the text is expected joined
  // with CR LF, with one span per line.
  memo.Lines().BeginUpdate();
  memo.Lines().Add(u"a");
  memo.Lines().Add(u"b");
  memo.Lines().EndUpdate();
  EXPECT_EQ(memo.Text(), u"a\r\nb");
  EXPECT_EQ(memo.SpanCount(), 2);
  // Bare LF separators split into three lines with an empty middle one, but Text still returns the
  // string exactly as given.
  memo.SetText(u"a\n\nb");
  ASSERT_EQ(memo.Lines().Count(), 3);
  EXPECT_EQ(memo.Lines().Strings(1), u"");
  EXPECT_EQ(memo.Text(), u"a\n\nb") << "the text stays as it was given";
  ASSERT_EQ(memo.SpanCount(), 3);
  float h = 0, w = 0;
  memo.MeasureText(1, 0, h, w);
  EXPECT_FLOAT_EQ(memo.Spans(1).Width, w) << "the empty line measures as W";
  // Each line takes one font height, so three lines make 3 × height, and the third span starts 2 ×
  // height down.
  EXPECT_FLOAT_EQ(memo.DocHeight(), 3 * memo.GetFontHeight());
  EXPECT_FLOAT_EQ(memo.Spans(2).Top, 2 * memo.GetFontHeight());
  // Loading gives the list the loaded text.
  TPlainXml xml("shape");
  memo.SaveToXml(*xml.Root());
  TfsMemoShape copy;
  copy.LoadFromXml(xml.Root());
  EXPECT_EQ(copy.Lines().Count(), 3);
  // The list joins its lines with CR LF, so the LF-separated text that was saved comes back as
  // three lines.
  EXPECT_EQ(copy.Lines().Text(), u"a\r\n\r\nb");
}

TEST(Memo, ResizingNeverChangesTheFontHeight) {
  REQUIRE_FACE("Liberation Sans");
  struct TCase {
    bool WordWrap;
    float Width, Height;
  };
  // In the unwrapped case the box must snap back to the text's own size. The wrapped case is 30 mm
  // wide, so the width holds and the height becomes span count × 6.
  for (const TCase c : {TCase{false, 80, 60}, TCase{true, 30, 90}}) {
    SCOPED_TRACE(c.WordWrap);
    TfsMemoShape memo;
    memo.SetFontHeight(6);
    memo.SetText(u"first line\r\nsecond");
    memo.SetWordWrap(c.WordWrap);
    const float width = memo.DocWidth(), height = memo.DocHeight();
    memo.SetBounds(memo.DocLeft(), memo.DocTop(), c.Width, c.Height);
    EXPECT_FLOAT_EQ(memo.GetFontHeight(), 6);
    if (!c.WordWrap) {
      // Sized by its text again.
      EXPECT_FLOAT_EQ(memo.DocWidth(), width);
      EXPECT_FLOAT_EQ(memo.DocHeight(), height);
    } else {
      EXPECT_FLOAT_EQ(memo.DocWidth(), c.Width) << "a wrapped memo keeps its width";
      EXPECT_FLOAT_EQ(memo.DocHeight(), float(memo.SpanCount()) * 6);
    }
  }
}

TEST(PolygonMemo, DrawsFromAnEmbeddedCopyOfAFaceThatIsNotInstalled) {
  FontDocument doc;
  const std::string face = "Tallisyn Embedded Test Face";
  TMemoryStream file(SquareFontFile(face));
  doc.Fonts.LoadFonts(file);
  TfsPolygonMemo memo;
  EXPECT_FALSE(memo.ForceCache());
  memo.SetFontName(face);
  memo.SetFontHeight(10);
  memo.SetText(u"##\r\n#");
  memo.SetDocument(&doc);
  ASSERT_NE(memo.Font(), nullptr);
  EXPECT_EQ(memo.Font()->FaceName(), face);
  EXPECT_FLOAT_EQ(memo.LineHeight(), 10) << "(800 + 200) x 10 / 1000";
  ASSERT_EQ(memo.SpanCount(), 2);
  // From the pen's start to the last ink: 800 + 800 - 100 units.
  EXPECT_NEAR(memo.Spans(0).Width, 15, 1e-4);
  EXPECT_NEAR(memo.DocWidth(), 15, 1e-4);
  EXPECT_FLOAT_EQ(memo.DocHeight(), 20);
  // A top of 3 puts the first line's ink at y 4..11 and the second's at 14..21. A left of 2 puts
  // the squares at x 3..9 and 11..17.
  memo.SetBounds(2, 3, memo.DocWidth(), memo.DocHeight());

  constexpr float Dpm = 10;
  TBitmap32 page;
  page.SetSize(200, 250);
  page.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  // Destination and cache are both at 10 dots per mm, so the 20 × 25 mm view fills the 200 × 250
  // pixel page.
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(memo, page, FloatRect(0, 0, 20, 25), context, false);
  // A point is dark when the lowest byte of its pixel on the white page is below 0x40.
  auto dark = [&](float x, float y) {
    return (page.GetPixel(int32_t(x * Dpm), int32_t(y * Dpm)) & 0xFF) < 0x40;
  };
  // First line: squares at x 3..9 and 11..17 (the pen starts at the left
  // and moves 8), from the baseline at 3 + 8 up 7.
  for (float x : {3.5f, 8.5f, 11.5f, 16.5f})
    EXPECT_TRUE(dark(x, 8)) << x;
  EXPECT_FALSE(dark(10, 8)) << "between the squares";
  EXPECT_FALSE(dark(5, 3.5f)) << "above the squares: the ascent";
  // Second line one line height lower.
  EXPECT_TRUE(dark(5, 18));
  EXPECT_FALSE(dark(13, 18));
  memo.SetDocument(nullptr);
  EXPECT_EQ(memo.Font(), nullptr) << "no document, no font";
}

TEST(PolygonMemo, ReadWhileItsDocumentLoadsItTakesItsFontWhenLoaded) {
  const std::string face = "Tallisyn Embedded Test Face";
  FontDocument source;
  TMemoryStream file(SquareFontFile(face));
  source.Fonts.LoadFonts(file);
  TfsPolygonMemo memo;
  memo.SetFontName(face);
  memo.SetFontHeight(10);
  memo.SetText(u"##\r\n#");
  memo.SetDocument(&source);
  TPlainXml xml("shape");
  memo.SaveToXml(*xml.Root());
  memo.SetDocument(nullptr);

  // The second pass deletes every stored Span child, so the copy must measure its spans from the
  // font. Deleting from the end keeps the remaining indices valid.
  for (bool withSpans : {true, false}) {
    SCOPED_TRACE(withSpans ? "stored spans" : "no spans stored");
    if (!withSpans)
      for (int i = xml.Root()->ChildCount() - 1; i >= 0; --i)
        if (xml.Root()->Child(i)->Name() == "Span")
          xml.Root()->DeleteChild(i);
    FontDocument doc;
    TMemoryStream again(SquareFontFile(face));
    doc.Fonts.LoadFonts(again);
    // The copy is read the way a loading document reads it: document first, then LoadFromXml, then
    // Loaded. Only after Loaded must the font be found.
    doc.Loading = true;
    TfsPolygonMemo copy;
    copy.SetDocument(&doc);
    copy.LoadFromXml(xml.Root());
    copy.Loaded();
    ASSERT_NE(copy.Font(), nullptr);
    ASSERT_EQ(copy.SpanCount(), 2);
    EXPECT_FLOAT_EQ(copy.Spans(1).Top, 10) << "one line height below the first";
    EXPECT_NEAR(copy.Spans(0).Width, 15, 1e-4);
    EXPECT_NEAR(copy.DocWidth(), 15, 1e-4);
    copy.SetDocument(nullptr);
  }
}

TEST(PolygonMemo, CharacterSpacingWidensByEmsBetweenCharacters) {
  REQUIRE_FACE("DejaVu Sans");
  FontDocument doc;
  TfsPolygonMemo memo;
  memo.SetFontName("DejaVu Sans");
  memo.SetFontHeight(8);
  memo.SetText(u"abc");
  memo.SetDocument(&doc);
  const float plain = memo.Spans(0).Width;
  EXPECT_GT(plain, 0);
  memo.SetCharacterSpacing(0.5f);
  // Spacing is in ems: 0.5 × 8 mm = 4 mm for each of the two gaps between three characters, 8 mm
  // in all, with none after the last.
  EXPECT_NEAR(memo.Spans(0).Width - plain, 8, 1e-4) << "two gaps of half an em";
  EXPECT_NEAR(memo.DocWidth() - plain, 8, 1e-4);
  memo.SetDocument(nullptr);
}

TEST(PolygonMemo, WithoutAFontItMeasuresAndDrawsNothing) {
  TfsPolygonMemo memo;
  memo.SetText(u"abc");
  EXPECT_EQ(memo.Font(), nullptr);
  EXPECT_FLOAT_EQ(memo.LineHeight(), 0);
  float h = 1, w = 1;
  // Both outputs start at 1, so the check shows that measuring without a font writes zero to each.
  memo.MeasureText(1, 3, h, w);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(w, 0);
  // This base fake document offers no font manager, so attaching it still leaves the memo without
  // a font.
  FakeShapeDocument keepsNoFonts;
  memo.SetDocument(&keepsNoFonts);
  EXPECT_EQ(memo.Font(), nullptr);
  memo.SetDocument(nullptr);
}

} // namespace
