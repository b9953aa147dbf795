/*
 * Tests interactive editing on TfsDocument and the line editor. The fixture maps the view with its
 * corner at the origin at four pixels per millimetre, At turns a shape-local point into the client
 * pixel under it, and Drag replays a press, evenly spaced moves and a release as the view would
 * send them. The tests cover handle hits and cursors, resizing, rotation snapping, the move
 * threshold, copy drags, rubber bands, insert modes, in-place editing and the routing of keys and
 * mouse, painting of handles and XOR outlines, grid snapping, drag and drop, hints, nudging and
 * view keys. The last two tests drive TfsLineEdit directly.
 */
#include "FakeDocumentHost.h"
#include "engine/fsDocument.h"
#include "engine/fsHandles.h"
#include "engine/fsLineEdit.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// At this scale 40 mm is 160 pixels and 1 mm is 4 pixels.
constexpr float Scale = 4; // pixels per mm

// A shape that keeps what in-place editing sent it.
class TEditableShape : public TfsShape {
public:
  // Each override records what it got instead of editing, so a test can see exactly which keys,
  // characters, presses and endings reached the shape.
  void Edit() override { ++Edits; }
  void EditKeyDown(uint16_t &key, TShiftState) override { Keys.push_back(key); }
  void EditKeyUp(uint16_t &key, TShiftState) override { Released.push_back(key); }
  void EditKeyPress(char16_t &key) override { Chars.push_back(key); }
  void EditMouseDown(TMouseButton, TShiftState, const TPoint &p) override { Presses.push_back(p); }
  void EndEdit(bool accepted) override { Ended.push_back(accepted); }
  int Edits = 0;
  std::vector<uint16_t> Keys, Released;
  std::u16string Chars;
  std::vector<TPoint> Presses;
  std::vector<bool> Ended;
};

class EditingTest : public ::testing::Test {
protected:
  EditingTest() : Doc(&Host) {
    Doc.SetViewMapping({0, 0, Scale});
    Doc.SetViewStyle(vsNormal);
  }

  // The document takes ownership and the bounds are set after adding; the returned reference stays
  // usable while the shape is in the document.
  template <class T = TfsShape> T &Add(float left, float top, float width, float height) {
    auto s = std::make_unique<T>();
    T &shape = *s;
    Doc.AddShape(std::move(s));
    shape.SetBounds(left, top, width, height);
    return shape;
  }
  // Client pixel of a shape-local point.
  static TPoint At(const TfsShape &s, float x, float y) {
    // LocalToScreen includes the shape's turn and the view mapping, and lrint rounds to the
    // nearest pixel.
    const TFloatPoint p = s.LocalToScreen({x, y});
    return {static_cast<int32_t>(std::lrint(p.X)), static_cast<int32_t>(std::lrint(p.Y))};
  }
  void Drag(const TPoint &from, const TPoint &to, TShiftState shift = 0, int steps = 4) {
    Doc.MouseDown(mbLeft, TShiftState(ssLeft | shift), from);
    // Integer division spaces the moves evenly: from 0 to 10 in four steps gives 2, 5, 7, 10. The
    // left-button flag is always combined with the extra shift.
    for (int i = 1; i <= steps; ++i)
      Doc.MouseMove(TShiftState(ssLeft | shift),
                    {from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps});
    Doc.MouseUp(mbLeft, TShiftState(ssLeft | shift), to);
  }
  void Select(TfsShape &s) {
    // Leaves exactly one shape selected.
    Doc.ClearSelection();
    s.SetSelected(true);
  }

  TFakeDocumentHost Host;
  TfsDocument Doc;
};

TEST(EditingSetup, HitOffsetsFollowTheSensitivity) {
  TfsDocument doc;
  // With the default sensitivity there are 21 offsets, starting at the pressed pixel itself and
  // ending with four diagonals three pixels out.
  ASSERT_EQ(doc.HitOffsets().size(), 21u);
  EXPECT_EQ(doc.HitOffsets().front(), (TPoint{0, 0}));
  EXPECT_EQ(doc.HitOffsets()[1], (TPoint{4, 0}));
  const std::vector<TPoint> last(doc.HitOffsets().end() - 4, doc.HitOffsets().end());
  EXPECT_EQ(last, (std::vector<TPoint>{{3, 3}, {-3, 3}, {3, -3}, {-3, -3}}));
  // 0.2 gives 13 offsets and 2 gives 37, so the count grows with the sensitivity.
  doc.SetHitSensitivity(0.2f); // never fewer than two rings
  EXPECT_EQ(doc.HitOffsets().size(), 13u);
  doc.SetHitSensitivity(2);
  EXPECT_EQ(doc.HitOffsets().size(), 4u * 8 + 5);
}

