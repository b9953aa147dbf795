/*
 * Checks the general shape panel TfrShape: its position, size, angle and opacity controls, how
 * each write reaches every selected shape, and how writes enter the document's undo history. A
 * typed value goes through FieldLeft, which parses and clamps it and writes it to all shapes as
 * one undo step. Text that is no number throws EConvertError instead and leaves the shapes and the
 * update brackets as they were. Loading shows a value only where all shapes agree, else an empty
 * field, and the focused shape comes first in the panel's list. Follow keeps the panel refreshed
 * from document changes without recording anything, and changes sent while the panel loads are
 * ignored.
 */
#include "designer/panels/TfrShape.h"
#include "designer/panels/PanelFixture.h"
#include "designer/panels/TfrEffectBase.h"

#include "base/fsError.h"
#include "shapes/fsPolygonShape.h"

#include <cmath>

using testsupport::PanelTest;

namespace {

// A snapshot of the five values one undo must bring back.
struct TBox {
  float Left, Top, Width, Height, Angle;
};
TBox BoxOf(const TfsShape &s) {
  return {s.DocLeft(), s.DocTop(), s.DocWidth(), s.DocHeight(), s.DocAngle()};
}
// The midpoint of the parent bounds, used to show that a rotation leaves each shape's centre where
// it was.
TFloatPoint CentreOf(const TfsShape &s) {
  const TFloatRect b = s.GetParentBounds(false);
  return {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
}

} // namespace

class ShapePanel : public PanelTest {
protected:
  // One panel per test; Select points it at the shapes.
  TfrShape Panel;
};

// What a value typed into each field does to all three selected shapes, and
// that one undo takes it back from all of them.
TEST_F(ShapePanel, ATypedValueGoesIntoEveryShapeAsOneUndoStep) {
  struct TCase {
    const char *Control, *Typed;
    float (TfsShape::*Property)() const;
    float Expected;
  };
  // "4,5" shows a comma is read as the decimal point too; 1e9 is clamped to 10000; a width or
  // height of 0 or below becomes PanelMinSize; -90 wraps to 270; 720 is clamped to 360, a full
  // turn, and so reads as 0.
  const TCase cases[] = {
      {"edLeft", "12.5", &TfsShape::DocLeft, 12.5f},
      {"edTop", "-7", &TfsShape::DocTop, -7},
      {"edWidth", "30", &TfsShape::DocWidth, 30},
      {"edHeight", "4,5", &TfsShape::DocHeight, 4.5f},
      {"edLeft", "1e9", &TfsShape::DocLeft, 10000},        // clamped
      {"edWidth", "0", &TfsShape::DocWidth, PanelMinSize}, // never zero
      {"edHeight", "-5", &TfsShape::DocHeight, PanelMinSize},
      {"edAngle", "10", &TfsShape::DocAngle, 10},
      {"edAngle", "-90", &TfsShape::DocAngle, 270},
      {"edAngle", "720", &TfsShape::DocAngle, 0}, // clamped to 360, a full turn
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Control) + " <- " + c.Typed);
    // A fresh page for each case, so the undo count starts at zero and the final check proves one
    // step held all three changes.
    Doc.ClearPages();
    Doc.AddPage();
    TfsShape *shapes[] = {&Add<TfsRectangleShape>(10, 10, 20, 10),
                          &Add<TfsEllipseShape>(40, 5, 8, 8), &Add<TfsShape>(0, 30, 15, 5)};
    Select(Panel, {shapes[0], shapes[1], shapes[2]});
    TBox before[3];
    for (int i = 0; i < 3; ++i)
      before[i] = BoxOf(*shapes[i]);
    Panel.FieldLeft(c.Control, c.Typed);
    for (TfsShape *s : shapes)
      EXPECT_NEAR((s->*c.Property)(), c.Expected, 1e-4);
    Doc.Undo();
    for (int i = 0; i < 3; ++i) {
      const TBox b = BoxOf(*shapes[i]);
      EXPECT_FLOAT_EQ(b.Left, before[i].Left);
      EXPECT_FLOAT_EQ(b.Top, before[i].Top);
      EXPECT_FLOAT_EQ(b.Width, before[i].Width);
      EXPECT_FLOAT_EQ(b.Height, before[i].Height);
      EXPECT_FLOAT_EQ(b.Angle, before[i].Angle);
    }
    EXPECT_EQ(Doc.UndoCount(), 0) << "one step took back everything";
  }
}

