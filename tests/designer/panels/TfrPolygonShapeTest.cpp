/*
 * Drives the polygon, rounded-rectangle and line property panels through the PanelTest fixture and
 * checks what reaches each selected shape. Each test adds shapes and passes them to Select. It
 * then sends control events by name (CheckChanged, ColourChosen, SliderMoved with SliderReleased,
 * FieldLeft, ItemChosen) and reads the results back from the shapes, or from the controls through
 * C. The panel title follows the first shape in the selection, and selecting again reloads the
 * controls from the shapes. Writes to PolygonDefaults are global state, so the fixture puts them
 * back after every test.
 */
#include "designer/panels/TfrPolygonShape.h"
#include "designer/panels/PanelFixture.h"
#include "designer/panels/TfrLineShape.h"
#include "designer/panels/TfrRoundRectShape.h"

#include "designer/TPolygonDefaults.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsPolygonShape.h"

using testsupport::PanelTest;

class PolygonPanels : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    // A copy taken after the base setup, so TearDown can assign it back through the reference
    // PolygonDefaults returns; without it one test's fill and outline choices would reach shapes
    // made in the next.
    Saved = PolygonDefaults();
  }
  void TearDown() override { PolygonDefaults() = Saved; }
  TPolygonDefaults Saved;
};

// Each control into both polygons and into the defaults of new shapes; the
// plain shape selected beside them takes only what every shape has.
TEST_F(PolygonPanels, FillAndOutlineGoIntoEveryPolygonAndTheDefaults) {
  TfrPolygonShape panel;
  auto &rect = Add<TfsRectangleShape>();
  auto &ellipse = Add<TfsEllipseShape>();
  auto &plain = Add<TfsShape>();
  Select(panel, {&rect, &ellipse, &plain});
  // The title counts all three shapes, the plain one included, but is named after the first, a
  // rectangle.
  EXPECT_EQ(panel.Title(), "Rectangles (3 items)");

  panel.CheckChanged("chbUseFill", false);
  panel.ColourChosen("cpbFillColor", 0x00FF00);
  // The alpha is set by a move followed by a release, the pair a mouse drag sends.
  panel.SliderMoved("trbFillAlpha", 100);
  panel.SliderReleased("trbFillAlpha");
  panel.CheckChanged("chbUseOutline", false);
  panel.ColourChosen("cpbOutlineColor", 0x123456);
  panel.FieldLeft("edOutlineWidth", "2.5");
  panel.FieldLeft("edWidth", "33");
  for (TfsPolygonShape *p :
       {static_cast<TfsPolygonShape *>(&rect), static_cast<TfsPolygonShape *>(&ellipse)}) {
    EXPECT_FALSE(p->UseFill());
    EXPECT_EQ(p->FillColor(), 0x00FF00);
    EXPECT_EQ(p->FillAlpha(), 100);
    EXPECT_FALSE(p->UseOutline());
    EXPECT_EQ(p->OutlineColor(), 0x123456);
    EXPECT_FLOAT_EQ(p->OutlineWidth(), 2.5f);
    EXPECT_FLOAT_EQ(p->DocWidth(), 33);
  }
  // The plain shape is no polygon, so only the size reaches it; its fill is not checked.
  EXPECT_FLOAT_EQ(plain.DocWidth(), 33) << "the size is every shape's";
  const TPolygonDefaults &d = PolygonDefaults();
  EXPECT_FALSE(d.UseFill);
  EXPECT_EQ(d.FillColor, 0x00FF00);
  EXPECT_EQ(d.FillAlpha, 100);
  EXPECT_FALSE(d.UseOutline);
  EXPECT_EQ(d.OutlineColor, 0x123456);
  EXPECT_FLOAT_EQ(d.OutlineWidth, 2.5f);
  // A new shape gets them.
  TfsRectangleShape fresh;
  // ApplyTo is how the stored defaults reach a shape the panel never saw.
  d.ApplyTo(fresh);
  EXPECT_EQ(fresh.FillColor(), 0x00FF00);

  // Selecting the ellipse alone reloads the controls from it, so the values written above come
  // back as label, text and check state.
  Select(panel, {&ellipse});
  EXPECT_EQ(panel.Title(), "Ellipse");
  EXPECT_EQ(C(panel, "trbFillAlpha").Label, "100");
  EXPECT_EQ(C(panel, "edOutlineWidth").Text, "2.5");
  EXPECT_FALSE(C(panel, "chbUseFill").Checked);
}

