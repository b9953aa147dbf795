#pragma once

#include "base/fsStream.h"
#include "designer/BrowserLauncher.h"
#include "designer/KeyringFile.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Turns a template page into one from before the parameters were
// versioned: background, user picture, message, cutout and mask first and
// unnamed, the other objects after them by name (or dropped).
inline void MakeLegacyPage(TfsDocument &doc, bool keepFrame, const std::string &pageName) {
  TfsPage &page = *doc.CurrentPage();
  auto take = [&](const std::string &type) {
    for (int i = 0; i < page.ShapeCount(); ++i)
      if (TFMain::ShapeType(*page.GetShape(i)) == type)
        return page.ExtractShape(page.GetShape(i));
    return std::unique_ptr<TfsShape>();
  };
  std::vector<std::unique_ptr<TfsShape>> order, rest;
  for (const char *type : {"bgColour", "usrImage", "usrText", "olImage", "olMask"})
    order.push_back(take(type));
  for (const char *type : {"bgImage", "usrTextBG", "olBorder", "olOutline"})
    rest.push_back(take(type));
  for (auto &s : order) {
    s->SetName("");
    page.AddShape(std::move(s));
  }
  if (keepFrame)
    for (auto &s : rest)
      page.AddShape(std::move(s));
  page.SetName(pageName);
}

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