TEST_F(ShapePanel, WhatIsNoNumberChangesNothingAndSaysWhy) {
  auto &a = Add<TfsRectangleShape>(10, 10, 20, 10);
  auto &b = Add<TfsRectangleShape>(30, 10, 20, 10);
  Select(Panel, {&a, &b});
  try {
    // A unit suffix makes the text no number, and the error quotes the text.
    Panel.FieldLeft("edWidth", "12mm");
    FAIL() << "no error";
  } catch (const EConvertError &e) {
    EXPECT_STREQ(e.what(), "'12mm' is not a valid floating point value");
  }
  // Empty or whitespace-only text is no error: it is skipped and writes nothing.
  for (const char *typed : {"", "   ", "\t"})
    Panel.FieldLeft("edWidth", typed);
  // The words nan and inf are refused like any other non-number.
  EXPECT_THROW(Panel.FieldLeft("edLeft", "nan"), EConvertError);
  EXPECT_THROW(Panel.FieldLeft("edLeft", "inf"), EConvertError);
  EXPECT_FLOAT_EQ(a.DocWidth(), 20);
  EXPECT_FLOAT_EQ(b.DocWidth(), 20);
  EXPECT_FLOAT_EQ(a.DocLeft(), 10);
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_EQ(Doc.UpdateCount(), 0) << "every bracket closed";
  // The panel still works afterwards.
  Panel.FieldLeft("edWidth", "25");
  EXPECT_FLOAT_EQ(b.DocWidth(), 25);
}

TEST_F(ShapePanel, DifferingValuesShowEmptyFieldsAndVariousOpacity) {
  auto &a = Add<TfsRectangleShape>(10, 10, 20, 10);
  auto &b = Add<TfsRectangleShape>(10, 10, 20, 10);
  a.RotateAboutCentre(30);
  b.RotateAboutCentre(45);
  // Setting 20 x 10 again after the rotation makes the sizes agree, so only the angles and the
  // alphas differ.
  a.SetBounds(a.DocLeft(), a.DocTop(), 20, 10);
  b.SetMasterAlpha(128);
  Select(Panel, {&a, &b});
  EXPECT_EQ(Panel.Title(), "Standard shapes (2 items)");
  EXPECT_EQ(C(Panel, "edAngle").Text, "");
  EXPECT_EQ(C(Panel, "edWidth").Text, "20.0");
  EXPECT_EQ(C(Panel, "edHeight").Text, "10.0");
  // The alphas are 255 and 128, so the label says Various while the slider stands at a's 255,
  // shown as 100.
  EXPECT_EQ(C(Panel, "trbAlpha").Label, "Various");
  EXPECT_EQ(C(Panel, "trbAlpha").Position, 100) << "the focused shape's value";

  // 10 degrees for both about their own centres, one undo back.
  const TFloatPoint ca = CentreOf(a), cb = CentreOf(b);
  // Both shapes take the same angle, each turned about its own centre, as the centre checks below
  // show.
  Panel.FieldLeft("edAngle", "10");
  for (TfsShape *s : {static_cast<TfsShape *>(&a), static_cast<TfsShape *>(&b)})
    EXPECT_FLOAT_EQ(s->DocAngle(), 10);
  EXPECT_NEAR(CentreOf(a).X, ca.X, 1e-3);
  EXPECT_NEAR(CentreOf(a).Y, ca.Y, 1e-3);
  EXPECT_NEAR(CentreOf(b).X, cb.X, 1e-3);
  Doc.Undo();
  // One undo returns each shape to its own former angle, not a shared one.
  EXPECT_FLOAT_EQ(a.DocAngle(), 30);
  EXPECT_FLOAT_EQ(b.DocAngle(), 45);

  // One shape: the singular title and every value.
  Select(Panel, {&b});
  EXPECT_EQ(Panel.Title(), "Standard shape");
  EXPECT_EQ(C(Panel, "edAngle").Text, "45.0");
  // 128 of 255 shows as 50%.
  EXPECT_EQ(C(Panel, "trbAlpha").Label, "50%");
}

