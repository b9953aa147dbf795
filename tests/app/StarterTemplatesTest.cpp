/*
 * Checks how the starter templates reach the templates folder and how they are browsed. When no
 * templates folder exists, creating the window fills it with the starter templates. A templates
 * folder that already exists, even empty, is left as it is. With the "extra" argument, the
 * auto-generate button asks for a folder holding templates.csv and writes the templates it
 * describes into the templates folder. Before each test the fixture starts the program in a
 * scratch home, accepts the terms and clears the current template folder; Make then builds, shows
 * and briefly waits on the answering window. TearDown drops the window before the startup, the
 * reverse of the order they were made.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TfrmOpenTemplate.h"
#include "designer/AppFolders.h"
#include "designer/uOptions.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Only the names of .fbt files directly inside the folder are collected; a set makes the
// comparison ignore listing order. This overload of directory_iterator throws when the folder
// cannot be opened.
std::set<std::string> TemplateFiles(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(folder))
    if (e.path().extension() == ".fbt")
      names.insert(e.path().filename().string());
  return names;
}

// The window with the folder dialog and the messages answered by the test.
using TGenerateWindow = TAnsweringWindow;

class StarterTemplatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    Options->CurrentTemplateFolder.clear();
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TGenerateWindow &Make(std::vector<std::string> args) {
    Window = std::make_unique<TGenerateWindow>(std::move(args), Options->ProgramFolder());
    // The browser is the real one: the test reads what it lists.
    Window->Real = {"Browser"};
    Window->show();
    // Lets pending events run so the window's startup work, such as copying templates, finishes
    // before the test looks.
    QTest::qWait(100);
    return *Window;
  }
  fs::path Templates() const { return fs::path(Options->ProgramFolder()) / "templates"; }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TGenerateWindow> Window;
};

TEST_F(StarterTemplatesTest, AFreshProgramFolderHoldsTheStarterTemplatesAndTheBrowserShowsThem) {
  const fs::path starter = StarterTemplatesFolder(RunningExecutable());
  ASSERT_FALSE(starter.empty()) << "the build makes the starter templates beside the programs";
  const std::set<std::string> shipped = TemplateFiles(starter);
  // A floor on the count, so an almost empty starter folder fails here rather than passing the
  // comparison below.
  ASSERT_GE(shipped.size(), 16u);
  // The templates folder must not exist yet, so the copy made while the window is created is the
  // only thing that can fill it.
  ASSERT_FALSE(fs::exists(Templates()));

  Make({});
  EXPECT_EQ(TemplateFiles(Templates()), shipped);
  EXPECT_TRUE(Window->Designer().HasTemplates());

  // "Open Template" lists them all.
  size_t listed = 0;
  bool heart = false;
  // Clicking the button opens a modal dialog, and mouseClick does not return until that dialog
  // closes. This timer therefore fires inside the dialog's own event loop, reads the dialog's list
  // and closes it.
  auto *poll = new QTimer;
  poll->setInterval(10);
  int ticks = 0;
  QObject::connect(poll, &QTimer::timeout, [&] {
    auto *form = qobject_cast<TfrmOpenTemplate *>(QApplication::activeModalWidget());
    // Ready means the dialog is up, has finished listing and has at least one item.
    const bool ready = form && !form->Model().Listing() && !form->Model().Items().empty();
    // After about 1000 ticks of 10 ms the poll gives up and reads whatever it finds; with no
    // dialog, listed stays 0 and the checks below fail.
    if (!ready && ++ticks < 1000)
      return;
    poll->stop();
    if (form) {
      listed = form->Model().Items().size();
      for (const auto &item : form->Model().Items())
        heart = heart || fs::path(item->FileName).filename() == "Heart_40x37.fbt";
      // Rejecting the dialog ends its modal loop, which lets the mouseClick below return.
      form->reject();
    }
  });
  poll->start();
  QTest::mouseClick(Window->findChild<QPushButton *>("BOpenTemplate"), Qt::LeftButton);
  // The timer has no parent, so it is released here once control is back in an event loop.
  poll->deleteLater();
  EXPECT_EQ(listed, shipped.size());
  EXPECT_TRUE(heart);
}

TEST_F(StarterTemplatesTest, AnEmptiedTemplatesFolderIsNotFilledAgain) {
  // An existing but empty templates folder counts as a choice to keep, so the window must not copy
  // the starter templates into it.
  fs::create_directories(Templates());
  Make({});
  EXPECT_TRUE(TemplateFiles(Templates()).empty());
  EXPECT_FALSE(Window->Designer().HasTemplates());
}

TEST_F(StarterTemplatesTest, AutoGenerateTemplatesAsksForTheFolderAndWritesIntoTheTemplatesFolder) {
  const fs::path table = Dir / "table";
  // One data row in templates.csv plus a 1x1 blank GIF under images/GIF give the generator exactly
  // one template to write.
  fs::create_directories(table / "images" / "GIF");
  std::ofstream(table / "templates.csv")
      << "marker,output,picture,cutout,w,h,oX,iX,oY,iY,mid,pattern,landscape,font,mirrorA\n"
         ",My_Card,,no,54,86,7,4,7,4,0,,no,,no\n";
  TBitmap32 blank;
  blank.SetSize(1, 1);
  blank.Clear(0);
  CreateRaster(FormatForExtension("BLANK.GIF"))->SaveToFile(table / "images/GIF/BLANK.GIF", blank);

  TGenerateWindow &w = Make({"extra"});
  auto *left = w.findChild<QTabWidget *>("PageControl1");
  left->setCurrentIndex(ltTemplate);
  QTest::qWait(20);
  auto *button = w.findChild<QPushButton *>("BAutoGenTemplates");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Auto-generate Templates");

  // Cancelled: nothing written.
  QTest::mouseClick(button, Qt::LeftButton);
  // Folder is still unset, so the answering window treats the folder question as cancelled; the
  // log then holds only that question.
  EXPECT_EQ(w.Log, (std::vector<std::string>{"Folder Folder of templates.csv"}));
  EXPECT_FALSE(fs::exists(Templates() / "My_Card.fbt"));

  // From here on, the folder question is answered with the table folder.
  w.Folder = table.string();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(fs::is_regular_file(Templates() / "My_Card.fbt"));
  // Three entries: the cancelled question, the second folder question and the final message.
  ASSERT_EQ(w.Log.size(), 3u);
  EXPECT_EQ(w.Log[2], "Message 1 template written to " + Templates().string());
}

TEST_F(StarterTemplatesTest, TheButtonIsHiddenWithoutExtra) {
  Make({});
  EXPECT_TRUE(Window->findChild<QPushButton *>("BAutoGenTemplates")->isHidden());
}

} // namespace
