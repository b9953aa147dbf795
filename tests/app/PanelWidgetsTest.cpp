/*
 * Tests three panel widgets on their own, outside the main window. The spin edit reports typing as
 * one "edited" signal on Enter or on leaving, and arrows or the wheel as "stepped" signals. The
 * length edit converts between millimetres and the ruler unit. The colour picker packs colours as
 * 0xBBGGRR and offers palette swatches. QSignalSpy counts each emission and keeps its arguments.
 */
#include "app/TColourPickerButton.h"
#include "app/TLengthEdit.h"
#include "app/TSpinEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A spin edit with a neighbour to leave it for.
class SpinEditTest : public ::testing::Test {
protected:
  SpinEditTest() {
    // Both widgets are children of Host, which owns them and is destroyed with the fixture.
    Edit = new TSpinEdit(&Host);
    Other = new QLineEdit(&Host);
    // Moved down so the two widgets do not overlap; the host is shown so that focus can actually
    // move between them.
    Other->move(0, 40);
    Host.show();
    Edit->SetShownText("12.0");
  }
  void Leave() {
    Other->setFocus();
    // Lets the focus-out event reach the spin edit before the caller counts its signals.
    QApplication::processEvents();
  }
  QWidget Host;
  TSpinEdit *Edit;
  QLineEdit *Other;
};

} // namespace

TEST_F(SpinEditTest, TypingIsReportedOnceWhenLeftOrEntered) {
  QSignalSpy edited(Edit, &TSpinEdit::edited);
  Edit->setFocus();
  // Ctrl+A selects the shown "12.0" so that the typed text replaces it.
  QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Edit, "7.5");
  EXPECT_EQ(edited.count(), 0) << "nothing while typing";
  QTest::keyClick(Edit, Qt::Key_Return);
  Leave();
  ASSERT_EQ(edited.count(), 1) << "Enter and leaving are one edit";
  EXPECT_EQ(edited.at(0).at(0).toString(), "7.5");

  // Passing through without a change reports nothing; an empty field
  // (shapes that differ) reports only what is typed into it.
  Edit->SetShownText("");
  Edit->setFocus();
  Leave();
  EXPECT_EQ(edited.count(), 1);
  Edit->setFocus();
  QTest::keyClicks(Edit, "abc");
  Leave();
  ASSERT_EQ(edited.count(), 2);
  // The spin edit passes on text that is no number; refusing it is left to the owner.
  EXPECT_EQ(edited.at(1).at(0).toString(), "abc") << "the owner refuses it";
}

TEST_F(SpinEditTest, ArrowsKeysAndWheelReportSteps) {
  QSignalSpy stepped(Edit, &TSpinEdit::stepped);
  QSignalSpy edited(Edit, &TSpinEdit::edited);
  Edit->setFocus();
  QTest::keyClick(Edit, Qt::Key_Up);
  QTest::keyClick(Edit, Qt::Key_Down);
  // An angle delta of 120 is one wheel notch up, reported as a step of +1.
  QWheelEvent wheel(QPointF(5, 5), Edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Edit, &wheel);
  ASSERT_EQ(stepped.count(), 3);
  EXPECT_EQ(stepped.at(0).at(0).toInt(), 1);
  EXPECT_EQ(stepped.at(1).at(0).toInt(), -1);
  EXPECT_EQ(stepped.at(2).at(0).toInt(), 1);
  EXPECT_EQ(edited.count(), 0);

  // A half-typed value goes first, so the step starts from it.
  QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Edit, "40");
  QTest::keyClick(Edit, Qt::Key_Up);
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toString(), "40");
  EXPECT_EQ(stepped.count(), 4);
}

TEST(LengthEdit, ShowsAndReadsTheRulersUnit) {
  struct TCase {
    TRulerUnit Unit;
    const char *Mm, *Shown, *Typed, *TypedMm;
  };
  // Worked cases: 25.4 mm shows as "2.54 cm"; "3,5" in cm reads as 35 mm, so a comma is accepted
  // as the decimal mark; 96 px for 25.4 mm means 96 px per inch, so "48" px gives 12.7 mm.
  const TCase cases[] = {
      {ruMilli, "25.4", "25.4 mm", "12 mm", "12"},
      {ruCenti, "25.4", "2.54 cm", "3,5", "35"},
      {ruInch, "25.4", "1.000 in", "2 in", "50.8"},
      {ruPixel, "25.4", "96 px", "48", "12.7"},
      {ruCenti, "", "", "x1", "x1"}, // no number goes back as typed
  };
  for (const TCase &c : cases) {
    // The last case traces with an empty label.
    SCOPED_TRACE(c.Shown);
    TLengthEdit edit;
    edit.SetUnit(c.Unit);
    edit.SetMillimetres(c.Mm);
    EXPECT_EQ(edit.ShownText(), c.Shown);
    EXPECT_EQ(edit.ToMillimetres(c.Typed), c.TypedMm);
  }
}

TEST(ColourPicker, PaletteAndPlatformColours) {
  TColourPickerButton picker("Custom");
  QSignalSpy chosen(&picker, &TColourPickerButton::colourChosen);
  picker.SetColour(0x0000FF);
  EXPECT_EQ(chosen.count(), 0) << "showing is no choice";
  // The packed colour puts red in the low byte, so 0x0000FF converts to pure red.
  EXPECT_EQ(TColourPickerButton::ToQColor(0x0000FF), QColor(255, 0, 0)) << "0xBBGGRR";
  EXPECT_EQ(TColourPickerButton::FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  const auto &colours = TColourPickerButton::PaletteColours();
  // Clicking a swatch is the only step here that emits colourChosen; SetColour above did not.
  picker.Palette()->findChild<QToolButton *>("swatch5")->click();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).value<TColor>(), colours[5]);
  EXPECT_EQ(picker.Colour(), colours[5]);
  bool hasCustom = false;
  // The palette must carry a "customColour" action labelled with the text given to the
  // constructor.
  for (QAction *a : picker.Palette()->actions())
    hasCustom |= a->objectName() == "customColour" && a->text() == "Custom";
  EXPECT_TRUE(hasCustom);
}
