/*
 * Tests the text shapes' sizing, line breaking, file storage, undoable properties, in-place
 * editing and drawing. Two measuring subclasses replace font metrics: one with 1 mm per character,
 * one with per-character widths. With them, breaks and placement can be traced by hand and
 * compared with a literal reference breaker. EditingDocument records how an edit ends and the
 * timer calls, so each test can check which keys accept or discard typed text. Drawing tests
 * render into white bitmaps and compare the dark-pixel box, or bilinear samples, with the laid-out
 * geometry.
 */
#include "shapes/fsTextShape.h"

#include "engine/FakeDocumentHost.h"
#include "engine/FakeShapeDocument.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPlaceHolder.h"
#include "shapes/fsStandardShapes.h"
#include "support/InstalledFace.h"
#include "support/SeededRandom.h"
#include "text/fsTextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::FakeShapeDocument;

// Its constructor registers the standard shapes and installs the text layer during static
// initialisation, before any test body runs.
struct Registered {
  Registered() {
    RegisterStandardShapes();
    InstallTextLayer();
  }
};
// The one instance whose construction does the registration; nothing reads it.
const Registered registered;

// InkBox looks only at the low byte, so this fill (low byte 0xFF) never counts as ink.
constexpr TColor32 White = 0xFFFFFFFF;

// A text whose characters are all 1 mm wide and 2 mm high, so that the
// breaking rules can be followed by hand. It notes every width measured.
class TMonoText : public TfsTextBaseShape {
public:
  // multiLine decides whether line breaks split the text into spans; with false the whole text
  // stays one span, as the test at the end of the breaking section shows.
  explicit TMonoText(bool multiLine) { SetMultiLine(multiLine); }
  // Every count passed to MeasureText, in call order. One test bounds how many measurements layout
  // makes; another proves that stored spans cause none.
  std::vector<int32_t> Measured;
  // An empty run measures 1.5 mm wide; it stands for the "W" that an empty line takes, and the
  // test of empty lines expects exactly that width.
  void MeasureText(int32_t, int32_t count, float &height, float &width) override {
    Measured.push_back(count);
    height = 2;
    width = count == 0 ? 1.5f : float(count);
  }
  // Equal to the measured height, so lines stack at tops 0, 2, 4 and so on, and three lines make a
  // 6 mm box.
  float LineHeight() const override { return 2; }
};

// CharPos is 1-based, hence the -1: a span at CharPos 6 with CharCount 2 in "ab\r\n\ncd" gives
// substr(5, 2) = "cd".
std::vector<std::u16string> SpanTexts(const TfsTextBaseShape &shape) {
  std::vector<std::u16string> out;
  for (int i = 0; i < shape.SpanCount(); ++i) {
    const TfsTextSpan &s = shape.Spans(i);
    out.push_back(shape.Text().substr(size_t(s.CharPos - 1), size_t(s.CharCount)));
  }
  return out;
}

// Ends in-place editing as a document does.
class EditingDocument : public FakeShapeDocument {
public:
  // The handle-drawing test sizes its canvas at ten pixels per millimetre and expects the caret
  // ten pixels per millimetre tall, matching this scale.
  EditingDocument() { Mapping.Scale = 10; }
  // Each end of editing as (shape, accepted), in order; tests check both that exactly one end
  // happened and whether the text was kept.
  std::vector<std::pair<TfsShape *, bool>> Finished;
  int TimerStarts = 0, TimerStops = 0;
  // Forwards to EndEdit so the shape really leaves edit mode; without it Editing() would stay true
  // after an end key.
  void FinishEdit(TfsShape &shape, bool accepted) override {
    Finished.push_back({&shape, accepted});
    shape.EndEdit(accepted);
  }
  // Every edit in these tests must ask for a 400 ms timer; any other interval fails the test that
  // started it.
  void StartEditTimer(int32_t ms) override {
    EXPECT_EQ(ms, 400);
    ++TimerStarts;
  }
  void StopEditTimer() override { ++TimerStops; }
};