TEST_F(ShapePanel, TheFocusedShapeComesFirstAndTheListIsThePagesSelection) {
  auto &a = Add<TfsShape>(1, 1, 5, 5);
  auto &b = Add<TfsShape>(2, 2, 5, 5);
  auto &c = Add<TfsShape>(3, 3, 5, 5);
  c.SetMasterAlpha(128);
  Doc.ClearSelection();
  a.SetSelected(true);
  c.SetSelected(true);
  Doc.SetFocusShape(&c);
  // SetDocument takes the selection from the document itself: the focused c first, then a; b is
  // not selected and is left out.
  Panel.SetDocument(&Doc);
  ASSERT_EQ(Panel.ShapeCount(), 2);
  EXPECT_EQ(Panel.Shapes(0), &c);
  EXPECT_EQ(Panel.Shapes(1), &a);
  // Indexes outside 0..ShapeCount-1 give nullptr rather than failing.
  EXPECT_EQ(Panel.Shapes(2), nullptr);
  EXPECT_EQ(Panel.Shapes(-1), nullptr);
  // The focused shape's value where the shapes differ.
  EXPECT_EQ(C(Panel, "trbAlpha").Position, 50);
  // The lefts 1 and 3 differ, so the field is empty; the widths are both 5.
  EXPECT_EQ(C(Panel, "edLeft").Text, "");
  EXPECT_EQ(C(Panel, "edWidth").Text, "5.0");
  (void)b;
  Panel.SetDocument(nullptr);
  EXPECT_EQ(Panel.ShapeCount(), 0);
  // With no document there are no shapes, so the typed value goes nowhere.
  Panel.FieldLeft("edLeft", "50"); // nothing to change
  EXPECT_FLOAT_EQ(c.DocLeft(), 3);
}

TEST_F(ShapePanel, FollowsTheDocumentWithoutWritingBack) {
  auto &a = Add<TfsRectangleShape>(12.34f, 10, 20, 10);
  Select(Panel, {&a});
  Follow(Panel);
  // 12.34 is shown to one decimal.
  EXPECT_EQ(C(Panel, "edLeft").Text, "12.3");
  // Passing through the field keeps the value the field rounds.
  Panel.FieldLeft("edLeft", "12.3");
  // Typing the text already shown writes nothing, so the stored 12.34 is not cut to 12.3 and no
  // undo step is made.
  EXPECT_FLOAT_EQ(a.DocLeft(), 12.34f);
  EXPECT_EQ(Doc.UndoCount(), 0);
  // A handle drag, an undo: the panel shows them and records nothing.
  a.SetBounds(40, 10, 20, 10);
  EXPECT_EQ(C(Panel, "edLeft").Text, "40.0");
  // The count taken after the bounds change lets the check below show that the panel, refreshed by
  // the drag and by the undo, added no step of its own.
  const int recorded = Doc.UndoCount();
  Doc.Undo();
  EXPECT_EQ(C(Panel, "edLeft").Text, "12.3");
  EXPECT_FLOAT_EQ(a.DocLeft(), 12.34f);
  EXPECT_EQ(Doc.UndoCount(), recorded - 1);
}

TEST_F(ShapePanel, ALockedAspectKeepsTheOtherSideInStep) {
  auto &a = Add<TfsRectangleShape>(0, 0, 20, 10);
  a.SetPreserveAspect(true);
  Select(Panel, {&a});
  // With the aspect kept, width 40 on 20 x 10 makes the height 20; then height 5 makes the width
  // 10.
  Panel.FieldLeft("edWidth", "40");
  EXPECT_FLOAT_EQ(a.DocWidth(), 40);
  EXPECT_FLOAT_EQ(a.DocHeight(), 20);
  Panel.FieldLeft("edHeight", "5");
  EXPECT_FLOAT_EQ(a.DocWidth(), 10);
}

