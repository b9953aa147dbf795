/*
 * Tests the template new and template info commands. New builds a template from a width, a height
 * and a bleed plus options. Info reads it back as text or JSON, for side A or B. The first test
 * checks the JSON parameters and objects, then opens the file in a headless designer. The others
 * check a legacy template built with test helpers, and a table of bad inputs with their exit codes
 * and exact messages.
 */
#include "cli/CliTemplate.h"
#include "cli/CliRun.h"
#include "designer/TemplateFiles.h"
#include "engine/fsPage.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CliTemplateTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterStandardShapes(); }
  testsupport::TempDir Dir;
};

TEST_F(CliTemplateTest, NewWritesATemplateThatInfoBinds) {
  testsupport::WriteSolidBmp(Dir / "cut.bmp", 70, 90, 0x808080);
  testsupport::WriteSolidBmp(Dir / "mask.bmp", 74, 94, 0x808080);
  const fs::path out = Dir / "tag.fbt";
  const TRun made =
      Cli({"template", "new", "35", "45", "1", "-o", out.string(), "--name", "Round Tag", "--type",
           "Clock Face", "--pattern", "AB", "--mid", "2.5", "--cutout", (Dir / "cut.bmp").string(),
           "--mask", (Dir / "mask.bmp").string()});
  ASSERT_EQ(made.Code, 0) << made.Err;
  // The bleed is added on both sides, so 35 x 45 with bleed 1 gives a 37 x 47 mm page.
  EXPECT_EQ(made.Out, out.string() + ": 37 x 47 mm template written\n");

  const TRun json = Cli({"template", "info", out.string(), "--json"});
  ASSERT_EQ(json.Code, 0) << json.Err;
  // The type is stored in lower case, and the margins not given on the command line come out as 7
  // outer and 4 inner.
  const std::string params =
      "{\"legacy\": false, \"params\": {\"template name\": \"Round Tag\", \"template type\": "
      "\"clock face\", \"template version\": \"2\", \"bleed margin\": 1, \"innerX margin\": 4, "
      "\"innerY margin\": 4, \"outerX margin\": 7, \"outerY margin\": 7, \"portrait\": true, "
      "\"precut\": true, \"mid margin\": 2.5, \"layout pattern\": \"AB\"}, \"page\": {\"width\": "
      "37, \"height\": 47}, \"objects\": [";
  EXPECT_EQ(json.Out.substr(0, params.size()), params);
  // The cutout sits at the bleed offset (1, 1) with the given 35 x 45 mm size.
  const std::string cutout =
      "{\"type\": \"olImage\", \"class\": \"TfsBitmapShape\", \"left\": 1, \"top\": 1, "
      "\"width\": 35, \"height\": 45, \"angle\": 0, \"visible\": true, \"master_alpha\": 127, "
      "\"allow_select\": false, \"allow_delete\": true, \"zoom_width\": 35, \"zoom_height\": 45}";
  EXPECT_NE(json.Out.find(cutout), std::string::npos) << json.Out;
  // Nine objects, in page order, the message hidden by binding.
  size_t types = 0;
  // Counts occurrences of the type key; ++at moves past each match so the next search finds the
  // following one.
  for (size_t at = 0; (at = json.Out.find("\"type\": ", at)) != std::string::npos; ++at)
    ++types;
  EXPECT_EQ(types, 9u);
  // In page order the background comes before the outline.
  EXPECT_LT(json.Out.find("\"bgColour\""), json.Out.find("\"olOutline\""));
  EXPECT_NE(json.Out.find("{\"type\": \"usrText\", \"class\": \"TfsMemoShape\", \"left\": 10, "
                          "\"top\": 12, \"width\": 17, \"height\": 22, \"angle\": 0, \"visible\": "
                          "false"),
            std::string::npos);

  // The designer opens it as it opens any template.
  {
    THeadlessWindow window;
    testsupport::TNullBrowser browser;
    // The designer's startup folder lies inside the temporary directory.
    TFTLMain d(window, browser, TFMain::TStartup{{}, (Dir / "prog").string() + "/", ""});
    d.Create();
    d.OpenTemplate(out.string());
    EXPECT_TRUE(d.Bound());
    // The name is taken from the file, "tag", not the stored "Round Tag".
    EXPECT_EQ(d.TemplateName(), "tag");
    EXPECT_EQ(d.TemplateObject("olImage")->DocWidth(), 35);
    EXPECT_TRUE(window.Messages().empty());
  }

  // Side B is a whole second document.
  const TRun sideB = Cli({"template", "info", out.string(), "--side", "B"});
  ASSERT_EQ(sideB.Code, 0) << sideB.Err;
  EXPECT_NE(sideB.Out.find("template name: Round Tag\n"), std::string::npos);
  EXPECT_NE(sideB.Out.find("page: 37 x 47 mm\n"), std::string::npos);
  // 1.1 is the 1 mm bleed plus 0.1, and 34.8 is 35 minus 0.1 on each side.
  EXPECT_NE(sideB.Out.find("  olOutline TfsRectangleShape at 1.1, 1.1 mm, 34.8 x 44.8 mm"),
            std::string::npos);
}