// The dark pixels' box of a white page.
TRect InkBox(const TBitmap32 &page, uint32_t below = 0x80) {
  // Starts inverted (Left = width, Right = -1), so a page with no ink returns Right = -1, which
  // callers reject with ASSERT_GE(ink.Right, 0).
  TRect box{page.Width(), page.Height(), -1, -1};
  for (int32_t y = 0; y < page.Height(); ++y)
    for (int32_t x = 0; x < page.Width(); ++x)
      if ((page.GetPixel(x, y) & 0xFF) < below) {
        // Right and Bottom are exclusive: a single dark pixel at (3, 5) gives the box 3, 5, 4, 6.
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

// Renders the shape onto a white page of w by h millimetres at dpm pixels per millimetre; for
// example, 40 mm at 8 dpm gives 320 pixels.
std::unique_ptr<TBitmap32> RenderPage(TfsShape &shape, float w, float h, float dpm) {
  auto page = std::make_unique<TBitmap32>();
  page->SetSize(int32_t(std::lrint(w * dpm)), int32_t(std::lrint(h * dpm)));
  page->FillAll(White);
  TDeviceContext context;
  context.DestDpm = context.CacheDpm = dpm;
  // The target rectangle is given in millimetres and covers the whole page, so page pixels map to
  // document coordinates by dividing by dpm.
  TfsShape::RenderShape(shape, *page, FloatRect(0, 0, w, h), context, false);
  return page;
}

// Sends one key press per UTF-16 code unit, so a character outside the basic plane would arrive as
// two presses.
void Type(TfsShape &shape, const std::u16string &text) {
  for (char16_t c : text) {
    char16_t key = c;
    shape.EditKeyPress(key);
  }
}

void Key(TfsShape &shape, uint16_t code, TShiftState shift = 0) {
  uint16_t key = code;
  shape.EditKeyDown(key, shift);
}

// ---- new shapes and sizing ----------------------------------------------------------

TEST(TextShape, ANewTextIsAnAutoSizedTwelveMillimetreArial) {
  REQUIRE_FACE("Liberation Sans");
  TfsTextShape text;
  EXPECT_EQ(text.ClassName(), "TfsTextShape");
  EXPECT_TRUE(text.AutoSize());
  EXPECT_EQ(text.GetFontName(), "Arial");
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 12);
  EXPECT_TRUE(text.ForceCache());
  EXPECT_TRUE(text.LayoutPending());
  // 12 mm in points is 12 × 72 / 25.4 ≈ 34.02.
  EXPECT_NEAR(text.FontHeightPoints(), 12 * 72 / 25.4, 1e-4);
  text.SetFontHeightPoints(36);
  // Back the other way: 36 points × 25.4 / 72 = 12.7 mm.
  EXPECT_NEAR(text.GetFontHeight(), 12.7, 1e-5);
  TFloatPoint offset;
  // A paste lands one font height below the original: 0 across and 12.7 mm down.
  text.GetPasteOffset(offset);
  EXPECT_FLOAT_EQ(offset.X, 0);
  EXPECT_FLOAT_EQ(offset.Y, 12.7f) << "one line down";
}

TEST(TextShape, AnEmptyTextTakesTheSizeOfW) {
  REQUIRE_FACE("Liberation Sans");
  TfsTextShape text;
  text.Relayout();
  float h = 0, w = 0;
  // A zero-length run from position 1 measures as the placeholder "W"; an empty auto-sized text
  // must take exactly this box.
  text.MeasureText(1, 0, h, w);
  EXPECT_GT(w, 5);
  EXPECT_FLOAT_EQ(text.DocWidth(), w);
  EXPECT_FLOAT_EQ(text.DocHeight(), h);
  // At 300 dpi: the extent of "W" in pixels over 11.81 pixels per mm.
  TBitmap32 b;
  TBitmap32Font font;
  font.Name = "Arial";
  font.Height = -142; // round(12 x 11.811)
  b.SetFont(font);
  EXPECT_NEAR(w, b.TextExtent("W").cx / 11.811023622, 1e-4);
  // A memo without text has no spans, and takes "W" as well.
  TfsMemoShape memo;
  memo.Relayout();
  // A memo with empty text lays out no spans, yet still sizes itself to the "W".
  EXPECT_EQ(memo.SpanCount(), 0);
  EXPECT_FLOAT_EQ(memo.DocWidth(), w);
}

TEST(TextShape, AutoSizingKeepsTheEdgeTheAlignmentNames) {
  struct TCase {
    uint8_t Align, VAlign;
    float (*Anchor)(const TfsShape &); // what must stay
    float (*VAnchor)(const TfsShape &);
  };
  auto left = [](const TfsShape &s) { return s.DocLeft(); };
  auto right = [](const TfsShape &s) { return s.DocLeft() + s.DocWidth(); };
  auto centre = [](const TfsShape &s) { return s.DocLeft() + s.DocWidth() / 2; };
  auto top = [](const TfsShape &s) { return s.DocTop(); };
  auto bottom = [](const TfsShape &s) { return s.DocTop() + s.DocHeight(); };
  auto middle = [](const TfsShape &s) { return s.DocTop() + s.DocHeight() / 2; };
  // The table gives the codes: alignment 0, 1 and 2 keep the left edge, right edge and centre;
  // vertical 0, 1 and 2 keep the top, middle and bottom.
  const TCase cases[] = {
      {0, 0, left, top},    {1, 0, right, top},   {2, 0, centre, top},
      {0, 1, left, middle}, {0, 2, left, bottom}, {1, 2, right, bottom},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "alignment " << int(c.Align) << ", vertical " << int(c.VAlign));
    TMonoText text(true);
    text.SetAlignment(c.Align);
    text.SetVertAlign(c.VAlign);
    text.SetText(u"ab");
    // A 2 by 2 box is exactly what "ab" measures at 1 mm per character and 2 mm per line, so the
    // anchors are read from a settled layout.
    text.SetBounds(20, 30, 2, 2);
    const float before = c.Anchor(text), vbefore = c.VAnchor(text);
    // The widest line, "abcdef", is 6 mm, and three lines of 2 mm make 6 mm, so the box grows from
    // 2 × 2 to 6 × 6 around the kept anchors.
    text.SetText(u"abcdef\nxy\nz");
    EXPECT_FLOAT_EQ(text.DocWidth(), 6);
    EXPECT_FLOAT_EQ(text.DocHeight(), 6);
    EXPECT_FLOAT_EQ(c.Anchor(text), before);
    EXPECT_FLOAT_EQ(c.VAnchor(text), vbefore);
    // The spans stand inside the box by the same rules.
    const float expectLeft = c.Align == 0 ? 0 : c.Align == 1 ? 6 - 2 : (6 - 2) / 2.0f;
    EXPECT_FLOAT_EQ(text.Spans(1).Left, expectLeft);
    // The third line sits two line heights down, 2 × 2 = 4, whatever the vertical alignment,
    // because an auto-sized box fits its lines exactly.
    EXPECT_FLOAT_EQ(text.Spans(2).Top, 4);
  }
}

TEST(TextShape, SpansAreCentredAndBottomedInAFixedBox) {
  TMonoText text(true);
  text.SetAutoSize(false);
  text.SetBounds(0, 0, 10, 10);
  text.SetText(u"abcd\nef");
  text.SetAlignment(2);
  text.SetVertAlign(2);
  EXPECT_FLOAT_EQ(text.DocWidth(), 10) << "no automatic sizing";
  // In the fixed 10 mm box "abcd" (4 mm) centres at (10 − 4) / 2 = 3, and "ef" (2 mm) at 4.
  EXPECT_FLOAT_EQ(text.Spans(0).Left, 3);
  EXPECT_FLOAT_EQ(text.Spans(1).Left, 4);
  // Bottom alignment puts the two 2 mm lines against the lower edge: 10 − 4 = 6 for the first line
  // and 8 for the second.
  EXPECT_FLOAT_EQ(text.Spans(0).Top, 6);
  EXPECT_FLOAT_EQ(text.Spans(1).Top, 8);
  text.SetVertAlign(1);
  // Middle alignment: (10 − 4) / 2 = 3.
  EXPECT_FLOAT_EQ(text.Spans(0).Top, 3);
}

