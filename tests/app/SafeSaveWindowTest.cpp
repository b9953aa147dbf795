#include "app/AppStartup.h"
#include "app/MainWindow.h"
#include "base/fsStream.h"
#include "designer/KeyringFile.h"
#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The window with its file dialog answered by the test.
class TSaveTestWindow : public TMainWindow {
public:
  using TMainWindow::TMainWindow;
  bool ShowNoTemplatesDialog() override { return false; }
  bool ShowTermsDialog() override { return true; }
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &) override { return SaveAs; }
  std::optional<std::string> SaveAs;
};

std::string KeyringImage(const std::string &pageName, int shapes, size_t sideBBytes) {
  TfsDocument d;
  if (d.PageCount() == 0)
    d.AddPage();
  d.CurrentPage()->SetName(pageName);
  for (int i = 0; i < shapes; ++i)
    d.AddShape(std::make_unique<TfsShape>());
  TMemoryStream side;
  d.SaveToStream(side);
  return JoinSides(side.Bytes(), std::string(sideBBytes, 'b'));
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

class SafeSaveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", Dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir / "data").c_str(), 1);
    setenv("TALLISYN_HOME", (Dir / "home").c_str(), 1);
    Startup = std::make_unique<TAppStartup>();
    Options->SetAcceptTermsAndConditions(true);
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  TSaveTestWindow &Make(std::vector<std::string> args = {}) {
    Window = std::make_unique<TSaveTestWindow>(std::move(args), Options->ProgramFolder());
    Window->show();
    QTest::qWait(300);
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
  EXPECT_EQ(w.Designer().Document().ShapeCount(), 3);

  // With room again the same button saves.
  EXPECT_EQ(MessageBoxDuring([&] {
              QTest::mouseClick(w.findChild<QPushButton *>("BSaveDesign"), Qt::LeftButton);
            }),
            QString());
  EXPECT_NE(ReadFileBytes(file), old);
  EXPECT_FALSE(w.Designer().Document().Modified());
}

} // namespace
