/*
 * Tests direct interaction with a bare TfsDocumentView, shown on screen and driven only by QTest
 * events sent to its viewport. The fixture places a plain box A at (20, 20), 40 x 20 mm, and a
 * TTypingBox B at (20, 80), 30 x 30 mm. At and Px turn millimetres into the logical pixels that
 * the events use, with Px relying on the scale read at construction. The tests cover selecting,
 * moving, resizing, rotating, undo and redo, arrow-key nudges, in-place editing of the stub box
 * and of a real text shape, control keys while editing, the middle button and the hover cursor.
 * The last test checks how picture filter strings become Qt name filters.
 */
#include "app/TfsDocumentView.h"
#include "engine/fsPage.h"
#include "shapes/fsTextShape.h"
#include "support/InstalledFace.h"
#include "text/fsTextLayer.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A box that takes typed characters while edited in place.
class TTypingBox : public TfsShape {
public:
  // Records each typed character. Keys such as Delete reach EditKeyDown instead, so they never
  // appear in Typed.
  void EditKeyPress(char16_t &key) override { Typed += key; }
  void EditKeyDown(uint16_t &key, TShiftState) override {
    // Escape asks the document to finish the edit as not accepted, which comes back through
    // EndEdit(false). The null check covers a box that is not in a document.
    if (key == vkEscape && Document())
      Document()->FinishEdit(*this, false);
  }
  void Edit() override {}
  void EndEdit(bool accepted) override { Ended.push_back(accepted); }
  std::u16string Typed;
  std::vector<bool> Ended;
};

// The real view, shown, with two boxes; everything through QTest events.
class DocumentEditingTest : public testing::Test {
protected:
  // The scale is read only after the view is shown and its events processed, so Px uses the view's
  // settled scale.
  DocumentEditingTest() {
    View.resize(800, 600);
    auto a = std::make_unique<TfsShape>();
    a->SetBounds(20, 20, 40, 20);
    A = a.get();
    Doc().AddShape(std::move(a));
    auto b = std::make_unique<TTypingBox>();
    b->SetBounds(20, 80, 30, 30);
    B = b.get();
    Doc().AddShape(std::move(b));
    View.show();
    QApplication::processEvents();
    Scale = Doc().ViewScale();
  }
  TfsDocument &Doc() { return View.Document(); }
  QWidget *Port() { return View.viewport(); }
  // LocalToScreen's result is divided by the pixel ratio to get logical pixels. For example, (120,
  // 64) at a ratio of 2 becomes (60, 32).
  QPoint At(const TfsShape &s, float x, float y) {
    const TFloatPoint p = s.LocalToScreen({x, y});
    const double dpr = View.PixelRatio();
    return QPoint(int(std::lrint(p.X / dpr)), int(std::lrint(p.Y / dpr)));
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(Port(), Qt::LeftButton, modifiers, from);
    // Five equal steps, the last one exactly at to, so the view sees a continuous drag.
    for (int i = 1; i <= 5; ++i) {
      const QPoint p = from + (to - from) * i / 5;
      QMouseEvent move(QEvent::MouseMove, p, Port()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                       modifiers);
      QApplication::sendEvent(Port(), &move);
    }
    QTest::mouseRelease(Port(), Qt::LeftButton, modifiers, to);
  }
  // For example, with Scale 4 and a pixel ratio of 1, 10 mm becomes 40 px.
  int Px(float mm) const { return int(std::lrint(mm * Scale / View.PixelRatio())); }

  TfsDocumentView View;
  TfsShape *A = nullptr;
  TTypingBox *B = nullptr;
  float Scale = 1;
};