TEST(TextShape, ResizingTheBoxScalesTheFontOfAnAutoSizedLine) {
  REQUIRE_FACE("Liberation Sans");
  TFakeDocumentHost host;
  TfsDocument doc(&host);
  auto owned = std::make_unique<TfsTextShape>();
  TfsTextShape &text = *owned;
  text.SetText(u"Keyring");
  doc.AddShape(std::move(owned));
  // Only the height is asked for; the font scales so that the auto-sized line becomes about 10 mm
  // high, and the width follows.
  text.SetBounds(text.DocLeft(), text.DocTop(), text.DocWidth(), 10);
  const float font10 = text.GetFontHeight();
  const float width10 = text.DocWidth();
  EXPECT_NEAR(text.DocHeight(), 10, 0.2);
  // The undo list is cleared so that the Undo below reverts only the doubling.
  doc.ClearUndo();
  // Doubling the height doubles the font height exactly; the width only nearly doubles because
  // glyph metrics are rounded.
  text.SetBounds(text.DocLeft(), text.DocTop(), text.DocWidth(), 2 * text.DocHeight());
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 2 * font10);
  EXPECT_NEAR(text.DocHeight(), 20, 0.3);
  EXPECT_NEAR(text.DocWidth(), 2 * width10, 0.02 * width10) << "up to hinting";
  // Undo must restore both the font height and the width that resulted from it.
  doc.Undo();
  EXPECT_FLOAT_EQ(text.GetFontHeight(), font10);
  EXPECT_FLOAT_EQ(text.DocWidth(), width10);

  // Without the scaling flag or the automatic size the box simply changes.
  text.SetScaleFontWithBox(false);
  // With font scaling off, the font stays at font10 and the box takes the given 30 mm height, even
  // though auto-size is still on.
  text.SetBounds(text.DocLeft(), text.DocTop(), 50, 30);
  EXPECT_FLOAT_EQ(text.GetFontHeight(), font10);
  EXPECT_FLOAT_EQ(text.DocHeight(), 30);
}

// ---- breaking into spans ----------------------------------------------------------------

