/*
 * Checks the template tab of the designer. A template is built from typed sizes and margins,
 * previewed, saved to an .fbt file and loaded again, and it must come back with the same fields,
 * shape order, boxes and zoom sizes. A further test checks that the user picture of a bound
 * template is kept when Delete is pressed in the design view. The fixture starts the program in a
 * scratch home and accepts the terms. Make creates the answering window, answers its questions No
 * and waits for startup. Each file dialog takes the next path pushed onto w.Files, so a path is
 * pushed just before each click that opens a dialog.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TfsDocumentView.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The window with its file dialogs and questions answered by the test.
using TTemplateWindow = TAnsweringWindow;

class TemplateTabTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TTemplateWindow &Make(std::vector<std::string> args) {
    Window = std::make_unique<TTemplateWindow>(std::move(args), Options->ProgramFolder());
    Window->Answer = maNo;
    EXPECT_TRUE(ShowAndWaitForStartup(*Window));
    return *Window;
  }
  // A missing widget records a non-fatal failure naming it and returns null, so the caller's later
  // use fails too.
  template <class T> T *Find(const char *name) const {
    T *w = Window->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Types a value into a spin edit as a user does: select all, type, Enter.
  void Type(QAbstractSpinBox *edit, const QString &text) {
    // The key events go to the focused widget, so the edit needs focus before typing.
    edit->setFocus();
    // Ctrl+A selects the current value, so the typed text replaces it rather than being appended.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    // Return commits the typed text as the spin box's value.
    QTest::keyClick(edit, Qt::Key_Return);
  }
  void Click(const char *button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TTemplateWindow> Window;
};

TEST_F(TemplateTabTest, PreviewSaveAndOpenAgain) {
  TTemplateWindow &w = Make({"extra"});
  QTabWidget *left = Find<QTabWidget>("PageControl1");
  // The template tab can be shown only when the window was started with "extra".
  ASSERT_TRUE(left->isTabVisible(ltTemplate));
  left->setCurrentIndex(ltTemplate);
  QTest::qWait(20);
  // Choosing the template tab on the left also switches the right-hand pages to TabSheet3.
  EXPECT_EQ(Find<QStackedWidget>("PageControl2")->currentWidget()->objectName(), "TabSheet3");

  QTest::keyClicks(Find<QLineEdit>("ETemplateName"), "Round Tag");
  Type(Find<QSpinBox>("SETemplateWidth"), "35");
  Type(Find<QSpinBox>("SETemplateHeight"), "45");
  Type(Find<QDoubleSpinBox>("SETemplateMargin"), "1");
  Type(Find<QDoubleSpinBox>("SEMidMargin"), "3");
  QTest::keyClicks(Find<QLineEdit>("ELayoutPattern"), "AB");
  Click("BPreviewTemplate");
  TFTLMain &d = w.Designer();
  // The page is the template size plus the margin on both sides: 35 + 2 × 1 = 37 wide and 45 + 2 ×
  // 1 = 47 high.
  EXPECT_FLOAT_EQ(d.Document().PageWidth(), 37);
  EXPECT_FLOAT_EQ(d.Document().PageHeight(), 47);
  // Each template object's box is recorded in ObjectTypes order, to be compared after the round
  // trip through the file.
  std::vector<std::array<float, 4>> boxes;
  for (const std::string &type : TFMain::ObjectTypes()) {
    TfsShape *s = d.TemplateObject(type);
    ASSERT_NE(s, nullptr) << type;
    boxes.push_back({s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()});
  }
  // The border box hides the cut line.
  QTest::mouseClick(Find<QCheckBox>("CBBorder"), Qt::LeftButton);
  EXPECT_FALSE(d.TemplateObject("olOutline")->Visible());

  const fs::path file = Dir / "Round_Tag.fbt";
  // This path answers the save dialog.
  w.Files.push_back(file.string());
  Click("BSaveTemplate");
  ASSERT_TRUE(fs::exists(file));

  // A second copy of the path is queued for the load step.
  w.Files.push_back(file.string());
  Click("BLoadTemplate");
  EXPECT_TRUE(d.Bound());
  EXPECT_TRUE(d.EditingTemplate());
  EXPECT_EQ(Find<QLineEdit>("ETemplateName")->text(), "Round Tag");
  EXPECT_EQ(Find<QLineEdit>("ELayoutPattern")->text(), "AB");
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("SEMidMargin")->value(), 3);
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("SETemplateMargin")->value(), 1);
  EXPECT_EQ(Find<QComboBox>("CBTemplateType")->currentText(), "basic");
  EXPECT_EQ(Find<QComboBox>("CBActiveImage")->currentText(), "user image");
  EXPECT_TRUE(Find<QTabBar>("TabControl")->isVisible());
  // After loading, the shapes must sit on the page in ObjectTypes order and keep exactly the boxes
  // they had before saving.
  for (size_t i = 0; i < TFMain::ObjectTypes().size(); ++i) {
    const std::string &type = TFMain::ObjectTypes()[i];
    TfsShape *s = d.TemplateObject(type);
    ASSERT_NE(s, nullptr) << type;
    EXPECT_EQ(d.Document().CurrentPage()->IndexOfShape(s), int(i)) << type;
    EXPECT_EQ((std::array<float, 4>{s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()}),
              boxes[i])
        << type;
  }
  // The hidden cut line is stored in the file, not recomputed on load.
  EXPECT_FALSE(d.TemplateObject("olOutline")->Visible());
  // Exactly these two logged interactions, in this order, with nothing else logged between them.
  EXPECT_EQ(w.Log, (std::vector<std::string>{"Save Save template design",
                                             "Browser templates no designs"}));
}

TEST_F(TemplateTabTest, TheUserPictureOfABoundTemplateSurvivesTheDeleteKey) {
  // The template is written under the scratch home's templates folder; its user picture is made
  // visible before writing.
  const fs::path file = Dir / "home" / "templates" / "photo.fbt";
  fs::create_directories(file.parent_path());
  testsupport::TTemplateSpec spec;
  spec.Edit = [](TfsDocument &doc) {
    for (int i = 0; i < doc.ShapeCount(); ++i)
      if (TFMain::ShapeType(*doc.GetShape(i)) == "usrImage")
        doc.GetShape(i)->SetVisible(true);
  };
  testsupport::WriteKeyringTemplate(file, spec, Dir / "scratch");
  // Passing the file as the only argument opens it bound, without "extra", so the template tab
  // stays hidden.
  TTemplateWindow &w = Make({file.string()});
  TFTLMain &d = w.Designer();
  ASSERT_TRUE(d.Bound());
  EXPECT_FALSE(Find<QTabWidget>("PageControl1")->isTabVisible(ltTemplate));
  TfsShape *image = d.TemplateObject("usrImage");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->AllowSelect());
  TfsDocumentView *view = w.DocumentView(drDesign);
  image->SetSelected(true);
  view->setFocus();
  // Delete is pressed with the user picture selected and the design view focused.
  QTest::keyClick(view, Qt::Key_Delete);
  QTest::qWait(20);
  // The page still holds nine shapes, and the user picture is the same object in the same place
  // (index 2).
  EXPECT_EQ(d.Document().ShapeCount(), 9);
  EXPECT_EQ(d.TemplateObject("usrImage"), image);
  EXPECT_EQ(d.Document().CurrentPage()->IndexOfShape(image), 2);
}

TEST_F(TemplateTabTest, CutoutAndUserPictureKeepTheirZoomSizes) {
  TTemplateWindow &w = Make({"extra"});
  Find<QTabWidget>("PageControl1")->setCurrentIndex(ltTemplate);
  // A 350 × 450 cutout and a 600 × 400 photograph, both one solid grey.
  testsupport::WriteSolidBmp(Dir / "cutout.bmp", 350, 450, 0x606060);
  testsupport::WriteSolidBmp(Dir / "photo.bmp", 600, 400, 0x606060);
  Type(Find<QDoubleSpinBox>("SETemplateMargin"), "1");
  QComboBox *active = Find<QComboBox>("CBActiveImage");
  // Picking "cutout image" as a user does: the list, then the item.
  active->setFocus();
  // Home moves the list to its first item.
  QTest::keyClick(active, Qt::Key_Home);
  EXPECT_EQ(active->currentText(), "cutout image");
  w.Files.push_back((Dir / "cutout.bmp").string());
  Click("BLoadActiveImage");
  TFTLMain &d = w.Designer();
  ASSERT_TRUE(d.TemplateObject("olImage")->Visible());
  EXPECT_TRUE(d.TemplateLoaded());
  // Loading the cutout sets the template width to 50; with the margin of 1 the page becomes 52
  // wide.
  EXPECT_EQ(Find<QSpinBox>("SETemplateWidth")->value(), 50);

  // End moves the list to its last item.
  QTest::keyClick(active, Qt::Key_End);
  EXPECT_EQ(active->currentText(), "user image");
  w.Files.push_back((Dir / "photo.bmp").string());
  Click("BLoadActiveImage");
  TfsShape *photo = d.TemplateObject("usrImage");
  ASSERT_TRUE(photo->Visible());
  const auto zoom = [&](const char *type) {
    // Reads the zoom size that the designer keeps for the design object of that type.
    const TDesignObject &e = d.Objects().Item(d.Objects().IndexOfType(type));
    return std::pair<float, float>(e.ZoomWidth, e.ZoomHeight);
  };
  const auto cutoutZoom = zoom("olImage"), photoZoom = zoom("usrImage");
  // A picture of the window for looking at, when asked for.
  if (const char *shots = std::getenv("TALLISYN_SHOT_DIR"))
    w.grab().save(QString::fromStdString((fs::path(shots) / "template-tab.png").string()));
  // The cutout's zoom is only required to be positive. The photograph's zoom is pinned exactly
  // below.
  EXPECT_GT(cutoutZoom.first, 0);
  // The photograph (3:2) covers the 52 x 52 page: 78 x 52.
  EXPECT_NEAR(photoZoom.first, 78, 1e-3);
  EXPECT_NEAR(photoZoom.second, 52, 1e-3);

  const fs::path file = Dir / "photo_tag.fbt";
  w.Files.push_back(file.string());
  Click("BSaveTemplate");
  w.Files.push_back(file.string());
  Click("BLoadTemplate");
  ASSERT_TRUE(d.Bound());
  // Both zoom sizes must survive saving and loading exactly, not merely approximately.
  EXPECT_EQ(zoom("olImage"), cutoutZoom);
  EXPECT_EQ(zoom("usrImage"), photoZoom);
  // A visible user picture: the user may replace it from the design view.
  EXPECT_TRUE(d.UserPictureReplaceable());
}

} // namespace
