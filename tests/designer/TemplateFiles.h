#pragma once

#include "base/fsStream.h"
#include "designer/BrowserLauncher.h"
#include "designer/KeyringFile.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "engine/fsDocument.h"
#include "engine/fsShape.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Template files as the designer writes them, made by the designer itself
// with no window, for tests that open real templates.
namespace testsupport {

struct TTemplateSpec {
  int Width = 35, Height = 45;
  double Bleed = 1;
  std::string Name = "Test";
  std::string Pattern = "AB";
  double Mid = 3;
  // Shapes added to side A after the nine objects.
  int ExtraShapes = 0;
  // Last changes to the design page before it is written (after the
  // parameters were stored, so a changed page name stays as set).
  std::function<void(TfsDocument &)> Edit;
};

class TNullBrowser : public TBrowserLauncher {
public:
  bool OpenUrl(const std::string &) override { return false; }
};

inline void WriteKeyringTemplate(const std::filesystem::path &file, const TTemplateSpec &spec,
                                 const std::filesystem::path &scratch) {
  std::filesystem::create_directories(scratch);
  THeadlessWindow window;
  TNullBrowser browser;
  TFTLMain d(window, browser, TFMain::TStartup{{"extra"}, scratch.string() + "/", ""});
  d.Create();
  d.TemplateNameChanged(spec.Name);
  d.LayoutPatternChanged(spec.Pattern);
  d.MidMarginChanged(spec.Mid);
  d.NewTemplate(spec.Width, spec.Height, spec.Bleed);
  for (int i = 0; i < spec.ExtraShapes; ++i)
    d.Document().AddShape(std::make_unique<TfsShape>());
  d.StoreTemplateParams();
  if (spec.Edit)
    spec.Edit(d.Document());
  TMemoryStream side;
  d.Document().SaveToStream(side);
  SaveSidesToFile(file, side.Bytes(), side.Bytes());
}

} // namespace testsupport