TEST(TextShape, LinesBreakAtSpacesAndHyphensOrOneCharacterAtATime) {
  struct TCase {
    const char *Name;
    std::u16string Text;
    float Width;
    std::vector<std::u16string> Spans;
  };
  // Widths are exclusive limits at 1 mm per character. For example, at box 7 "well-known words"
  // (16) cuts at its last space to 10, which is still not under 7. It then cuts at the hyphen to
  // "well" (4). "-known" (6) fits next. A hyphen begins the next span, and the first character is
  // never a break point.
  const TCase cases[] = {
      {"after 'well'", u"well-known words", 7, {u"well", u"-known", u"words"}},
      {"at the space", u"well-known words", 11, {u"well-known", u"words"}},
      {"trailing blanks dropped", u"ab   cd", 4, {u"ab", u"cd"}},
      {"no place to break", u"abcdefghij", 3.5f, {u"abc", u"def", u"ghi", u"j"}},
      {"one character is the least", u"abc", 0.5f, {u"a", u"b", u"c"}},
      {"a hyphen first stays", u"-abcdef", 4.5f, {u"-abc", u"def"}},
      {"each source line alone", u"ab cd\r\nef\rgh\n", 10, {u"ab cd", u"ef", u"gh"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TMonoText text(true);
    text.SetAutoSize(false);
    // A fixed box of the case's width, tall enough that height never limits the breaking.
    text.SetBounds(0, 0, c.Width, 50);
    text.SetWordWrap(true);
    text.SetText(c.Text);
    EXPECT_EQ(SpanTexts(text), c.Spans);
  }
}

// Characters of different widths, a line's width their sum.
float CharWidth(char16_t c) {
  // c % 3 selects 0.5, 0.9 or 1.3 mm; for example, 'a' (97 % 3 = 1) is 0.9 mm.
  return 0.5f + float(c % 3) * 0.4f;
}

class TVarText : public TfsTextBaseShape {
public:
  TVarText() { SetMultiLine(true); }
  // first is 1-based in Text(); an empty run measures 1 mm.
  void MeasureText(int32_t first, int32_t count, float &height, float &width) override {
    height = 2;
    width = 0;
    for (int32_t k = 0; k < count; ++k)
      width += CharWidth(Text()[size_t(first - 1 + k)]);
    if (count == 0)
      width = 1;
  }
};

// The breaking rules followed literally, measuring every candidate.
std::vector<std::u16string> BreakLiterally(const std::u16string &line, float box) {
  // The reference breaker: each span starts with the rest of the line. While it is not strictly
  // narrower than the box and has more than one character, it is cut at its last space or hyphen
  // after the first character, or else by one character. Each cut keeps at least one character and
  // drops trailing characters at or below space, tabs included. Only spaces are skipped before the
  // next span.
  auto width = [&](size_t p, int32_t count) {
    float w = 0;
    for (int32_t k = 0; k < count; ++k)
      w += CharWidth(line[p + size_t(k)]);
    return w;
  };
  std::vector<std::u16string> out;
  size_t p = 0;
  while (p < line.size()) {
    int32_t count = int32_t(line.size() - p);
    // A single character always stands, even wider than the box: the "one character is the least"
    // case keeps "a" at a 0.5 mm box.
    while (count > 1 && !(width(p, count) < box)) {
      int32_t i = -1;
      for (int32_t j = count - 1; j > 0; --j)
        if (line[p + size_t(j)] == u' ' || line[p + size_t(j)] == u'-') {
          i = j;
          break;
        }
      if (i < 0)
        i = count - 1;
      count = std::max(i, 1);
      // Trailing trim. For example, "ab   cd" at 4 mm cuts at the space at index 4, then trims two
      // more blanks to "ab".
      while (count > 1 && line[p + size_t(count) - 1] <= u' ')
        --count;
    }
    out.push_back(line.substr(p, size_t(count)));
    p += size_t(count);
    // Tabs are not skipped here, so a tab after a break begins the next span.
    while (p < line.size() && line[p] == u' ')
      ++p;
  }
  return out;
}

TEST(TextShape, BreakingLongLinesGivesWhatTheLiteralRulesGive) {
  testsupport::SeededRandom random(20261211);
  // The two spaces make blanks twice as likely as any other character; there is no line break in
  // the alphabet, since the reference handles one source line.
  const char16_t alphabet[] = u"abcdefgh  -\tWXYZmn";
  for (int round = 0; round < 300; ++round) {
    std::u16string line;
    const int length = 1 + int(random.Next() % 120);
    for (int k = 0; k < length; ++k)
      line += alphabet[random.Next() % (sizeof alphabet / sizeof alphabet[0] - 1)];
    if (line[0] == u' ')
      line[0] = u'q'; // a source line starts where the text does
    // Boxes run from 0.3 mm to 0.3 + 399 / 20 = 20.25 mm, from narrower than any character to
    // wider than many lines.
    const float box = 0.3f + float(random.Next() % 400) / 20.0f;
    SCOPED_TRACE(testing::Message() << "round " << round << ", box " << box);
    TVarText text;
    text.SetAutoSize(false);
    text.SetBounds(0, 0, box, 500);
    text.SetWordWrap(true);
    text.SetText(line);
    // ASSERT stops at the first differing round, so the trace names the line and box that
    // disagree.
    ASSERT_EQ(SpanTexts(text), BreakLiterally(line, box));
  }
}

TEST(TextShape, AVeryLongUnbreakableLineIsCutIntoFittingPieces) {
  TMonoText text(true);
  text.SetAutoSize(false);
  // At 1 mm per character, 2 characters (2 < 2.5) fit and 3 do not, so 6000 characters give 3000
  // spans of two.
  text.SetBounds(0, 0, 2.5f, 10);
  text.SetWordWrap(true);
  text.SetText(std::u16string(6000, u'x'));
  ASSERT_EQ(text.SpanCount(), 3000);
  // The last span starts at 1-based 5999 and holds characters 5999 and 6000.
  EXPECT_EQ(text.Spans(2999).CharPos, 5999);
  EXPECT_EQ(text.Spans(2999).CharCount, 2);
  // Shrinking one character at a time from the whole remaining text would measure thousands of
  // times per line; the bound allows under 20 per line.
  EXPECT_LT(text.Measured.size(), 3000u * 20) << "measured a few times per line, not per step";
}

TEST(TextShape, WithoutWrappingEachSourceLineIsASpanAndBreaksBelongToNone) {
  TMonoText text(true);
  text.SetText(u"ab\r\n\ncd");
  // "\r\n" counts as one break and the lone "\n" as another, so an empty line lies between them.
  ASSERT_EQ(SpanTexts(text), (std::vector<std::u16string>{u"ab", u"", u"cd"}));
  // Counting from 1: a = 1, b = 2, \r = 3, \n = 4, \n = 5, so "cd" starts at 6.
  EXPECT_EQ(text.Spans(2).CharPos, 6);
  EXPECT_FLOAT_EQ(text.Spans(1).Width, 1.5f) << "an empty line measures as W";
  // Three lines of 2 mm give a height of 6.
  EXPECT_FLOAT_EQ(text.DocHeight(), 6);
  TMonoText single(false);
  single.SetText(u"ab\ncd");
  EXPECT_EQ(single.SpanCount(), 1);
  // A single-line shape keeps the "\n" inside its only span: 5 characters.
  EXPECT_EQ(single.Spans(0).CharCount, 5);
}

// ---- files ------------------------------------------------------------------------------

TEST(TextFiles, TextIsStoredEscapedAndAsUtf8AndReadsBackUnchanged) {
  REQUIRE_FACE("Liberation Sans");
  TfsTextShape text;
  // The value mixes characters that need escaping with ones outside ASCII.
  const std::u16string value = u"a<b & \u00e9t\u00e9 \u20ac\"x\"";
  text.SetText(value);
  text.SetFontColor(0xFF0000);
  text.SetFontStyle(fsBold | fsUnderline);
  text.SetAlignment(2);
  TPlainXml xml("shape");
  text.SaveToXml(*xml.Root());
  const std::string written = xml.WriteToString();
  // The expected bytes are "<" and "&" escaped and the accented and currency characters in their
  // UTF-8 form.
  EXPECT_NE(written.find("a&lt;b &amp; \xc3\xa9t\xc3\xa9 \xe2\x82\xac"), std::string::npos)
      << written;
  TPlainXml back;
  back.ReadFromString(written);
  TfsTextShape copy;
  copy.LoadFromXml(back.Root());
  EXPECT_EQ(copy.Text(), value);
  EXPECT_EQ(copy.GetFontColor(), 0xFF0000);
  EXPECT_EQ(copy.GetFontStyle(), fsBold | fsUnderline);
  EXPECT_EQ(copy.Alignment(), 2);
  // Unchanged defaults must read back too, not only the values that were set.
  EXPECT_TRUE(copy.AutoSize());
  EXPECT_FLOAT_EQ(copy.GetFontHeight(), 12);
  EXPECT_EQ(copy.GetFontName(), "Arial");
  ASSERT_EQ(copy.SpanCount(), 1);
  // Read-back spans keep the saved width.
  EXPECT_FLOAT_EQ(copy.Spans(0).Width, text.Spans(0).Width);
}

TEST(TextFiles, MissingKeysReadAsTheirFileDefaults) {
  struct TCase {
    const char *Xml;
    float FontHeight;
    bool AutoSize;
    std::string FontName;
    TfsFontStyles Style;
  };
  // The defaults differ by case: with no Font element the name reads as "Arial", but a Font
  // element without Name gives "". A missing FontHeight reads as 0 and a missing AutoSize as
  // false.
  const TCase cases[] = {
      {"<shape><Span><CharPos>1</CharPos><Width>3</Width><Height>2</Height></Span></shape>", 0,
       false, "Arial", 0},
      {"<shape><Font><Italic>True</Italic></Font><Span/></shape>", 0, false, "", fsItalic},
      {"<shape><FontHeight>5</FontHeight><AutoSize>True</AutoSize><Font><Name>Serif</Name>"
       "<Strikeout>True</Strikeout></Font><Span/></shape>",
       5, true, "Serif", fsStrikeOut},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Xml);
    TPlainXml xml;
    xml.ReadFromString(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + c.Xml);
    TMonoText text(false);
    text.LoadFromXml(xml.Root());
    EXPECT_FLOAT_EQ(text.GetFontHeight(), c.FontHeight);
    EXPECT_EQ(text.AutoSize(), c.AutoSize);
    EXPECT_EQ(text.GetFontName(), c.FontName);
    EXPECT_EQ(text.GetFontStyle(), c.Style);
    // Every case carries a Span element, so layout comes from the file and MeasureText is never
    // called.
    EXPECT_TRUE(text.Measured.empty()) << "stored spans are not measured again";
  }
}

TEST(TextFiles, StoredSpansKeepTheirLineBreaksWhenTheFontWasReplaced) {
  REQUIRE_FACE("DejaVu Sans");
  TfsMemoShape memo;
  memo.SetFontName("DejaVu Sans");
  memo.SetFontHeight(5);
  memo.SetAutoSize(false);
  memo.SetBounds(0, 0, 40, 40);
  memo.SetWordWrap(true);
  memo.SetText(u"keyrings carry pictures and words");
  const std::vector<std::u16string> saved = SpanTexts(memo);
  ASSERT_GE(saved.size(), 2u);
  TPlainXml xml("shape");
  // The face name is replaced in the saved XML, after the spans were written with the real face.
  memo.SaveToXml(*xml.Root());
  // The reading system has no such face: another one stands in.
  xml.Root()->FindChild("Font")->StoreString("Name", "Tallisyn No Such Face", "");
  TfsMemoShape copy;
  // Loading must keep the stored breaks and widths instead of re-breaking with whatever face
  // stands in.
  copy.LoadFromXml(xml.Root());
  EXPECT_EQ(SpanTexts(copy), saved);
  for (int i = 0; i < copy.SpanCount(); ++i)
    EXPECT_NEAR(copy.Spans(i).Width, memo.Spans(i).Width, 1e-4) << i;
  // And it draws them where they were: every line's ink inside its box.
  const auto page = RenderPage(copy, 40, 40, 8);
  const TRect ink = InkBox(*page);
  ASSERT_GE(ink.Right, 0);
  // The ink may reach no lower than the span count × 5 mm × 8 pixels per mm, plus one pixel.
  EXPECT_LE(ink.Bottom, int32_t(std::ceil(copy.SpanCount() * 5 * 8)) + 1);
  // Saved again, the file still names the face it was given.
  EXPECT_EQ(copy.GetFontName(), "Tallisyn No Such Face");
  TPlainXml again("shape");
  copy.SaveToXml(*again.Root());
  EXPECT_EQ(again.Root()->FindChild("Font")->LoadString("Name", ""), "Tallisyn No Such Face");
}

// ---- properties and undo ------------------------------------------------------------

TEST(TextProperties, EachSetterFilesTheOldValueUnderItsNameAndIgnoresNoChange) {
  struct TCase {
    std::string Name;
    std::string Value;
    std::string OldText; // as filed
  };
  // Each value is given in its text form, and OldText is how the filed command holds the previous
  // value. For example, a colour of 0 is filed as "0", and an empty style is filed as "".
  const TCase cases[] = {
      {"Text", "h\xc3\xa9", "abc"},    {"FontName", "Serif", "Arial"},
      {"FontStyle", "BI", ""},         {"FontHeight", "7.5", "12"},
      {"FontColor", "$FF", "0"},       {"Alignment", "1", "0"},
      {"VertAlign", "2", "0"},         {"AutoSize", "False", "True"},
      {"WordWrap", "True", "False"},   {"WordSpacing", "0.25", "0"},
      {"UseKerning", "True", "False"}, {"CharacterSpacing", "0.5", "0"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    FakeShapeDocument doc;
    TMonoText text(true);
    text.SetText(u"abc");
    // The document is attached after SetText, so "abc" becomes the old value without being filed
    // itself.
    text.SetDocument(&doc);
    text.SetPropertyByName(c.Name, c.Value);
    ASSERT_FALSE(doc.Commands.empty());
    const TfsCommand &filed = *doc.Commands.front();
    EXPECT_EQ(filed.PropName, c.Name);
    // The first filed command names the property and holds the old value as text.
    EXPECT_EQ(filed.Value, c.OldText);
    const size_t count = doc.Commands.size();
    // The lower-cased name with the same value must not add a command.
    text.SetPropertyByName(LowerCase(c.Name), c.Value);
    EXPECT_EQ(doc.Commands.size(), count) << "the same value again files nothing";
    text.SetDocument(nullptr);
  }
}

TEST(TextProperties, SetTextHidesThePlaceholderWhileThereIsText) {
  TMonoText text(true);
  // The placeholder is an internal child of the text holding two shapes, the second a memo with a
  // prompt.
  AddPlaceHolder(text);
  ASSERT_EQ(text.ShapeCount(), 1);
  auto *holder = dynamic_cast<TfsPlaceHolder *>(text.GetShape(0));
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->IsInternal());
  EXPECT_EQ(holder->ShapeCount(), 2);
  auto *prompt = dynamic_cast<TfsMemoShape *>(holder->GetShape(1));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->Text(), u"Place image here");
  text.SetText(u"x");
  // Any text hides it, and emptying the text shows it again.
  EXPECT_FALSE(holder->Visible());
  text.SetText(u"");
  EXPECT_TRUE(holder->Visible());
}

