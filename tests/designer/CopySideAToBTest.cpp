#include "designer/KeyringDesignFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

class CopySideAToBTest : public KeyringDesignTest {};

TEST_F(CopySideAToBTest, TheShownSideBecomesSideBAndSideAKeepsItsLastSave) {
  SaveSidesToFile(Dir / "t.fbt", SideArchive(KeyringParams, 1),
                  SideArchive(KeyringParams + ",side=B", 3));
  TFTLMain &d = Make({"t.fbt", "special"});
  d.OpenTemplate((Dir / "t.fbt").string());
  // Offered only in "special" mode on a two-sided template.
  EXPECT_TRUE(Window.Visible["BCopyAToB"]);
  AddNamedShape("edit of A");
  Window.Log.clear();

  d.CopySideAToB();
  // Relabelled, not reloaded: the same content now counts as side B.
  EXPECT_EQ(d.SideIndex(), 1);
  EXPECT_EQ(Window.SideTab, 1);
  EXPECT_EQ(Window.Count("ShowDocument 0"), 0);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "edit of A"}));
  EXPECT_TRUE(Design().Modified());
  EXPECT_TRUE(d.HasUnsavedChanges());

  // Side A is what it was when the file was opened; side B has the copy.
  d.SwitchSide(0);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0"}));
  d.SwitchSide(1);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "edit of A"}));

  // Saved, both sides reach the file, with the page parameters.
  Window.FileAnswers = {(Dir / "copied.fbd").string()};
  ASSERT_TRUE(d.SaveDesign());
  d.OpenDesign((Dir / "copied.fbd").string());
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0"}));
  EXPECT_EQ(d.LayoutPattern(), "AB");
  d.SwitchSide(1);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "edit of A"}));
}

TEST_F(CopySideAToBTest, HiddenOutsideSpecialModeAndForOneSidedTemplates) {
  SaveSidesToFile(Dir / "two.fbt", SideArchive(KeyringParams, 1), SideArchive(KeyringParams, 1));
  SaveSidesToFile(Dir / "one.fbt", SideArchive("\"mid margin=0\"", 1),
                  SideArchive("\"mid margin=0\"", 1));
  struct Case {
    const char *Name;
    std::vector<std::string> Args;
    const char *File;
    bool Shown;
  } cases[] = {
      {"special, two sides", {"x", "special"}, "two.fbt", true},
      {"normal mode", {}, "two.fbt", false},
      {"special, one side", {"x", "special"}, "one.fbt", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Window = TFakeDesignerWindow();
    Make(c.Args).OpenTemplate((Dir / c.File).string());
    EXPECT_EQ(Window.Visible["BCopyAToB"], c.Shown);
  }
}

} // namespace
