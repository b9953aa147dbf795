#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "designer/TControlId.h"
#include "designer/uOptions.h"
#include "support/TempDir.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every control the model can name is in the window: a control renamed or
// left out of the window would otherwise turn the model's commands to it
// into nothing.
TEST(WindowControls, EveryControlTheModelNamesIsInTheWindow) {
  testsupport::TempDir dir;
  auto startup = StartInScratchHome(dir);
  TMainWindow window({}, Options->ProgramFolder());
  std::vector<std::string> missing;
  for (int i = 0; i < static_cast<int>(TControlId::Count); ++i) {
    const char *name = ControlName(static_cast<TControlId>(i));
    if (!window.findChild<QObject *>(QString::fromLatin1(name)))
      missing.push_back(name);
  }
  EXPECT_EQ(missing, std::vector<std::string>{});
}

} // namespace