// ---- editing ----------------------------------------------------------------------------

struct TEditing {
  EditingDocument Doc;
  TfsMemoShape Memo;
  // SetText runs before the document is attached, so the starting text is never filed. Edit comes
  // last, so editing begins with the timer running.
  explicit TEditing(const std::u16string &text) {
    Memo.SetText(text);
    Memo.SetDocument(&Doc);
    Memo.Edit();
  }
};

TEST(TextEditing, EscapeRestoresTheTextAndTheOtherEndKeysKeepIt) {
  REQUIRE_FACE("Liberation Sans");
  struct TCase {
    uint16_t Key;
    bool Memo;
    bool Kept;
  };
  // Escape and code 3 discard the typing in a plain text; F2, Tab and Return keep it. In a memo
  // code 43 and F2 keep it and Escape discards it.
  const TCase cases[] = {{vkEscape, false, false}, {3, false, false},       {vkF2, false, true},
                         {vkTab, false, true},     {vkReturn, false, true}, {43, true, true},
                         {vkEscape, true, false},  {vkF2, true, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key << (c.Memo ? " in a memo" : ""));
    EditingDocument doc;
    std::unique_ptr<TfsTextShape> text =
        c.Memo ? std::make_unique<TfsMemoShape>() : std::make_unique<TfsTextShape>();
    text->SetText(u"tag");
    text->SetDocument(&doc);
    const float width = text->DocWidth();
    text->Edit();
    EXPECT_TRUE(text->Editing());
    EXPECT_EQ(doc.TimerStarts, 1);
    // Typing "s!" and deleting the last character leaves "tags".
    Type(*text, u"s!");
    Key(*text, vkBack);
    EXPECT_EQ(text->Text(), u"tags");
    EXPECT_TRUE(doc.Commands.empty()) << "typing files nothing by itself";
    Key(*text, c.Key);
    EXPECT_FALSE(text->Editing());
    EXPECT_EQ(doc.TimerStops, 1);
    ASSERT_EQ(doc.Finished.size(), 1u);
    // Only the end key decides whether the typing is kept.
    EXPECT_EQ(doc.Finished[0].second, c.Kept);
    EXPECT_EQ(text->Text(), c.Kept ? u"tags" : u"tag");
    if (!c.Kept) {
      // A discarded edit also restores the auto-sized width of "tag".
      EXPECT_FLOAT_EQ(text->DocWidth(), width);
      EXPECT_TRUE(doc.Commands.empty());
    } else {
      ASSERT_FALSE(doc.Commands.empty());
      EXPECT_EQ(doc.Commands.back()->PropName, "Text");
      EXPECT_EQ(doc.Commands.back()->Value, "tag");
      // Every filed command sits at depth 1, so the whole edit is one undo group.
      for (int depth : doc.CommandDepths)
        EXPECT_EQ(depth, 1) << "one undo group";
    }
    text->SetDocument(nullptr);
  }
}

