/*
 * Drives the template browser, which the main window shows as a modal dialog, in a scratch home
 * holding three templates. The tests cover picking a template by mouse and arrow keys, the status
 * panels and preview, opening, cancelling and renaming. Clicking "BOpenTemplate" blocks in the
 * dialog's own event loop, so each test first queues its checks through WithListedBrowser. A timer
 * then runs them inside that loop once the listing is complete, and the assertions after the click
 * run only after the dialog has closed. The fixture writes the templates in SetUp and destroys the
 * window before the startup object.
 */
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TfrmOpenTemplate.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "support/TempDir.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

class OpenTemplateTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    // Settings read in one process may still name an earlier test's folder.
    Options->CurrentTemplateFolder.clear();
    const fs::path templates = fs::path(Options->ProgramFolder()) / "templates";
    fs::create_directories(templates);
    // The tests expect these in this order: Star in the second cell, with Tag to its right.
    for (const char *name : {"Heart.fbt", "Star.fbt", "Tag.fbt"}) {
      testsupport::TTemplateSpec spec;
      spec.Name = name;
      // Star gets an empty pattern and the others "AB". The test relies on this: Star's preview
      // hides side B, and Tag, one cell to the right, shows it.
      spec.Pattern = std::string(name) == "Star.fbt" ? "" : "AB";
      testsupport::WriteKeyringTemplate(templates / name, spec, Dir / "scratch");
    }
  }
  void TearDown() override {
    // The window goes first, while the startup object it was created under still exists.
    Window.reset();
    Startup.reset();
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TMainWindow> Window;
};

// Waits up to two seconds for the condition, handling events meanwhile.
template <class F> bool WaitFor(F condition) { return QTest::qWaitFor(condition, 2000); }

// Runs the action with the browser once it has listed its folder. Polls
// without blocking: the listing pumps events while it shows its progress,
// and a waiting test there would hold the listing up.
void WithListedBrowser(const std::function<void(TfrmOpenTemplate &)> &action) {
  // The timer is on the heap because this function returns at once and the timer fires later,
  // inside the browser's modal loop. It removes itself with deleteLater, not delete, because it is
  // still emitting its own timeout signal when it does.
  auto *poll = new QTimer;
  poll->setInterval(10);
  // The lambda is stored by copy, so a shared counter keeps the count across calls: 500 ticks of
  // 10 ms is five seconds.
  auto ticks = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, action, ticks] {
    auto *form = qobject_cast<TfrmOpenTemplate *>(QApplication::activeModalWidget());
    // Keeps waiting while no browser is up yet, while it is still listing, or while it holds a
    // count other than three.
    if (!form || form->Model().Listing() || form->Model().Items().size() != 3) {
      // Five seconds without the three files: the test fails rather than
      // waiting for ever behind the modal window.
      if (++*ticks < 500)
        return;
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "the browser did not list its three files";
      // Rejecting the dialog ends its modal loop, so the click that opened it returns and the test
      // finishes with the recorded failure.
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->reject();
      return;
    }
    // The timer is stopped before the action runs because the action itself pumps events (waits
    // and clicks). A running timer would enter this slot again and repeat the action.
    poll->stop();
    poll->deleteLater();
    action(*form);
  });
  poll->start();
}

TEST_F(OpenTemplateTest, PicksTheSecondTemplateByItsPictureAndOpensIt) {
  Window = std::make_unique<TMainWindow>(std::vector<std::string>{}, Options->ProgramFolder());
  ASSERT_TRUE(ShowAndWaitForStartup(*Window));

  bool checked = false;
  WithListedBrowser([&](TfrmOpenTemplate &f) {
    TfrmOpenTemplate *form = &f;
    EXPECT_EQ(form->windowTitle().toStdString(),
              "Open - " + Options->ProgramFolder() + "templates/");
    auto *grid = form->findChild<QAbstractScrollArea *>("DrawGrid1");
    ASSERT_NE(grid, nullptr);
    // One and a half cell widths across and half a cell height down: the centre of the second cell
    // in the first row.
    const QPoint second(TOpenTemplate::CellWidth + TOpenTemplate::CellWidth / 2,
                        TOpenTemplate::CellHeight / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
    // The second cell gives index 2, in line with the "2 of 3" panel, so the index the test
    // expects starts at 1.
    EXPECT_EQ(form->Model().SelectedIndex(), 2);
    EXPECT_EQ(form->findChild<QLabel *>("Panel0")->text(), "Star.fbt");
    EXPECT_EQ(form->findChild<QLabel *>("Panel1")->text(), "2 of 3");
    EXPECT_EQ(form->findChild<QLabel *>("Panel2")->text(), "Dimensions:  35 x 45mm");
    // The preview of the single-sided template shows side A only.
    EXPECT_TRUE(form->findChild<QCheckBox *>("chkPreview")->isChecked());
    auto *sideA = form->findChild<QLabel *>("imgSideA");
    auto *sideB = form->findChild<QLabel *>("imgSideB");
    // The preview is fetched after the selection changes, so the test waits until the shown file
    // catches up with the selected one.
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
    // Set before BOpen closes the dialog, so the outer test can tell that the whole action ran.
    checked = true;
    QTest::mouseClick(form->findChild<QPushButton *>("BOpen"), Qt::LeftButton);
  });
  // Returns only after the browser has closed, so the checks below see the opened template.
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Window->Designer().TemplateFileName(), "Star.fbt");
  EXPECT_TRUE(Window->Designer().Bound());
  EXPECT_EQ(Window->windowTitle().toStdString(), "Tallisyn 2 - Star");
  // The listing left every thumbnail in the cache.
  const std::string lst =
      testsupport::ReadFileBytes(fs::path(Options->AppDataFolder()) / "thumbnails.lst");
  // The comma after the name is part of the expected line format in the cache list.
  EXPECT_NE(lst.find("Star.fbt,"), std::string::npos);
}

