/*
 * Checks which file picker OpenFile asks for each open command, depending on the thumbnails
 * option, by counting the picker's entry in the fake window's log and reading the template file
 * name afterwards. One keyring template is written once, and each case builds a fresh window and
 * designer over the same options. There is no fixture, so the store and options are set up and
 * freed by hand at the ends of the test.
 */
#include "designer/FakeDesignerWindow.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// "Open Template", "Open Design" and "Load Template" pick their file in the
// browser while the option is on, in the plain dialog otherwise.
TEST(OpenThroughBrowser, EachCommandAsksTheRightPicker) {
  RegisterStandardShapes();
  testsupport::TempDir dir;
  TMemorySettingsStore store;
  SetSettingsStore(&store);
  fs::create_directories(dir / "prog");
  const std::string prog = (dir / "prog").string() + "/";
  CreateOptions({prog, (dir / "local").string()});
  const fs::path heart = dir / "Heart_Shape.fbt";
  // The template is written with no user shapes, using a scratch folder of its own.
  testsupport::WriteKeyringTemplate(heart, {}, dir / "scratch");

  struct TCase {
    const char *Name;
    bool Thumbnails;
    TFMain::TOpenKind Kind;
    std::optional<bool> Editing;
    std::optional<std::string> Answer;
    const char *Asked;
    const char *Opened; // template file name afterwards
  } cases[] = {
      {"OpenTemplate", true, TFMain::okTemplates, false, heart.string(), "Browser templates",
       "Heart_Shape.fbt"},
      {"LoadTemplate", true, TFMain::okTemplates, true, heart.string(),
       "Browser templates no designs", "Heart_Shape.fbt"},
      {"OpenDesign", true, TFMain::okDesigns, std::nullopt, std::nullopt, "Browser designs", ""},
      {"BrowserClosed", true, TFMain::okTemplates, false, std::nullopt, "Browser templates", ""},
      {"OptionOff", false, TFMain::okTemplates, false, heart.string(),
       "OpenDialog Open template design", "Heart_Shape.fbt"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Options->SetShowTemplateDesignThumbnails(c.Thumbnails);
    TFakeDesignerWindow window;
    TFakeBrowser browser;
    TFTLMain d(window, browser, TFMain::TStartup{{}, prog, ""});
    d.Create();
    // An empty answer stands for a closed browser or cancelled dialog, so no template gets opened
    // and the file name stays "".
    window.FileAnswers = {c.Answer};
    window.Log.clear();
    d.OpenFile(c.Kind, c.Editing);
    // Exactly one log entry of the expected picker shows that only that picker was asked.
    EXPECT_EQ(window.Count(c.Asked), 1);
    EXPECT_EQ(d.TemplateFileName(), c.Opened);
    // Only cases that pass an editing flag check it; the design case passes none.
    if (c.Editing) {
      EXPECT_EQ(d.EditingTemplate(), *c.Editing);
    }
  }
  FreeOptions();
  SetSettingsStore(nullptr);
}

} // namespace