TEST(TextEditing, ReturnBreaksTheLineOfAMemo) {
  REQUIRE_FACE("Liberation Sans");
  TEditing e(u"ab");
  // In a memo Return inserts "\r\n" rather than ending the edit.
  Key(e.Memo, vkReturn);
  Type(e.Memo, u"c");
  EXPECT_TRUE(e.Memo.Editing());
  EXPECT_EQ(e.Memo.Text(), u"ab\r\nc");
  EXPECT_EQ(e.Memo.Lines().Count(), 2);
  EXPECT_EQ(e.Memo.SpanCount(), 2);
  Key(e.Memo, vkF2);
  EXPECT_EQ(e.Memo.Text(), u"ab\r\nc");
  e.Memo.SetDocument(nullptr);
}

TEST(TextEditing, TheCaretMovesWithinSpansAndSkipsLineBreaks) {
  REQUIRE_FACE("Liberation Sans");
  TEditing e(u"abc\r\nxyzw");
  TfsMemoShape &m = e.Memo;
  ASSERT_EQ(m.CaretIndex(), 9);
  // One entry per caret position 0 to 9. Position 3, before "\r", ends span 0; position 4, between
  // "\r" and "\n", belongs to no span, and the caret never rests there.
  const std::vector<int32_t> spans{0, 0, 0, 0, -1, 1, 1, 1, 1, 1};
  EXPECT_EQ(m.CharSpans(), spans);
  struct TStep {
    uint16_t Key;
    int32_t Caret;
  };
  // Traced from 9: Home goes to 5, the start of the second line. Left jumps over 4 to 3; Up from 9
  // keeps the column clamped to the first line's end, 3. Down from 0 goes to 5, and Down on the
  // last line stays.
  const TStep steps[] = {{vkHome, 5},  {vkLeft, 3}, {vkLeft, 2}, {vkRight, 3},
                         {vkRight, 5}, {vkEnd, 9},  {vkUp, 3},   {vkUp, 3},
                         {vkHome, 0},  {vkDown, 5}, {vkDown, 5}, {vkLeft, 3}};
  for (const TStep &s : steps) {
    Key(m, s.Key);
    EXPECT_EQ(m.CaretIndex(), s.Caret) << "key " << s.Key;
  }
  // Positions run left to right on each line, one line height apart.
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_GT(m.CharPositions()[size_t(k)].X, m.CharPositions()[size_t(k - 1)].X);
  EXPECT_FLOAT_EQ(m.CharPositions()[5].Y, m.LineHeight());
  // Shift+Right from 3 jumps to 5 and then to 6, so the selection covers positions 3 to 6, line
  // break included: start 3, length 3.
  Key(m, vkRight, ssShift);
  Key(m, vkRight, ssShift);
  EXPECT_EQ(m.SelStart(), 3);
  EXPECT_EQ(m.SelLength(), 3);
  m.SetDocument(nullptr);
}

TEST(TextEditing, APressOutsideKeepsTheTextAndOneInsideMovesTheCaret) {
  REQUIRE_FACE("Liberation Sans");
  TEditing e(u"abcdef");
  TfsMemoShape &m = e.Memo;
  // A point 0.2 mm right of position 2, converted to screen pixels, must put the caret at 2.
  const TFloatPoint b = m.LocalToScreen({m.CharPositions()[2].X + 0.2f, 2});
  m.EditMouseDown(mbLeft, ssLeft, TPoint{int32_t(std::lrint(b.X)), int32_t(std::lrint(b.Y))});
  EXPECT_TRUE(m.Editing());
  EXPECT_EQ(m.CaretIndex(), 2);
  Type(m, u"X");
  // A press far outside the shape ends the edit and keeps the typed "X".
  m.EditMouseDown(mbLeft, ssLeft, TPoint{-50, -50});
  EXPECT_FALSE(m.Editing());
  ASSERT_EQ(e.Doc.Finished.size(), 1u);
  EXPECT_TRUE(e.Doc.Finished[0].second);
  EXPECT_EQ(m.Text(), u"abXcdef");
  m.SetDocument(nullptr);
}

