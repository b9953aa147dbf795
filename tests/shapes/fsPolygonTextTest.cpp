#include "shapes/fsPolygonText.h"

#include "base/fsStream.h"
#include "engine/FakeShapeDocument.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsPlainXml.h"
#include "persist/nvStorage.h"
#include "shapes/SquareFont.h"
#include "shapes/fsProjectiveText.h"
#include "shapes/fsStandardShapes.h"
#include "text/fsTruetypeFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using enginetest::FakeShapeDocument;
using shapestest::SquareFace;
using shapestest::SquareFontFile;

struct Registered {
  Registered() { RegisterStandardShapes(); }
};
const Registered registered;

constexpr int32_t U = 65536; // one mm in 16.16

// A document whose font manager holds the square face (see SquareFont.h).
class FontDocument : public FakeShapeDocument {
public:
  FontDocument() {
    TMemoryStream file(SquareFontFile());
    Fonts.LoadFonts(file);
  }
  TfsFontManager Fonts;
  TfsFontManager *DocumentFonts() override { return &Fonts; }
};

// A text of the square face, 10 mm high: "#" is the square from (1, 1) to
// (7, 8) mm of an 8 x 10 mm cell.
template <class T> std::unique_ptr<T> Square(FontDocument &doc, const std::u16string &text) {
  auto shape = std::make_unique<T>();
  shape->SetFontName(SquareFace);
  shape->SetFontHeight(10);
  shape->SetText(text);
  shape->SetDocument(&doc);
  return shape;
}

// Lets a test put its own points into the outline and bend them.
template <class T> class Bare : public T {
public:
  using T::MutableOutline;
};

TfsContour Points(std::initializer_list<std::pair<double, double>> mm) {
  TfsContour c;
  for (auto [x, y] : mm)
    c.push_back({int32_t(std::lrint(x * U)), int32_t(std::lrint(y * U))});
  return c;
}

constexpr float Dpm = 10;

std::unique_ptr<TBitmap32> Render(TfsShape &shape, float width, float height) {
  auto page = std::make_unique<TBitmap32>();
  page->SetSize(int32_t(width * Dpm), int32_t(height * Dpm));
  page->FillAll(0xFFFFFFFF);
  TDeviceContext context;
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(shape, *page, FloatRect(0, 0, width, height), context, false);
  return page;
}

bool Dark(const TBitmap32 &page, float x, float y) {
  return (page.GetPixel(int32_t(x * Dpm), int32_t(y * Dpm)) & 0xFF) < 0x40;
}

// What a layout files when it fits the box to the text.
bool IsBoxRecord(const TfsCommand &command) {
  for (const char *name : {"DocLeft", "DocTop", "DocWidth", "DocHeight"})
    if (command.PropName == name)
      return true;
  return false;
}

// The largest difference of two outlines of the same contours, mm.
double OutlineGap(const TfsContours &a, const TfsContours &b) {
  if (a.size() != b.size())
    return 1e9;
  double gap = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size())
      return 1e9;
    for (size_t k = 0; k < a[i].size(); ++k)
      gap = std::max({gap, std::fabs(double(a[i][k].X) - b[i][k].X) / U,
                      std::fabs(double(a[i][k].Y) - b[i][k].Y) / U});
  }
  return gap;
}

double Distance(const TfsOutlinePoint &a, const TfsOutlinePoint &b) {
  return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y) / U;
}

// ---- classes -------------------------------------------------------------------------

TEST(PolygonTexts, EachClassIsMadeByItsNameWithItsOwnStart) {
  struct TCase {
    const char *Name;
    uint8_t TransformMethod;
    bool Subdivide, Normalise, AutoSize;
  };
  for (const TCase &c :
       {TCase{"TfsPolygonText", 0, false, false, true}, TCase{"TfsCurvedText", 1, true, true, true},
        TCase{"TfsWavyText", 0, true, true, true},
        TCase{"TfsProjectiveText", 0, false, false, false}}) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TfsShape> shape = CreateShape(c.Name);
    ASSERT_EQ(shape->ClassName(), c.Name);
    auto *text = dynamic_cast<TfsPolygonText *>(shape.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TransformMethod(), c.TransformMethod);
    EXPECT_EQ(text->Subdivide(), c.Subdivide);
    EXPECT_EQ(text->Normalise(), c.Normalise);
    EXPECT_EQ(text->AutoSize(), c.AutoSize);
    EXPECT_EQ(text->GetFontName(), "Arial");
    EXPECT_TRUE(text->LayoutPending()) << "laid out once it has a document";
  }
}