TEST(EditingSetup, ResizeCursorsTurnWithTheShape) {
  struct Case {
    uint8_t Kind;
    float Angle;
    int16_t Cursor;
  } cases[] = {
      {hkLeft, 0, crSizeWE},
      {hkLeft, 45, crSizeNESW},
      {hkTopLeft, 0, crSizeNWSE},
      {hkTop, 0, crSizeNS},
      {hkBottom, 90, crSizeWE},
      {hkTopLeft, 350, crSizeNWSE},
      {hkTop, 45, crSizeNWSE},
      // The turn takes effect once round(angle + 22.5) reaches 45.
      {hkBottomRight, 22.0f, crSizeNWSE},
      {hkBottomRight, 22.1f, crSizeWE},
      {hkTopRight, 180, crSizeNESW},
  };
  // The cursor turns with the shape's angle: 45 degrees turns a horizontal cursor diagonal, 350
  // behaves as a small turn and keeps the diagonal, and between 22.0 and 22.1 the bottom-right
  // cursor turns to the next one.
  for (const Case &c : cases)
    EXPECT_EQ(ResizeCursor(c.Kind, c.Angle), c.Cursor) << int(c.Kind) << " at " << c.Angle;
}

TEST(EditingSetup, APainterWithoutAShapeSaysSo) {
  // A painter made without a shape throws EfsHandleError from both layout and drawing.
  TfsHandlePainter painter(nullptr);
  try {
    painter.LayoutHandles();
    ADD_FAILURE() << "no error";
  } catch (const EfsHandleError &e) {
    EXPECT_STREQ(e.what(), "Shape object must be assigned");
  }
  TBitmap32 canvas;
  canvas.SetSize(4, 4);
  EXPECT_THROW(painter.Draw(canvas), EfsHandleError);
}