TEST_F(DocumentEditingTest, SelectMoveResizeRotateUndoRedo) {
  // Select by a click.
  QTest::mouseClick(Port(), Qt::LeftButton, {}, At(*A, 10, 10));
  EXPECT_TRUE(A->Selected());
  EXPECT_FALSE(B->Selected());

  // Move by 10 x 5 mm.
  Drag(At(*A, 10, 10), At(*A, 10, 10) + QPoint(Px(10), Px(5)));
  EXPECT_NEAR(A->DocLeft(), 30, 0.3);
  EXPECT_NEAR(A->DocTop(), 25, 0.3);

  // Resize by the bottom edge (grabbed on its line) by 10 mm.
  Drag(At(*A, 20, 20), At(*A, 20, 20) + QPoint(0, Px(10)));
  EXPECT_NEAR(A->DocHeight(), 30, 0.3);
  EXPECT_NEAR(A->DocWidth(), 40, 1e-4);

  // Rotate by the handle above the top edge, a quarter turn to the left.
  const QPoint handle = At(*A, 20, -5);
  const TFloatPoint centre = A->LocalToParent({20, 15});
  const QPoint centreScreen = At(*A, 20, 15);
  // The target lies left of the centre, at the same distance as the handle lies above it. The
  // handle's direction turns from up to left: a quarter turn, so the angle becomes 90.
  Drag(handle, centreScreen + QPoint(-(centreScreen.y() - handle.y()), 0));
  EXPECT_NEAR(A->DocAngle(), 90, 1.5);
  // Rotation is about the centre, so the centre must not move.
  const TFloatPoint after = A->LocalToParent({A->DocWidth() / 2, A->DocHeight() / 2});
  EXPECT_NEAR(after.X, centre.X, 0.05);
  EXPECT_NEAR(after.Y, centre.Y, 0.05);

  // Undo takes back one drag at a time; redo brings it again.
  View.setFocus();
  // The first undo removes only the rotation. The second removes the resize but keeps the move,
  // and redo brings the resize back.
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NEAR(A->DocAngle(), 0, 1e-4);
  EXPECT_NEAR(A->DocHeight(), 30, 0.3);
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NEAR(A->DocHeight(), 20, 1e-4);
  EXPECT_NEAR(A->DocLeft(), 30, 0.3);
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NEAR(A->DocHeight(), 30, 0.3);
}

TEST_F(DocumentEditingTest, ArrowKeysNudgeTheSelection) {
  QTest::mouseClick(Port(), Qt::LeftButton, {}, At(*A, 10, 10));
  ASSERT_TRUE(A->Selected());
  const float grid = Doc().CurrentPage()->GridSize();
  // Right moves by one grid step, and Alt+Up moves by 0.1 mm.
  QTest::keyClick(&View, Qt::Key_Right);
  EXPECT_FLOAT_EQ(A->DocLeft(), 20 + grid);
  QTest::keyClick(&View, Qt::Key_Up, Qt::AltModifier);
  EXPECT_NEAR(A->DocTop(), 19.9, 1e-4);
  // Delete removes A, leaving only B. The undo brings A back.
  QTest::keyClick(&View, Qt::Key_Delete);
  EXPECT_EQ(Doc().ShapeCount(), 1);
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Doc().ShapeCount(), 2);
}

TEST_F(DocumentEditingTest, InPlaceEditingTakesTypedKeys) {
  // A double click on B starts in-place editing.
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(*B, 10, 10));
  ASSERT_EQ(Doc().DragState(), TfsDocument::dsEditing);
  EXPECT_EQ(Doc().EditingShape(), B);
  QTest::keyClicks(&View, "hi!");
  // Delete goes to the shape, not to the selection.
  QTest::keyClick(&View, Qt::Key_Delete);
  EXPECT_EQ(Doc().ShapeCount(), 2);
  EXPECT_EQ(B->Typed, u"hi!");
  // Escape goes through TTypingBox::EditKeyDown, which ends the edit as not accepted and returns
  // the document to idle.
  QTest::keyClick(&View, Qt::Key_Escape);
  EXPECT_EQ(Doc().DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(B->Ended, std::vector<bool>{false});
  // F2 starts editing the selected shape again.
  QTest::mouseClick(Port(), Qt::LeftButton, {}, At(*B, 10, 10));
  QTest::keyClick(&View, Qt::Key_F2);
  EXPECT_EQ(Doc().EditingShape(), B);
}

