/*
 * Drives the keyring designer model end to end against a fake window and a fake browser, with
 * options kept in a memory store and files written into a temporary folder. Each test builds the
 * model through the fixture's Make, which constructs it and calls Create. It then drives the model
 * as the form would, through Shown, tab changes, opening, saving, switching sides and timers. It
 * checks what the model pushed into the fake window: captions, pages, enabled controls, status
 * text and the dialogs logged in order. Keyring files come from WriteKeyringFile, so each
 * document's shape count is the nine template objects plus a known number of user shapes.
 */
#include "base/fsError.h"
#include "base/fsStream.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/KeyringDesignFixture.h"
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
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Page names as templates carry them.
const std::string KeyringParams = "\"template name=Heart Shape\",\"mid margin=3.5\","
                                  "\"layout pattern=AB\",portrait=-1";

// The nine template objects every template page holds, before the
// shapes a test adds.
constexpr int N = 9;

// Keyring pages as templates of today hold them: the nine objects, then
// the user's shapes.
using testsupport::SideArchive;

// Writes a two-sided keyring file. Side A's page carries pageName and shapesA user shapes, and
// side B's page carries the same name with ",side=B" appended and shapesB shapes. On reopening,
// the tests tell the sides apart by that suffix and by the counts: 1 and 4 give documents of N + 1
// and N + 4.
void WriteKeyringFile(const fs::path &file, const std::string &pageName, int shapesA = 0,
                      int shapesB = 0) {
  SaveSidesToFile(file, SideArchive(pageName, shapesA), SideArchive(pageName + ",side=B", shapesB));
}

