/*
 * Drives the Effects page of the main window end to end, as a user would. SetUp writes a 60 x 80
 * template and a solid 120 x 160 bitmap into a scratch home, opens the template, adds a picture
 * shape, makes it the only selected and focused shape, and brings page 1 to the front. The test
 * acts only through the page's widgets, by way of TEffectPageDriver. It checks the picture's
 * effects, the undo count, the picture's cache resolution and the labels. It then saves the design
 * and opens it again to show that the effects survive.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/EffectPageDriver.h"
#include "app/MainWindow.h"
#include "designer/TemplateFiles.h"
#include "designer/panels/TfrEffect.h"
#include "designer/uOptions.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"
#include "engine/fsPage.h"
#include "shapes/fsBitmapShape.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using TEffectWindow = TAnsweringWindow;

// The real window on a bound template with a picture of the user's on it.
class EffectPanelWindowTest : public ::testing::Test {
protected:
  // The scratch home comes first: Options and its ProgramFolder, used below, depend on it.
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    // Accepting the terms beforehand keeps the start-up from asking for them.
    Options->SetAcceptTermsAndConditions(true);
    const fs::path file = Dir / "home" / "templates" / "tag.fbt";
    fs::create_directories(file.parent_path());
    testsupport::TTemplateSpec spec;
    spec.Width = 60;
    spec.Height = 80;
    testsupport::WriteKeyringTemplate(file, spec, Dir / "scratch");
    testsupport::WriteSolidBmp(Dir / "picture.bmp", 120, 160, 0x2080C0);
    // No command-line arguments, so the window starts on its start-up panel and the template is
    // opened by hand below.
    Window = std::make_unique<TEffectWindow>(std::vector<std::string>{}, Options->ProgramFolder());
    Window->resize(1100, 800);
    ASSERT_TRUE(ShowAndWaitForStartup(*Window));
    Window->Designer().OpenTemplate(file.string());
    // The picture can only go into a template that is bound.
    ASSERT_TRUE(Window->Designer().Bound());
    auto picture = std::make_unique<TfsBitmapShape>();
    picture->Image().LoadFromFile((Dir / "picture.bmp").string());
    picture->SetBounds(10, 10, 30, 40);
    // The document owns the shape after AddShape; the fixture keeps a raw pointer so it can read
    // the shape's effects.
    Picture = picture.get();
    Doc().AddShape(std::move(picture));
    // Clearing the undo list makes later undo counts start after the add; only the picture stays
    // selected, so the Effects page edits it.
    Doc().ClearUndo();
    Doc().ClearSelection();
    Picture->SetSelected(true);
    Doc().SetFocusShape(Picture);
    QTest::qWait(10);
    // Index 1 is the Effects page, the same page TEffectPageDriver::Show brings forward.
    Window->findChild<QTabWidget *>("PageControl3")->setCurrentIndex(1);
    QTest::qWait(10);
  }
  // Teardown runs in reverse order of creation: the window goes first, then the start-up.
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TfsDocument &Doc() { return Window->Designer().Document(); }
  template <class T> T *OnPage(const char *name) { return Page().Find<T>(name); }
  void ClickItem(const char *list, const QString &text) { Page().ClickItem(list, text); }
  void Press(const char *button) { Page().Press(button); }
  void Choose(const char *combo, const QString &item) { Page().Choose(combo, item); }
  void Slide(const char *slider, int to) { Page().Slide(slider, to); }
  // The driver only holds a reference to the window, so a new one is made on each call.
  TEffectPageDriver Page() { return TEffectPageDriver(*Window); }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TEffectWindow> Window;
  TfsBitmapShape *Picture = nullptr;
};

} // namespace

// A drop shadow and a feathered oval go onto the picture through the
// panel's widgets; the design is saved and opened again with both.
TEST_F(EffectPanelWindowTest, ShadowAndFeatheredOvalThroughThePanel) {
  EXPECT_EQ(OnPage<QLabel>("lblTitle")->text(), "Effects");
  // "<" with nothing picked in the available list.
  Press("btnAddEffect");
  // The click produces exactly one message and adds no effect.
  ASSERT_EQ(Window->Asked("Message").size(), 1u);
  EXPECT_EQ(Window->Asked("Message")[0], "Select an effect in available list first");
  EXPECT_EQ(Picture->EffectCount(), 0);

  ClickItem("lbAvailable", "Shadow");
  Press("btnAddEffect");
  ASSERT_EQ(Picture->EffectCount(), 1);
  // Ctrl+A selects the old value, so "3.5" replaces it rather than being appended; Return commits
  // the edit.
  auto *deltaX = OnPage<QAbstractSpinBox>("edDeltaX");
  ASSERT_NE(deltaX, nullptr);
  deltaX->setFocus();
  QTest::keyClick(deltaX, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(deltaX, "3.5");
  QTest::keyClick(deltaX, Qt::Key_Return);
  // The baseline is taken after the delta edit has been committed.
  const int beforeDrag = Doc().UndoCount();
  // Slide presses arrow keys until the slider reaches 400; the label shows that as 80.0%, and the
  // saved intensity reads back as 0.8.
  Slide("trbIntensity", 400);
  EXPECT_EQ(OnPage<QLabel>("lbIntensity")->text(), "80.0%");
  Slide("trbBlur", 200);
  // Each drag is made of many key steps, yet it must add only one undo step.
  EXPECT_EQ(Doc().UndoCount(), beforeDrag + 2) << "one step per slider drag";

  ClickItem("lbAvailable", "Mask");
  Press("btnAddEffect");
  ASSERT_EQ(Picture->EffectCount(), 2);
  // Adding a mask effect switches the effect panel to the masks editor.
  EXPECT_EQ(OnPage<QWidget>("pnlEffectName")->property("title").toString(), "Masks");
  Choose("cbbMaskKind", "Oval");
  Press("btnAddMask");
  Choose("cbbMaskKind", "Feather");
  Press("btnAddMask");
  // 50 is shown as 5.0% and saved as a feather of 0.05.
  Slide("trbFeather", 50);
  EXPECT_EQ(OnPage<QLabel>("lbFeather")->text(), "5.0%");
  // The preview: the step dropped the picture's cache and the view drew it
  // again at the screen's resolution, not the picture's own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Picture->CacheDpm() > 0; }, 5000)) << "repainted";
  // The 0.1% margin allows for float rounding of the document's render resolution.
  EXPECT_LE(Picture->CacheDpm(), Doc().RenderResolution() * 1.001f);
  // The mask goes before the shadow, so that the shadow falls from the oval.
  Press("btnEffectUp");
  auto *installed = OnPage<QListWidget>("clbInstalled");
  ASSERT_EQ(installed->count(), 2);
  EXPECT_EQ(installed->item(0)->text(), "Mask");
  EXPECT_EQ(installed->item(1)->text(), "Shadow");
  // The moved item stays selected at its new row.
  EXPECT_EQ(installed->currentRow(), 0);

  // A check mark off and on again through the list.
  installed->item(1)->setCheckState(Qt::Unchecked);
  QTest::qWait(5);
  // After the move, row 1 is the shadow, so unchecking that row disables Effects(1).
  EXPECT_FALSE(Picture->Effects(1)->Enabled());
  OnPage<QListWidget>("clbInstalled")->item(1)->setCheckState(Qt::Checked);
  QTest::qWait(5);
  EXPECT_TRUE(Picture->Effects(1)->Enabled());

  const std::string saved = (Dir / "mine.fbd").string();
  // The answering window hands this path to the save dialog.
  Window->SaveAs = saved;
  QTest::mouseClick(Window->findChild<QPushButton *>("BSaveDesign"), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(saved));
  Window->Designer().OpenDesign(saved);
  // The reopened picture is found as the shape that carries effects, not by its index.
  TfsBitmapShape *again = nullptr;
  for (int i = 0; i < Doc().ShapeCount(); ++i)
    if (auto *b = dynamic_cast<TfsBitmapShape *>(Doc().GetShape(i)); b && b->EffectCount() > 0)
      again = b;
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->EffectCount(), 2);
  auto *mask = dynamic_cast<TfsMaskEffect *>(again->Effects(0));
  ASSERT_NE(mask, nullptr);
  // The oval and the feather masks come back in the order they were added.
  ASSERT_EQ(mask->MaskCount(), 2);
  auto *oval = dynamic_cast<TfsPolygonMask *>(mask->Masks(0));
  ASSERT_NE(oval, nullptr);
  EXPECT_EQ(oval->Shape(), TfsPolygonMask::psEllipse);
  EXPECT_EQ(oval->Style(), 3);
  EXPECT_TRUE(oval->Enabled());
  auto *feather = dynamic_cast<TfsFeatherMask *>(mask->Masks(1));
  ASSERT_NE(feather, nullptr);
  EXPECT_FLOAT_EQ(feather->Feather(), 0.05f);
  EXPECT_EQ(feather->Operation(), 3);
  auto *shadow = dynamic_cast<TfsShadowEffect *>(again->Effects(1));
  ASSERT_NE(shadow, nullptr);
  EXPECT_FLOAT_EQ(shadow->DeltaX(), 3.5f);
  EXPECT_FLOAT_EQ(shadow->Intensity(), 0.8f);
  EXPECT_FLOAT_EQ(shadow->Blur(), 3.0f);
  EXPECT_TRUE(shadow->Enabled());
}