TEST(EditingSetup, XorFiguresDrawnTwiceLeaveTheCanvas) {
  // A fixed seed makes the random canvas and figures the same on every run.
  testsupport::SeededRandom random(7);
  TBitmap32 canvas;
  canvas.SetSize(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      canvas.SetPixel(x, y, 0xFF000000 | uint32_t(random.Next() & 0xFFFFFF));
  TBitmap32 before;
  before.Assign(canvas);
  for (int i = 0; i < 200; ++i) {
    // Far outside too: the walk is clipped, not run across a huge span.
    const float span = i % 4 == 0 ? 1e9f : 100.f;
    auto any = [&] { return span * (float(random.Between(-10000, 10000)) / 10000.f); };
    const float x0 = any(), y0 = any(), x1 = any(), y1 = any();
    // Every third figure uses colour 0, which must invert just as other colours change the pixels.
    const TColor color = i % 3 == 0 ? 0 : TColor(random.Next() & 0xFFFFFF);
    XorDottedLine(canvas, x0, y0, x1, y1, color);
    XorDottedRect(canvas,
                  {int32_t(x0) % 200, int32_t(y0) % 200, int32_t(x1) % 200, int32_t(y1) % 200},
                  color);
    XorDottedRect(canvas,
                  {int32_t(x0) % 200, int32_t(y0) % 200, int32_t(x1) % 200, int32_t(y1) % 200},
                  color);
    XorDottedLine(canvas, x0, y0, x1, y1, color);
  }
  // Every figure was drawn twice with the same colour, so XOR must give back each original pixel.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(canvas.GetPixel(x, y), before.GetPixel(x, y)) << x << "," << y;
  // And a black pen is seen: it inverts.
  XorDottedLine(canvas, 0, 0, 10, 0, 0);
  // A black dotted line inverts the colour bits of the pixels it covers, starting with pixel 0,0.
  EXPECT_EQ(canvas.GetPixel(0, 0) & 0xFFFFFF, ~before.GetPixel(0, 0) & 0xFFFFFF);
}

TEST_F(EditingTest, PreserveAspectRightEdgeGrowsAboutTheCentreLine) {
  TfsShape &s = Add(20, 20, 100, 50);
  s.SetPreserveAspect(true);
  Select(s);
  // The right edge is grabbed on its line, halfway down.
  const TPoint from = At(s, 100, 25);
  uint8_t kind = 0;
  EXPECT_EQ(Doc.HitAtPoint(from, kind), &s);
  EXPECT_EQ(kind, hkRight);
  const int undoBefore = Doc.UndoCount();
  Drag(from, {from.X + int32_t(40 * Scale), from.Y});
  // The width grows 100 to 140, a factor of 1.4, so the height goes 50 to 70. The centre line at
  // 20 + 25 = 45 stays, giving top 45 - 35 = 10, and the left edge stays at 20.
  EXPECT_FLOAT_EQ(s.DocWidth(), 140);
  EXPECT_FLOAT_EQ(s.DocHeight(), 70);
  EXPECT_FLOAT_EQ(s.DocLeft(), 20);
  EXPECT_FLOAT_EQ(s.DocTop(), 10);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  // One drag, one undo step.
  ASSERT_GT(Doc.UndoCount(), undoBefore);
  // The whole drag comes back in one Undo, leaving the undo count where it started.
  Doc.Undo();
  EXPECT_FLOAT_EQ(s.DocWidth(), 100);
  EXPECT_FLOAT_EQ(s.DocHeight(), 50);
  EXPECT_FLOAT_EQ(s.DocTop(), 20);
  EXPECT_EQ(Doc.UndoCount(), undoBefore);
}

TEST_F(EditingTest, RotationSnapsByStepAngleAndAlt) {
  struct Case {
    float StepAngle;
    bool Alt;
    float Angle;
  } cases[] = {
      {0, false, 37.0376f}, // free: atan(40 / 53)
      {15, false, 30},
      {0, true, 35},
      {15, true, 37.0376f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.StepAngle << (c.Alt ? " alt" : ""));
    Doc.SetStepAngle(c.StepAngle);
    Doc.SetHandlePainterType(hpStippleHandle);
    TfsShape &s = Add(20, 20, 100, 50);
    Select(s);
    // The rotation handle of the corner painter sits beside the right edge.
    const TPoint from = At(s, 103, 25);
    uint8_t kind = 0;
    EXPECT_EQ(Doc.HitAtPoint(from, kind), &s);
    ASSERT_EQ(kind, hkRotate);
    Drag(from, {from.X, from.Y - int32_t(40 * Scale)}, c.Alt ? ssAlt : 0);
    // A step of 15 snaps to 30; Alt with no step gives 35; Alt with a step of 15 gives the free
    // angle.
    EXPECT_NEAR(s.DocAngle(), c.Angle, 0.01);
    // Turned about its centre.
    const TFloatPoint centre = s.LocalToParent({50, 25});
    // The centre stays at 20 + 50 = 70 and 20 + 25 = 45.
    EXPECT_NEAR(centre.X, 70, 1e-3);
    EXPECT_NEAR(centre.Y, 45, 1e-3);
    // Each case removes its shape so the next one adds a fresh one to an empty page.
    Doc.DeleteShape(Doc.ShapeCount() - 1);
  }
}

TEST_F(EditingTest, SmallPressSelectsWithoutMoving) {
  TfsShape &s = Add(10, 10, 40, 30);
  const TPoint p = At(s, 20, 15);
  // 2 and 3 pixels stay below the threshold; 4 pixels move.
  for (int distance : {2, 3}) {
    // Each press also selects the shape; moves of 2 and 3 pixels stay below the threshold and
    // leave it in place.
    Drag(p, {p.X + distance, p.Y});
    EXPECT_TRUE(s.Selected());
    EXPECT_FLOAT_EQ(s.DocLeft(), 10) << distance;
  }
  Drag(p, {p.X + 4, p.Y});
  // 4 pixels are 1 mm at this scale, moving the left from 10 to 11.
  EXPECT_FLOAT_EQ(s.DocLeft(), 11);
}

TEST_F(EditingTest, ShiftMovesAlongTheLargerAxisOnly) {
  TfsShape &s = Add(10, 10, 40, 30);
  Select(s);
  const TPoint p = At(s, 20, 15);
  Doc.MouseDown(mbLeft, ssLeft, p);
  // The larger axis is x (40 against 12 pixels), so only x moves: 40 pixels is 10 mm, left 10 to
  // 20, top unchanged.
  Doc.MouseMove(TShiftState(ssLeft | ssShift), {p.X + 40, p.Y + 12});
  Doc.MouseUp(mbLeft, TShiftState(ssLeft | ssShift), {p.X + 40, p.Y + 12});
  EXPECT_FLOAT_EQ(s.DocLeft(), 20);
  EXPECT_FLOAT_EQ(s.DocTop(), 10);
}

TEST_F(EditingTest, CtrlDragCopiesTheSelection) {
  TfsShape &a = Add(10, 10, 20, 20);
  TfsShape &b = Add(50, 10, 20, 20);
  a.SetName("a");
  b.SetName("b");
  Select(a);
  b.SetSelected(true);
  const TPoint p = At(a, 10, 10);
  Drag(p, {p.X + int32_t(30 * Scale), p.Y + int32_t(40 * Scale)}, ssCtrl);
  // Ctrl makes copies of both selected shapes and leaves the originals where they were,
  // deselected.
  ASSERT_EQ(Doc.ShapeCount(), 4);
  EXPECT_FLOAT_EQ(a.DocLeft(), 10);
  EXPECT_FLOAT_EQ(b.DocLeft(), 50);
  EXPECT_FALSE(a.Selected());
  EXPECT_EQ(Doc.SelectedCount(), 2);
  for (int n = 0; n < 2; ++n) {
    const TfsShape &copy = *Doc.GetSelected(n);
    EXPECT_FLOAT_EQ(copy.DocTop(), 50);
    // Copies move by 30, 40 mm: tops 10 + 40 = 50, lefts 10 + 30 = 40 and 50 + 30 = 80.
    EXPECT_FLOAT_EQ(copy.DocLeft(), copy.Name() == "a" ? 40 : 80);
  }
}

TEST_F(EditingTest, ImmovableShapesStayButCanBeResized) {
  TfsShape &s = Add(10, 10, 40, 30);
  s.SetAllowMove(false);
  Select(s);
  const TPoint p = At(s, 20, 15);
  // A body drag moves nothing when moves are not allowed.
  Drag(p, {p.X + 40, p.Y + 40});
  EXPECT_FLOAT_EQ(s.DocLeft(), 10);
  EXPECT_FLOAT_EQ(s.DocTop(), 10);
  // The left edge moves the left side.
  const TPoint edge = At(s, 0, 15);
  Drag(edge, {edge.X - int32_t(5 * Scale), edge.Y});
  // The left edge moves 5 mm left and the right edge stays at 50, so width is 45.
  EXPECT_FLOAT_EQ(s.DocLeft(), 5);
  EXPECT_FLOAT_EQ(s.DocWidth(), 45);
}

TEST_F(EditingTest, RubberBandSelectsWhatItTouches) {
  TfsShape &a = Add(10, 10, 10, 10);
  TfsShape &b = Add(30, 10, 10, 10);
  TfsShape &c = Add(60, 60, 10, 10);
  // Starting outside every shape draws a band from 5,5 to 45,25 mm: it meets a (10..20) and b
  // (30..40) but not c at 60.
  Drag({int32_t(5 * Scale), int32_t(5 * Scale)}, {int32_t(45 * Scale), int32_t(25 * Scale)});
  EXPECT_TRUE(a.Selected());
  EXPECT_TRUE(b.Selected());
  EXPECT_FALSE(c.Selected());
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
}

TEST_F(EditingTest, InsertModes) {
  // Click mode: placed at the click with its own size.
  auto shape = std::make_unique<TfsShape>();
  shape->SetBounds(0, 0, 20, 10);
  TfsShape *placed = shape.get();
  TfsShape *closed = nullptr;
  Doc.OnShapeInsertClosed = [&](TfsDocument &, TfsShape *s) { closed = s; };
  Doc.StartInsert(std::move(shape));
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsInsertArmed);
  Doc.MouseDown(mbLeft, ssLeft, {int32_t(30 * Scale), int32_t(40 * Scale)});
  Doc.MouseUp(mbLeft, ssLeft, {int32_t(30 * Scale), int32_t(40 * Scale)});
  ASSERT_EQ(Doc.ShapeCount(), 1);
  EXPECT_EQ(closed, placed);
  const TfsPage &page = *Doc.CurrentPage();
  // The click is at 30 mm in view coordinates; the shape's left is relative to the page, hence the
  // page's own left is subtracted.
  EXPECT_FLOAT_EQ(placed->DocLeft(), 30 - page.DocLeft());
  EXPECT_FLOAT_EQ(placed->DocWidth(), 20);
  EXPECT_TRUE(placed->Selected());

  // Drag mode: a release without moving keeps it pending.
  Doc.StartInsertDrag(std::make_unique<TfsShape>());
  const TPoint p{int32_t(50 * Scale), int32_t(50 * Scale)};
  Doc.MouseDown(mbLeft, ssLeft, p);
  Doc.MouseUp(mbLeft, ssLeft, p);
  // A release without moving keeps the drag insertion pending and adds nothing.
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsInsertDragging);
  EXPECT_EQ(Doc.ShapeCount(), 1);
  Doc.MouseDown(mbLeft, ssLeft, p);
  Doc.MouseMove(ssLeft, {p.X + int32_t(12 * Scale), p.Y + int32_t(8 * Scale)});
  Doc.MouseUp(mbLeft, ssLeft, {p.X + int32_t(12 * Scale), p.Y + int32_t(8 * Scale)});
  ASSERT_EQ(Doc.ShapeCount(), 2);
  // The next drag spans 12 by 8 mm and sets the new shape's size to exactly that.
  EXPECT_FLOAT_EQ(Doc.GetShape(1)->DocWidth(), 12);
  EXPECT_FLOAT_EQ(Doc.GetShape(1)->DocHeight(), 8);

  // Escape cancels a pending insertion, and the shape is reported gone.
  TfsShape *gone = nullptr;
  Doc.OnShapeDestroy = [&](TfsDocument &, TfsShape *s) { gone = s; };
  auto third = std::make_unique<TfsShape>();
  TfsShape *pending = third.get();
  Doc.StartInsert(std::move(third));
  uint16_t key = vkEscape;
  EXPECT_TRUE(Doc.KeyDown(key, 0));
  // Escape destroys the pending shape, reports it gone, and the insert-closed notification ends up
  // holding null.
  EXPECT_EQ(gone, pending);
  EXPECT_EQ(closed, nullptr);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(Doc.ShapeCount(), 2);
}

