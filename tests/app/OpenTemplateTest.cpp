#include "app/AppStartup.h"
#include "app/MainWindow.h"
#include "app/TfrmOpenTemplate.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "support/TempDir.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class OpenTemplateTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", Dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir / "data").c_str(), 1);
    setenv("TALLISYN_HOME", (Dir / "home").c_str(), 1);
    Startup = std::make_unique<TAppStartup>();
    Options->SetAcceptTermsAndConditions(true);
    const fs::path templates = fs::path(Options->ProgramFolder()) / "templates";
    fs::create_directories(templates);
    for (const char *name : {"Heart.fbt", "Star.fbt", "Tag.fbt"}) {
      testsupport::TTemplateSpec spec;
      spec.Name = name;
      spec.Pattern = std::string(name) == "Star.fbt" ? "" : "AB";
      testsupport::WriteKeyringTemplate(templates / name, spec, Dir / "scratch");
    }
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TMainWindow> Window;
};

// Waits up to two seconds for the condition, handling events meanwhile.
template <class F> bool WaitFor(F condition) {
  for (int i = 0; i < 200 && !condition(); ++i)
    QTest::qWait(10);
  return condition();
}

TEST_F(OpenTemplateTest, PicksTheSecondTemplateByItsPictureAndOpensIt) {
  Window = std::make_unique<TMainWindow>(std::vector<std::string>{}, Options->ProgramFolder());
  Window->show();
  QTest::qWait(100);

  bool checked = false;
  QTimer::singleShot(0, [&] {
    TfrmOpenTemplate *form = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      form = qobject_cast<TfrmOpenTemplate *>(QApplication::activeModalWidget());
      return form && form->Model().Items().size() == 3;
    }));
    EXPECT_EQ(form->windowTitle().toStdString(),
              "Open - " + Options->ProgramFolder() + "templates/");
    auto *grid = form->findChild<QAbstractScrollArea *>("DrawGrid1");
    ASSERT_NE(grid, nullptr);
    const QPoint second(TOpenTemplate::CellWidth + TOpenTemplate::CellWidth / 2,
                        TOpenTemplate::CellHeight / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(form->Model().SelectedIndex(), 2);
    EXPECT_EQ(form->findChild<QLabel *>("Panel0")->text(), "Star.fbt");
    EXPECT_EQ(form->findChild<QLabel *>("Panel1")->text(), "2 of 3");
    EXPECT_EQ(form->findChild<QLabel *>("Panel2")->text(), "Dimensions:  35 x 45mm");
    // The preview of the single-sided template shows side A only.
    EXPECT_TRUE(form->findChild<QCheckBox *>("chkPreview")->isChecked());
    auto *sideA = form->findChild<QLabel *>("imgSideA");
    auto *sideB = form->findChild<QLabel *>("imgSideB");
    EXPECT_TRUE(WaitFor([&] { return form->Model().ShownFile() == form->Model().SelectedFile(); }));
    EXPECT_FALSE(sideA->pixmap().isNull());
    EXPECT_FALSE(sideB->isVisible());
    // The arrow key moves on to the two-sided one and back.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(form->Model().SelectedIndex(), 3);
    EXPECT_TRUE(WaitFor([&] { return form->Model().ShownFile() == form->Model().SelectedFile(); }));
    EXPECT_TRUE(sideB->isVisible());
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(form->Model().SelectedIndex(), 2);
    checked = true;
    QTest::mouseClick(form->findChild<QPushButton *>("BOpen"), Qt::LeftButton);
  });
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Window->Designer().TemplateFileName(), "Star.fbt");
  EXPECT_TRUE(Window->Designer().Bound());
  EXPECT_EQ(Window->windowTitle().toStdString(), "Tallisyn 2 - Star");
  // The listing left every thumbnail in the cache.
  const std::string lst =
      testsupport::ReadFileBytes(fs::path(Options->AppDataFolder()) / "thumbnails.lst");
  EXPECT_NE(lst.find("Star.fbt,"), std::string::npos);
}

TEST_F(OpenTemplateTest, ClosingTheBrowserOpensNothing) {
  Window = std::make_unique<TMainWindow>(std::vector<std::string>{}, Options->ProgramFolder());
  Window->show();
  QTest::qWait(100);
  QTimer::singleShot(0, [&] {
    TfrmOpenTemplate *form = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      form = qobject_cast<TfrmOpenTemplate *>(QApplication::activeModalWidget());
      return form && form->Model().Items().size() == 3;
    }));
    QTest::keyClick(form, Qt::Key_Escape);
  });
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  EXPECT_TRUE(Window->Designer().TemplateFileName().empty());
  EXPECT_FALSE(Window->Designer().Bound());
}

} // namespace