TEST_F(CliTemplateTest, InfoOfALegacyTemplateSaysSo) {
  testsupport::TTemplateSpec spec;
  spec.Edit = [](TfsDocument &doc) {
    // The template's parameters are given in one quoted string on a legacy page.
    testsupport::MakeLegacyPage(doc, false, "\"template name=Old\",\"mid margin=2\"");
  };
  testsupport::WriteKeyringTemplate(Dir / "old.fbt", spec, Dir / "scratch");
  const TRun r = Cli({"template", "info", (Dir / "old.fbt").string()});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("  olMask TfsBitmapShape"), std::string::npos);
  EXPECT_EQ(r.Out.find("olBorder"), std::string::npos);
  // The output opens with the message line, then the legacy flag, then the name.
  EXPECT_EQ(r.Out.substr(0, 61), "message: Code to be debugged\nlegacy template: yes\ntemplate na");
  // Print settings: the defaults, as the file gives none.
  EXPECT_NE(r.Out.find("outer margins: 7, 7 mm\norientation: portrait\npaper: pre-cut\n"),
            std::string::npos);
}

TEST_F(CliTemplateTest, BadInput) {
  testsupport::TTemplateSpec spec;
  // Gives shape 4 a shape type, "note", that binding cannot find, so info fails with that lookup's
  // message.
  spec.Edit = [](TfsDocument &doc) { doc.GetShape(4)->SetName("\"shape type=note\""); };
  testsupport::WriteKeyringTemplate(Dir / "bad.fbt", spec, Dir / "scratch");
  // Like the bad keyring file in the sides tests, junk fails as "not a valid integer value",
  // quoting its text.
  std::ofstream(Dir / "junk.fbt") << "junk";
  const std::string missing = (Dir / "none.fbt").string();
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Err;
  } cases[] = {
      {{"template", "info", (Dir / "bad.fbt").string()},
       1,
       "tallisyn-cli: Object Type \"note\"not found GetObjectListIndex\n"},
      {{"template", "info", (Dir / "junk.fbt").string()},
       1,
       "tallisyn-cli: 'junk' is not a valid integer value\n"},
      {{"template", "info", missing}, 1, "tallisyn-cli: Cannot find file \"" + missing + "\"\n"},
      {{"template", "new", "35", "45", "1", "-o", (Dir / "x.fbt").string(), "--type", "round"},
       1,
       "tallisyn-cli: Unknown template type \"round\" (basic or clock face)\n"},
      {{"template", "new", "35", "45", "1", "-o", (Dir / "x.fbt").string(), "--cutout", missing},
       1,
       "tallisyn-cli: File does not exist: " + missing + "\n"},
      {{"template", "new", "35", "0", "1", "-o", "x.fbt"},
       2,
       std::string("usage:\n") + TemplateUsage},
      {{"template", "new", "35", "45", "-1", "-o", "x.fbt"},
       2,
       std::string("usage:\n") + TemplateUsage},
      {{"template", "new", "35", "45", "1"}, 2, std::string("usage:\n") + TemplateUsage},
      {{"template", "info"}, 2, std::string("usage:\n") + TemplateUsage},
      {{"template", "info", "a.fbt", "--side", "C"}, 2, std::string("usage:\n") + TemplateUsage},
      {{"template", "list"}, 2, std::string("usage:\n") + TemplateUsage},
  };
  for (const Case &c : cases) {
    // Labels each case by its last argument so a failure shows which one it was.
    SCOPED_TRACE(c.Args.back());
    const TRun r = Cli(c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Err, c.Err);
  }
  // None of the cases, including those with valid sizes that fail on the type or the cutout, may
  // leave x.fbt behind.
  EXPECT_FALSE(fs::exists(Dir / "x.fbt"));
}

} // namespace