TEST_F(EditingTest, OtherButtonsReportTheirFlag) {
  std::vector<TShiftState> states;
  Doc.OnMouseDown = [&](TfsDocument &, TMouseButton, TShiftState s, const TPoint &) {
    states.push_back(s);
  };
  Doc.MouseDown(mbMiddle, TShiftState(ssMiddle | ssShift | ssAlt), {5, 5});
  Doc.MouseDown(mbRight, ssRight, {5, 5});
  Doc.MouseDown(mbLeft, TShiftState(ssLeft | ssCtrl), {5, 5});
  // The middle button's Alt flag is not passed on; the right and left presses are reported as
  // sent.
  EXPECT_EQ(states, (std::vector<TShiftState>{TShiftState(ssMiddle | ssShift), ssRight,
                                              TShiftState(ssLeft | ssCtrl)}));
}

TEST_F(EditingTest, InPlaceEditingGetsTheKeysAndMouse) {
  TEditableShape &s = Add<TEditableShape>(10, 10, 40, 30);
  const TPoint p = At(s, 20, 15);
  Doc.DblClick(ssLeft, p);
  // A double click on the shape enters editing and calls its Edit once.
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsEditing);
  EXPECT_EQ(Doc.EditingShape(), &s);
  EXPECT_EQ(s.Edits, 1);
  // Keys and presses go to the shape and nothing else: Delete deletes
  // nothing.
  uint16_t key = vkDelete;
  s.SetSelected(true);
  // While editing, Delete goes to the shape as a key and is reported as handled, so the selected
  // shape is not deleted.
  EXPECT_TRUE(Doc.KeyDown(key, 0));
  EXPECT_EQ(Doc.ShapeCount(), 1);
  EXPECT_EQ(s.Keys, std::vector<uint16_t>{vkDelete});
  Doc.MouseDown(mbLeft, ssLeft, p);
  EXPECT_EQ(s.Presses.size(), 1u);
  // EndEdit passes its flag to the shape and leaves the editing state.
  Doc.EndEdit(false);
  EXPECT_EQ(s.Ended, std::vector<bool>{false});
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  // F2 edits the first selected shape; a shape that may not be edited only
  // reports it.
  key = vkF2;
  // F2 starts editing the selected shape again.
  Doc.KeyDown(key, 0);
  EXPECT_EQ(s.Edits, 2);
  Doc.EndEdit(true);
  s.SetAllowEdit(false);
  int reported = 0;
  s.OnEdit = [&](TfsShape &) { ++reported; };
  // A shape that may not be edited only fires its OnEdit; the document stays idle and Edit is not
  // called.
  Doc.DblClick(ssLeft, p);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(s.Edits, 2);
  EXPECT_EQ(reported, 1);
}