TEST_F(DocumentEditingTest, ATextIsEditedInPlaceAndLeavesOneUndoStep) {
  REQUIRE_FACE("Liberation Sans");
  InstallTextLayer();
  auto owned = std::make_unique<TfsTextShape>();
  TfsTextShape &text = *owned;
  text.SetText(u"Tag");
  text.SetDocLeft(80);
  text.SetDocTop(20);
  Doc().AddShape(std::move(owned));
  // Clears undo so the counts below measure only the edit.
  Doc().ClearUndo();
  const float width = text.DocWidth();

  // Typing and Backspace change the text; Escape takes it all back.
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(text, 2, 2));
  ASSERT_EQ(Doc().EditingShape(), &text);
  EXPECT_TRUE(text.Editing());
  QTest::keyClicks(&View, "s!");
  // Backspace removes the "!", leaving "Tags".
  QTest::keyClick(&View, Qt::Key_Backspace);
  EXPECT_EQ(text.Text(), u"Tags");
  EXPECT_GT(text.DocWidth(), width);
  // Escape restores the text and width, and leaves nothing to undo.
  QTest::keyClick(&View, Qt::Key_Escape);
  EXPECT_FALSE(text.Editing());
  EXPECT_EQ(text.Text(), u"Tag");
  EXPECT_FLOAT_EQ(text.DocWidth(), width);
  EXPECT_EQ(Doc().UndoCount(), 0);

  // F2 keeps the edit, which is one step to undo and redo.
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(text, 2, 2));
  ASSERT_TRUE(text.Editing());
  QTest::keyClick(&View, Qt::Key_End);
  QTest::keyClicks(&View, "gy");
  // F2 ends the edit and keeps it as a single undo step.
  QTest::keyClick(&View, Qt::Key_F2);
  EXPECT_FALSE(text.Editing());
  EXPECT_EQ(Doc().DragState(), TfsDocument::dsIdle);
  EXPECT_EQ(text.Text(), u"Taggy");
  EXPECT_GT(Doc().UndoCount(), 0);
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text.Text(), u"Tag");
  EXPECT_FLOAT_EQ(text.DocWidth(), width);
  EXPECT_EQ(Doc().UndoCount(), 0) << "the whole edit was one step";
  QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(text.Text(), u"Taggy");
}

// Ctrl+A while a text is edited selects its text (a window's own Ctrl+A
// does not take the key away), and Ctrl+= zooms in as Ctrl++ does.
TEST_F(DocumentEditingTest, ControlKeysWhileEditingAndZooming) {
  REQUIRE_FACE("Liberation Sans");
  InstallTextLayer();
  int windowSelectAll = 0;
  QAction selectAll(&View);
  // A window-level Ctrl+A shortcut on the view must not fire while a text is being edited.
  selectAll.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  QObject::connect(&selectAll, &QAction::triggered, [&] { ++windowSelectAll; });
  View.addAction(&selectAll);
  auto owned = std::make_unique<TfsTextShape>();
  TfsTextShape &text = *owned;
  text.SetText(u"Tag");
  text.SetDocLeft(80);
  text.SetDocTop(20);
  Doc().AddShape(std::move(owned));

  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(text, 2, 2));
  ASSERT_TRUE(text.Editing());
  QTest::keyClick(&View, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&View, "X");
  // The text is "X" only if Ctrl+A selected all of "Tag" and the typed X replaced it.
  QTest::keyClick(&View, Qt::Key_F2);
  EXPECT_EQ(text.Text(), u"X");
  EXPECT_EQ(windowSelectAll, 0);

  const float scale = Doc().ViewScale();
  QTest::keyClick(&View, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_GT(Doc().ViewScale(), scale);
}

TEST_F(DocumentEditingTest, MiddleButtonAndCursors) {
  std::vector<TShiftState> states;
  // Only the press reaches OnMouseDown, so one state is expected, with the middle button and Shift
  // combined.
  Doc().OnMouseDown = [&](TfsDocument &, TMouseButton, TShiftState s, const TPoint &) {
    states.push_back(s);
  };
  QTest::mousePress(Port(), Qt::MiddleButton, Qt::ShiftModifier, QPoint(5, 5));
  QTest::mouseRelease(Port(), Qt::MiddleButton, Qt::ShiftModifier, QPoint(5, 5));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], TShiftState(ssMiddle | ssShift));
  // Hovering a shape's body shows the hand.
  const QPoint over = At(*A, 10, 10);
  QMouseEvent move(QEvent::MouseMove, over, Port()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(Port(), &move);
  EXPECT_EQ(Port()->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

namespace {

TEST(DocumentViewFilters, PictureFiltersBecomeQtNameFilters) {
  struct Case {
    const char *Filter;
    const char *Qt;
  } cases[] = {
      {"Graphic formats|*.bmp;*.png|All Formats (*.*)|*.*",
       "Graphic formats (*.bmp *.png);;All Formats (*.*)"},
      {"Bitmaps (*.bmp)|*.bmp", "Bitmaps (*.bmp)"},
      {"", ""},
      {"dangling|", "dangling ()"},
  };
  // Pipe-separated pairs of "description|patterns" become "description (patterns)" joined by ";;",
  // with each ";" in the patterns turned into a space. A description that already ends in
  // parentheses is kept as it is, an empty string stays empty, and a description with no patterns
  // gets "()".
  for (const Case &c : cases)
    EXPECT_EQ(TfsDocumentView::QtNameFilters(c.Filter).toStdString(), c.Qt) << c.Filter;
}

} // namespace
