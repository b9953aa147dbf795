#pragma once

#include "base/fsError.h"
#include "cli/CliCommand.h"
#include "designer/BrowserLauncher.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The keyring designer as the window runs it, with no window: for the
// commands that work on templates and designs as the designer does.

class TNoBrowser : public TBrowserLauncher {
public:
  bool OpenUrl(const std::string &) override { return false; }
};

// The designer's program folder for one run: the side files it loads
// through and the templates folder it makes live here, never beside a
// real program.
class TScratchFolder {
public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallisyn-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw EfsError("Cannot create a temporary folder in " +
                     std::filesystem::temp_directory_path().string());
    FPath = pattern;
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TScratchFolder(const TScratchFolder &) = delete;
  TScratchFolder &operator=(const TScratchFolder &) = delete;
  std::string Path() const { return FPath.string() + "/"; }

private:
  std::filesystem::path FPath;
};

// The designer as the window runs it, with no window.
struct THeadlessDesigner {
  explicit THeadlessDesigner(bool extra)
      : Designer(Window, Browser,
                 TFMain::TStartup{extra ? TCliArgs{"extra"} : TCliArgs{}, Scratch.Path(), ""}) {
    Designer.Create();
  }
  TScratchFolder Scratch;
  THeadlessWindow Window;
  TNoBrowser Browser;
  TFTLMain Designer;
};
