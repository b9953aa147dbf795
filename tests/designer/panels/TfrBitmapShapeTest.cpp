/*
 * Tests the bitmap and exposed-metafile shape panels against real picture files written to a
 * temporary directory. The bitmap test replaces the panel's open dialog, save dialog and picture
 * loading with lambdas. These record each dialog title and return a shared optional answer, where
 * an empty optional behaves as a cancelled dialog. Button clicks can therefore be driven and
 * checked without any window. The other tests check that Clear affects only snapping bitmaps, and
 * that metafile pen and brush edits reach every selected shape and read back into the panel.
 */
#include "designer/panels/TfrBitmapShape.h"
#include "designer/panels/PanelFixture.h"
#include "designer/panels/TfrExposedMetafile.h"

#include "base/fsError.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsExposedMetafile.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <filesystem>

using testsupport::PanelTest;

// Adds to the panel fixture a temporary directory for picture files and the list of dialog titles
// seen, in order.
class PicturePanels : public PanelTest {
protected:
  // A bitmap shape holding a 4 x 3 picture read from a file of that name.
  TfsBitmapShape &Picture(const std::string &fileName) {
    auto &shape = Add<TfsBitmapShape>();
    // The file is written before loading because the panel shows the picture's file name, so each
    // shape needs a file of its own.
    testsupport::WriteSolidBmp(Dir / fileName, 4, 3, 0x336699);
    shape.Image().LoadFromFile((Dir / fileName).string());
    return shape;
  }
  testsupport::TempDir Dir;
  std::vector<std::string> Dialogs;
};

TEST_F(PicturePanels, FileNameShownAndComparedButtonsUseTheDialogs) {
  TfrBitmapShape panel;
  auto &a = Picture("sunset.bmp");
  auto &b = Picture("beach.bmp");
  Select(panel, {&a});
  EXPECT_EQ(panel.Title(), "Bitmap Image");
  EXPECT_EQ(C(panel, "edImageName").Text, "sunset.bmp");
  Select(panel, {&a, &b});
  // With two pictures the title counts the items, and the name field blanks because the two file
  // names differ.
  EXPECT_EQ(panel.Title(), "Bitmap Images (2 items)");
  EXPECT_EQ(C(panel, "edImageName").Text, "");

  // Left empty at first, so both dialogs below act as cancelled.
  std::optional<std::string> answer;
  panel.OnOpenFileDialog = [&](const TFileDialogSpec &spec) {
    Dialogs.push_back(spec.Title);
    EXPECT_NE(spec.Filter.find("*.bmp"), std::string::npos);
    return answer;
  };
  panel.OnSaveFileDialog = [&](const TFileDialogSpec &spec) {
    Dialogs.push_back(spec.Title);
    EXPECT_EQ(spec.DefaultExt, "hck");
    return answer;
  };
  std::vector<std::pair<TfsShape *, std::string>> loaded;
  panel.OnLoadPicture = [&](TfsShape &shape, const std::string &file) {
    loaded.emplace_back(&shape, file);
  };

  // Cancelled dialogs change nothing.
  panel.ButtonClicked("btnChange");
  panel.ButtonClicked("btnSaveAs");
  EXPECT_TRUE(loaded.empty());
  // Once the open dialog returns a path, the panel loads it only into the first selected shape,
  // even with two selected.
  answer = (Dir / "other.bmp").string();
  panel.ButtonClicked("btnChange");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].first, &a) << "into the first shape only";
  EXPECT_EQ(loaded[0].second, *answer);

  answer = (Dir / "copy.png").string();
  // Saving to a .png path writes a real file; the lambda also checks that the save dialog proposes
  // the "hck" extension.
  panel.ButtonClicked("btnSaveAs");
  EXPECT_TRUE(std::filesystem::exists(*answer));
  // Four titles: each button opened its dialog twice, once cancelled and once answered, in the
  // order pressed.
  EXPECT_EQ(Dialogs, (std::vector<std::string>{"Change to another file (choose)",
                                               "Save image to another format or name",
                                               "Change to another file (choose)",
                                               "Save image to another format or name"}));
  // An extension with no known format makes saving throw EfsError, and no file is left behind.
  answer = (Dir / "copy.xyz").string();
  EXPECT_THROW(panel.ButtonClicked("btnSaveAs"), EfsError);
  EXPECT_FALSE(std::filesystem::exists(*answer));
}

TEST_F(PicturePanels, ClearEmptiesEverySelectedSnappingPicture) {
  TfrBitmapShape panel;
  auto &plain = Picture("plain.bmp");
  // Two snapping bitmaps get a 2 x 2 picture, next to one plain bitmap, so the test can see which
  // kind Clear empties.
  auto &snap = Add<TfsSnapBitmap>();
  auto &snap2 = Add<TfsSnapBitmap>();
  testsupport::WriteSolidBmp(Dir / "s.bmp", 2, 2, 0xFF0000);
  snap.Image().LoadFromFile((Dir / "s.bmp").string());
  snap2.Image().LoadFromFile((Dir / "s.bmp").string());
  Select(panel, {&plain, &snap, &snap2});
  panel.ButtonClicked("btnClear");
  EXPECT_EQ(snap.Image().Bitmap(), nullptr);
  EXPECT_EQ(snap2.Image().Bitmap(), nullptr);
  EXPECT_NE(plain.Image().Bitmap(), nullptr) << "only snapping pictures are cleared";
}

// Two metafiles are selected, so every setting below must reach both shapes.
TEST_F(PicturePanels, MetafilePenAndBrush) {
  TfrExposedMetafile panel;
  auto &a = Add<TfsExposedMetafile>();
  auto &b = Add<TfsExposedMetafile>();
  Select(panel, {&a, &b});
  EXPECT_EQ(panel.Title(), "Exposed Metafiles (2 items)");
  // The brush style list has 8 entries, so index 7 chosen below is the last style.
  EXPECT_EQ(C(panel, "cbbBrushStyle").Items.size(), 8u);
  panel.CheckChanged("chbOverridePen", true);
  panel.ColourChosen("cpbPenColor", 0x0000FF);
  // Pen width 2.6 is stored as 3, rounded to a whole number, as checked below.
  panel.FieldLeft("edPenWidth", "2.6");
  panel.CheckChanged("chbOverrideBrush", true);
  panel.ColourChosen("cpbBrushColor", 0x00FF00);
  panel.ItemChosen("cbbBrushStyle", 7);
  panel.CheckChanged("chbPreserveAspect", true);
  for (TfsExposedMetafile *m : {&a, &b}) {
    EXPECT_TRUE(m->OverridePen());
    EXPECT_EQ(m->Pen().Color, 0x0000FF);
    EXPECT_EQ(m->Pen().Width, 3) << "a whole number";
    EXPECT_TRUE(m->OverrideBrush());
    EXPECT_EQ(m->Brush().Color, 0x00FF00);
    EXPECT_EQ(m->Brush().Style, 7);
    EXPECT_TRUE(m->PreserveAspect());
  }
  // Reselecting a single shape reloads the controls from it, which shows the stored width and
  // style read back.
  Select(panel, {&a});
  EXPECT_EQ(C(panel, "edPenWidth").Text, "3");
  EXPECT_EQ(C(panel, "cbbBrushStyle").Index, 7);
}
