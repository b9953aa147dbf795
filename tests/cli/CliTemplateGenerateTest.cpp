/*
 * Tests the template artwork and template generate commands, which both work from a folder's
 * templates.csv. WriteTable writes the fixed heading plus the given rows. Artwork draws outline
 * and mask GIFs for rows whose picture names a shape word, and copies the table next to them.
 * Generate then writes one .fbt per row, printing a progress line with that row's line number in
 * the CSV. The tests cover marked rows that are skipped, a failing row that stops the run with
 * exit 1 after earlier output, usage errors, and the repository's starter table, every template of
 * which must bind on both sides and lay out four or more to an A4 sheet.
 */
#include "cli/CliDesigner.h"
#include "cli/CliRun.h"
#include "cli/StarterArtwork.h"
#include "designer/TTemplateTable.h"
#include "designer/uFileUtils.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The fifteen columns in order. Every test row fills all fifteen, leaving some of them empty.
const char *const Heading =
    "marker,output,picture,cutout,w,h,oX,iX,oY,iY,mid,pattern,landscape,font,mirrorA\n";

class CliTemplateGenerateTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterStandardShapes(); }
  // Opened in binary so the rows keep their "\n" endings exactly as given.
  void WriteTable(const fs::path &folder, const std::string &lines) {
    fs::create_directories(folder);
    std::ofstream(folder / "templates.csv", std::ios::binary) << Heading << lines;
  }
  // Picks the raster reader by the file's extension and loads the whole picture.
  std::unique_ptr<TBitmap32> ReadPicture(const fs::path &file) {
    auto b = std::make_unique<TBitmap32>();
    CreateRaster(FormatForExtension(file.string()))->LoadFromFile(file, *b, 0, {});
    return b;
  }
  testsupport::TempDir Dir;
};

TEST_F(CliTemplateGenerateTest, ArtworkThenGenerateWithAProgressLinePerTemplate) {
  WriteTable(Dir / "src", ",Round,circle_20,YES,20,20,7,4,7,4,0,,no,,no\n"
                          "x,Skipped,star_1,YES,1,1,7,4,7,4,0,,no,,no\n"
                          ",Plain,,no,30,20,7,4,7,4,3,AB,YES,,no\n");
  const TRun art = Cli({"template", "artwork", (Dir / "src").string(), "-o", (Dir / "work").string()});
  ASSERT_EQ(art.Code, 0) << art.Err;
  const fs::path gif = Dir / "work" / "images" / "GIF";
  EXPECT_EQ(art.Out, "1 outlines drawn into " + gif.string() + "\n");
  EXPECT_EQ(testsupport::ReadFileBytes(Dir / "work" / "templates.csv"),
            testsupport::ReadFileBytes(Dir / "src" / "templates.csv"));
  EXPECT_FALSE(fs::exists(gif / "star_1.GIF"));

  // The circle's cut line: at the edge, not in the middle nor the corner.
  const auto line = ReadPicture(gif / "circle_20.GIF");
  // 20 mm times ArtworkDpm. The top byte is zero at the centre and at the corner pixel, and 255 on
  // the top edge's midpoint one pixel in.
  const int px = int(20 * ArtworkDpm);
  ASSERT_EQ(line->Width(), px);
  ASSERT_EQ(line->Height(), px);
  EXPECT_EQ(line->GetPixel(px / 2, px / 2) >> 24, 0u);
  EXPECT_EQ(line->GetPixel(1, 1) >> 24, 0u);
  EXPECT_EQ(line->GetPixel(px / 2, 1) >> 24, 255u);
  // The mask: white in the bleed and the corners, clear inside.
  const auto mask = ReadPicture(gif / "circle_20mask.GIF");
  // The mask is wider than the outline by ArtworkBleed on each side.
  const int mpx = int((20 + 2 * ArtworkBleed) * ArtworkDpm);
  ASSERT_EQ(mask->Width(), mpx);
  EXPECT_EQ(mask->GetPixel(mpx / 2, mpx / 2) >> 24, 0u);
  EXPECT_EQ(mask->GetPixel(mpx / 2, int(ArtworkDpm / 2)) >> 24, 0u); // the overlap past the cut
  EXPECT_EQ(mask->GetPixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(mask->GetPixel(mpx / 2, 0), 0xFFFFFFFFu);
  const auto blank = ReadPicture(gif / "BLANK.GIF");
  EXPECT_EQ(blank->GetPixel(0, 0) >> 24, 0u);

  const TRun made = Cli({"template", "generate", (Dir / "work").string()});
  ASSERT_EQ(made.Code, 0) << made.Err;
  const fs::path out = Dir / "work" / "templates";
  EXPECT_EQ(made.Out, "line 2: " + (out / "Round.fbt").string() + "\nline 4: " +
                          (out / "Plain.fbt").string() + "\n2 templates written\n");
  // Plain's row gave the pattern AB and landscape YES, and info must report both.
  const TRun info = Cli({"template", "info", (out / "Plain.fbt").string()});
  EXPECT_NE(info.Out.find("layout pattern: AB\n"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("orientation: landscape\n"), std::string::npos) << info.Out;
}

TEST_F(CliTemplateGenerateTest, AFailingLineEndsWithItsNumberAndExitOne) {
  // The second row's height is "2O", which fails integer parsing.
  WriteTable(Dir / "t", ",First,,no,30,20,7,4,7,4,0,,no,,no\n,Second,,no,30,2O,7,4,7,4,0,,no,,no\n");
  fs::create_directories(Dir / "t" / "images" / "GIF");
  const TRun art = Cli({"template", "artwork", (Dir / "t").string(), "-o", (Dir / "t").string()});
  ASSERT_EQ(art.Code, 0) << art.Err;
  const TRun made = Cli({"template", "generate", (Dir / "t").string(), "-o", (Dir / "out").string()});
  EXPECT_EQ(made.Code, 1);
  // The row before the failure is already written and reported, and it stays on disk.
  EXPECT_EQ(made.Out, "line 2: " + (Dir / "out" / "First.fbt").string() + "\n");
  EXPECT_EQ(made.Err, "tallisyn-cli: templates.csv, line 3: '2O' is not a valid integer value\n");
  EXPECT_TRUE(fs::is_regular_file(Dir / "out" / "First.fbt"));

  // The error names "blob", the word before the underscore in blob_3.
  WriteTable(Dir / "u", ",Blob,blob_3,YES,30,20,7,4,7,4,0,,no,,no\n");
  const TRun unknown = Cli({"template", "artwork", (Dir / "u").string(), "-o", (Dir / "w").string()});
  EXPECT_EQ(unknown.Code, 1);
  EXPECT_EQ(unknown.Err, "tallisyn-cli: templates.csv, line 2: Unknown starter shape \"blob\"\n");

  // A 20000 mm height falls outside the 1 to 1000 mm range the error message states.
  WriteTable(Dir / "v", ",Huge,rect_x,YES,30,20000,7,4,7,4,0,,no,,no\n");
  const TRun huge = Cli({"template", "artwork", (Dir / "v").string(), "-o", (Dir / "w").string()});
  EXPECT_EQ(huge.Code, 1);
  EXPECT_EQ(huge.Err,
            "tallisyn-cli: templates.csv, line 2: The picture size 30 x 20000 mm is not 1 to 1000 mm\n");

  // The error names the table path generate looked for inside the missing folder.
  const TRun missing = Cli({"template", "generate", (Dir / "none").string()});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_EQ(missing.Err, "tallisyn-cli: File does not exist: " +
                             (Dir / "none" / "templates.csv").string() + "\n");
}

// The full template usage that each usage error in this file must print exactly.
const char *const TemplateUsage =
    "usage:\n"
    "  tallisyn-cli template info FILE [--side A|B] [--json]   (the bound template)\n"
    "  tallisyn-cli template new WIDTH HEIGHT BLEED -o OUT.fbt [--name N] [--type T]\n"
    "        [--pattern LETTERS] [--mid M] [--cutout PIC] [--mask PIC] [--background PIC]\n"
    "  tallisyn-cli template generate FOLDER [-o OUTFOLDER]\n"
    "        (a template for every line of FOLDER/templates.csv; OUTFOLDER defaults to\n"
    "        FOLDER/templates)\n"
    "  tallisyn-cli template artwork FOLDER -o OUTFOLDER\n"
    "        (the outline and mask pictures FOLDER/templates.csv names, drawn from their\n"
    "        shape words into OUTFOLDER/images/GIF, with a copy of the table)\n";

TEST_F(CliTemplateGenerateTest, UsageErrors) {
  // Missing folder, -o without a value, an unknown option, artwork without -o, and artwork with an
  // extra argument.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"template", "generate"},
           {"template", "generate", "a", "-o"},
           {"template", "generate", "a", "-x", "b"},
           {"template", "artwork", "a"},
           {"template", "artwork", "a", "b", "c"}}) {
    const TRun r = Cli(args);
    EXPECT_EQ(r.Code, 2) << args.size();
    EXPECT_EQ(r.Err, TemplateUsage);
  }
}