TEST(TextEditing, TheCaretBlinksAndTheSelectionIsHatched) {
  REQUIRE_FACE("Liberation Sans");
  TEditing e(u"abcd");
  TfsMemoShape &m = e.Memo;
  TBitmap32 canvas;
  // Ten pixels per millimetre plus a 20-pixel margin, so the handles fit.
  canvas.SetSize(int32_t(m.DocWidth() * 10) + 20, int32_t(m.DocHeight() * 10) + 20);
  // Redraws the handles on a white canvas and counts pixels of exactly one colour.
  auto count = [&](TColor32 colour) {
    canvas.FillAll(White);
    m.DrawHandles(canvas);
    int n = 0;
    for (int32_t y = 0; y < canvas.Height(); ++y)
      for (int32_t x = 0; x < canvas.Width(); ++x)
        n += canvas.GetPixel(x, y) == colour;
    return n;
  };
  // The caret colour is about 2 pixels wide and one line height, 10 pixels per mm, tall; the
  // tolerance is 4 pixels.
  const int caret = count(0xFF000080u);
  EXPECT_NEAR(caret, 2 * std::lrint(m.LineHeight() * 10), 4) << "2 pixels wide, a line high";
  EXPECT_EQ(count(0xFF808080u), 0) << "nothing selected";
  // A timer tick hides the visible caret, so none of its pixels are drawn.
  m.EditTimerTick();
  EXPECT_FALSE(m.CaretVisible());
  EXPECT_EQ(count(0xFF000080u), 0);
  Key(m, vkHome);
  Key(m, vkRight, ssShift);
  Key(m, vkRight, ssShift);
  // Moving the caret shows it again, even after a tick hid it.
  EXPECT_TRUE(m.CaretVisible()) << "a change shows the caret";
  const int hatch = count(0xFF808080u);
  EXPECT_GT(hatch, 10);
  // Fewer hatch pixels than half the selection's area, so the selection is hatched and not filled.
  EXPECT_LT(hatch,
            int((m.CharPositions()[2].X - m.CharPositions()[0].X) * 10 * m.LineHeight() * 10 / 2));
  m.SetDocument(nullptr);
}

TEST(TextEditing, AShapeThatMayNotBeEditedEndsAtOnce) {
  EditingDocument doc;
  TMonoText text(false);
  text.SetAllowEdit(false);
  // A shape that may not be edited ends at once when Edit is called.
  text.SetDocument(&doc);
  text.Edit();
  EXPECT_FALSE(text.Editing());
  // The fake records one closed edit.
  EXPECT_EQ(doc.EditsClosed.size(), 1u);
  text.SetDocument(nullptr);
}

TEST(TextEditing, AnEditIsOneUndoStepInADocument) {
  REQUIRE_FACE("Liberation Sans");
  TFakeDocumentHost host;
  TfsDocument doc(&host);
  // A real document with a view mapping, so its own timer and key handling are exercised.
  doc.SetViewMapping({0, 0, 4});
  auto owned = std::make_unique<TfsTextShape>();
  TfsTextShape &text = *owned;
  text.SetText(u"Hi");
  // Right alignment, so growth must keep the right edge.
  text.SetAlignment(1);
  doc.AddShape(std::move(owned));
  doc.ClearUndo();
  const float left = text.DocLeft(), width = text.DocWidth();
  // Starting an edit through the document starts the host's edit timer, and F2 through the
  // document's key handling stops it.
  doc.EditShape(text);
  EXPECT_EQ(host.Timers.count(tmEdit), 1u);
  Type(text, u" there");
  uint16_t key = vkF2;
  doc.KeyDown(key, 0);
  EXPECT_EQ(host.Timers.count(tmEdit), 0u);
  EXPECT_EQ(text.Text(), u"Hi there");
  EXPECT_FLOAT_EQ(text.DocLeft() + text.DocWidth(), left + width) << "right edge kept";
  // One Undo restores the text and the box together, and Redo reapplies both.
  doc.Undo();
  EXPECT_EQ(text.Text(), u"Hi");
  EXPECT_FLOAT_EQ(text.DocLeft(), left);
  EXPECT_FLOAT_EQ(text.DocWidth(), width);
  doc.Redo();
  EXPECT_EQ(text.Text(), u"Hi there");
}

// ---- drawing ------------------------------------------------------------------------------

TEST(TextDrawing, TheInkFillsTheLaidOutBoxAtEveryResolution) {
  REQUIRE_FACE("Liberation Sans");
  struct TCase {
    std::u16string Text;
    TfsFontStyles Style;
    float FontHeight, Dpm;
  };
  // The underline runs from the first pen position to the last, so its
  // ink shows where the line begins and ends.
  const TCase cases[] = {{u"Hi", fsUnderline, 12, 4},
                         {u"Hi", fsUnderline, 12, 11.811f},
                         {u"For Anna", fsBold | fsUnderline, 4.5f, 5.905f},
                         {u"For Anna", fsBold | fsUnderline, 4.5f, 11.811f}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Dpm << " " << int(c.Text.size()));
    TfsTextShape text;
    text.SetFontStyle(c.Style);
    text.SetFontHeight(c.FontHeight);
    text.SetAlignment(2);
    text.SetText(c.Text);
    text.SetDocLeft(3.3f);
    text.SetDocTop(4.1f);
    const float dpm = c.Dpm;
    // 40 by 30 mm at the case's resolution, so the pixel edges of the shape are its millimetre
    // edges × dpm.
    const auto page = RenderPage(text, 40, 30, dpm);
    const TRect ink = InkBox(*page);
    ASSERT_GE(ink.Right, 0);
    const float left = text.DocLeft() * dpm, right = (text.DocLeft() + text.DocWidth()) * dpm;
    const float top = text.DocTop() * dpm, bottom = (text.DocTop() + text.DocHeight()) * dpm;
    // Ink must lie within one pixel of the laid-out box on every side.
    EXPECT_GE(ink.Left, left - 1);
    EXPECT_LE(ink.Right, right + 1);
    EXPECT_GE(ink.Top, top - 1);
    EXPECT_LE(ink.Bottom, bottom + 1);
    // The fit stops within a step of character height (the height may be
    // what stops it, then the width falls short by up to a step, about 0.6
    // pixels a character), split on both sides, and the line is placed to
    // a pixel.
    const float step = float(c.Text.size()) * 0.6f;
    EXPECT_NEAR(ink.Left, left, 1 + step);
    EXPECT_NEAR(ink.Right, right, 1 + step);
  }
}