// Gives each test a fresh temporary folder, settings store, fake window and fake browser. Designer
// is declared after the fakes it is built on, so it is destroyed before them.
class DesignerTest : public ::testing::Test {
protected:
  // Shape types are registered and the memory store is hooked in before the options are created,
  // so the options read and write Store. The prog folder must exist because it is the program
  // folder handed both to CreateOptions and to each designer.
  void SetUp() override {
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    fs::create_directories(Dir / "prog");
    CreateOptions({Prog(), (Dir / "local").string()});
  }
  // The designer is destroyed first, while the options and the store it was built with are still
  // in place. The store is unhooked last, so no later test sees this one's Store.
  void TearDown() override {
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  // The trailing slash matters because the model appends folder names straight onto the program
  // folder. A program folder of .../prog/ gives a template folder of .../prog/templates, as
  // StartStateAndDocuments checks with its own folder.
  std::string Prog() const { return (Dir / "prog").string() + "/"; }

  // Replaces any previous designer with one built on the same fake window and browser, then calls
  // Create on it. An empty appFolder means the fixture's prog folder.
  TFTLMain &Make(std::vector<std::string> args = {}, std::string appFolder = {}) {
    Designer = std::make_unique<TFTLMain>(
        Window, Browser,
        TFMain::TStartup{std::move(args), appFolder.empty() ? Prog() : appFolder, ""});
    Designer->Create();
    return *Designer;
  }
  TfsDocument &Design() { return Designer->Document(); }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

// Only an exact lowercase "extra" as the first word turns on extra mode; any other first word
// becomes the start file whatever its case. "special" counts only as the lowercase second word.
// Extra mode shows the template tab, and special mode shows the preview tabs and the multi-print
// copy button.
TEST_F(DesignerTest, CommandLineWords) {
  struct Case {
    std::vector<std::string> Args;
    bool Extra;
    std::string StartFile;
    bool Special;
  } cases[] = {
      {{}, false, "", false},
      {{"extra"}, true, "", false},
      {{"EXTRA"}, false, "EXTRA", false},
      {{"Extra"}, false, "Extra", false},
      {{"a.fbd"}, false, "a.fbd", false},
      {{"extra", "special"}, true, "", true},
      {{"a.fbt", "special"}, false, "a.fbt", true},
      {{"a.fbt", "SPECIAL"}, false, "a.fbt", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
    // A fresh fake window per case, so the tab and control maps hold only what this case's
    // designer set.
    Window = TFakeDesignerWindow();
    TFTLMain &d = Make(c.Args);
    EXPECT_EQ(d.ExtraMode(), c.Extra);
    EXPECT_EQ(d.StartFile(), c.StartFile);
    EXPECT_EQ(d.SpecialMode(), c.Special);
    EXPECT_EQ(Window.TabVisible[ltTemplate], c.Extra);
    EXPECT_FALSE(Window.TabVisible[ltDesignOld]);
    EXPECT_EQ(Window.PreviewTabsVisible, c.Special);
    EXPECT_EQ(Window.Visible["BCopyToMultiPrint"], c.Special);
  }
}

// The template folder is created under the given application folder even though it holds nothing.
// The print grid starts as a single "*" cell, and the panels and buttons that need a template
// start disabled.
TEST_F(DesignerTest, StartStateAndDocuments) {
  const std::string app = (Dir / "a" / "b").string() + "/";
  TFTLMain &d = Make({}, app);
  EXPECT_EQ(d.TemplateFolder(), app + "templates");
  EXPECT_TRUE(fs::is_directory(app + "templates"));
  EXPECT_FALSE(d.HasTemplates());
  EXPECT_FALSE(d.TemplateLoaded());
  EXPECT_EQ(Window.RightPage, rpStartup);
  EXPECT_EQ(Window.LeftTab, ltDesign);
  EXPECT_EQ(Window.PreviewPage, ppSinglePrint);
  EXPECT_EQ(Window.Caption, "Tallisyn 2");
  for (const char *c : {"PPrintLayout", "GBText", "GBBGColour", "GBImage", "GBTemplate"})
    EXPECT_FALSE(Window.ContainerEnabled[c]) << c;
  for (const char *c : {"BLoadImage", "BSaveDesign", "tbAdd", "tbAddText", "tbAddPic", "miEdit"})
    EXPECT_FALSE(Window.Enabled[c]) << c;
  ASSERT_EQ(d.PrintGrid().size(), 1u);
  ASSERT_EQ(d.PrintGrid()[0].size(), 1u);
  EXPECT_EQ(d.PrintGrid()[0][0], "*");
  EXPECT_EQ(Window.Text["LPrintHeader"], "Print Keyring");
  EXPECT_EQ(Window.Text["LDesignAdvancedHeader"], "Design Keyring");

  // The design document is the one the model exposes, shown in edit mode at 150 DPI on a 210 x 297
  // page. Both previews are browse-only at medium quality with a top margin of 15.
  TfsDocument &design = *Window.Document(drDesign);
  EXPECT_EQ(&design, &d.Document());
  EXPECT_EQ(design.Mode(), vmEdit);
  EXPECT_FLOAT_EQ(design.RenderDPI(), 150);
  EXPECT_FLOAT_EQ(design.PageDefaults().GridSize, 5);
  EXPECT_FLOAT_EQ(design.PageDefaults().MarginLeft, 10);
  EXPECT_FLOAT_EQ(design.PageDefaults().MarginBottom, 10);
  EXPECT_EQ(design.PageDefaults().PageColor, 0xC0DCC0);
  EXPECT_FLOAT_EQ(design.PageWidth(), 210);
  EXPECT_FLOAT_EQ(design.PageHeight(), 297);
  EXPECT_TRUE(design.RenderAtScreenRes());
  EXPECT_FALSE(design.Modified());
  for (TDocumentRole role : {drPrintPreview, drMultiprintPreview}) {
    TfsDocument &p = *Window.Document(role);
    EXPECT_EQ(p.Mode(), vmBrowse);
    EXPECT_EQ(p.PrintQuality(), pqMedium);
    EXPECT_FLOAT_EQ(p.PageDefaults().MarginTop, 15);
    EXPECT_FLOAT_EQ(p.RenderDPI(), 150);
    EXPECT_FLOAT_EQ(p.PageWidth(), 210);
  }
}

TEST_F(DesignerTest, EmptyTemplatesDialogComesOnceBeforeTheCaption) {
  Window.NoTemplatesAnswers = {true};
  Make();
  // Cleared after Make so the log holds only what Shown does: the empty-templates dialog, answered
  // true here, then the caption, and nothing else.
  Window.Log.clear();
  Designer->Shown();
  const std::vector<std::string> expected = {"NoTemplatesDialog", "Caption Tallisyn 2"};
  EXPECT_EQ(Window.Log, expected);
  // "Download" opens the download page.
  EXPECT_EQ(Browser.Opened,
            std::vector<std::string>{"http://www.tallisyn.example/download.html?ref=TL2"});
  // Shown also starts the terms timer, which TermsAskedUntilAccepted fires by hand.
  EXPECT_TRUE(Window.Timers.count(dtTermsAndConditions));

  // With one template in the folder it is not shown.
  fs::create_directories(Dir / "prog" / "templates");
  // An upper-case .FBT extension still counts as a template.
  WriteKeyringFile(Dir / "prog" / "templates" / "One.FBT", KeyringParams);
  Window = TFakeDesignerWindow();
  Make();
  EXPECT_TRUE(Designer->HasTemplates());
  Designer->Shown();
  EXPECT_EQ(Window.Count("NoTemplatesDialog"), 0);
}

// A .FBT file opens as a template and a .Fbd file as a design; a .fbx file is ignored without a
// message, leaving the empty template of N objects on the start-up page. A template's caption
// takes its name from the file name with underscores turned into spaces, so Heart_Shape_2 gives
// Heart Shape 2 rather than the page's stored name. A design's caption adds the stored template
// name and then the file name.
TEST_F(DesignerTest, StartFileOpensByItsExtensionWhateverItsCase) {
  WriteKeyringFile(Dir / "Heart_Shape_2.FBT", KeyringParams, 2);
  WriteKeyringFile(Dir / "mine.Fbd", KeyringParams, 3);
  WriteKeyringFile(Dir / "other.fbx", KeyringParams, 1);
  struct Case {
    std::string File;
    bool Loaded;
    std::string Caption;
    int Shapes;
  } cases[] = {
      {"Heart_Shape_2.FBT", true, "Tallisyn 2 - Heart Shape 2", N + 2},
      {"mine.Fbd", true, "Tallisyn 2 - Heart Shape - mine.Fbd", N + 3},
      {"other.fbx", false, "Tallisyn 2", N},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.File);
    Window = TFakeDesignerWindow();
    Window.NoTemplatesAnswers = {false};
    Make({(Dir / c.File).string()});
    Designer->Shown();
    EXPECT_EQ(Designer->TemplateLoaded(), c.Loaded);
    EXPECT_EQ(Window.Caption, c.Caption);
    EXPECT_EQ(Design().ShapeCount(), c.Shapes);
    EXPECT_TRUE(Window.Messages.empty());
    EXPECT_EQ(Window.RightPage, c.Loaded ? rpDesignView : rpStartup);
  }
}

// Opening binds the page parameters: the name comes from the file name, and the pattern AB and mid
// margin 3.5 come from KeyringParams. It clears the modified and undo state, shows the side tabs
// on side A and reports N + 2 = 11 shapes, since side A was written with 2.
TEST_F(DesignerTest, OpeningBindsTheTemplate) {
  WriteKeyringFile(Dir / "Heart_Shape_2.fbt", KeyringParams, 2, 5);
  TFTLMain &d = Make();
  d.OpenTemplate((Dir / "Heart_Shape_2.fbt").string());
  EXPECT_EQ(d.TemplateFileName(), "Heart_Shape_2.fbt");
  EXPECT_EQ(d.DesignFileName(), "");
  EXPECT_EQ(d.TemplateName(), "Heart Shape 2");
  EXPECT_EQ(d.CurrentTemplate(), "Heart Shape 2");
  EXPECT_EQ(Window.Text["LCurrentTemplate"], "Heart Shape 2");
  EXPECT_EQ(d.LayoutPattern(), "AB");
  EXPECT_DOUBLE_EQ(d.MidMargin(), 3.5);
  EXPECT_TRUE(Window.SideTabsVisible);
  EXPECT_EQ(Window.SideTab, 0);
  EXPECT_EQ(Window.ContainerEnabled["PPrintLayout"], true);
  EXPECT_EQ(Window.Enabled["BSaveDesign"], true);
  EXPECT_EQ(Window.Status[2], "Total Shapes: " + std::to_string(N + 2));
  EXPECT_FALSE(Design().Modified());
  EXPECT_EQ(Design().UndoCount(), 0);
  // Side A went through its temporary file, in the program's own folder.
  EXPECT_TRUE(fs::exists(d.SideFolder().PathIfMade() / "sideA.tmp"));
  EXPECT_FALSE(fs::exists(Dir / "prog" / "sideA.tmp"));
  // Side B is kept as the exact bytes read from the file until it is switched to.
  EXPECT_EQ(d.SideB().Bytes(), LoadSidesFromFile(Dir / "Heart_Shape_2.fbt").SideB);
  // The opened file is drawn at the view's scale, not at the one stored.
  EXPECT_TRUE(Design().RenderAtScreenRes());
  EXPECT_FLOAT_EQ(Design().RenderResolution(), Design().ViewScale());

  // A design keeps the template name stored in it.
  WriteKeyringFile(Dir / "x.fbd", "\"template name=Star\",\"mid margin=0\"");
  // A design hides the side tabs and is not in template editing.
  d.OpenDesign((Dir / "x.fbd").string());
  EXPECT_EQ(d.CurrentTemplate(), "Star");
  EXPECT_EQ(Window.Caption, "Tallisyn 2 - Star - x.fbd");
  EXPECT_FALSE(Window.SideTabsVisible);
  EXPECT_FALSE(d.EditingTemplate());
}

// Each case first opens a good template, so the failure has loaded content to throw away: N + 2
// shapes must fall back to N. Only the start of the error text is compared. The junk file fails
// when its text is read as an integer, and the file with no mid margin fails converting an empty
// value.
TEST_F(DesignerTest, AFileThatFailsToOpenLeavesAnEmptyDesign) {
  WriteKeyringFile(Dir / "good.fbt", KeyringParams, 2);
  // No mid margin: the keyring cannot be bound.
  WriteKeyringFile(Dir / "nomid.fbt", "\"template name=X\"", 2);
  std::ofstream(Dir / "junk.fbt") << "not a keyring file";
  struct Case {
    std::string File;
    std::string Message;
  } cases[] = {
      {"junk.fbt", "'not a keyring file' is not a valid integer value"},
      {"nomid.fbt", "'' is not a valid floating point value"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.File);
    Window = TFakeDesignerWindow();
    TFTLMain &d = Make();
    d.OpenTemplate((Dir / "good.fbt").string());
    ASSERT_EQ(Design().ShapeCount(), N + 2);
    try {
      d.OpenTemplate((Dir / c.File).string());
      ADD_FAILURE() << "no error";
    } catch (const EfsError &e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message);
    }
    // Either way an empty template of the nine objects and the start-up
    // panel: nothing of the failed file is left to save.
    EXPECT_EQ(Design().ShapeCount(), N);
    EXPECT_EQ(Window.RightPage, rpStartup);
    EXPECT_FALSE(Window.Enabled["BSaveDesign"]);
    EXPECT_FALSE(d.TemplateLoaded());
  }
}

// Each case opens the same template, sets the editing kind and the modified flag, then runs
// CloseQuery with queued answers. Files holds one entry per save dialog: a value stands for the
// target path, nullopt for a cancelled dialog. So "yes then cancel" answers Yes, then cancels the
// save dialog, keeping the window open with no file written. An unchanged document asks nothing
// and closes.
TEST_F(DesignerTest, ConfirmDiscardAnswers) {
  struct Case {
    const char *Name;
    bool Modified;
    bool EditingTemplate;
    std::vector<TModalAnswer> Answers;
    std::vector<std::optional<std::string>> Files;
    bool Result;
    std::string Question;
    bool Saved;
  } cases[] = {
      {"unchanged", false, false, {}, {}, true, "", false},
      {"no",
       true,
       false,
       {maNo},
       {},
       true,
       "Do you want to save the changes to your design?",
       false},
      {"cancel",
       true,
       false,
       {maCancel},
       {},
       false,
       "Do you want to save the changes to your design?",
       false},
      {"yes then cancel",
       true,
       false,
       {maYes},
       {std::nullopt},
       false,
       "Do you want to save the changes to your design?",
       false},
      {"yes and save",
       true,
       false,
       {maYes},
       {"saved"},
       true,
       "Do you want to save the changes to your design?",
       true},
      {"template",
       true,
       true,
       {maYes},
       {"saved"},
       true,
       "Do you want to save the changes to your template?",
       true},
  };
  WriteKeyringFile(Dir / "t.fbt", KeyringParams, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Window = TFakeDesignerWindow();
    TFTLMain &d = Make();
    d.OpenTemplate((Dir / "t.fbt").string());
    d.SetEditingTemplate(c.EditingTemplate);
    Design().SetModified(c.Modified);
    // The target's extension follows the editing kind, as the save would write it.
    const fs::path target = Dir / (std::string(c.Name) + (c.EditingTemplate ? ".fbt" : ".fbd"));
    Window.YesNoCancelAnswers.assign(c.Answers.begin(), c.Answers.end());
    for (const auto &f : c.Files)
      Window.FileAnswers.push_back(f ? std::optional<std::string>(target.string()) : std::nullopt);
    // Cleared so Count sees only the question CloseQuery asks, which must be at most one.
    Window.Log.clear();
    EXPECT_EQ(d.CloseQuery(), c.Result);
    EXPECT_EQ(Window.Count("Ask " + c.Question), c.Question.empty() ? 0 : 1);
    EXPECT_EQ(fs::exists(target), c.Saved);
    if (c.Saved) {
      EXPECT_FALSE(Design().Modified());
    }
  }
}

// Side A gets one added shape on top of the template's one, so the reopened design has N + 2
// shapes. Side B, written with 4, must come back byte for byte.
TEST_F(DesignerTest, SavingADesignKeepsBothSidesAndTheNames) {
  WriteKeyringFile(Dir / "t.fbt", KeyringParams, 1, 4);
  TFTLMain &d = Make();
  d.OpenTemplate((Dir / "t.fbt").string());
  Design().AddShape(std::make_unique<TfsShape>());
  const fs::path typed = Dir / "out" / "gift";
  fs::create_directories(typed.parent_path());
  // The path is typed without an extension. The save adds .fbd and stores the saved file's folder,
  // without a trailing separator, as the next save folder.
  Window.FileAnswers = {typed.string()};
  ASSERT_TRUE(d.SaveDesign());
  EXPECT_EQ(Window.LastDialog.Title, "Save keyring design");
  EXPECT_EQ(Window.LastDialog.Filter, "keyring designs (*.fbd)|*.fbd");
  EXPECT_EQ(Window.LastDialog.DefaultExt, "fbd");
  EXPECT_EQ(Window.LastDialog.InitialDir, Prog() + "designs");
  EXPECT_TRUE(Window.LastDialog.OverwritePrompt);
  // Typed without an extension, saved with one.
  ASSERT_TRUE(fs::exists(Dir / "out" / "gift.fbd"));
  EXPECT_EQ(d.DesignFileName(), "gift.fbd");
  EXPECT_EQ(Options->SaveDesignFolder(), (Dir / "out").string());
  // The caption names the template by its file name "t", not by the stored "Heart Shape".
  EXPECT_EQ(Window.Caption, "Tallisyn 2 - t - gift.fbd");

  // Reopened: side A has the new shape, side B is as it was, the page
  // parameters survived.
  Window.Log.clear();
  d.OpenDesign((Dir / "out" / "gift.fbd").string());
  EXPECT_EQ(Design().ShapeCount(), N + 2);
  EXPECT_EQ(d.LayoutPattern(), "AB");
  EXPECT_DOUBLE_EQ(d.MidMargin(), 3.5);
  EXPECT_EQ(d.SideB().Bytes(), LoadSidesFromFile(Dir / "t.fbt").SideB);
  EXPECT_EQ(d.CurrentTemplate(), "t");
}

// An edit on either side must survive switching and reach the saved file. Side A ends with N + 1
// shapes, and side B with its 4 plus one added, N + 5.
TEST_F(DesignerTest, SwitchingSidesKeepsEachSidesEdits) {
  WriteKeyringFile(Dir / "t.fbt", KeyringParams, 1, 4);
  TFTLMain &d = Make();
  d.OpenTemplate((Dir / "t.fbt").string());
  // Each side is shown fitted as the opened file was, whatever the
  // emptied document's view was.
  const float viewScale = Design().ViewScale(), virtualWidth = Design().VirtualWidth();
  // Zooming before the switch shows that the new side's view is reset to the fitted scale and
  // width captured above.
  Design().ZoomBy(2);
  d.SwitchSide(1);
  EXPECT_EQ(Design().ShapeCount(), N + 4);
  EXPECT_EQ(Window.RightPage, rpDesignView);
  EXPECT_FLOAT_EQ(Design().ViewScale(), viewScale);
  EXPECT_FLOAT_EQ(Design().VirtualWidth(), virtualWidth);
  // Switching leaves nothing to ask about.
  Window.Log.clear();
  EXPECT_TRUE(d.CloseQuery());
  EXPECT_TRUE(Window.Log.empty());

  Design().AddShape(std::make_unique<TfsShape>());
  d.SwitchSide(0);
  EXPECT_EQ(Design().ShapeCount(), N + 1);
  EXPECT_FLOAT_EQ(Design().ViewScale(), viewScale);
  // The edit on the side switched away from is in no file yet: closing
  // asks, and Cancel keeps the window.
  Window.YesNoCancelAnswers = {maCancel};
  EXPECT_FALSE(d.CloseQuery());
  EXPECT_EQ(Window.Count("Ask Do you want to save the changes to your design?"), 1);
  Window.FileAnswers = {(Dir / "both.fbd").string()};
  // Saving writes both sides, including the one not on screen.
  ASSERT_TRUE(d.SaveDesign());
  const TKeyringSides saved = LoadSidesFromFile(Dir / "both.fbd");
  d.OpenDesign((Dir / "both.fbd").string());
  EXPECT_EQ(Design().ShapeCount(), N + 1);
  d.SwitchSide(1);
  EXPECT_EQ(Design().ShapeCount(), N + 5);
  // Saved and reopened: nothing to ask about any more.
  Window.Log.clear();
  EXPECT_TRUE(d.CloseQuery());
  EXPECT_TRUE(Window.Log.empty());
}

// Three added shapes after the nine template objects make 12. Shape numbers start at 0, so the
// added ones are 9 to 11, and the panel lists a selection in ascending order whatever order it was
// toggled in.
TEST_F(DesignerTest, ShapeStatusPanels) {
  TFTLMain &d = Make();
  for (int i = 0; i < 3; ++i)
    Design().AddShape(std::make_unique<TfsShape>());
  d.UpdateShapeStatus();
  EXPECT_EQ(Window.Status[2], "Total Shapes: 12");
  EXPECT_EQ(Window.Status[3], "Selected Shape No: None");
  Design().ToggleSelection(*Design().GetShape(11));
  Design().ToggleSelection(*Design().GetShape(9));
  // The selection event updates the panels.
  EXPECT_EQ(Window.Status[3], "Selected Shape No: 9,11");
  d.ShowStatusMessage("hello");
  EXPECT_EQ(Window.Status[1], "hello");
}

TEST_F(DesignerTest, MousePositionAndDiagnostic) {
  TFTLMain &d = Make();
  TfsDocument &doc = Design();
  doc.SetViewMapping({-5, 10, 2});
  d.DocumentMouseMove({20, 40});
  // 20 px / 2 - 5 mm and 40 px / 2 + 10 mm on a page placed at the origin.
  ASSERT_EQ(doc.CurrentPage()->DocLeft(), 0);
  ASSERT_EQ(doc.CurrentPage()->DocTop(), 0);
  // Each coordinate is printed right-aligned in six characters with one decimal.
  EXPECT_EQ(Window.Status[0], "X=   5.0, Y=  30.0");

  auto a = std::make_unique<TfsShape>();
  a->SetName("bg");
  doc.AddShape(std::move(a));
  auto b = std::make_unique<TfsShape>();
  b->SetVisible(false);
  doc.AddShape(std::move(b));
  // Only a press with the flag set shows the diagnostic. It lists the undo count, then each shape
  // by number with its name and visibility, each line ending in CR LF. The nine template objects
  // are named "shape type=" plus their type and are hidden; the added shapes follow at 9 and 10,
  // and an unnamed shape prints an empty name.
  d.StatusBarPressed(false);
  EXPECT_TRUE(Window.Messages.empty());
  d.StatusBarPressed(true);
  ASSERT_EQ(Window.Messages.size(), 1u);
  std::string objects;
  for (size_t i = 0; i < TFMain::ObjectTypes().size(); ++i)
    objects += std::to_string(i) + ": \"shape type=" + TFMain::ObjectTypes()[i] +
               "\"; Visible = False\r\n";
  EXPECT_EQ(Window.Messages[0], "Undo count: " + std::to_string(doc.UndoCount()) + "\r\n" +
                                    objects + "9: bg; Visible = True\r\n10: ; Visible = False\r\n");

  // With no page there is no position to show, so the panel is emptied.
  doc.SetPageCount(0);
  d.DocumentMouseMove({1, 1});
  EXPECT_EQ(Window.Status[0], "");
}

// A scheme is recognised whatever its case and kept as written. An address without one gets the
// plain http scheme put in front, including one that merely starts with "httpx". The reference
// query is appended only when asked for, and the help and start-up actions build their addresses
// the same way.
TEST_F(DesignerTest, ProductPageAddresses) {
  struct Case {
    std::string Site, Path;
    bool Reference;
    std::string Address;
  } cases[] = {
      {"https://shop.example/", "help.php", true, "https://shop.example/help.php?ref=TL2"},
      {"HTTP://shop.example/", "", false, "HTTP://shop.example/"},
      {"HtTpS://a/", "x", false, "HtTpS://a/x"},
      {"www.tallisyn.example/", "tutorials.html", true,
       "http://www.tallisyn.example/tutorials.html?ref=TL2"},
      {"httpx.example/", "", false, "http://httpx.example/"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProductPageAddress(c.Site, c.Path, c.Reference), c.Address) << c.Site;

  TFTLMain &d = Make();
  d.HelpFaqs();
  d.HelpTutorials();
  d.StartupPictureClicked();
  const std::vector<std::string> opened = {"http://www.tallisyn.example/help.php?ref=TL2",
                                           "http://www.tallisyn.example/tutorials.html?ref=TL2",
                                           "http://www.tallisyn.example/?ref=TL2"};
  EXPECT_EQ(Browser.Opened, opened);
  // When the launcher reports failure, the action throws instead of failing quietly.
  Browser.Works = false;
  try {
    d.HelpFaqs();
    ADD_FAILURE() << "no error";
  } catch (const EfsError &e) {
    EXPECT_STREQ(e.what(), "Couldn't launch default browser");
  }
}

// Options are created once in SetUp, so the flag set before Make carries into each designer. The
// dialog is shown only while the terms are not accepted, and its answer is stored. The timer is
// stopped whatever happened.
TEST_F(DesignerTest, TermsAskedUntilAccepted) {
  struct Case {
    bool Stored;
    bool Answer;
    int Shown;
    bool After;
  } cases[] = {{false, true, 1, true}, {false, false, 1, false}, {true, true, 0, true}};
  for (const Case &c : cases) {
    Options->SetAcceptTermsAndConditions(c.Stored);
    Window = TFakeDesignerWindow();
    Window.TermsAnswers = {c.Answer};
    TFTLMain &d = Make();
    d.TimerFired(dtTermsAndConditions);
    EXPECT_EQ(Window.Count("TermsDialog"), c.Shown);
    EXPECT_EQ(Options->AcceptTermsAndConditions(), c.After);
    EXPECT_FALSE(Window.Timers.count(dtTermsAndConditions));
  }
  // The menu shows it whatever the flag.
  Designer->ShowTerms();
  EXPECT_EQ(Window.Count("TermsDialog"), 1);
}

// Before a template, the print tab shows the previews without asking, and going back to design
// returns to the start-up page. After binding, the first print visit asks. Answered false, it
// selects uncut paper with no tips, and a second visit does not ask again.
TEST_F(DesignerTest, PaperTypeIsAskedOnceOnTheFirstPrintVisitAfterBinding) {
  WriteKeyringFile(Dir / "t.fbt", KeyringParams);
  TFTLMain &d = Make();
  // Before a template: not asked, and the chance is kept.
  d.LeftTabChanged(ltPrint);
  EXPECT_EQ(Window.Count("PaperTypeDialog"), 0);
  EXPECT_EQ(Window.RightPage, rpPrintPreviews);
  d.LeftTabChanged(ltDesign);
  EXPECT_EQ(Window.RightPage, rpStartup);
  d.OpenTemplate((Dir / "t.fbt").string());
  Window.PaperTypeAnswers = {false};
  d.LeftTabChanged(ltPrint);
  d.LeftTabChanged(ltDesign);
  EXPECT_EQ(Window.RightPage, rpDesignView);
  d.LeftTabChanged(ltPrint);
  EXPECT_EQ(Window.Count("PaperTypeDialog"), 1);
  EXPECT_FALSE(d.Precut());
  EXPECT_FALSE(Window.Checked["CBPrecut"]);
  EXPECT_TRUE(Window.Checked["CBUncut"]);
  EXPECT_FALSE(Window.Visible["BShowPrintingTips"]);
  EXPECT_EQ(Window.Count("PrintingTipsDialog"), 0);

  // A first change to another tab uses the question up.
  Window = TFakeDesignerWindow();
  TFTLMain &e = Make();
  e.OpenTemplate((Dir / "t.fbt").string());
  e.LeftTabChanged(ltTemplate);
  e.LeftTabChanged(ltPrint);
  EXPECT_EQ(Window.Count("PaperTypeDialog"), 0);

  // Pre-cut shows the tips.
  Window = TFakeDesignerWindow();
  // An empty answer queue makes the fake answer true, which selects pre-cut paper.
  TFTLMain &f = Make();
  f.OpenTemplate((Dir / "t.fbt").string());
  f.LeftTabChanged(ltPrint);
  EXPECT_TRUE(f.Precut());
  EXPECT_TRUE(Window.Visible["BShowPrintingTips"]);
  EXPECT_EQ(Window.Count("PrintingTipsDialog"), 1);
  EXPECT_EQ(Window.PreviewPage, ppSinglePrint);
}

// Side A has 1 shape plus one added, N + 2, and side B has 3, N + 3. Building the print source
// must snapshot both sides and leave the edited side on screen with its edit.
TEST_F(DesignerTest, KeyringPrintCellsTakeThePatternAndTheMidMargin) {
  WriteKeyringFile(Dir / "t.fbt", "\"mid margin=2.5\",\"layout pattern=ABB\"", 1, 3);
  TFTLMain &d = Make();
  d.OpenTemplate((Dir / "t.fbt").string());
  Design().AddShape(std::make_unique<TfsShape>());
  TXmlNode unused;
  d.BuildPrintSource(unused);
  // The edited side came back with its edit, and the snapshots hold both
  // sides.
  EXPECT_EQ(Design().ShapeCount(), N + 2);
  EXPECT_EQ(d.SideIndex(), 0);

  // Portrait: the mid-margin axis runs along the columns.
  d.BeginPrintGrid(3, 4);
  std::string sides;
  std::vector<float> margins;
  // The mid margin is sampled once per row, at column 0, giving one value for each of the three
  // rows.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      d.BeginPrintCell(c, r);
      if (c == 0)
        margins.push_back(d.CellMidMargin());
      TfsPage cell;
      d.LoadPrintCell(unused, cell);
      const bool sideB = cell.Name().find("side=B") != std::string::npos;
      sides += sideB ? 'B' : 'A';
      EXPECT_EQ(cell.ShapeCount(), N + (sideB ? 3 : 2)) << r << "," << c;
    }
  // Every cell takes a letter, the pattern starting again when used up.
  EXPECT_EQ(sides, "ABBABBABBABB");
  // Rows 0 and 1 (4 div 2 = 2) move by the mid margin.
  EXPECT_EQ(margins, (std::vector<float>{2.5f, 2.5f, 0.f}));
}

// The menu items copy the buttons' enabled state as the window reports it. The fake reports a
// button that was never set as enabled, so both buttons are set explicitly before the second
// check.
TEST_F(DesignerTest, FileMenuFollowsTheButtonsAndExitCloses) {
  TFTLMain &d = Make();
  Window.SetControlEnabled(TControlId::BPrint, false);
  d.FileMenuOpening();
  EXPECT_FALSE(Window.Enabled["miSaveDesign"]);
  EXPECT_FALSE(Window.Enabled["miPrint"]);
  Window.SetControlEnabled(TControlId::BSaveDesign, true);
  Window.SetControlEnabled(TControlId::BPrint, true);
  d.FileMenuOpening();
  EXPECT_TRUE(Window.Enabled["miSaveDesign"]);
  EXPECT_TRUE(Window.Enabled["miPrint"]);
  d.Exit();
  EXPECT_TRUE(Window.Closed);
}

} // namespace
