#include "designer/KeyringDesignFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

class DesignerDocumentsTest : public KeyringDesignTest {};

// The model owns its three documents; the window only shows them, and is
// told to let go of each one before it goes: when a template replaces the
// design document and when the model itself goes.
TEST_F(DesignerDocumentsTest, TheModelOwnsItsDocumentsAndTheWindowLetsGoFirst) {
  const std::string side = SideArchive(KeyringParams, 1);
  SaveSidesToFile(Dir / "t.fbt", side, side);
  TFTLMain &d = Make();
  EXPECT_EQ(Window.Documents[drDesign], &d.Document());
  EXPECT_EQ(Window.Documents[drPrintPreview], &d.PrintPreview());
  EXPECT_EQ(Window.Documents[drMultiprintPreview], &d.MultiprintPreview());

  TfsDocument *before = &d.Document();
  Window.Log.clear();
  d.OpenTemplate((Dir / "t.fbt").string());
  EXPECT_NE(&d.Document(), before);
  EXPECT_EQ(Window.Documents[drDesign], &d.Document());
  const auto letGo = std::find(Window.Log.begin(), Window.Log.end(), "LetGo 0 1");
  const auto shown = std::find(Window.Log.begin(), Window.Log.end(), "ShowDocument 0");
  ASSERT_NE(letGo, Window.Log.end());
  EXPECT_LT(letGo, shown) << "the old document is let go before the new one is shown";

  Window.Log.clear();
  Designer.reset();
  for (TDocumentRole role : {drDesign, drPrintPreview, drMultiprintPreview})
    EXPECT_EQ(Window.Documents[role], nullptr) << role;
  EXPECT_EQ(std::count_if(Window.Log.begin(), Window.Log.end(),
                          [](const std::string &e) { return e.rfind("LetGo ", 0) == 0; }),
            3);
}

} // namespace
