/*
 * Tests the print command against a template that SetUp builds with the template new command from
 * a red picture, so each template area prints as a red rectangle that can be found in a rendered
 * PNG. The tests treat that area as 35 x 45 mm. Layouts are checked as JSON text and PDFs by their
 * page sizes. PNG sheets are checked by sampling pixels at millimetre positions converted with
 * dots per millimetre. Failures must give code 1 and a message, and bad arguments code 2 and the
 * PrintUsage text.
 */
#include "cli/CliPrint.h"
#include "cli/CliRun.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CliPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardShapes();
    testsupport::WriteSolidBmp(Dir / "red.bmp", 70, 90, 0xFF0000);
    // The AB pattern makes the cells alternate between sides A and B, as the layout JSON shows.
    // The ASSERT in SetUp stops the test body if the template cannot be made.
    const TRun made = Cli({"template", "new", "35", "45", "1", "-o", Template().string(),
                           "--pattern", "AB", "--background", (Dir / "red.bmp").string()});
    ASSERT_EQ(made.Code, 0) << made.Err;
  }
  fs::path Template() const { return Dir / "tag.fbt"; }
  testsupport::TempDir Dir;
};

TEST_F(CliPrintTest, LayoutAsJson) {
  const TRun r = Cli({"print", Template().string(), "--layout", "--json"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  // This is a starts-with test on the whole JSON. A4 portrait gives a 5 x 5 grid; cell 1 sits at
  // 6, 6 and cell 2 at 45, 6, a column pitch of 39 mm.
  EXPECT_EQ(
      r.Out.rfind(
          "{\"paper\": [210, 297], \"rows\": 5, \"cols\": 5, \"cells\": [{\"number\": 1, \"col\": "
          "0, \"row\": 0, \"side\": \"A\", \"printed\": true, \"left\": 6, \"top\": 6, \"angle\": "
          "0}, {\"number\": 2, \"col\": 1, \"row\": 0, \"side\": \"B\", \"printed\": true, "
          "\"left\": 45, \"top\": 6,",
          0),
      0u)
      << r.Out;

  // Landscape, a mid margin and two skipped cells (numbers as the grid
  // counts them, from the top row).
  const TRun l = Cli({"print", Template().string(), "--layout", "--json", "--landscape", "--mid",
                      "3", "--skip", "1,26"});
  // The landscape grid has 7 rows of 4 cells. Counting from the top row, six rows hold 24 cells,
  // so the bottom row begins at number 25. Skipping 1 and 26 leaves both cells in the layout with
  // printed false.
  ASSERT_EQ(l.Code, 0) << l.Err;
  EXPECT_NE(l.Out.find("\"rows\": 7, \"cols\": 4"), std::string::npos);
  // Loop row 0 is the bottom grid row: numbers 25 to 28, moved down by m.
  EXPECT_NE(l.Out.find("{\"number\": 25, \"col\": 0, \"row\": 0, \"side\": \"A\", \"printed\": "
                       "true, \"left\": 6, \"top\": 280, \"angle\": 90}"),
            std::string::npos)
      << l.Out;
  EXPECT_NE(l.Out.find("{\"number\": 26, \"col\": 1, \"row\": 0, \"side\": \"B\", \"printed\": "
                       "false"),
            std::string::npos);
  EXPECT_NE(l.Out.find("{\"number\": 1, \"col\": 0, \"row\": 6, \"side\": \"A\", \"printed\": "
                       "false, \"left\": 6, \"top\": 43, \"angle\": 90}"),
            std::string::npos)
      << l.Out;
}

TEST_F(CliPrintTest, SheetPdfHasThePapersSize) {
  const fs::path pdf = Dir / "sheet.pdf";
  const TRun r = Cli(
      {"print", Template().string(), "--paper", "100", "60", "--dpi", "150", "-o", pdf.string()});
  ASSERT_EQ(r.Code, 0) << r.Err;
  std::ifstream in(pdf, std::ios::binary);
  // Reads the whole PDF file into a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // One page, the paper's size.
  const auto sizes = testsupport::PdfPageSizes(bytes);
  ASSERT_EQ(sizes.size(), 1u);
  // PDF sizes are in points: mm / 25.4 * 72, so 100 mm is about 283.46 and 60 mm about 170.08.
  EXPECT_NEAR(sizes[0].first, 100 / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, 60 / 25.4 * 72, 0.01);
}

// Every printed cell's template area (the red background picture) begins
// where the layout puts it, to a pixel at 600 dpi (0.042 mm).
TEST_F(CliPrintTest, TemplateAreasLandWhereTheLayoutSaysAt600Dpi) {
  // Expected corners follow from the portrait case at 7 and 46 mm. An offset of 2, 1.5 gives 9 and
  // 8.5. A scale of 110, 95 gives 7 * 1.1 = 7.7, 46 * 1.1 = 50.6, and 7 * 0.95 = 6.65 for the top.
  struct Case {
    const char *Label;
    std::vector<std::string> Extra;
    // Template areas expected, mm: left, top of each printed cell.
    std::vector<std::pair<double, double>> Areas;
  } cases[] = {
      {"portrait", {}, {{7, 7}, {46, 7}}},
      {"portrait with mid margin", {"--mid", "2"}, {{7, 5}, {46, 5}}},
      // Turned cells: the bottom grid row is loop row 0, moved down by m.
      {"landscape", {"--landscape", "--paper", "120", "100"}, {{7, 7}, {56, 7}, {7, 46}, {56, 46}}},
      {"landscape with mid margin",
       {"--landscape", "--paper", "120", "100", "--mid", "2"},
       {{7, 7}, {56, 7}, {7, 48}, {56, 48}}},
      // A printer's correction moves and scales the whole sheet.
      {"offset", {"--offset", "2", "1.5"}, {{9, 8.5}, {48, 8.5}}},
      {"scale", {"--scale", "110", "95"}, {{7.7, 6.65}, {50.6, 6.65}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    const fs::path png = Dir / "sheet.png";
    std::vector<std::string> args = {
        "print", Template().string(), "--paper", "90", "60", "--dpi", "600", "-o", png.string()};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const TRun r = Cli(args);
    ASSERT_EQ(r.Code, 0) << r.Err;
    TBitmap32 sheet;
    TfsImageFiler reader;
    reader.SetFileName(png.string());
    reader.MaxWidth = 0;
    reader.MaxHeight = 0;
    reader.LoadBitmap(&sheet);
    // About 23.62 pixels per millimetre, so the 0.05 mm tolerance below is a little over one
    // pixel.
    const double dpm = 600 / 25.4;
    auto red = [&](int x, int y) {
      const TColor32 p = sheet.GetPixel(x, y);
      // Counts a pixel as red when the red channel is high and green and blue are both low. This
      // separates the background picture from the white paper and from any marks.
      return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    };
    for (const auto &[left, top] : c.Areas) {
      // Along a row and a column through the area's middle, the first red
      // pixel.
      const int midX = int((left + 17.5) * dpm), midY = int((top + 22.5) * dpm);
      // Each scan starts 2 mm before the expected edge and stops at the middle. If the area is
      // absent or misplaced, the scan ends at the middle and the near-checks fail.
      int x = int((left - 2) * dpm), y = int((top - 2) * dpm);
      while (x < midX && !red(x, midY))
        ++x;
      while (y < midY && !red(midX, y))
        ++y;
      EXPECT_NEAR(x / dpm, left, 0.05) << left << "," << top;
      EXPECT_NEAR(y / dpm, top, 0.05) << left << "," << top;
    }
  }
}

TEST_F(CliPrintTest, BadArguments) {
  // Every usage error must print this same text, the prefix followed by PrintUsage.
  const std::string usage = std::string("usage:\n") + PrintUsage;
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Err;
  } cases[] = {
      {{"print", Template().string(), "--layout", "--skip", "99"},
       1,
       "tallisyn-cli: The sheet has no cell 99 (it has 25)\n"},
      {{"print", (Dir / "none.fbt").string(), "--layout"},
       1,
       "tallisyn-cli: Cannot find file \"" + (Dir / "none.fbt").string() + "\"\n"},
      {{"print", Template().string()}, 2, usage},
      {{"print", Template().string(), "--layout", "-o", "x.pdf"}, 2, usage},
      {{"print", Template().string(), "--json", "-o", "x.pdf"}, 2, usage},
      {{"print", Template().string(), "-o", "x.jpg"}, 2, usage},
      {{"print", Template().string(), "--layout", "--skip", "0"}, 2, usage},
      {{"print", Template().string(), "--layout", "--skip", "2,,3"}, 2, usage},
      {{"print", Template().string(), "--layout", "--paper", "0", "10"}, 2, usage},
      {{"print", Template().string(), "--layout", "--pattern", "AC"}, 2, usage},
      {{"print", Template().string(), "--layout", "--dpi", "9000"}, 2, usage},
      {{"print", Template().string(), "-o", "x.pdf", "--offset", "31", "0"}, 2, usage},
      {{"print", Template().string(), "-o", "x.pdf", "--scale", "100"}, 2, usage},
      {{"print", Template().string(), "-o", "x.pdf", "--scale", "79", "100"}, 2, usage},
      {{"print", "--calibration-sheet", "--layout"}, 2, usage},
      {{"print", "--calibration-sheet", "-o", "x.pdf", "--marks"}, 2, usage},
      {{"print", "--calibration-sheet", "-o", "x.pdf", "--uncut"}, 2, usage},
  };
  for (const Case &c : cases) {
    // Tags each case with its last argument in failure messages.
    SCOPED_TRACE(c.Args.back());
    const TRun r = Cli(c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Err, c.Err);
  }
}

void ReadPng(const fs::path &png, TBitmap32 &sheet) {
  TfsImageFiler reader;
  reader.SetFileName(png.string());
  reader.MaxWidth = 0;
  reader.MaxHeight = 0;
  reader.LoadBitmap(&sheet);
}

// Converts millimetres to pixels by truncation. A pixel is dark when all three channels are below
// 100.
bool Dark(const TBitmap32 &b, double xMm, double yMm, double dpm) {
  const TColor32 p = b.GetPixel(int(xMm * dpm), int(yMm * dpm));
  return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
}

TEST_F(CliPrintTest, CalibrationSheet) {
  const fs::path pdf = Dir / "calibration.pdf";
  // Without --paper the calibration sheet is A4, which the 210 x 297 check below expects.
  const TRun r = Cli({"print", "--calibration-sheet", "-o", pdf.string(), "--dpi", "150"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto sizes = testsupport::PdfPageSizes(bytes);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, 210 / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, 297 / 25.4 * 72, 0.01);

  // The ticks along the top and left edges and the crosses, where their
  // millimetres say.
  const fs::path png = Dir / "calibration.png";
  const TRun p = Cli({"print", "--calibration-sheet", "--paper", "120", "150", "-o", png.string(),
                      "--dpi", "300"});
  ASSERT_EQ(p.Code, 0) << p.Err;
  TBitmap32 sheet;
  ReadPng(png, sheet);
  const double dpm = 300 / 25.4;
  // 120 mm at about 11.81 pixels per millimetre rounds to 1417 pixels.
  ASSERT_EQ(sheet.Width(), int(std::lrint(120 * dpm)));
  // A tick at 20 mm along the top and one at 37 mm along the left are dark, while half a
  // millimetre further is not. Ticks are thus narrower than 0.5 mm.
  EXPECT_TRUE(Dark(sheet, 20, 2, dpm));
  EXPECT_FALSE(Dark(sheet, 20.5, 2, dpm));
  EXPECT_TRUE(Dark(sheet, 2, 37, dpm));
  EXPECT_FALSE(Dark(sheet, 2, 37.5, dpm));
  // Crosses at 30, 30 and at 90, 120.
  for (auto [x, y] : {std::pair{30.0, 30.0}, {90.0, 120.0}}) {
    // Points 3 mm out along each axis are dark but the diagonal point is not, which shows a cross
    // rather than a filled square.
    EXPECT_TRUE(Dark(sheet, x, y - 3, dpm)) << x << "," << y;
    EXPECT_TRUE(Dark(sheet, x - 3, y, dpm)) << x << "," << y;
    EXPECT_FALSE(Dark(sheet, x - 3, y - 3, dpm)) << x << "," << y;
  }
}

// Crop marks on uncut paper, in the outer margin on the column and row
// edges of the template areas; none on pre-cut paper.
TEST_F(CliPrintTest, CropMarks) {
  // At 300 dpi, about 11.81 pixels per millimetre.
  const double dpm = 300 / 25.4;
  struct Case {
    const char *Paper;
    bool Marked;
  } cases[] = {{"--uncut", true}, {"--precut", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Paper);
    const fs::path png = Dir / "marks.png";
    const TRun r = Cli({"print", Template().string(), "--paper", "90", "60", c.Paper, "--marks",
                        "-o", png.string(), "--dpi", "300"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    TBitmap32 sheet;
    ReadPng(png, sheet);
    // Columns start at 7 and 46 mm, end at 42 and 81; rows at 7 and 52.
    for (double x : {7.0, 42.0, 46.0, 81.0})
      EXPECT_EQ(Dark(sheet, x, 3, dpm), c.Marked) << x;
    for (double y : {7.0, 52.0})
      EXPECT_EQ(Dark(sheet, 3, y, dpm), c.Marked) << y;
    EXPECT_FALSE(Dark(sheet, 20, 3, dpm));
  }
}

// A design whose side B is damaged: the engine's message and status 1,
// no sheet written.
TEST_F(CliPrintTest, ADamagedSideFailsWithoutWritingTheSheet) {
  // The template is split into per-side files and side A is joined with a damaged side B. The join
  // itself must succeed, so the damage only shows when print reads the design.
  const TRun split = Cli({"sides", "split", Template().string(), (Dir / "sides").string()});
  ASSERT_EQ(split.Code, 0) << split.Err;
  {
    std::ofstream bad(Dir / "bad.stor", std::ios::binary);
    bad << "STOR but nothing that follows makes sense";
  }
  const fs::path design = Dir / "damaged.fbd";
  const TRun join = Cli({"sides", "join", (Dir / "sides" / "sideA.stor").string(),
                         (Dir / "bad.stor").string(), design.string()});
  ASSERT_EQ(join.Code, 0) << join.Err;
  const fs::path pdf = Dir / "never.pdf";
  const TRun r = Cli({"print", design.string(), "-o", pdf.string(), "--dpi", "100"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err.rfind("tallisyn-cli: ", 0), 0u) << r.Err;
  // The message must hold more than the bare prefix and newline.
  EXPECT_GT(r.Err.size(), std::string("tallisyn-cli: \n").size());
  EXPECT_FALSE(fs::exists(pdf));
}

} // namespace