// ---- the straight outline ------------------------------------------------------------

TEST(PolygonText, LaysItsOutlineOutInMillimetresAndFitsTheBoxToIt) {
  FontDocument doc;
  doc.Mapping.Scale = 4;
  auto text = Square<TfsPolygonText>(doc, u"##");
  ASSERT_NE(text->Font(), nullptr);
  // The em's top at y = 0, the baseline at the ascent (8 mm), the pen from
  // x = 0 moving 8 mm a character.
  const TfsContours expected{Points({{1, 1}, {7, 1}, {7, 8}, {1, 8}}),
                             Points({{9, 1}, {15, 1}, {15, 8}, {9, 8}})};
  EXPECT_EQ(text->Outline(), expected);
  EXPECT_DOUBLE_EQ(text->ExtentWidth(), 16);
  EXPECT_DOUBLE_EQ(text->ExtentHeight(), 10);
  EXPECT_FLOAT_EQ(text->DocWidth(), 16);
  EXPECT_FLOAT_EQ(text->DocHeight(), 10);
  ASSERT_EQ(text->SpanCount(), 1);
  EXPECT_FLOAT_EQ(text->Spans(0).Width, 16);

  ASSERT_EQ(text->Placements().size(), 2u);
  EXPECT_EQ(text->Placements()[1].Left, 8 * U);
  EXPECT_EQ(text->Placements()[1].Right, 14 * U);
  EXPECT_EQ(text->Placements()[1].FirstContour, 1);
  // Caret stops: each character's placement left, the last one's right.
  text->UpdateCharPositions();
  ASSERT_EQ(text->CharPositions().size(), 3u);
  EXPECT_FLOAT_EQ(text->CharPositions()[0].X, 0);
  EXPECT_FLOAT_EQ(text->CharPositions()[1].X, 8);
  EXPECT_FLOAT_EQ(text->CharPositions()[2].X, 14);
}

TEST(PolygonText, OverlappingGlyphsFillWithTheWindingRule) {
  FontDocument doc;
  auto text = Square<TfsPolygonText>(doc, u"##");
  // Half an em less advance: the squares cover 1..7 and 4..10 mm.
  text->SetCharacterSpacing(-0.5f);
  text->SetFontColor(0x000000);
  const auto page = Render(*text, 20, 12);
  EXPECT_TRUE(Dark(*page, 2, 5));
  EXPECT_TRUE(Dark(*page, 5.5f, 5)) << "the overlap stays filled";
  EXPECT_TRUE(Dark(*page, 9, 5));
  EXPECT_FALSE(Dark(*page, 11, 5));
  EXPECT_FALSE(Dark(*page, 5.5f, 0.5f)) << "above the squares";
}

TEST(PolygonText, InkBeyondTheBoxWidensTheMarginsAndIsNotCutFromTheCache) {
  FontDocument doc;
  auto text = Square<TfsPolygonText>(doc, u"#");
  text->SetAutoSize(false);
  text->SetBounds(0, 0, 4, 4);
  // The square from (1, 1) to (7, 8) mm sticks out of the 4 mm box.
  EXPECT_FLOAT_EQ(text->ExtentLeft(), 0);
  EXPECT_FLOAT_EQ(text->ExtentTop(), 0);
  EXPECT_FLOAT_EQ(text->ExtentRight(), 3);
  EXPECT_FLOAT_EQ(text->ExtentBottom(), 4);
  text->SetForceCache(true);
  const auto page = Render(*text, 10, 10);
  EXPECT_TRUE(Dark(*page, 6, 7)) << "drawn through its cache, beyond the box";
  EXPECT_FALSE(Dark(*page, 8, 9));
}