TEST_F(ShapePanel, DraggingTheOpacitySliderIsOneUndoStep) {
  auto &a = Add<TfsRectangleShape>();
  Select(Panel, {&a});
  Follow(Panel);
  // Fifty moves and one release: only the release closes the step.
  for (int p = 99; p >= 50; --p)
    Panel.SliderMoved("trbAlpha", p);
  Panel.SliderReleased("trbAlpha");
  EXPECT_EQ(a.MasterAlpha(), 128) << "round(127.5), halves to even";
  EXPECT_EQ(C(Panel, "trbAlpha").Label, "50%");
  Doc.Undo();
  EXPECT_EQ(a.MasterAlpha(), 255);
  EXPECT_EQ(Doc.UndoCount(), 0);

  // Three shapes dragged: one step too; a second drag is a step of its own.
  auto &b = Add<TfsEllipseShape>();
  auto &c = Add<TfsShape>();
  Select(Panel, {&a, &b, &c});
  for (int p : {90, 70, 40})
    Panel.SliderMoved("trbAlpha", p);
  Panel.SliderReleased("trbAlpha");
  for (int p : {30, 20})
    Panel.SliderMoved("trbAlpha", p);
  // The second release closes a second step, so two undos are needed: 20% of 255 is 51 and 40% is
  // 102.
  Panel.SliderReleased("trbAlpha");
  for (TfsShape *s :
       {static_cast<TfsShape *>(&a), static_cast<TfsShape *>(&b), static_cast<TfsShape *>(&c)})
    EXPECT_EQ(s->MasterAlpha(), 51);
  Doc.Undo();
  for (TfsShape *s :
       {static_cast<TfsShape *>(&a), static_cast<TfsShape *>(&b), static_cast<TfsShape *>(&c)})
    EXPECT_EQ(s->MasterAlpha(), 102);
  Doc.Undo();
  for (TfsShape *s :
       {static_cast<TfsShape *>(&a), static_cast<TfsShape *>(&b), static_cast<TfsShape *>(&c)})
    EXPECT_EQ(s->MasterAlpha(), 255);
}

TEST_F(ShapePanel, ArrowsStepFromTheShownValue) {
  auto &a = Add<TfsRectangleShape>(0, 0, 20, 10);
  a.RotateAboutCentre(12.7f);
  Select(Panel, {&a});
  Follow(Panel);
  // 12.7 is shown as 13, and the step adds 1 to that shown value, not to 12.7.
  Panel.FieldStepped("edAngle", 1);
  EXPECT_FLOAT_EQ(a.DocAngle(), 14) << "from the angle rounded to a whole degree";
  Panel.FieldStepped("edWidth", -3);
  EXPECT_FLOAT_EQ(a.DocWidth(), 17);
  // A step that would go below the minimum is clamped to PanelMinSize.
  Panel.FieldStepped("edWidth", -100);
  EXPECT_FLOAT_EQ(a.DocWidth(), PanelMinSize);
}

TEST_F(ShapePanel, ChangesWhileLoadingAreIgnored) {
  auto &a = Add<TfsRectangleShape>(0, 0, 20, 10);
  // A window that answers every load with its widgets' change signals.
  Panel.OnUpdate = [](TfrBase &p) { EXPECT_FALSE(p.Updating()); };
  Select(Panel, {&a});
  // TEcho's Update sends a width and an opacity change while the panel is still loading, as a
  // window whose widgets signal on each load would; none of them may reach the shape or the undo
  // history.
  struct TEcho : TfrShape {
    void Update() override {
      TfrShape::Update();
      FieldLeft("edWidth", "99");
      SliderMoved("trbAlpha", 10);
    }
  } echo;
  Select(echo, {&a});
  EXPECT_FLOAT_EQ(a.DocWidth(), 20);
  EXPECT_EQ(a.MasterAlpha(), 255);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(ShapePanel, EffectPageMirrorsAndFlipsEveryShape) {
  TfrEffectBase effects;
  auto &a = Add<TfsRectangleShape>();
  auto &b = Add<TfsShape>();
  Select(effects, {&a, &b});
  EXPECT_EQ(effects.Title(), "Shape Effects (2 items)");
  // Both flags reach the plain shape as well as the rectangle.
  effects.CheckChanged("chbMirrored", true);
  effects.CheckChanged("chbFlipped", true);
  EXPECT_TRUE(a.Mirrored() && b.Mirrored());
  EXPECT_TRUE(a.Flipped() && b.Flipped());
  Select(effects, {&b});
  EXPECT_EQ(effects.Title(), "Shape Effects");
  // Selecting b alone reloads the check box from it.
  EXPECT_TRUE(C(effects, "chbMirrored").Checked);
}