// The library the build makes from the repository's table: every template
// opens and binds on both sides and prints at least four to an A4 sheet.
TEST_F(CliTemplateGenerateTest, EveryStarterTemplatePrintsFourOrMoreOnA4) {
  // A path macro naming the folder that holds the repository's starter templates.csv.
  const fs::path table = TALLISYN_STARTER_TABLE;
  const size_t rows = ReadTemplateTable(ReadWholeFile(table / "templates.csv")).size();
  // At least 16 rows, so an empty or cut-down table cannot pass.
  ASSERT_GE(rows, 16u);
  ASSERT_EQ(Cli({"template", "artwork", table.string(), "-o", (Dir / "w").string()}).Code, 0);
  const TRun made = Cli({"template", "generate", (Dir / "w").string(), "-o", (Dir / "lib").string()});
  ASSERT_EQ(made.Code, 0) << made.Err;
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(Dir / "lib")) {
    ++files;
    const std::string file = entry.path().string();
    // Each side opens in a fresh headless designer and must bind without any message.
    for (int side : {0, 1}) {
      THeadlessDesigner h(false);
      h.Designer.OpenSide(file, side);
      EXPECT_TRUE(h.Designer.Bound()) << file;
      EXPECT_TRUE(h.Window.Messages().empty()) << file;
    }
    // Lays the template out on 210 x 297 mm paper and reads the rows and columns from the "grid"
    // line of the output.
    const TRun layout = Cli({"print", file, "--layout", "--paper", "210", "297"});
    ASSERT_EQ(layout.Code, 0) << layout.Err;
    int gridRows = 0, gridCols = 0;
    const size_t at = layout.Out.find("grid ");
    ASSERT_NE(at, std::string::npos) << layout.Out;
    ASSERT_EQ(std::sscanf(layout.Out.c_str() + at, "grid %d rows x %d columns", &gridRows, &gridCols),
              2);
    EXPECT_GE(gridRows * gridCols, 4) << file;
  }
  // There must be exactly one output file per table row.
  EXPECT_EQ(files, rows);
}

} // namespace