TEST(PolygonText, WithoutAFontItHasNoOutlineAndDrawsNothing) {
  FakeShapeDocument keepsNoFonts;
  TfsPolygonText text;
  text.SetText(u"abc");
  text.SetDocument(&keepsNoFonts);
  EXPECT_EQ(text.Font(), nullptr);
  EXPECT_TRUE(text.Outline().empty());
  text.SetBounds(0, 0, 10, 10);
  const auto page = Render(text, 10, 10);
  for (int y = 0; y < page->Height(); ++y)
    for (int x = 0; x < page->Width(); ++x)
      ASSERT_EQ(page->GetPixel(x, y), 0xFFFFFFFFu);
}

// ---- curved --------------------------------------------------------------------------

TEST(CurvedText, AtAngleZeroItDrawsLikeAPolygonText) {
  FontDocument doc;
  auto straight = Square<TfsPolygonText>(doc, u"##");
  auto curved = Square<TfsCurvedText>(doc, u"##");
  ASSERT_EQ(curved->CurveAngle(), 0);
  // Normalised: the box is the ink's box, from (1, 1) of the cell.
  EXPECT_DOUBLE_EQ(curved->ExtentWidth(), 14);
  EXPECT_DOUBLE_EQ(curved->ExtentHeight(), 7);
  curved->SetDocLeft(1);
  curved->SetDocTop(1);
  const auto a = Render(*straight, 20, 12), b = Render(*curved, 20, 12);
  int differing = 0;
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x)
      differing += a->GetPixel(x, y) != b->GetPixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(Dark(*b, 4, 4));
}

// Every point bent: a text of width 8 and height 10 mm at +-90 degrees lies
// on a half circle of radius 8 / pi mm (166886 in 16.16) about (0, 0).
TEST(CurvedText, BendingEveryPointPutsTheTextOnAHalfCircle) {
  constexpr int32_t R = 166886, RH = 822246; // R and R + 10 mm
  struct TCase {
    const char *Name;
    float Angle;
    TfsContour In, Out;
  };
  const TCase cases[] = {
      {"arch: the bottom on the circle's top",
       90,
       Points({{4, 10}, {0, 10}, {8, 10}, {4, 0}}),
       {{0, -R}, {-R, 0}, {R, 0}, {0, -RH}}},
      {"bowl: the top on the circle's bottom",
       -90,
       Points({{4, 0}, {0, 0}, {8, 0}, {4, 10}}),
       {{0, R}, {-R, 0}, {R, 0}, {0, RH}}},
      {"no angle, no bend", 0, Points({{4, 10}, {0, 3}}), Points({{4, 10}, {0, 3}})},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Bare<TfsCurvedText> text;
    text.SetTransformMethod(0);
    text.SetCurveAngle(c.Angle);
    text.MutableOutline() = {c.In};
    text.Warp(8 * U, 10 * U);
    EXPECT_EQ(text.Outline()[0], c.Out);
  }
  // Along the bottom edge every point keeps the radius.
  Bare<TfsCurvedText> text;
  text.SetTransformMethod(0);
  text.SetCurveAngle(90);
  TfsContour bottom;
  for (int i = 0; i <= 16; ++i)
    bottom.push_back({i * U / 2, 10 * U});
  text.MutableOutline() = {bottom};
  text.Warp(8 * U, 10 * U);
  for (const TfsOutlinePoint &p : text.Outline()[0])
    EXPECT_NEAR(std::hypot(double(p.X), double(p.Y)), R, 1.5) << p.X;
}

