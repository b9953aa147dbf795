/*
 * Tests the projective text shape, whose text outline is stretched over four stored corners given
 * in the order top left, top right, bottom left, bottom right. Bare opens up the protected
 * outline, so a test can plant one point, call Warp with a cell size and read back where the point
 * lands. The tests cover the default 40 x 30 box, how box and font height scale the corners, the
 * handles, a corner drag through a document followed by undo, how the corners are saved as XML
 * points, and rendering with a one-glyph test font. All of them rely on the standard shapes being
 * registered at static initialisation.
 */
#include "shapes/fsProjectiveText.h"

#include "base/fsStream.h"
#include "engine/FakeDocumentHost.h"
#include "engine/FakeShapeDocument.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsPlainXml.h"
#include "shapes/SquareFont.h"
#include "shapes/fsStandardShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::FakeShapeDocument;
using shapestest::SquareFace;
using shapestest::SquareFontFile;

// Building the const object below calls RegisterStandardShapes during static initialisation, so it
// runs before main starts any test.
struct Registered {
  Registered() { RegisterStandardShapes(); }
};
const Registered registered;

// Outline coordinates go in multiplied by U and come out divided by it, so 16 mm is 16 * 65536 =
// 1048576.
constexpr int32_t U = 65536; // one mm in 16.16

// Makes MutableOutline public, so a test can replace the outline with one chosen point before
// calling Warp.
class Bare : public TfsProjectiveText {
public:
  using TfsProjectiveText::MutableOutline;
};

// The size is asserted first so that the loop can index both vectors; each axis is compared within
// 1e-4 mm, and the corner index goes into the message.
void ExpectCorners(const TfsProjectiveText &text, const std::vector<TFloatPoint> &expected) {
  ASSERT_EQ(text.Corners().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(text.Corners()[i].X, expected[i].X, 1e-4) << "corner " << i;
    EXPECT_NEAR(text.Corners()[i].Y, expected[i].Y, 1e-4) << "corner " << i;
  }
}

// Checks the shape's box in document millimetres, each value within 1e-4.
void ExpectBox(const TfsShape &shape, float left, float top, float width, float height) {
  EXPECT_NEAR(shape.DocLeft(), left, 1e-4);
  EXPECT_NEAR(shape.DocTop(), top, 1e-4);
  EXPECT_NEAR(shape.DocWidth(), width, 1e-4);
  EXPECT_NEAR(shape.DocHeight(), height, 1e-4);
}

TEST(ProjectiveText, ANewTextHasItsCornersAtABoxOf40By30) {
  TfsProjectiveText text;
  EXPECT_FALSE(text.AutoSize());
  EXPECT_FALSE(text.Normalise());
  ExpectBox(text, 0, 0, 40, 30);
  ExpectCorners(text, {{0, 0}, {40, 0}, {0, 30}, {40, 30}});
  // Both side edges run from 0 to 30, so each is 30 tall and their mean is 30.
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 30) << "the mean of the edge heights";
}

// The text's cell of 16 x 10 mm spread over the corners.
TEST(ProjectiveText, PointsAreInterpolatedBetweenTheFourCorners) {
  // Corners holds eight numbers, x then y for each corner in the order top left, top right, bottom
  // left, bottom right. In is a point in millimetres inside the 16 x 10 cell, and Out is where it
  // should land.
  struct TCase {
    const char *Name;
    const char *Corners;
    std::pair<double, double> In, Out;
  };
  // In the slanted case the corners are (10,0), (50,0), (0,20) and (40,20), and the point (4,5)
  // sits at a quarter across and halfway down. The top edge at a quarter is (20,0) and the bottom
  // edge at a quarter is (10,20), so halfway between them gives (15,10).
  const TCase cases[] = {
      {"the cell's origin goes to the top left corner", "0 10 40 0 0 40 40 40", {0, 0}, {0, 10}},
      {"its right end to the top right", "0 10 40 0 0 40 40 40", {16, 0}, {40, 0}},
      {"its far corner to the bottom right", "0 10 40 0 0 40 40 40", {16, 10}, {40, 40}},
      // top (20, 5), bottom (20, 40)
      {"its middle between the edges' middles", "0 10 40 0 0 40 40 40", {8, 5}, {20, 22.5}},
      {"a quarter along a slanted box", "10 0 50 0 0 20 40 20", {4, 5}, {15, 10}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Bare text;
    text.SetPropertyByName("Corners", c.Corners);
    // One contour holding one point, converted from millimetres to 16.16.
    text.MutableOutline() = {{{int32_t(c.In.first * U), int32_t(c.In.second * U)}}};
    // The cell size is also passed in 16.16, as 16 mm by 10 mm.
    text.Warp(16 * U, 10 * U);
    const TfsOutlinePoint p = text.Outline()[0][0];
    EXPECT_NEAR(p.X / double(U), c.Out.first, 1e-4);
    EXPECT_NEAR(p.Y / double(U), c.Out.second, 1e-4);
  }
  // Fewer than four corners, or no size: nothing to stretch over.
  Bare text;
  text.SetPropertyByName("Corners", "0 0 40 0 0 30");
  EXPECT_EQ(text.Corners().size(), 3u);
  // With only three corners the font height comes out as 0.
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 0);
  text.MutableOutline() = {{{3 * U, 4 * U}}};
  text.Warp(16 * U, 10 * U);
  // The point comes back exactly as it went in, still at (3,4) mm.
  EXPECT_EQ(text.Outline()[0][0], (TfsOutlinePoint{3 * U, 4 * U}));
}