TEST_F(EditingTest, AShapeWithoutInPlaceEditingLeavesTheEditingStateAtOnce) {
  // The base shape's Edit closes its editing straight away.
  TfsShape &s = Add(10, 10, 40, 30);
  int closed = 0;
  Doc.OnShapeEditClosed = [&](TfsDocument &, TfsShape *) { ++closed; };
  const TPoint p = At(s, 20, 15);
  Doc.DblClick(ssLeft, p);
  Doc.MouseUp(mbLeft, ssLeft, p);
  // The base shape's Edit closes at once, so one closed notification arrives and no shape is left
  // editing.
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(Doc.EditingShape(), nullptr);
  // Dragging works again.
  Drag(p, {p.X + int32_t(10 * Scale), p.Y});
  EXPECT_FLOAT_EQ(s.DocLeft(), 20);

  // A shape deleted while it is edited ends the editing state too.
  TEditableShape &e = Add<TEditableShape>(60, 10, 20, 20);
  Doc.EditShape(e);
  ASSERT_EQ(Doc.DragState(), TfsDocument::dsEditing);
  // Deleting the shape being edited also returns the document to idle.
  Doc.DeleteShape(Doc.ShapeCount() - 1);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(Doc.EditingShape(), nullptr);
}

TEST_F(EditingTest, HandlesAndOutlinesArePainted) {
  TfsShape &s = Add(10, 10, 40, 30);
  Select(s);
  TBitmap32 canvas;
  canvas.SetSize(400, 300);
  canvas.Clear(0xFF808080);
  Doc.PaintEditing(canvas);
  // A handle square at the top-left corner, white with a black edge.
  const TPoint corner = At(s, 0, 0);
  // The corner pixel is the handle's white inside; 3 pixels left of it lies its black edge.
  EXPECT_EQ(canvas.GetPixel(corner.X, corner.Y) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(canvas.GetPixel(corner.X - 3, corner.Y) & 0xFFFFFF, 0u);
  // While dragging, the outline shows where the shape will go.
  const TPoint p = At(s, 20, 15);
  Doc.MouseDown(mbLeft, ssLeft, p);
  Doc.MouseMove(ssLeft, {p.X + 40, p.Y});
  ASSERT_TRUE(Doc.OutlineShown());
  // Showing the outline asked the host for a repaint.
  EXPECT_FALSE(Host.Repaints.empty());
  canvas.Clear(0xFF808080);
  Doc.PaintEditing(canvas);
  int inverted = 0;
  const TPoint moved = At(s, 0, 15);
  for (int32_t dy = -3; dy <= 3; ++dy)
    inverted += (canvas.GetPixel(moved.X + 40, moved.Y + dy) & 0xFFFFFF) == 0x7F7F7F;
  EXPECT_GT(inverted, 0);
  uint16_t key = vkEscape;
  // Escape hides the outline and cancels the move, so the release leaves the shape at 10.
  Doc.KeyDown(key, 0);
  EXPECT_FALSE(Doc.OutlineShown());
  Doc.MouseUp(mbLeft, ssLeft, {p.X + 40, p.Y});
  EXPECT_FLOAT_EQ(s.DocLeft(), 10);
}

TEST_F(EditingTest, GridSnappingMovesByWholeSteps) {
  TfsShape &s = Add(10, 10, 40, 30);
  Select(s);
  Doc.SetSnapToGrid(true);
  const float grid = Doc.CurrentPage()->GridSize();
  ASSERT_GT(grid, 0);
  const TPoint p = At(s, 11, 12);
  // A 7 mm drag with snapping on moves by a whole number of grid steps, and not by zero.
  Drag(p, {p.X + int32_t(7 * Scale), p.Y + int32_t(2 * Scale)});
  const float moved = s.DocLeft() - 10;
  EXPECT_NEAR(std::fmod(moved, grid), 0, 1e-3) << moved;
  EXPECT_GT(moved, 0);
  // Alt turns snapping off for the drag.
  const float before = s.DocLeft();
  const TPoint q = At(s, 11, 12);
  // With Alt the 7 mm drag moves freely, within rounding of 0.3 mm.
  Drag(q, {q.X + int32_t(7 * Scale), q.Y}, ssAlt);
  EXPECT_NEAR(s.DocLeft() - before, 7, 0.3);
}

TEST_F(EditingTest, LeavingTheViewWhileMovingStartsDragAndDrop) {
  TfsShape &s = Add(10, 10, 40, 30);
  Select(s);
  int started = 0;
  Doc.OnStartDrag = [&](TfsDocument &) { ++started; };
  const TPoint p = At(s, 20, 15);
  Doc.MouseDown(mbLeft, ssLeft, p);
  Doc.MouseMove(ssLeft, {p.X + 20, p.Y});
  ASSERT_EQ(Doc.DragState(), TfsDocument::dsDragging);
  // Moving past the view's left edge while moving shapes hands over to the host's drag and drop
  // once, fires OnStartDrag once and ends the move, so the release changes nothing.
  Doc.MouseMove(ssLeft, {-5, p.Y});
  EXPECT_EQ(Host.DragDrops, 1);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(Doc.DragState(), TfsDocument::dsIdle);
  Doc.MouseUp(mbLeft, ssLeft, {-5, p.Y});
  EXPECT_FLOAT_EQ(s.DocLeft(), 10);
}

TEST_F(EditingTest, HintsShowAfterThePauseAndHideAgain) {
  TfsShape &s = Add(10, 10, 40, 30);
  s.SetHint("a box");
  s.SetShowHint(true);
  // Resting over a shape with a hint arms the hint timer with HintPause.
  Doc.MouseMove(0, At(s, 20, 15));
  ASSERT_TRUE(Host.Timers.count(tmHint));
  EXPECT_EQ(Host.Timers[tmHint], Doc.HintPause());
  // The first tick shows the hint and rearms the timer with HintHidePause; the second tick hides
  // it and stops the timer.
  Doc.TimerTick(tmHint);
  EXPECT_EQ(Host.Hints, std::vector<std::string>{"a box"});
  EXPECT_EQ(Host.Timers[tmHint], Doc.HintHidePause());
  Doc.TimerTick(tmHint);
  EXPECT_FALSE(Host.Timers.count(tmHint));
  // Off the shape, no hint is pending.
  Doc.MouseMove(0, {int32_t(300 * Scale), int32_t(300 * Scale)});
  EXPECT_FALSE(Host.Timers.count(tmHint));
}

// The arrow keys move the selection: the screen is painted again where the
// shape was and where it is now, or half-shapes stay behind.
TEST_F(EditingTest, NudgingRepaintsTheOldAndTheNewPlace) {
  TfsShape &s = Add(10, 10, 40, 20);
  Select(s);
  // Taken before and after the nudge; each must lie inside one repaint rectangle sent to the host.
  const TRect before = s.GetInvalidRect();
  Host.Repaints.clear();
  Doc.NudgeSelection(30, 0);
  const TRect after = s.GetInvalidRect();
  ASSERT_NE(before.Left, after.Left);
  auto covered = [&](const TRect &r) {
    for (const TRect &p : Host.Repaints)
      if (p.Left <= r.Left && p.Top <= r.Top && p.Right >= r.Right && p.Bottom >= r.Bottom)
        return true;
    return false;
  };
  EXPECT_TRUE(covered(before));
  EXPECT_TRUE(covered(after));
}

// The keys the view forwards: what each does is decided by the document,
// the window only translates its own key codes.
TEST_F(EditingTest, TheViewsKeysActOnTheDocument) {
  Doc.SetDefaultGridSize(2);
  TfsShape &s = Add(10, 10, 40, 20);
  Select(s);
  struct Step {
    const char *What;
    uint16_t Key;
    TShiftState Shift;
    bool Used;
    float Left, Top;
  };
  // With grid 2 a plain arrow moves one grid step (10 to 12) and Alt moves 0.1 mm. Ctrl+arrow and
  // the undo keys are handled; a plain letter, Ctrl+A outside editing and = without Ctrl are not,
  // and leave the shape where it is.
  const Step steps[] = {
      {"right: one grid step", vkRight, 0, true, 12, 10},
      {"Alt+up: a tenth of a mm", vkUp, ssAlt, true, 12, 9.9f},
      {"Ctrl+right scrolls instead", vkRight, ssCtrl, true, 12, 9.9f},
      {"Ctrl+Z takes the last nudge back", 'Z', ssCtrl, true, 12, 10},
      {"Ctrl+Shift+Z does it again", 'Z', TShiftState(ssCtrl | ssShift), true, 12, 9.9f},
      {"Ctrl+Z", 'Z', ssCtrl, true, 12, 10},
      {"Ctrl+Y does it again", 'Y', ssCtrl, true, 12, 9.9f},
      {"a letter alone is not the document's", 'Q', 0, false, 12, 9.9f},
      {"nor Ctrl+A outside editing", 'A', ssCtrl, false, 12, 9.9f},
      {"= without Ctrl", vkOemPlus, 0, false, 12, 9.9f},
  };
  for (const Step &step : steps) {
    EXPECT_EQ(Doc.ViewKeyDown(step.Key, step.Shift, 0), step.Used) << step.What;
    EXPECT_FLOAT_EQ(s.DocLeft(), step.Left) << step.What;
    EXPECT_FLOAT_EQ(s.DocTop(), step.Top) << step.What;
  }

  const float scale = Doc.ViewScale();
  EXPECT_TRUE(Doc.ViewKeyDown(vkOemPlus, ssCtrl, 0)) << "Ctrl+= zooms in";
  EXPECT_GT(Doc.ViewScale(), scale);
  EXPECT_TRUE(Doc.ViewKeyDown(vkOemMinus, ssCtrl, 0));
  // Ctrl+- after Ctrl+= returns to the former scale within a relative 1e-5.
  EXPECT_NEAR(Doc.ViewScale(), scale, scale * 1e-5f);
  EXPECT_TRUE(Doc.ViewKeyDown(vkAdd, ssCtrl, 0));
  EXPECT_GT(Doc.ViewScale(), scale);

  EXPECT_TRUE(Doc.ViewKeyDown('C', ssCtrl, 0));
  // Ctrl+C puts text containing "Selection" on the host clipboard, Ctrl+V adds a selected copy,
  // and Delete removes that copy.
  EXPECT_NE(Host.Clipboard.find("Selection"), std::string::npos);
  EXPECT_TRUE(Doc.ViewKeyDown('V', ssCtrl, 0));
  EXPECT_EQ(Doc.ShapeCount(), 2);
  EXPECT_TRUE(Doc.ViewKeyDown(vkDelete, 0, 0));
  EXPECT_EQ(Doc.ShapeCount(), 1) << "Delete removes the pasted, selected copy";
}

TEST_F(EditingTest, AShapeEditedInPlaceGetsTheViewsKeysAsKeysOrCharacters) {
  TEditableShape &s = Add<TEditableShape>(10, 10, 40, 30);
  Doc.DblClick(ssLeft, At(s, 20, 15));
  ASSERT_EQ(Doc.DragState(), TfsDocument::dsEditing);
  s.SetSelected(true);
  // While editing, keys with a character arrive as characters, Ctrl+A and Ctrl+V as the control
  // characters CtrlA and CtrlV, and Left, Return and Delete as keys. Ctrl+Z is handled but reaches
  // neither list.
  EXPECT_TRUE(Doc.ViewKeyDown('Q', ssShift, u'Q'));
  EXPECT_TRUE(Doc.ViewKeyDown(vkLeft, 0, 0));
  EXPECT_TRUE(Doc.ViewKeyDown('A', ssCtrl, 0));
  EXPECT_TRUE(Doc.ViewKeyDown('V', ssCtrl, 0));
  EXPECT_TRUE(Doc.ViewKeyDown('Z', ssCtrl, 0)) << "no undo while editing";
  EXPECT_TRUE(Doc.ViewKeyDown(vkReturn, 0, u'\r'));
  EXPECT_TRUE(Doc.ViewKeyDown(vkDelete, 0, 0x7F));
  EXPECT_TRUE(Doc.ViewKeyDown(vkOemMinus, 0, u'-'));
  // Only the release of Left reaches the shape; the release of Q does not.
  Doc.ViewKeyUp('Q', ssShift);
  Doc.ViewKeyUp(vkLeft, 0);
  EXPECT_EQ(s.Keys, (std::vector<uint16_t>{vkLeft, vkReturn, vkDelete}));
  EXPECT_EQ(s.Chars, (std::u16string{u'Q', CtrlA, CtrlV, u'-'}));
  EXPECT_EQ(s.Released, std::vector<uint16_t>{vkLeft});
  EXPECT_FLOAT_EQ(s.DocLeft(), 10) << "the arrow moved the caret, not the shape";
  EXPECT_EQ(Doc.ShapeCount(), 1);
}

TEST_F(EditingTest, TheDefaultPainterHasEightHandlesAndAnUpperRotationHandle) {
  EXPECT_EQ(Doc.HandlePainterType(), hpW2K3Handle);
  TfsShape &s = Add(10, 10, 40, 20);
  Select(s);
  s.PrepareHandles();
  const auto &handles = s.HandlePainter().Handles();
  // Eight resize handles plus a rotation handle last, 5 mm above the top edge.
  ASSERT_EQ(handles.size(), 9u);
  EXPECT_EQ(handles[8].Kind, hkRotate);
  EXPECT_FLOAT_EQ(handles[8].Y, -5);
  uint8_t kind = 0;
  // Local 40,10 is the middle of the right edge, on its handle.
  EXPECT_EQ(Doc.HitAtPoint(At(s, 40, 10), kind), &s);
  EXPECT_EQ(kind, hkRight);
  // Its edges are not grabbed between the handles.
  Doc.HitAtPoint(At(s, 40, 3), kind);
  EXPECT_EQ(kind, hkMove);
  // A shape that may not turn has no rotation handle to grab.
  s.SetAllowRotate(false);
  // With rotation disallowed the point where the rotation handle would be is no hit.
  Doc.HitAtPoint(At(s, 20, -5), kind);
  EXPECT_EQ(kind, hkNone);
}

TEST(LineEdit, EditingCases) {
  TfsLineEdit e;
  e.SetText(u"abc");
  EXPECT_EQ(e.CaretPos, 3);
  // The caret starts after "abc"; two Shift+Left select 1..3, and typing x replaces that
  // selection.
  e.KeyDown(vkLeft, ssShift);
  e.KeyDown(vkLeft, ssShift);
  EXPECT_EQ(e.SelStart, 1);
  EXPECT_EQ(e.SelLength, 2);
  e.KeyPress(u'x');
  EXPECT_EQ(e.Text(), u"ax");
  EXPECT_EQ(e.CaretPos, 2);
  EXPECT_EQ(e.SelLength, 0);

  e.KeyDown(vkHome, 0);
  e.KeyDown(vkRight, ssShift);
  e.KeyDown(vkRight, ssShift);
  // Shift+Right twice then Shift+Left leaves one selected character at 0.
  e.KeyDown(vkLeft, ssShift);
  EXPECT_EQ(e.SelStart, 0);
  EXPECT_EQ(e.SelLength, 1);
  // Without a host, cut text is kept inside the editor, so the later paste at the end gives "xa".
  e.KeyPress(CtrlX);
  EXPECT_EQ(e.Text(), u"x");
  EXPECT_EQ(e.CaretPos, 0);
  e.KeyDown(vkEnd, 0);
  e.KeyPress(CtrlV);
  EXPECT_EQ(e.Text(), u"xa");
  e.KeyPress(CtrlA);
  EXPECT_EQ(e.SelStart, 0);
  EXPECT_EQ(e.SelLength, 2);
  EXPECT_EQ(e.Text(), u"xa") << "select all changes no text";
  e.KeyDown(vkEnd, 0);
  // Return inserts a two-character line break, and two backspaces remove it again.
  e.KeyDown(vkReturn, 0);
  EXPECT_EQ(e.Text(), u"xa\r\n");
  e.KeyDown(vkBack, 0);
  e.KeyDown(vkBack, 0);
  e.KeyDown(vkHome, 0);
  // Home then Delete removes the x, leaving "a".
  e.KeyDown(vkDelete, 0);
  EXPECT_EQ(e.Text(), u"a");
  // Left at position 0 stays at 0.
  e.KeyDown(vkLeft, 0);
  e.KeyDown(vkLeft, 0);
  EXPECT_EQ(e.CaretPos, 0);
  e.KeyPress(u'\t'); // below 32: nothing
  EXPECT_EQ(e.Text(), u"a");

  TfsLineEdit upper;
  upper.CaseMode = TfsLineEdit::cmUpper;
  upper.MaxLength = 4;
  // Insert uppercases every letter, the accented one too, and stops at MaxLength 4, leaving the
  // caret at 4.
  upper.Insert(u"ab\u00e9cd");
  EXPECT_EQ(upper.Text(), u"AB\u00c9C");
  EXPECT_EQ(upper.CaretPos, 4);
  int changes = 0;
  upper.OnChange = [&](TfsLineEdit &) { ++changes; };
  upper.SelectAll();
  EXPECT_EQ(upper.SelLength, 4);
  upper.SetText(u"AB\u00c9C");
  // Both SelectAll and a SetText with the same text fire OnChange, two in all.
  EXPECT_EQ(changes, 2);
}

TEST(LineEdit, ClipboardGoesThroughTheHost) {
  TFakeDocumentHost host;
  TfsLineEdit e(&host);
  e.SetText(u"h\u00e9llo");
  e.SelStart = 1;
  e.SelLength = 2;
  // With a host, copying puts the two selected characters on the host's clipboard as bytes.
  e.KeyPress(CtrlC);
  EXPECT_EQ(host.Clipboard, "\xc3\xa9l");
  host.Clipboard = "\xe2\x82\xac";
  // Pasting takes the host's clipboard text and replaces the two selected characters with it.
  e.KeyPress(CtrlV);
  EXPECT_EQ(e.Text(), u"h\u20aclo");
}

} // namespace
