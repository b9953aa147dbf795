/*
 * Tests how the designer lays one keyring template out as print cells on an A4 sheet, and how that
 * sheet is printed, exported as PDF or copied to the multi-print page. The fixture keeps the
 * options in an in-memory settings store rooted in a temporary folder, and drives a designer that
 * talks to a fake window and browser. Each test changes print settings through the designer's
 * handlers, calls BuildPreview, then reads the preview page's shapes against PrintCells(). Most
 * cases expect a stale preview and an enabled refresh button after a change, and the reverse after
 * a build.
 */
#include "base/fsError.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/KeyringFile.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsPage.h"
#include "persist/fsBitmapResource.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

class PrintLayoutTest : public ::testing::Test {
protected:
  // The settings store is set before the options are created, and TearDown clears it only after
  // the options are freed.
  void SetUp() override {
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    fs::create_directories(Dir / "prog");
    CreateOptions({(Dir / "prog").string() + "/", (Dir / "local").string()});
  }
  void TearDown() override {
    // The designer goes first, before the options and store it was used with.
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  // A 35 x 45 template with a 1 mm bleed, opened.
  TFTLMain &Open(const std::string &pattern, double mid) {
    testsupport::TTemplateSpec spec;
    spec.Pattern = pattern;
    spec.Mid = mid;
    // Every Open overwrites the same t.fbt, so each case starts from its own pattern and mid
    // margin.
    const fs::path file = Dir / "t.fbt";
    testsupport::WriteKeyringTemplate(file, spec, Dir / "scratch");
    // The old designer is destroyed before the fake window it was given is reset, then a fresh
    // designer is created and opens the template.
    Designer.reset();
    Window = TFakeDesignerWindow();
    Designer = std::make_unique<TFTLMain>(Window, Browser,
                                          TFMain::TStartup{{}, (Dir / "prog").string() + "/", ""});
    Designer->Create();
    Designer->OpenTemplate(file.string());
    return *Designer;
  }
  // Only valid while Designer exists. The sheet is the current page of the print preview, and its
  // shapes are one page shape per printed cell, in PrintCells() order.
  TfsPage &Sheet() { return *Designer->PrintPreview().CurrentPage(); }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

// Portrait cells step 39 mm across and 49 mm down from (6, 6), so cell (2, 3) sits at (84, 153).
// Landscape turns each cell 90 degrees and counts rows from the bottom: row 6 sits at 7 + 39 - 3 =
// 43, and row 0 at 277.
TEST_F(PrintLayoutTest, GridsOfTheThreeGeometries) {
  struct Case {
    const char *Label;
    bool Portrait;
    double Mid;
    int Rows, Cols;
    // The expected page place of cell (c, r).
    std::function<std::pair<float, float>(int c, int r)> Place;
  } cases[] = {
      {"portrait", true, 0, 5, 5,
       [](int c, int r) { return std::pair<float, float>(6 + 39 * c, 6 + 49 * r); }},
      {"portrait, mid margin 3", true, 3, 5, 5,
       [](int c, int r) {
         // A mid margin of 3 lifts rows 0 and 1 by 3 mm, so cell (0, 1) is at 6 + 49 - 3 = 52.
         return std::pair<float, float>(6 + 39 * c, 6 + 49 * r - (r < 2 ? 3 : 0));
       }},
      {"landscape", false, 0, 7, 4,
       [](int c, int r) { return std::pair<float, float>(6 + 49 * c, 7 + (7 - r) * 39 - 3); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    TFTLMain &d = Open("AB", c.Mid);
    d.PortraitChanged(c.Portrait);
    d.BuildPreview();
    EXPECT_FALSE(d.PreviewStale());
    EXPECT_FALSE(Window.Enabled["BRefresh"]);
    ASSERT_EQ(d.PrintRows(), c.Rows);
    ASSERT_EQ(d.PrintCols(), c.Cols);
    ASSERT_EQ(int(d.PrintCells().size()), c.Rows * c.Cols);
    ASSERT_EQ(Sheet().ShapeCount(), c.Rows * c.Cols);
    EXPECT_FLOAT_EQ(Sheet().DocWidth(), 210);
    EXPECT_FLOAT_EQ(Sheet().DocHeight(), 297);
    for (int i = 0; i < Sheet().ShapeCount(); ++i) {
      const TFMain::TPrintCell &cell = d.PrintCells()[size_t(i)];
      const auto [left, top] = c.Place(cell.Col, cell.Row);
      const TfsShape &page = *Sheet().GetShape(i);
      EXPECT_NEAR(page.DocLeft(), left, 1e-3) << cell.Col << "," << cell.Row;
      EXPECT_NEAR(page.DocTop(), top, 1e-3) << cell.Col << "," << cell.Row;
      EXPECT_EQ(page.DocAngle(), c.Portrait ? 0 : 90);
      // Each cell page holds the opened design's nine objects.
      EXPECT_EQ(page.ShapeCount(), 9);
      // Numbering runs by grid row. In landscape the grid row is Rows - 1 - Row, so cell (1, 6)
      // has grid row 0 and number 2.
      EXPECT_EQ(cell.GridRow, c.Portrait ? cell.Row : c.Rows - 1 - cell.Row);
      EXPECT_EQ(cell.Number, cell.Col + cell.GridRow * c.Cols + 1);
    }
  }
}

TEST_F(PrintLayoutTest, PatternsAndSkippedCells) {
  struct Case {
    std::string Pattern;
    std::string Row0, Row1;
  } cases[] = {{"AB", "ABABA", "BABAB"}, {"", "AAAAA", "AAAAA"}, {"ABB", "ABBAB", "BABBA"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Pattern);
    TFTLMain &d = Open(c.Pattern, 0);
    d.BuildPreview();
    // A skipped cell still takes its letter.
    d.PrintCellClicked(0, 1);
    // Clicking marks the preview stale and enables the refresh button; the sheet is rebuilt only
    // by the next BuildPreview.
    EXPECT_TRUE(d.PreviewStale());
    EXPECT_TRUE(Window.Enabled["BRefresh"]);
    d.BuildPreview();
    std::string row0, row1;
    for (const auto &cell : d.PrintCells()) {
      if (cell.Row == 0)
        row0 += cell.Side;
      if (cell.Row == 1)
        row1 += cell.Side;
    }
    EXPECT_EQ(row0, c.Row0);
    EXPECT_EQ(row1, c.Row1);
    // The clicked cell is index 1. It is left off the sheet, so 25 cells give 24 shapes.
    EXPECT_FALSE(d.PrintCells()[1].Printed);
    EXPECT_EQ(Sheet().ShapeCount(), 24);
    // The side B cells come from side B's page.
    for (int i = 0; i < Sheet().ShapeCount(); ++i)
      EXPECT_EQ(Sheet().GetShape(i)->ClassName(), "TfsPage");
  }
  TFTLMain &d = Open("AB", 0);
  d.BuildPreview();
  // Deselecting every cell leaves an empty sheet, and selecting all brings all 25 back.
  d.SelectAllCells(false);
  d.BuildPreview();
  EXPECT_EQ(Sheet().ShapeCount(), 0);
  d.SelectAllCells(true);
  d.BuildPreview();
  EXPECT_EQ(Sheet().ShapeCount(), 25);
}

TEST_F(PrintLayoutTest, AMidMarginTypedOnTheTemplateTabReachesTheSheet) {
  TFTLMain &d = Open("AB", 0);
  d.MidMarginChanged(3);
  EXPECT_TRUE(d.PreviewStale());
  d.BuildPreview();
  EXPECT_EQ(d.MidMargin(), 3);
  // Cell 0 in row 0 moves up from 6 to 3. Cell 10 in row 2, past the margin, stays at 6 + 98.
  EXPECT_NEAR(d.PrintCells()[0].Top, 6 - 3, 1e-4);
  EXPECT_NEAR(d.PrintCells()[10].Top, 6 + 2 * 49, 1e-4);
  d.LayoutPatternChanged("B");
  d.BuildPreview();
  EXPECT_EQ(d.PrintCells()[0].Side, "B");
}

TEST_F(PrintLayoutTest, PaperTooSmallStillHoldsOneInsert) {
  TFTLMain &d = Open("AB", 0);
  // Paper of 20 x 30 mm is smaller than the insert, yet the grid never falls below 1 x 1.
  d.PrintSettingChanged(TFMain::psPaperWidth, 20);
  d.PrintSettingChanged(TFMain::psPaperHeight, 30);
  EXPECT_TRUE(d.PreviewStale());
  d.BuildPreview();
  EXPECT_EQ(d.PrintRows(), 1);
  EXPECT_EQ(d.PrintCols(), 1);
  EXPECT_EQ(Sheet().ShapeCount(), 1);
}

TEST_F(PrintLayoutTest, MultiPrintCopiesAreUndoneOneCopyAtATime) {
  TFTLMain &d = Open("AB", 0);
  d.BuildPreview();
  TfsDocument &multi = d.MultiprintPreview();
  const int before = multi.ShapeCount();
  // The first copy switches to the multi-print page and turns the button into "undo copy". Going
  // back to the single-print page allows a second copy, giving two blocks of 25.
  d.CopyToMultiPrint();
  EXPECT_EQ(Window.PreviewPage, ppMultiPrint);
  EXPECT_EQ(Window.Text["BCopyToMultiPrint"], "undo copy");
  d.PreviewPageChanged(ppSinglePrint);
  d.CopyToMultiPrint();
  EXPECT_EQ(multi.ShapeCount(), before + 50);
  EXPECT_EQ(d.MultiPrintCopies(), (std::vector<int>{25, 25}));
  // "No" keeps the copy.
  Window.YesNoCancelAnswers = {maNo, maYes, maYes};
  // Each "yes" removes only the newest 25-shape copy. Once no copies are left, the copy button is
  // disabled.
  d.MultiPrintButtonClicked();
  EXPECT_EQ(multi.ShapeCount(), before + 50);
  d.MultiPrintButtonClicked();
  EXPECT_EQ(multi.ShapeCount(), before + 25);
  d.MultiPrintButtonClicked();
  EXPECT_EQ(multi.ShapeCount(), before);
  EXPECT_TRUE(d.MultiPrintCopies().empty());
  EXPECT_FALSE(Window.Enabled["BCopyToMultiPrint"]);
}

TEST_F(PrintLayoutTest, PrintingHandsTheSheetToThePrinter) {
  TFTLMain &d = Open("AB", 0);
  // Switching to the print tab builds the sheet without an explicit BuildPreview.
  d.LeftTabChanged(ltPrint);
  ASSERT_EQ(Sheet().ShapeCount(), 25);
  // The outline objects went to the front for printing; coming back to
  // the design leaves them there with nothing to undo.
  EXPECT_TRUE(d.OLShapesFront());
  d.PrintCellClicked(2, 2);
  Window.PrintAnswer = false;
  // A declined print dialog still received the preview and returns false. Because the click made
  // the preview stale, printing rebuilt it first, so 24 shapes remain.
  EXPECT_FALSE(d.PrintSheet());
  EXPECT_EQ(Window.Printed, &d.PrintPreview());
  EXPECT_EQ(Sheet().ShapeCount(), 24);
  Window.PrintAnswer = true;
  EXPECT_TRUE(d.PrintSheet());
  EXPECT_EQ(Window.LeftTab, ltDesign);
  EXPECT_EQ(Window.RightPage, rpDesignView);
  d.LeftTabChanged(ltDesign);
  EXPECT_FALSE(d.OLShapesFront());
  // The design itself came back as it was.
  EXPECT_EQ(d.Document().ShapeCount(), 9);
  EXPECT_FALSE(d.Document().Modified());
}

// Crop marks: only on uncut paper with the box ticked; one per column edge
// in the top and bottom margins and one per row edge in the left and right
// ones, all clear of the inserts and their bleed.
TEST_F(PrintLayoutTest, CropMarksInTheOuterMargin) {
  struct Case {
    const char *Label;
    bool Precut, Marks, Portrait;
    int Cells, Marks1;
  } cases[] = {
      // 5 columns: 10 edges, top and bottom; 5 rows: 10 edges, left and right.
      {"uncut, marks", false, true, true, 25, 40},
      {"uncut, landscape", false, true, false, 28, 2 * 8 + 2 * 14},
      {"uncut, no marks", false, false, true, 25, 0},
      {"pre-cut, marks ticked", true, true, true, 25, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    TFTLMain &d = Open("AB", 0);
    d.PrecutChanged(c.Precut);
    d.PortraitChanged(c.Portrait);
    d.CropMarksChanged(c.Marks);
    EXPECT_TRUE(d.PreviewStale());
    d.BuildPreview();
    ASSERT_EQ(Sheet().ShapeCount(), c.Cells + c.Marks1);
    // The inserts' template areas, bleed included.
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    // Cell shapes come first on the sheet and the marks after them, so the first c.Cells shapes
    // make up the box the marks must keep clear of.
    for (int i = 0; i < c.Cells; ++i) {
      const TFloatRect r = Sheet().GetShape(i)->GetParentBounds(false);
      top = std::min(top, r.Top);
      bottom = std::max(bottom, r.Bottom);
      left = std::min(left, r.Left);
      right = std::max(right, r.Right);
    }
    for (int i = c.Cells; i < Sheet().ShapeCount(); ++i) {
      const TfsShape &m = *Sheet().GetShape(i);
      const float l = m.DocLeft(), t = m.DocTop(), r = l + m.DocWidth(), b = t + m.DocHeight();
      // Each mark lies at least 1 mm outside that box on one side, within a 1e-3 tolerance, and
      // inside the 210 x 297 paper.
      EXPECT_TRUE(b <= top - 1 + 1e-3 || t >= bottom + 1 - 1e-3 || r <= left - 1 + 1e-3 ||
                  l >= right + 1 - 1e-3)
          << "mark " << i << " at " << l << "," << t;
      EXPECT_GE(l, 0);
      EXPECT_GE(t, 0);
      EXPECT_LE(r, 210);
      EXPECT_LE(b, 297);
    }
  }
  // In portrait the column marks stand on the template areas' edges.
  TFTLMain &d = Open("AB", 0);
  d.PrecutChanged(false);
  d.CropMarksChanged(true);
  d.BuildPreview();
  std::set<float> xs;
  for (int i = 25; i < Sheet().ShapeCount(); ++i)
    if (Sheet().GetShape(i)->DocHeight() > Sheet().GetShape(i)->DocWidth())
      xs.insert(Sheet().GetShape(i)->DocLeft() + Sheet().GetShape(i)->DocWidth() / 2);
  // Cell 0's page starts at 6 with a 1 mm bleed, so its template area spans 7 to 42, and the next
  // spans 46 to 81. Top and bottom marks share these x values, so the set has 10 entries.
  EXPECT_EQ(xs, (std::set<float>{7, 42, 46, 81, 85, 120, 124, 159, 163, 198}));
}

// The cells of one side are copies of one page and share one cache: a
// sheet of 25 renders two pages, not 25.
TEST_F(PrintLayoutTest, CellsOfOneSideShareTheirCache) {
  TFTLMain &d = Open("AB", 0);
  d.BuildPreview();
  for (int i = 0; i < Sheet().ShapeCount(); ++i)
    EXPECT_TRUE(Sheet().GetShape(i)->SharesCache()) << i;
}

// A side that cannot be read stops the sheet with the engine's message;
// nothing half-built is left to print and the design stays usable.
TEST_F(PrintLayoutTest, ASideThatFailsToLoadStopsTheSheet) {
  TFTLMain &d = Open("AB", 0);
  d.BuildPreview();
  ASSERT_EQ(Sheet().ShapeCount(), 25);
  // The same design with side B damaged.
  const TKeyringSides sides = LoadSidesFromFile(Dir / "t.fbt");
  const fs::path damaged = Dir / "damaged.fbd";
  // Side B is replaced by bytes that are not an archive, while side A stays readable.
  SaveSidesToFile(damaged, sides.SideA, "STOR this is no archive at all");
  d.OpenDesign(damaged.string());
  ASSERT_TRUE(d.Bound());
  std::string message;
  try {
    d.BuildPreview();
  } catch (const EfsError &e) {
    message = e.what();
  }
  EXPECT_FALSE(message.empty());
  // The failed build clears the sheet and the cells and leaves the preview stale.
  EXPECT_EQ(Sheet().ShapeCount(), 0);
  EXPECT_TRUE(d.PrintCells().empty());
  EXPECT_TRUE(d.PreviewStale());
  // Side A is back in the design, bound, and the tab still works.
  EXPECT_TRUE(d.Bound());
  EXPECT_EQ(d.Document().ShapeCount(), 9);
  d.PrintCellClicked(0, 0);
  // Print rebuilds, fails the same way and sends nothing.
  Window.Printed = nullptr;
  // Both printing and export rebuild first, so they throw before anything reaches the window.
  EXPECT_THROW(d.PrintSheet(), EfsError);
  EXPECT_EQ(Window.Printed, nullptr);
  EXPECT_THROW(d.ExportSheetPdf(), EfsError);
  EXPECT_EQ(Window.Printed, nullptr);
}

// A picture linked from a file that is gone: the sheet stops with the
// picture's name instead of printing an empty frame.
TEST_F(PrintLayoutTest, AMissingLinkedPictureStopsTheSheet) {
  const fs::path photo = Dir / "photo.bmp";
  testsupport::WriteSolidBmp(photo, 40, 30, 0x3366CC);
  testsupport::TTemplateSpec spec;
  spec.Edit = [&](TfsDocument &doc) {
    auto pic = std::make_unique<TfsBitmapShape>();
    // External storage keeps only a link to the file, so removing the file after the first build
    // makes the next build fail.
    pic->Image().SetStorage(smExternal);
    pic->Image().LoadFromFile(photo.string());
    pic->SetBounds(2, 2, 10, 8);
    doc.AddShape(std::move(pic));
  };
  const fs::path file = Dir / "linked.fbt";
  testsupport::WriteKeyringTemplate(file, spec, Dir / "scratch");
  Window = TFakeDesignerWindow();
  Designer = std::make_unique<TFTLMain>(Window, Browser,
                                        TFMain::TStartup{{}, (Dir / "prog").string() + "/", ""});
  Designer->Create();
  Designer->OpenTemplate(file.string());
  Designer->BuildPreview();
  EXPECT_EQ(Sheet().ShapeCount(), 25);
  fs::remove(photo);
  try {
    Designer->BuildPreview();
    ADD_FAILURE() << "the sheet was built without its picture";
  } catch (const EfsError &e) {
    EXPECT_EQ(std::string(e.what()),
              "The picture \"" + photo.string() + "\" of side A cannot be found");
  }
  EXPECT_EQ(Sheet().ShapeCount(), 0);
  EXPECT_TRUE(Designer->PreviewStale());
  // Ten shapes: the nine template objects plus the picture.
  EXPECT_EQ(Designer->Document().ShapeCount(), 10);
}

TEST_F(PrintLayoutTest, ExportSheetAsPdfTakesTheLastPrintersCorrection) {
  TFTLMain &d = Open("AB", 0);
  Options->SetPrinterCalibration("Office", {1, -1, 99, 101});
  Options->SetLastPrinter("Office");
  // The first dialog is cancelled, so export returns false. The second names the file.
  Window.FileAnswers = {std::nullopt, (Dir / "sheet.pdf").string()};
  EXPECT_FALSE(d.ExportSheetPdf());
  EXPECT_TRUE(d.ExportSheetPdf());
  EXPECT_EQ(Window.LastDialog.Title, "Export Sheet as PDF");
  EXPECT_EQ(Window.Log.back(), "SheetPdf " + (Dir / "sheet.pdf").string());
  EXPECT_EQ(Window.Printed, &d.PrintPreview());
  // The correction stored for the last printer used goes with the exported sheet.
  EXPECT_EQ(Window.SheetCalibration, (TPrinterCalibration{1, -1, 99, 101}));
  EXPECT_EQ(Sheet().ShapeCount(), 25);
}

} // namespace
