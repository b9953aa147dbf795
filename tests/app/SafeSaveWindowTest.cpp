#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "base/fsStream.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/KeyringDesignFixture.h"
#include "designer/KeyringFile.h"
#include "designer/MemorySettingsStore.h"
#include "designer/uOptions.h"
#include "designer/uRecovery.h"
#include "designer/uRegistry.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The window with its file dialog answered by the test.
using TSaveTestWindow = TAnsweringWindow;

// A keyring file: side A a template page with the page name and that many
// shapes of the user's after the nine template objects, side B filler.
std::string KeyringImage(const std::string &pageName, int shapes, size_t sideBBytes) {
  return JoinSides(testsupport::SideArchive(pageName, shapes), std::string(sideBBytes, 'b'));
}

// Runs action and answers the first message box it shows with OK; the
// box's text, or nothing when none came up.
QString MessageBoxDuring(const std::function<void()> &action) {
  QString text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  poll.start(20);
  action();
  return text;
}

// Runs action while a poll answers the modal dialog of that name by
// clicking its button; the dialog's text, empty when none came up.
QString ClickInDialog(const char *dialog, const char *button, const std::function<void()> &action) {
  QString text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != dialog)
      return;
    if (auto *box = qobject_cast<QMessageBox *>(modal))
      text = box->text();
    if (auto *b = modal->findChild<QPushButton *>(button))
      QTest::mouseClick(b, Qt::LeftButton);
  });
  poll.start(20);
  action();
  return text;
}

class SafeSaveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TSaveTestWindow &Make(std::vector<std::string> args = {}) {
    Window = std::make_unique<TSaveTestWindow>(std::move(args), Options->ProgramFolder());
    Window->Answer = maNo;
    // The recovery offer is the real one, answered by its buttons.
    Window->Real = {"Recovery"};
    EXPECT_TRUE(ShowAndWaitForStartup(*Window));
    return *Window;
  }

  TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TSaveTestWindow> Window;
};

TEST_F(SafeSaveWindowTest, ASaveOverTheFileSizeLimitIsAMessageAndTheFileStays) {
  // The program, not the test, sets SIGXFSZ aside: with the default action
  // the write below would end the test process.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);

  const fs::path file = Dir / "gift.fbd";
  const std::string old = KeyringImage("\"template name=Star\",\"mid margin=2\"", 2, 512 << 10);
  WriteFileBytes(file, old);
  TSaveTestWindow &w = Make({file.string()});
  w.Designer().Document().AddShape(std::make_unique<TfsShape>());
  w.Designer().Document().SetModified(true);
  w.SaveAs = file.string();

  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = std::min<rlim_t>(128 << 10, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const QString message = MessageBoxDuring(
      [&] { QTest::mouseClick(w.findChild<QPushButton *>("BSaveDesign"), Qt::LeftButton); });
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_TRUE(
      message.startsWith("Cannot write file \"" + QString::fromStdString(file.string()) + "\". "))
      << message.toStdString();
  EXPECT_EQ(ReadFileBytes(file), old);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Designer().Document().Modified());
  EXPECT_EQ(w.Designer().Document().ShapeCount(), 9 + 3);

  // With room again the same button saves.
  EXPECT_EQ(MessageBoxDuring([&] {
              QTest::mouseClick(w.findChild<QPushButton *>("BSaveDesign"), Qt::LeftButton);
            }),
            QString());
  EXPECT_NE(ReadFileBytes(file), old);
  EXPECT_FALSE(w.Designer().Document().Modified());
}

TEST_F(SafeSaveWindowTest, AfterAKillTheNextStartOffersTheDesignAndRecoversIt) {
  const fs::path file = Dir / "gift.fbd";
  const std::string old = KeyringImage("\"template name=Star\",\"mid margin=2\"", 2, 16);
  WriteFileBytes(file, old);

  // A designer changes the design, autosaves and is killed. The program's
  // set-up goes first, its resource thread with it, so that the child is
  // forked from a process with one thread.
  Startup.reset();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    TMemorySettingsStore store;
    SetSettingsStore(&store);
    CreateOptions(DefaultAppFolders(RunningExecutable()));
    TFakeDesignerWindow window;
    TFakeBrowser browser;
    TFTLMain d(window, browser, TFMain::TStartup{{}, Options->ProgramFolder(), ""});
    d.Create();
    d.OpenDesign(file.string());
    d.Document().AddShape(testsupport::LabelledShape("change"));
    d.Document().SetModified(true);
    d.TimerFired(dtAutosave);
    d.TimerFired(dtAutosave);
    const char c = d.Recovery().Exists() ? 'r' : 'x';
    ssize_t ignored = ::write(fds[1], &c, 1);
    (void)ignored;
    for (;;)
      ::pause();
  }
  ::close(fds[1]);
  char c = 0;
  EXPECT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(c, 'r') << "the killed designer had written its recovery file";
  Startup = std::make_unique<TAppStartup>();

  // The next start offers it in the window; Recover brings the change back.
  const QString offer = ClickInDialog("FRecovery", "BRecover", [&] { Make(); });
  TSaveTestWindow &w = *Window;
  EXPECT_TRUE(offer.contains("Design: gift.fbd\n")) << offer.toStdString();
  EXPECT_TRUE(offer.contains("Template: Star\n")) << offer.toStdString();
  EXPECT_EQ(w.windowTitle(), "Tallisyn 2 - Star - gift.fbd");
  TfsDocument &doc = w.Designer().Document();
  ASSERT_EQ(doc.ShapeCount(), 9 + 3);
  EXPECT_EQ(doc.GetShape(11)->Tag(), testsupport::LabelTag("change"));
  EXPECT_TRUE(doc.Modified());
  EXPECT_TRUE(w.findChild<QPushButton *>("BSaveDesign")->isEnabled());
  EXPECT_TRUE(ReadFileBytes(file) == old) << "where it is saved is the user's choice";

  // Closing asks about the changes; "No" discards them, and with them the
  // recovery file.
  EXPECT_TRUE(w.close());
  EXPECT_EQ(w.Asked("Ask"),
            std::vector<std::string>{"Do you want to save the changes to your design?"});
  const fs::path recovery = Options->RecoveryFolder();
  Window.reset();
  for (const auto &e : fs::directory_iterator(recovery))
    ADD_FAILURE() << "left in the recovery folder: " << e.path();
}

TEST_F(SafeSaveWindowTest, CopyAToBRelabelsTheShownSideAsSideB) {
  const fs::path file = Dir / "tag.fbt";
  WriteFileBytes(file, KeyringImage("\"mid margin=2\",\"layout pattern=AB\"", 2, 0));
  TSaveTestWindow &w = Make({file.string(), "special"});
  auto *copy = w.findChild<QPushButton *>("BCopyAToB");
  ASSERT_NE(copy, nullptr);
  // On the "Design Old" tab, which stays hidden: the button itself is
  // offered, so it is pressed directly.
  EXPECT_FALSE(copy->isHidden());
  auto *sides = w.findChild<QTabBar *>("TabControl");
  ASSERT_EQ(sides->currentIndex(), 0);
  copy->click();
  EXPECT_EQ(sides->currentIndex(), 1);
  EXPECT_EQ(w.Designer().SideIndex(), 1);
  EXPECT_EQ(w.Designer().Document().ShapeCount(), 9 + 2);
  EXPECT_TRUE(w.Designer().Document().Modified());
}

} // namespace
