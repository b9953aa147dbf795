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
#include "shapes/fsBitmapShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// Page names as keyring templates carry them.
inline const std::string KeyringParams = "\"template name=Heart Shape\",\"mid margin=3.5\","
                                         "\"layout pattern=AB\",portrait=-1";

// The user's shapes carry no name (a named shape is a template object);
// tests tell them apart by a label kept as the shape's tag.
// Known from the start, so that a child process that adds a labelled
// shape and its parent read the same tags.
inline std::vector<std::string> &ShapeLabels() {
  static std::vector<std::string> labels = {
      "shape 0",          "shape 1",       "shape 2",      "shape 3",
      "shape 4",          "change",        "change on A",  "change on B",
      "bracketed change", "second change", "third change", "on side A",
      "edit of A",        "edit of x",     "new",          "added"};
  return labels;
}
inline int32_t LabelTag(const std::string &label) {
  auto &labels = ShapeLabels();
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label)
      return static_cast<int32_t>(i + 1);
  labels.push_back(label);
  return static_cast<int32_t>(labels.size());
}
inline std::unique_ptr<TfsShape> LabelledShape(const std::string &label) {
  auto s = std::make_unique<TfsShape>();
  s->SetTag(LabelTag(label));
  return s;
}

// A keyring template page: the page name (made a template of today's), the
// nine template objects, then that many shapes labelled "shape 0",
// "shape 1", ...
inline std::string SideArchive(const std::string &pageName, int shapes) {
  TfsDocument d;
  if (d.PageCount() == 0)
    d.AddPage();
  d.CurrentPage()->SetName("\"template version=2\"," + pageName);
  for (const std::string &type : TFMain::ObjectTypes()) {
    std::unique_ptr<TfsShape> s;
    if (type == "usrText")
      s = std::make_unique<TfsMemoShape>();
    else if (type == "bgImage" || type == "usrImage" || type == "olImage" || type == "olMask")
      s = std::make_unique<TfsBitmapShape>();
    else
      s = std::make_unique<TfsRectangleShape>();
    s->SetName("\"shape type=" + type + "\",\"zoom height=0\",\"zoom width=0\"");
    s->SetVisible(false);
    s->SetAllowSelect(false);
    d.AddShape(std::move(s));
  }
  for (int i = 0; i < shapes; ++i)
    d.AddShape(LabelledShape("shape " + std::to_string(i)));
  TMemoryStream out;
  d.SaveToStream(out);
  return out.Bytes();
}

// A designer with its fake window over a program folder and an options
// store of its own, all inside a fresh folder.
class KeyringDesignTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardShapes();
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
  // Labels of the user's shapes on the design page, in page order.
  std::vector<std::string> ShapeNames() {
    std::vector<std::string> names;
    for (int i = 0; i < Design().ShapeCount(); ++i) {
      const int32_t tag = Design().GetShape(i)->Tag();
      if (tag > 0 && size_t(tag) <= ShapeLabels().size())
        names.push_back(ShapeLabels()[size_t(tag - 1)]);
    }
    return names;
  }
  void AddNamedShape(const std::string &name) { Design().AddShape(LabelledShape(name)); }

  TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

} // namespace testsupport