TEST(ProjectiveText, ResizingTheBoxOrTheFontHeightScalesTheCorners) {
  struct TCase {
    const char *Name;
    void (*Change)(TfsProjectiveText &);
    float Width, Height;
    std::vector<TFloatPoint> Corners;
  };
  const TCase cases[] = {
      {"wider",
       [](TfsProjectiveText &t) { t.SetBounds(5, 5, 80, 30); },
       80,
       30,
       {{0, 0}, {80, 0}, {0, 30}, {80, 30}}},
      {"taller",
       [](TfsProjectiveText &t) { t.SetBounds(5, 5, 40, 45); },
       40,
       45,
       {{0, 0}, {40, 0}, {0, 45}, {40, 45}}},
      {"a font twice as high",
       [](TfsProjectiveText &t) { t.SetFontHeight(60); },
       80,
       60,
       {{0, 0}, {80, 0}, {0, 60}, {80, 60}}},
      {"a font of no height is refused",
       [](TfsProjectiveText &t) { t.SetFontHeight(0); },
       40,
       30,
       {{0, 0}, {40, 0}, {0, 30}, {40, 30}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TfsProjectiveText text;
    // Every case starts from a 40 x 30 box at (5,5); the corners are relative to the box's origin,
    // so they begin at (0,0) and not at (5,5).
    text.SetBounds(5, 5, 40, 30);
    c.Change(text);
    ExpectBox(text, 5, 5, c.Width, c.Height);
    ExpectCorners(text, c.Corners);
    // In every case the font height ends up equal to the box height.
    EXPECT_NEAR(text.GetFontHeight(), c.Height, 1e-4);
  }
}

TEST(ProjectiveText, HandlesSitOnTheCornersAndBesideTheRightEdge) {
  TfsProjectiveText text;
  text.SetPropertyByName("Corners", "0 10 40 0 0 30 40 40");
  text.PrepareHandles();
  const TfsHandlePainter &p = text.HandlePainter();
  ASSERT_EQ(p.Handles().size(), 5u);
  // The fifth handle lies 3% of 40 beyond x = 40, at 41.2, and halfway down the right edge, which
  // runs from y 0 to 40.
  const float expected[5][2] = {{0, 10}, {40, 0}, {0, 30}, {40, 40}, {40 + 0.03f * 40, 20}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.Handles()[size_t(i)].Kind, i < 4 ? hkPoint : hkRotate);
    EXPECT_NEAR(p.Handles()[size_t(i)].X, expected[i][0], 1e-4);
    EXPECT_NEAR(p.Handles()[size_t(i)].Y, expected[i][1], 1e-4);
  }
  // The drag lines have hit kind hkNone, so they are drawn but cannot be grabbed.
  ASSERT_EQ(p.Lines().size(), 4u) << "the outline between the corners";
  for (const TfsDragLine &l : p.Lines())
    EXPECT_EQ(l.HitKind, hkNone);

  text.SetMirrored(true);
  text.PrepareHandles();
  // Mirrored across the 40 mm width, the first corner's x of 0 is drawn at 40 - 0 = 40.
  EXPECT_NEAR(text.HandlePainter().Handles()[0].X, 40, 1e-4) << "drawn where the corner shows";
  text.SetAllowRotate(false);
  text.PrepareHandles();
  // Turning off rotation drops the rotate handle, leaving the four corner handles.
  EXPECT_EQ(text.HandlePainter().Handles().size(), 4u);
}

// Through a document: the top right corner dragged up by 10 mm by its
// handle, then the drag taken back.
TEST(ProjectiveText, DraggingTheTopRightCornerUpRaisesTheFontHeightByHalfOfIt) {
  TFakeDocumentHost host;
  TfsDocument doc(&host);
  TMemoryStream fonts(SquareFontFile());
  // Loading the font is what gives the text a non-empty outline to compare.
  doc.FontManager().LoadFonts(fonts);
  doc.SetViewMapping({0, 0, 4});
  doc.SetViewStyle(vsNormal);
  auto owned = std::make_unique<TfsProjectiveText>();
  TfsProjectiveText *text = owned.get();
  text->SetFontName(SquareFace);
  text->SetText(u"##");
  doc.AddShape(std::move(owned));
  text->SetBounds(20, 30, 40, 30);
  text->SetSelected(true);
  ASSERT_FALSE(text->Outline().empty());
  // A copy of the outline, used to check that undo restores it exactly.
  const TfsContours before = text->Outline();

  // Turns page millimetres into screen pixels, rounded to the nearest pixel.
  auto screen = [&](float x, float y) {
    const TFloatPoint p = doc.CurrentPage()->LocalToScreen({x, y});
    return TPoint{int32_t(std::lrint(p.X)), int32_t(std::lrint(p.Y))};
  };
  // The box spans x 20 to 60, so (60,30) is its top right corner and (60,20) lies 10 mm above it.
  const TPoint from = screen(60, 30), to = screen(60, 20);
  doc.MouseDown(mbLeft, ssLeft, from);
  for (int i = 1; i <= 4; ++i)
    doc.MouseMove(ssLeft, {from.X, from.Y + (to.Y - from.Y) * i / 4});
  doc.MouseUp(mbLeft, ssLeft, to);

  // After the drag the left edge runs from 10 to 40 in local coordinates, 30 tall, and the right
  // edge from 0 to 40, 40 tall; their mean is 35, which is 5 more than before.
  EXPECT_NEAR(text->GetFontHeight(), 35, 1e-4);
  // The box grows upward to a top of 20, so the corners that did not move shift 10 mm down in
  // local coordinates.
  ExpectBox(*text, 20, 20, 40, 40);
  ExpectCorners(*text, {{0, 10}, {40, 0}, {0, 40}, {40, 40}});
  EXPECT_NE(text->Outline(), before) << "the text follows its corners";

  doc.Undo();
  ExpectBox(*text, 20, 30, 40, 30);
  ExpectCorners(*text, {{0, 0}, {40, 0}, {0, 30}, {40, 30}});
  EXPECT_EQ(text->Outline(), before);
}

// The corners are written as four Point children ahead of ClassName and the other keys.
TEST(ProjectiveText, PointsAreWrittenBeforeEveryOtherKeyAndReadInOrder) {
  TfsProjectiveText text;
  text.SetPropertyByName("Corners", "1 2 41 0 0 30.5 40 31");
  TPlainXml xml("Shape");
  text.SaveToXml(*xml.Root());
  const TXmlNode &root = *xml.Root();
  ASSERT_GT(root.ChildCount(), 5);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(root.Child(i)->Name(), "Point") << i;
  EXPECT_EQ(root.Child(4)->Name(), "ClassName");
  // Searching for Point from index 4 onward must find nothing.
  EXPECT_EQ(root.IndexOfChild("Point", 4), -1) << "four points only";
  EXPECT_FLOAT_EQ(root.Child(2)->LoadFloat("Y", -1.0f), 30.5f);
  // A whole number is written without decimals, so the X of 1 is stored as "1".
  EXPECT_EQ(root.Child(0)->FindChild("X")->Text(), "1");

  // A fifth point is not a corner.
  TXmlNode *extra = xml.Root()->NewChild("Point");
  // The appended fifth Point has an X of 99; loading must ignore it and keep the first four as the
  // corners.
  extra->StoreFloat("X", 99.0f, 0.0f);
  TfsProjectiveText copy;
  copy.LoadFromXml(xml.Root());
  ExpectCorners(copy, {{1, 2}, {41, 0}, {0, 30.5f}, {40, 31}});
  // Saved twice into the same node, the points stay first and single.
  copy.SaveToXml(*xml.Root());
  int points = 0;
  for (int i = 0; i < xml.Root()->ChildCount(); ++i)
    points += xml.Root()->Child(i)->Name() == "Point";
  EXPECT_EQ(points, 4);
  EXPECT_EQ(xml.Root()->Child(0)->Name(), "Point");
}

TEST(ProjectiveText, TheTextIsDrawnInsideItsCorners) {
  // A fake document whose DocumentFonts returns the loaded test font, so the text can lay out its
  // glyph.
  class FontDocument : public FakeShapeDocument {
  public:
    TfsFontManager Fonts;
    TfsFontManager *DocumentFonts() override { return &Fonts; }
  } doc;
  TMemoryStream file(SquareFontFile());
  doc.Fonts.LoadFonts(file);
  TfsProjectiveText text;
  text.SetFontName(SquareFace);
  text.SetText(u"#");
  text.SetDocument(&doc);
  // The 8 x 10 mm cell over the whole box: its square spans 5 to 35 mm
  // across and 3 to 24 mm down.
  constexpr float Dpm = 4;
  TBitmap32 page;
  // 160 x 120 pixels at 4 pixels per mm covers the 40 x 30 mm box.
  page.SetSize(160, 120);
  page.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(text, page, FloatRect(0, 0, 40, 30), context, false);
  // A pixel counts as dark when its low byte, one colour channel, is below 0x40; millimetres are
  // scaled by Dpm and truncated.
  auto dark = [&](float x, float y) {
    return (page.GetPixel(int32_t(x * Dpm), int32_t(y * Dpm)) & 0xFF) < 0x40;
  };
  EXPECT_TRUE(dark(6, 4));
  EXPECT_TRUE(dark(34, 23));
  // These four probes sit just outside the square on each side: x 3 is left of 5, x 37 is right of
  // 35, y 1.5 is above 3 and y 26 is below 24.
  EXPECT_FALSE(dark(3, 4));
  EXPECT_FALSE(dark(37, 23));
  EXPECT_FALSE(dark(20, 1.5f));
  EXPECT_FALSE(dark(20, 26));
  text.SetDocument(nullptr);
}

} // namespace