// Three squares at 90 degrees: W = 24 mm, R = 24 / pi. The glyph centres
// (placement left + 3 mm) stand 9, 1 and -7 mm from the middle, so the
// glyphs turn by 67.5, 7.5 and -52.5 degrees.
TEST(CurvedText, TurningWholeGlyphsKeepsThemUndistortedAndBendingChangesThem) {
  FontDocument doc;
  auto text = Square<TfsCurvedText>(doc, u"###");
  text->SetCurveAngle(90);
  const double R = 24 / std::numbers::pi;

  text->SetTransformMethod(0);
  EXPECT_TRUE(text->Subdivide());
  ASSERT_EQ(text->Outline().size(), 3u);
  // Cut into 1 mm pieces: 6 + 7 + 6 + 7 points per square.
  ASSERT_EQ(text->Outline()[0].size(), 26u);
  // The baseline (the squares' bottom edges, points 13 to 19) lies on the
  // circle 2 mm (the descent) outside the one the text's bottom stands on.
  {
    const TfsContours &o = text->Outline();
    const TfsOutlinePoint a = o[0][16], b = o[1][16], c = o[2][16];
    const double ab = Distance(a, b), bc = Distance(b, c), ca = Distance(c, a);
    const double cross =
        std::fabs(double(b.X - a.X) * (c.Y - a.Y) - double(b.Y - a.Y) * (c.X - a.X));
    const double circumradius = ab * bc * ca / (2 * cross / (double(U) * U));
    EXPECT_NEAR(circumradius, R + 2, 1e-3);
  }
  // A bent top edge is no longer straight.
  {
    const TfsContour &c = text->Outline()[0];
    const double chord = Distance(c[0], c[6]);
    EXPECT_GT(Distance(c[0], c[3]) + Distance(c[3], c[6]) - chord, 1e-3);
  }

  text->SetTransformMethod(1);
  EXPECT_FALSE(text->Subdivide());
  const double turns[] = {67.5, 7.5, -52.5};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TfsContour &c = text->Outline()[k];
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NEAR(Distance(c[0], c[1]), 6, 1e-4);
    EXPECT_NEAR(Distance(c[1], c[2]), 7, 1e-4);
    EXPECT_NEAR(Distance(c[2], c[3]), 6, 1e-4);
    EXPECT_NEAR(Distance(c[0], c[2]), std::hypot(6, 7), 1e-4);
    // The top edge, (1, 0) before, now points at -turn (y grows downwards).
    const double angle = std::atan2(double(c[1].Y - c[0].Y), double(c[1].X - c[0].X));
    EXPECT_NEAR(-angle * 180 / std::numbers::pi, turns[k], 1e-3);
  }
  // The normalised box holds the ink.
  EXPECT_FLOAT_EQ(text->DocWidth(), float(text->ExtentWidth()));
  EXPECT_GT(text->ExtentHeight(), 7);
}

TEST(CurvedText, AnAngleOrAMethodIsOneStepBack) {
  FontDocument doc;
  auto text = Square<TfsCurvedText>(doc, u"##");
  text->SetID(7);
  doc.Commands.clear();
  text->SetPropertyByName("curveangle", "30");
  EXPECT_FLOAT_EQ(text->CurveAngle(), 30);
  text->SetPropertyByName("TransformMethod", "0");
  EXPECT_EQ(text->TransformMethod(), 0);
  text->SetCurveAngle(30);
  text->SetTransformMethod(0);
  // Besides the box the layouts change, one record each, with the old value.
  std::vector<std::pair<std::string, std::string>> own;
  for (const auto &command : doc.Commands)
    if (!IsBoxRecord(*command))
      own.emplace_back(command->PropName, command->Value);
  const std::vector<std::pair<std::string, std::string>> expected{{"CurveAngle", "0"},
                                                                  {"TransformMethod", "1"}};
  EXPECT_EQ(own, expected);
  EXPECT_THROW(text->SetPropertyByName("CurveAngle", "steep"), EfsError);
  EXPECT_FLOAT_EQ(text->CurveAngle(), 30);
}

// ---- wavy ----------------------------------------------------------------------------

