#pragma once

#include "app/AppStartup.h"
#include "app/MainWindow.h"
#include "support/TempDir.h"

#include <QTest>

#include <cstdlib>
#include <memory>

// Settings, data and the program folder of a window test live in its own
// scratch folder; the program's set-up (options, registries) is made over
// them.
inline std::unique_ptr<TAppStartup> StartInScratchHome(const testsupport::TempDir &dir) {
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("TALLISYN_HOME", (dir / "home").c_str(), 1);
  return std::make_unique<TAppStartup>();
}

// Shows the window and waits, with a deadline, until the start-up steps that
// follow its first show have run.
inline bool ShowAndWaitForStartup(TMainWindow &window) {
  window.show();
  return QTest::qWaitFor([&] { return window.StartedUp(); }, 10000);
}