TEST_F(OpenTemplateTest, ClosingTheBrowserOpensNothing) {
  Window = std::make_unique<TMainWindow>(std::vector<std::string>{}, Options->ProgramFolder());
  ASSERT_TRUE(ShowAndWaitForStartup(*Window));
  WithListedBrowser([&](TfrmOpenTemplate &f) {
    TfrmOpenTemplate *form = &f;
    // Escape rejects the dialog, so nothing is bound afterwards.
    QTest::keyClick(form, Qt::Key_Escape);
  });
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  EXPECT_TRUE(Window->Designer().TemplateFileName().empty());
  EXPECT_FALSE(Window->Designer().Bound());
}

// F2 on the current cell opens the rename window; the file and its cell take
// the new name.
TEST_F(OpenTemplateTest, RenamesTheCurrentFileThroughTheRenameWindow) {
  Window = std::make_unique<TMainWindow>(std::vector<std::string>{}, Options->ProgramFolder());
  ASSERT_TRUE(ShowAndWaitForStartup(*Window));
  const fs::path templates = fs::path(Options->ProgramFolder()) / "templates";
  bool renamed = false;
  WithListedBrowser([&](TfrmOpenTemplate &f) {
    TfrmOpenTemplate *form = &f;
    auto *grid = form->findChild<QAbstractScrollArea *>("DrawGrid1");
    // Queued before F2 so that it runs inside the rename window's modal loop, which F2 starts and
    // which keeps keyClick from returning.
    QTimer::singleShot(0, [&] {
      QDialog *rename = nullptr;
      const bool shown = WaitFor([&] {
        rename = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        return rename && rename->objectName() == "frmRenameFile";
      });
      // Whatever modal window came up instead is closed, so F2 returns and the browser can still
      // be dismissed.
      if (!shown) {
        // Whatever came up instead is named and closed, so the test ends.
        QWidget *other = QApplication::activeModalWidget();
        ADD_FAILURE() << "no rename window; modal: "
                      << (other ? other->objectName().toStdString() + " " +
                                      other->windowTitle().toStdString()
                                : std::string("none"));
        if (auto *dialog = qobject_cast<QDialog *>(other))
          dialog->reject();
        return;
      }
      EXPECT_EQ(rename->windowTitle(), "Rename File");
      auto *edit = rename->findChild<QLineEdit *>("txtNewName");
      ASSERT_NE(edit, nullptr);
      // The offered name lacks the ".fbt" extension, and the renamed file gains it back.
      EXPECT_EQ(edit->text(), "Heart");
      EXPECT_EQ(edit->maxLength(), 63);
      edit->setText("Big Heart");
      QTest::mouseClick(rename->findChild<QPushButton *>("BOK"), Qt::LeftButton);
    });
    QTest::keyClick(grid, Qt::Key_F2);
    // Checked only after keyClick returns, which is once the rename window has closed on OK.
    renamed = fs::exists(templates / "Big Heart.fbt");
    EXPECT_EQ(form->findChild<QLabel *>("Panel0")->text(), "Big Heart.fbt");
    // Closes the browser so the click on "BOpenTemplate" below returns.
    QTest::keyClick(form, Qt::Key_Escape);
  });
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(fs::exists(templates / "Heart.fbt"));
}

} // namespace