TEST(WavyText, WavesMovePointsFromWhereTheyWere) {
  struct TWave {
    float Length, Shift, Amplitude;
  };
  struct TCase {
    const char *Name;
    TWave X, Y;
    std::pair<double, double> In, Out;
  };
  const TCase cases[] = {
      {"x = 0 stays", {20, 0, 2}, {}, {0, 3}, {0, 3}},
      {"a quarter wavelength moves up by the amplitude", {20, 0, 2}, {}, {5, 3}, {5, 1}},
      {"half a wavelength stays", {20, 0, 2}, {}, {10, 3}, {10, 3}},
      {"three quarters move down", {20, 0, 2}, {}, {15, 3}, {15, 5}},
      {"the shift moves the wave", {20, 5, 2}, {}, {0, 3}, {0, 1}},
      {"the Y wave moves sideways", {}, {20, 0, 1}, {3, 5}, {2, 5}},
      // Y reads y = 5, not the 3 the X wave gives.
      {"both read the unmoved point", {20, 0, 2}, {20, 0, 1}, {5, 5}, {4, 3}},
      {"no length, no wave", {0, 0, 2}, {}, {5, 3}, {5, 3}},
      {"no amplitude, no wave", {20, 0, 0}, {}, {5, 3}, {5, 3}},
      {"a negative length is none", {-20, 0, 2}, {}, {5, 3}, {5, 3}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Bare<TfsWavyText> text;
    text.WaveX().SetWaveLength(c.X.Length);
    text.WaveX().SetWaveShift(c.X.Shift);
    text.WaveX().SetAmplitude(c.X.Amplitude);
    text.WaveY().SetWaveLength(c.Y.Length);
    text.WaveY().SetWaveShift(c.Y.Shift);
    text.WaveY().SetAmplitude(c.Y.Amplitude);
    text.MutableOutline() = {Points({c.In})};
    text.Warp(16 * U, 10 * U);
    EXPECT_EQ(text.Outline()[0], Points({c.Out}));
  }
}

TEST(WavyText, AWaveChangeLaysTheTextOutWithoutAStepBack) {
  FontDocument doc;
  auto text = Square<TfsWavyText>(doc, u"##");
  const TfsContours flat = text->Outline();
  EXPECT_DOUBLE_EQ(text->ExtentHeight(), 7);
  doc.Commands.clear();
  text->WaveX().SetWaveLength(16);
  EXPECT_EQ(text->Outline(), flat) << "no amplitude yet";
  text->WaveX().SetAmplitude(2);
  EXPECT_NE(text->Outline(), flat);
  EXPECT_GT(text->ExtentHeight(), 7) << "the waves need more height";
  EXPECT_FLOAT_EQ(text->DocHeight(), float(text->ExtentHeight()));
  for (const auto &command : doc.Commands)
    EXPECT_TRUE(IsBoxRecord(*command)) << command->PropName;
}

// ---- files ---------------------------------------------------------------------------

// Each kind set up away from its defaults, in a document with the square
// face; a file written from it reads back into a shape that writes the same
// bytes and draws the same outline.
TEST(PolygonTexts, AFileReadsBackAndWritesTheSameBytes) {
  struct TCase {
    const char *Name;
    std::function<void(TfsPolygonText &)> Setup;
  };
  const TCase cases[] = {
      {"TfsPolygonText", [](TfsPolygonText &t) { t.SetTransformMethod(3); }},
      {"TfsCurvedText",
       [](TfsPolygonText &t) {
         auto &c = dynamic_cast<TfsCurvedText &>(t);
         c.SetCurveAngle(-35.5f);
         c.SetTransformMethod(0);
       }},
      {"TfsWavyText",
       [](TfsPolygonText &t) {
         auto &w = dynamic_cast<TfsWavyText &>(t);
         w.WaveX().SetWaveLength(20);
         w.WaveX().SetAmplitude(2);
         w.WaveY().SetWaveShift(1.25f);
       }},
      {"TfsProjectiveText",
       [](TfsPolygonText &t) {
         dynamic_cast<TfsProjectiveText &>(t).SetCorner(1, {44, -6});
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    FontDocument doc;
    std::unique_ptr<TfsShape> made = CreateShape(c.Name);
    auto &text = dynamic_cast<TfsPolygonText &>(*made);
    text.SetFontName(SquareFace);
    text.SetFontHeight(10);
    text.SetText(u"###");
    text.SetFontColor(0x0000FF);
    text.SetDocument(&doc);
    c.Setup(text);
    text.SetDocLeft(12.5f);
    TPlainXml first("Shape");
    text.SaveToXml(*first.Root());
    const std::string bytes = first.WriteToString();

    // As a page reads it: the shape made by its class name, given its
    // document while that loads, then read, then told it is complete.
    FontDocument other;
    other.Loading = true;
    TPlainXml read;
    read.ReadFromString(bytes);
    std::unique_ptr<TfsShape> copy = CreateShape(read.Root()->LoadString("ClassName", ""));
    ASSERT_EQ(copy->ClassName(), c.Name);
    copy->SetDocument(&other);
    copy->LoadFromXml(read.Root());
    copy->Loaded();
    other.Loading = false;
    auto &loaded = dynamic_cast<TfsPolygonText &>(*copy);
    EXPECT_EQ(loaded.Text(), u"###");
    // The file's numbers are rounded to its digits.
    EXPECT_LT(OutlineGap(loaded.Outline(), text.Outline()), 1e-3);
    EXPECT_NEAR(loaded.DocWidth(), text.DocWidth(), 1e-3);
    TPlainXml second("Shape");
    copy->SaveToXml(*second.Root());
    EXPECT_EQ(second.WriteToString(), bytes);
  }
}

// The whole road of a file: a document with one text of each kind (and the
// square face embedded) written to its archive, read into another document
// and written again gives the same page entry, with every class and text.
TEST(PolygonTexts, ADocumentOfEachKindReadsBackToTheSamePage) {
  auto archiveOf = [](TfsDocument &doc) {
    TMemoryStream out;
    doc.SaveToStream(out);
    return out.Bytes();
  };
  auto pageEntry = [](const std::string &bytes) {
    TMemoryStream in(bytes);
    TnvStorage archive;
    archive.LoadFromStream(in);
    TMemoryStream page;
    archive.ReadStream("Page0001.xml", page);
    return page.Bytes();
  };
  TfsDocument doc;
  doc.SetFontEmbedding(true);
  TMemoryStream fonts(SquareFontFile());
  doc.FontManager().LoadFonts(fonts);
  const char *const names[] = {"TfsPolygonText", "TfsCurvedText", "TfsWavyText",
                               "TfsProjectiveText"};
  for (int i = 0; i < 4; ++i) {
    std::unique_ptr<TfsShape> made = CreateShape(names[i]);
    auto &text = dynamic_cast<TfsPolygonText &>(*made);
    text.SetFontName(SquareFace);
    text.SetFontHeight(6);
    text.SetText(std::u16string(size_t(i + 1), u'#'));
    doc.AddShape(std::move(made));
    text.SetDocLeft(float(5 + 20 * i));
    if (auto *curved = dynamic_cast<TfsCurvedText *>(&text))
      curved->SetCurveAngle(45);
    if (auto *wavy = dynamic_cast<TfsWavyText *>(&text)) {
      wavy->WaveX().SetWaveLength(10);
      wavy->WaveX().SetAmplitude(1.5f);
    }
    if (auto *projective = dynamic_cast<TfsProjectiveText *>(&text))
      projective->SetCorner(3, {30, 40});
  }
  const std::string first = archiveOf(doc);

  TfsDocument again;
  again.SetFontEmbedding(true);
  TMemoryStream in(first);
  again.LoadFromStream(in);
  ASSERT_EQ(again.ShapeCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    auto *text = dynamic_cast<TfsPolygonText *>(again.GetShape(i));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ClassName(), names[i]);
    EXPECT_EQ(text->Text(), std::u16string(size_t(i + 1), u'#'));
    EXPECT_FALSE(text->Outline().empty()) << "drawn from the embedded face";
  }
  EXPECT_EQ(pageEntry(archiveOf(again)), pageEntry(first));
}

TEST(PolygonTexts, KeysAreLeftOutAtTheirDefaultsAndReadByTheirOwnRules) {
  auto saved = [](TfsShape &shape) {
    auto xml = std::make_unique<TPlainXml>("Shape");
    shape.SaveToXml(*xml->Root());
    return xml;
  };
  {
    SCOPED_TRACE("method");
    TfsPolygonText text;
    EXPECT_EQ(saved(text)->Root()->FindChild("TransformMethod"), nullptr);
    text.SetTransformMethod(2);
    EXPECT_EQ(saved(text)->Root()->LoadInteger("TransformMethod", -1), 2);
    TfsCurvedText curved;
    EXPECT_EQ(saved(curved)->Root()->LoadInteger("TransformMethod", -1), 1);
    // A file without the key holds method 0, which turns subdivision on.
    curved.SetTransformMethod(1);
    TPlainXml bare("Shape");
    bare.Root()->StoreString("ClassName", "TfsCurvedText", "");
    curved.LoadFromXml(bare.Root());
    EXPECT_EQ(curved.TransformMethod(), 0);
    EXPECT_TRUE(curved.Subdivide());
  }
  {
    SCOPED_TRACE("angle");
    TfsCurvedText curved;
    EXPECT_EQ(saved(curved)->Root()->FindChild("CurveAngle"), nullptr);
    curved.SetCurveAngle(25);
    auto xml = saved(curved);
    EXPECT_FLOAT_EQ(xml->Root()->LoadFloat("CurveAngle", 0.0f), 25);
    TfsCurvedText other;
    other.SetCurveAngle(-10);
    xml->Root()->DeleteChild(xml->Root()->IndexOfChild("CurveAngle"));
    other.LoadFromXml(xml->Root());
    EXPECT_FLOAT_EQ(other.CurveAngle(), -10) << "a missing angle keeps the current one";
  }
  {
    SCOPED_TRACE("waves");
    TfsWavyText wavy;
    auto xml = saved(wavy);
    ASSERT_NE(xml->Root()->FindChild("WaveX"), nullptr) << "always written";
    ASSERT_NE(xml->Root()->FindChild("WaveY"), nullptr);
    EXPECT_EQ(xml->Root()->FindChild("WaveX")->ChildCount(), 0) << "zeros left out";
    wavy.WaveX().SetWaveLength(20);
    wavy.WaveX().SetWaveShift(3);
    wavy.WaveX().SetAmplitude(-2);
    xml = saved(wavy);
    const TXmlNode *x = xml->Root()->FindChild("WaveX");
    EXPECT_FLOAT_EQ(x->LoadFloat("WaveLength", 0.0f), 20);
    EXPECT_FLOAT_EQ(x->LoadFloat("WaveShift", 0.0f), 3);
    EXPECT_FLOAT_EQ(x->LoadFloat("Amplitude", 0.0f), -2);
    TfsWavyText other;
    other.WaveY().SetAmplitude(4);
    xml->Root()->DeleteChild(xml->Root()->IndexOfChild("WaveY"));
    other.LoadFromXml(xml->Root());
    EXPECT_FLOAT_EQ(other.WaveX().WaveLength(), 20);
    EXPECT_FLOAT_EQ(other.WaveX().Amplitude(), -2);
    EXPECT_FLOAT_EQ(other.WaveY().Amplitude(), 4) << "read only when present";
  }
}

// Sizes, angles and corners no file of the program holds: everything is
// laid out, bent, drawn and written again without overflow, and the text
// the file held is kept.
TEST(PolygonTexts, DamagedNumbersNeitherCrashNorLoseTheText) {
  FontDocument doc;
  for (const char *height : {"1e30", "-1e30"})
    for (const char *name :
         {"TfsPolygonText", "TfsCurvedText", "TfsWavyText", "TfsProjectiveText"}) {
      SCOPED_TRACE(std::string(name) + " " + height);
      TPlainXml xml;
      xml.ReadFromString(
          std::string("<Shape><ClassName>") + name + "</ClassName><Text>##</Text><FontHeight>" +
          height +
          "</FontHeight><AutoSize>True</AutoSize><CharacterSpacing>-3e7</CharacterSpacing>"
          "<CurveAngle>1e-30</CurveAngle><TransformMethod>0</TransformMethod>"
          "<Point><X>1e30</X><Y>-1e30</Y></Point><Point/><Point/><Point><X>3e38</X></Point>"
          "<WaveX><WaveLength>1e-30</WaveLength><Amplitude>1e30</Amplitude></WaveX>"
          "<Font><Name>" +
          SquareFace + "</Name></Font></Shape>");
      std::unique_ptr<TfsShape> shape = CreateShape(name);
      doc.Loading = true;
      shape->SetDocument(&doc);
      shape->LoadFromXml(xml.Root());
      shape->Loaded();
      doc.Loading = false;
      shape->SetBounds(0, 0, 20, 20);
      Render(*shape, 20, 20);
      TPlainXml out("Shape");
      shape->SaveToXml(*out.Root());
      EXPECT_EQ(out.Root()->LoadString("ClassName", ""), name);
      EXPECT_EQ(out.Root()->LoadWideString("Text", u""), u"##");
      shape->SetDocument(nullptr);
    }
}

} // namespace
