#pragma once

#include "base/fsStream.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/KeyringFile.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// Page names as keyring templates carry them.
inline const std::string KeyringParams = "\"template name=Heart Shape\",\"mid margin=3.5\","
                                         "\"layout pattern=AB\",portrait=-1";

// A one-page document archive with the page name and that many shapes,
// named "shape 0", "shape 1", ...
inline std::string SideArchive(const std::string &pageName, int shapes) {
  TfsDocument d;
  if (d.PageCount() == 0)
    d.AddPage();
  d.CurrentPage()->SetName(pageName);
  for (int i = 0; i < shapes; ++i) {
    auto s = std::make_unique<TfsShape>();
    s->SetName("shape " + std::to_string(i));
    d.AddShape(std::move(s));
  }
  TMemoryStream out;
  d.SaveToStream(out);
  return out.Bytes();
}

// A designer with its fake window over a program folder and an options
// store of its own, all inside a fresh folder.
class KeyringDesignTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetSettingsStore(&Store);
    std::filesystem::create_directories(Dir / "prog");
    CreateOptions({Prog(), (Dir / "local").string()});
  }
  void TearDown() override {
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  std::string Prog() const { return (Dir / "prog").string() + "/"; }

  TFTLMain &Make(std::vector<std::string> args = {}) {
    Designer =
        std::make_unique<TFTLMain>(Window, Browser, TFMain::TStartup{std::move(args), Prog(), ""});
    Designer->Create();
    return *Designer;
  }
  TfsDocument &Design() { return Designer->Document(); }
  // Names of the shapes on the design page, in page order.
  std::vector<std::string> ShapeNames() {
    std::vector<std::string> names;
    for (int i = 0; i < Design().ShapeCount(); ++i)
      names.push_back(Design().GetShape(i)->Name());
    return names;
  }
  void AddNamedShape(const std::string &name) {
    auto s = std::make_unique<TfsShape>();
    s->SetName(name);
    Design().AddShape(std::move(s));
  }

  TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

} // namespace testsupport
