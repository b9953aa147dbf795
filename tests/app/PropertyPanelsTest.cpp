/*
 * Tests the property panels on the "Shape" page against a bound template that carries a text and a
 * rectangle. SetUp adds both straight to the document and then clears undo, so each test starts
 * with an undo count of zero. Select sets the selection and focus shape, then lets the panel
 * rebuild. Type commits text to a field the way a user does: select all, type, then Return. The
 * tests change opacity, position, font size, style, colour, text, font family and the ruler unit
 * through the widgets. They check the shapes, what the panel shows and how undo reverts each
 * change.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TColourPickerButton.h"
#include "app/TLengthEdit.h"
#include "app/TPanelView.h"
#include "designer/TemplateFiles.h"
#include "designer/panels/TfrBase.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsTextShape.h"
#include "support/InstalledFace.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using TPanelWindow = TAnsweringWindow;

// The real window on a bound template with a text and a rectangle of the
// user's, added through the document as the add commands would.
class PropertyPanelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    const fs::path file = Dir / "home" / "templates" / "tag.fbt";
    fs::create_directories(file.parent_path());
    testsupport::WriteKeyringTemplate(file, {}, Dir / "scratch");
    Window = std::make_unique<TPanelWindow>(std::vector<std::string>{}, Options->ProgramFolder());
    Window->resize(1100, 800);
    ASSERT_TRUE(ShowAndWaitForStartup(*Window));
    // The template is opened only after startup has finished, because it is not given on the
    // command line.
    Window->Designer().OpenTemplate(file.string());
    ASSERT_TRUE(Window->Designer().Bound());
    auto text = std::make_unique<TfsTextShape>();
    text->SetFontName("Liberation Sans");
    text->SetFontHeightPoints(10);
    text->SetText(u"Type text here");
    // The third argument is the width: the rectangle's 20 later shows as "2.00 cm".
    text->SetBounds(5, 5, 20, 5);
    // Raw pointers are kept before ownership moves into the document; they stay valid while the
    // document holds the shapes.
    Text = text.get();
    auto rect = std::make_unique<TfsRectangleShape>();
    rect->SetBounds(5, 20, 20, 10);
    Rect = rect.get();
    Doc().AddShape(std::move(text));
    Doc().AddShape(std::move(rect));
    // Lays the text out now so its width is measured before any test reads it.
    Text->EnsureLayout();
    // Adding the two shapes is not undoable, so the tests' undo counts begin at zero.
    Doc().ClearUndo();
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TfsDocument &Doc() { return Window->Designer().Document(); }
  void Select(std::initializer_list<TfsShape *> shapes) {
    Doc().ClearSelection();
    for (TfsShape *s : shapes)
      s->SetSelected(true);
    // The first shape listed becomes the focus; with Rect first, the title reads "Rectangles (2
    // items)".
    Doc().SetFocusShape(*shapes.begin());
    // Lets the panel rebuild for the new selection.
    QTest::qWait(10);
  }
  // The widget of that name on the "Shape" page.
  template <class T> T *OnShapePage(const char *name) {
    auto *page = Window->findChild<QScrollArea *>("tsShape");
    // The page holds no widget while nothing is selected.
    T *w = page ? page->widget()->findChild<T *>(name) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Type(QWidget *edit, const QString &text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TPanelWindow> Window;
  TfsTextShape *Text = nullptr;
  TfsRectangleShape *Rect = nullptr;
};

} // namespace

TEST_F(PropertyPanelsTest, OneOpacityForTwoShapesAndOneUndoTakesItBack) {
  Select({Rect, Text});
  EXPECT_EQ(Window->findChild<QTabWidget *>("PageControl3")->currentIndex(), 0) << "Shape page";
  EXPECT_EQ(OnShapePage<QLabel>("lblTitle")->text(), "Rectangles (2 items)");

  auto *alpha = OnShapePage<QSlider>("trbAlpha");
  alpha->setFocus();
  QTest::keyClick(alpha, Qt::Key_PageDown); // 100 -> 90
  // 90 % of 255 is 229.5, which is stored as 230 on both shapes.
  EXPECT_EQ(Rect->MasterAlpha(), 230);
  EXPECT_EQ(Text->MasterAlpha(), 230);
  EXPECT_EQ(OnShapePage<QLabel>("lbAlpha")->text(), "90%");

  Doc().Undo();
  QTest::qWait(10);
  EXPECT_EQ(Rect->MasterAlpha(), 255);
  EXPECT_EQ(Text->MasterAlpha(), 255);
  EXPECT_EQ(alpha->value(), 100) << "the panel follows the undo";
  // One slider press across two shapes is a single undo step.
  EXPECT_EQ(Doc().UndoCount(), 0);

  // A length typed in the field reaches both; a text that is no number is
  // refused and the field shows the shapes' value again.
  auto *left = OnShapePage<TLengthEdit>("edLeft");
  Type(left, "12");
  EXPECT_FLOAT_EQ(Rect->DocLeft(), 12);
  EXPECT_FLOAT_EQ(Text->DocLeft(), 12);
  // The typed "12" is read in millimetres and shown back with one decimal and the unit.
  EXPECT_EQ(left->ShownText(), "12.0 mm");

  // Deselecting empties the page.
  Doc().ClearSelection();
  QTest::qWait(10);
  EXPECT_EQ(Window->findChild<QScrollArea *>("tsShape")->widget(), nullptr);
}

TEST_F(PropertyPanelsTest, TheTextsFontSizeLaysItOutAgain) {
  REQUIRE_FACE("Liberation Sans");
  Select({Text});
  EXPECT_EQ(OnShapePage<QLabel>("lblTitle")->text(), "Single Line Text");
  const float width = Text->DocWidth();
  auto *height = OnShapePage<QAbstractSpinBox>("edFontHeight");
  // Doubles the height in millimetres, written with two decimals.
  Type(height, QString::number(Text->GetFontHeight() * 2, 'f', 2));
  // The width is expected to roughly double, within 10 %, which shows that the text was laid out
  // again.
  EXPECT_NEAR(Text->DocWidth(), 2 * width, 0.1 * width) << "laid out at the new size";
  EXPECT_EQ(OnShapePage<QAbstractSpinBox>("edFontHeightPts")->text(),
            QString::number(Text->FontHeightPoints(), 'f', 1));

  // One arrow press is one change, half a point up, one undo step.
  auto *pts = OnShapePage<QAbstractSpinBox>("edFontHeightPts");
  const float before = std::stof(pts->text().toStdString());
  const float mm = Text->GetFontHeight();
  QTest::keyClick(pts, Qt::Key_Up);
  // One Up press adds half a point.
  EXPECT_NEAR(Text->FontHeightPoints(), before + 0.5f, 1e-3);
  Doc().Undo();
  EXPECT_FLOAT_EQ(Text->GetFontHeight(), mm);

  // Bold, a colour from the palette and the text typed live.
  OnShapePage<QCheckBox>("chbItalic")->click();
  EXPECT_TRUE(Text->GetFontStyle() & fsItalic);
  auto *colour = OnShapePage<TColourPickerButton>("cpbFontColor");
  colour->Palette()->findChild<QToolButton *>("swatch13")->click();
  EXPECT_EQ(Text->GetFontColor(), TColourPickerButton::PaletteColours()[13]);
  auto *edit = OnShapePage<QLineEdit>("edText");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "!!");
  // The shape follows each key press, not just the commit.
  EXPECT_EQ(Text->Text(), u"Type text here!!") << "live while typing";
  OnShapePage<QComboBox>("cbbAlignment")->setFocus();
  // Moving the focus away keeps the typed text in the field.
  EXPECT_EQ(edit->text(), "Type text here!!");

  // A font family chosen from the list.
  auto *font = OnShapePage<QComboBox>("cbbFontName");
  font->setFocus();
  QTest::keyClick(font, Qt::Key_Down);
  // Down picks the next family, and the text takes it at once.
  EXPECT_EQ(Text->GetFontName(), font->currentText().toStdString());
}

TEST_F(PropertyPanelsTest, LengthEditShowsTheRulersUnit) {
  Doc().SetRulerUnits(ruCenti);
  Select({Rect});
  auto *width = OnShapePage<TLengthEdit>("edWidth");
  // The rectangle's 20 mm width shown in centimetres.
  EXPECT_EQ(width->ShownText(), "2.00 cm");
  // "3.5" is read in the current unit: 3.5 cm is 35 mm.
  Type(width, "3.5");
  EXPECT_FLOAT_EQ(Rect->DocWidth(), 35);
  // A click on the ruler's corner: the next unit, inches.
  auto *corner = Window->findChild<QWidget *>("RsRulerCorner1");
  QTest::mouseClick(corner, Qt::LeftButton, {}, corner->rect().center());
  ASSERT_EQ(Doc().RulerUnits(), ruInch);
  // 35 mm / 25.4 ≈ 1.378 in, shown with three decimals.
  EXPECT_EQ(width->ShownText(), "1.378 in");
  Type(width, "1 in");
  EXPECT_NEAR(Rect->DocWidth(), 25.4, 1e-4);
  // Text that is no number leaves the shape as it was, and says why.
  QString said;
  // Fires inside the message box's modal loop that the refused text starts, and accepts the box so
  // that Type returns.
  QTimer::singleShot(200, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      said = box->text();
      box->accept();
    }
  });
  Type(width, "wide");
  EXPECT_EQ(said, "'wide' is not a valid floating point value");
  EXPECT_NEAR(Rect->DocWidth(), 25.4, 1e-4);
  // After the refusal the field shows the unchanged 25.4 mm again as 1.000 in.
  EXPECT_EQ(width->ShownText(), "1.000 in");
}