TEST(TextDrawing, TheFittedFontNeverOverrunsItsSpan) {
  REQUIRE_FACE("Liberation Sans");
  // Drawing starts from the cell height and steps in character heights; at
  // low resolutions the first step can jump past the span, and a line
  // drawn at that size would be cut off at its end.
  for (const char16_t *words : {u"For Anna", u"Hi", u"Keys of 42 Elm Street", u"WWW"})
    for (TfsFontStyles style : {TfsFontStyles(0), TfsFontStyles(fsBold)})
      for (float height : {3.0f, 4.5f, 12.0f})
        for (float dpm : {2.0f, 4.0f, 5.905f, 8.0f, 11.811f}) {
          TfsTextShape text;
          text.SetFontStyle(style);
          text.SetFontHeight(height);
          text.SetText(words);
          const TfsTextSpan &span = text.Spans(0);
          // The span's size in device pixels; for example, a 10 mm span at 4 dpm gives 40.
          const int32_t w = int32_t(std::lrint(span.Width * dpm));
          const int32_t h = int32_t(std::lrint(span.Height * dpm));
          TBitmap32 bitmap;
          // The font starts at the cell height in pixels, the largest size the fit may start from.
          bitmap.SetFont(text.PlatformFont(int32_t(std::lrint(height * dpm))));
          const TSize extent = TfsTextShape::FitFont(bitmap, words, w, h);
          EXPECT_LE(extent.cx, w) << int(style) << " " << height << " mm at " << dpm;
          EXPECT_LE(extent.cy, h) << int(style) << " " << height << " mm at " << dpm;
          // Measuring again with the bitmap's font must give the fitted width, so FitFont leaves
          // the fitted font selected.
          EXPECT_EQ(bitmap.TextExtentW(words).cx, extent.cx) << "the bitmap keeps the fitted font";
        }
}

TEST(TextDrawing, TheFontColourAndAlphaComeFromTheWhiteText) {
  REQUIRE_FACE("Liberation Sans");
  TfsTextShape text;
  text.SetFontColor(0x0000FF); // red in the platform's order
  text.SetText(u"H");
  TBitmap32 bitmap;
  bitmap.SetSize(int32_t(text.DocWidth() * 8), int32_t(text.DocHeight() * 8));
  // An opaque fill, which Paint must replace.
  bitmap.FillAll(0xFF123456u);
  TfsAffineTransform m;
  m.Scale(8, 8);
  text.SetDeviceMatrix(m);
  // The device matrix alone sets eight pixels per mm here; the default context passes nothing
  // else.
  text.Paint(bitmap, TDeviceContext{});
  int opaque = 0, clear = 0;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor32 p = bitmap.GetPixel(x, y);
      // Every pixel carries the font colour in its low 24 bits, whatever its alpha, so coverage
      // lives only in alpha.
      EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u) << x << "," << y;
      opaque += (p >> 24) == 255;
      clear += (p >> 24) == 0;
    }
  EXPECT_GT(opaque, 20);
  // More fully clear pixels than opaque ones show that the opaque fill was cleared before drawing.
  EXPECT_GT(clear, opaque) << "the bitmap was cleared first";
}

TEST(TextDrawing, ATurnedTextMatchesTheUnturnedOneTurnedBySampling) {
  REQUIRE_FACE("Liberation Sans");
  constexpr float Dpm = 8;
  TfsTextShape text;
  text.SetFontHeight(8);
  text.SetText(u"Tag 42");
  text.SetBounds(10, 12, text.DocWidth(), text.DocHeight());
  // The reference: the unturned text, in its own frame, sampled bilinearly
  // at each turned page pixel.
  TBitmap32 flat;
  // The flat render covers the unturned shape, rounded up to whole pixels.
  flat.SetSize(int32_t(std::ceil(text.DocWidth() * Dpm)),
               int32_t(std::ceil(text.DocHeight() * Dpm)));
  flat.FillAll(White);
  TDeviceContext context;
  context.DestDpm = context.CacheDpm = Dpm;
  // The rectangle is the bitmap's size in mm, so flat pixel (x, y) is shape-local (x / Dpm, y /
  // Dpm).
  TfsShape::RenderShape(text, flat, FloatRect(0, 0, flat.Width() / Dpm, flat.Height() / Dpm),
                        context, true);
  // Turns the text 30 degrees about its centre before the page render.
  text.RotateAboutCentre(30);
  const auto page = RenderPage(text, 70, 50, Dpm);
  auto sample = [&](float x, float y) {
    // Moves to pixel-centre coordinates, so a sample at a pixel's centre returns that pixel
    // unmixed.
    x -= 0.5f, y -= 0.5f;
    const int32_t x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int32_t px, int32_t py) {
      if (px < 0 || py < 0 || px >= flat.Width() || py >= flat.Height())
        return 255.0f;
      return float(flat.GetPixel(px, py) & 0xFF);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  };
  double difference = 0;
  int inked = 0;
  for (int32_t y = 0; y < page->Height(); ++y)
    for (int32_t x = 0; x < page->Width(); ++x) {
      // Each page pixel's centre is mapped into the shape's frame and then into flat pixels, where
      // the unturned render is sampled.
      const TFloatPoint local =
          text.PageToLocal({(float(x) + 0.5f) / Dpm, (float(y) + 0.5f) / Dpm});
      const float expected = sample(local.X * Dpm, local.Y * Dpm);
      const float actual = float(page->GetPixel(x, y) & 0xFF);
      difference += std::fabs(expected - actual);
      inked += expected < 128;
    }
  // At least 100 inked reference pixels, so the mean below compares real text.
  ASSERT_GT(inked, 100);
  // The mean absolute difference per inked pixel, out of 255, must stay below 40.
  EXPECT_LT(difference / inked, 40) << "mean difference per inked pixel";
}

} // namespace