TEST_F(PolygonPanels, TitlesFollowTheFocusedShapesClass) {
  struct TCase {
    std::function<TfsShape &(PolygonPanels &)> Make;
    const char *One, *Two;
  };
  const TCase cases[] = {
      {[](PolygonPanels &t) -> TfsShape & { return t.Add<TfsEllipseShape>(); }, "Ellipse",
       "Ellipses (2 items)"},
      {[](PolygonPanels &t) -> TfsShape & { return t.Add<TfsPolygonShape>(); }, "Polygon Shape",
       "Polygon Shapes (2 items)"},
      {[](PolygonPanels &t) -> TfsShape & { return t.Add<TfsRoundRectShape>(); },
       "Rounded Rectangle", "Rounded Rectangles (2 items)"},
  };
  for (const TCase &c : cases) {
    TfrPolygonShape panel;
    // The shape made first is selected first and so names both titles; the rectangle only adds to
    // the count.
    TfsShape &first = c.Make(*this);
    TfsShape &other = Add<TfsRectangleShape>();
    Select(panel, {&first});
    EXPECT_EQ(panel.Title(), c.One);
    Select(panel, {&first, &other});
    EXPECT_EQ(panel.Title(), c.Two);
  }
}

TEST_F(PolygonPanels, PreserveAspectLocksTheCurrentRatio) {
  TfrPolygonShape panel;
  auto &rect = Add<TfsRectangleShape>(0, 0, 30, 10);
  Select(panel, {&rect});
  panel.CheckChanged("chbPreserveAspect", true);
  EXPECT_TRUE(rect.PreserveAspect());
  // 30 wide by 10 high gives the ratio 3, taken when the box is checked.
  EXPECT_FLOAT_EQ(rect.AspectRatio(), 3);
  panel.FieldLeft("edHeight", "20");
  // With the ratio locked, a height of 20 makes the width 20 x 3 = 60.
  EXPECT_FLOAT_EQ(rect.DocWidth(), 60);
}

TEST_F(PolygonPanels, RoundedCornersOfEveryRoundedRectangle) {
  TfrRoundRectShape panel;
  auto &a = Add<TfsRoundRectShape>();
  auto &b = Add<TfsRoundRectShape>();
  auto &rect = Add<TfsRectangleShape>();
  Select(panel, {&a, &b, &rect});
  EXPECT_EQ(panel.Title(), "Rounded Rectangles (3 items)");
  panel.FieldLeft("edCornerWidth", "4");
  // A negative corner height is clamped to 0 rather than refused.
  panel.FieldLeft("edCornerHeight", "-3");
  EXPECT_FLOAT_EQ(a.CornerWidth(), 4);
  EXPECT_FLOAT_EQ(b.CornerWidth(), 4);
  EXPECT_FLOAT_EQ(a.CornerHeight(), 0) << "clamped";
  panel.CheckChanged("chbUseFill", false);
  // TfrRoundRectShape still carries the polygon controls, so the plain rectangle in the selection
  // takes the fill change.
  EXPECT_FALSE(rect.UseFill()) << "the polygon controls reach every polygon";
}

TEST_F(PolygonPanels, LinesComparesTheirWidthAndEachArrowsStyle) {
  TfrLineShape panel;
  auto &a = Add<TfsLineShape>();
  auto &b = Add<TfsLineShape>();
  a.Arrow(0).SetStyle(asArrow);
  b.Arrow(0).SetStyle(asOval);
  a.Arrow(1).SetStyle(asDiamond);
  b.Arrow(1).SetStyle(asDiamond);
  a.SetLineWidth(1);
  b.SetLineWidth(2);
  Select(panel, {&a, &b});
  EXPECT_EQ(panel.Title(), "Line shapes (2 items)");
  // The first arrows differ (arrow, oval), so the combo shows no item; the second arrows are both
  // diamonds, so that item is shown.
  EXPECT_EQ(C(panel, "cbbArrow1Style").Index, -1);
  EXPECT_EQ(C(panel, "cbbArrow2Style").Index, int(asDiamond));
  EXPECT_EQ(C(panel, "cbbArrow2Style").Items.at(asDiamond), "Diamond");
  // Line widths 1 and 2 differ, so the field is left empty.
  EXPECT_EQ(C(panel, "edLineWidth").Text, "");

  panel.ItemChosen("cbbArrow1Style", asStealthArrow);
  panel.FieldLeft("edArrow1Width", "3");
  panel.FieldLeft("edArrow2Length", "5");
  panel.FieldLeft("edLineWidth", "0.5");
  // An index past the end of the list leaves every second arrow a diamond, as the loop checks.
  panel.ItemChosen("cbbArrow2Style", 99); // no such item
  for (TfsLineShape *l : {&a, &b}) {
    EXPECT_EQ(l->Arrow(0).Style(), asStealthArrow);
    EXPECT_FLOAT_EQ(l->Arrow(0).Width(), 3);
    EXPECT_FLOAT_EQ(l->Arrow(1).Length(), 5);
    EXPECT_EQ(l->Arrow(1).Style(), asDiamond);
    EXPECT_FLOAT_EQ(l->LineWidth(), 0.5f);
  }
  Select(panel, {&b});
  EXPECT_EQ(panel.Title(), "Line shape");
  // With b alone, its first arrow, set to the stealth arrow above, is shown.
  EXPECT_EQ(C(panel, "cbbArrow1Style").Index, int(asStealthArrow));
}
