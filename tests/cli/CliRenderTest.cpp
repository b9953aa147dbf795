/*
 * Exercises the command-line render command from end to end. Each fixture test first writes
 * doc.stor into a fresh temporary folder, runs Cli with render options, and reads the PNG or PDF
 * it produced to check page sizes and sampled pixel colours. Colours are compared by their largest
 * channel difference, so the top byte never counts. The PDF test checks each page's MediaBox
 * against its size in millimetres and, when pdftoppm is installed, rasterises page 1 and compares
 * it with the command's own PNG. A second document gives each of eight squares one effect and
 * checks a colour inside or beside each square.
 */
#include "cli/CliRun.h"
#include "effects/fsColorEffects.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsShadowEffects.h"
#include "effects/fsTextureEffects.h"
#include "engine/fsDocument.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fill of both shapes in the first document; pixels sampled inside a shape are compared with
// it.
constexpr TColor Fill = 0x2040C0;
// The colour expected wherever no shape is drawn.
constexpr TColor Paper = 0xFFFFFF;

// Two pages: 100 x 50 mm with a rectangle at (10, 10) 30 x 20 mm, and
// 60 x 80 mm with an ellipse filling its top half.
std::string DocumentBytes() {
  // Called before the document is built; the effects builder does the same.
  RegisterStandardShapes();
  TfsDocument doc;
  // Each page is marked as not default and given explicit bounds in millimetres, which the render
  // tests turn into pixel sizes.
  doc.CurrentPage()->SetIsDefaultPage(false);
  doc.CurrentPage()->SetBounds(0, 0, 100, 50);
  auto box = std::make_unique<TfsRectangleShape>();
  box->SetBounds(10, 10, 30, 20);
  box->SetFillColor(Fill);
  box->SetUseOutline(false);
  doc.AddShape(std::move(box));
  // AddShape adds to the current page, so the new page must be made current before the ellipse is
  // added or it would land on page 1.
  doc.AddPage();
  doc.SetCurrentPageIndex(1);
  doc.CurrentPage()->SetIsDefaultPage(false);
  doc.CurrentPage()->SetBounds(0, 0, 60, 80);
  auto ellipse = std::make_unique<TfsEllipseShape>();
  ellipse->SetBounds(0, 0, 60, 40);
  ellipse->SetFillColor(Fill);
  doc.AddShape(std::move(ellipse));
  TMemoryStream out;
  doc.SaveToStream(out);
  // The saved bytes are what the fixture writes to doc.stor before each test.
  return out.Bytes();
}

// Reads an image file from disk into the caller's bitmap through the image filer, with both size
// limits set to zero before loading; the size and pixel assertions then run on that bitmap.
void LoadPng(const std::filesystem::path &file, TBitmap32 &bitmap) {
  TfsImageFiler reader;
  reader.SetFileName(file.string());
  reader.MaxWidth = 0;
  reader.MaxHeight = 0;
  reader.LoadBitmap(&bitmap);
}

// Extracts one 8-bit channel, for example shift 8 of 0xFF969696 gives 0x96, that is 150.
int Channel(TColor32 c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

// Takes the largest absolute difference over the three low channels, ignoring the top byte. For
// 0xFF808080 against 0x80828080 it gives 2, from the 0x82 against 0x80 at shift 16.
int Difference(TColor32 a, TColor32 b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

// The constructor runs after Dir is built, so every test starts with doc.stor already in its own
// empty folder; File turns a name into a path inside it.
class CliRender : public ::testing::Test {
protected:
  CliRender() { testsupport::WriteFileBytes(Dir / "doc.stor", DocumentBytes()); }
  std::string File(const char *name) const { return (Dir / name).string(); }
  testsupport::TempDir Dir;
};

TEST_F(CliRender, PngShowsThePageAtTheResolution) {
  const TRun run = Cli({"render", File("doc.stor"), "--dpi", "100", "-o", File("p1.png")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  TBitmap32 png;
  LoadPng(Dir / "p1.png", png);
  // 100 mm at 100 dpi.
  ASSERT_EQ(png.Width(), 394);
  // 50 mm at 100 dpi is 196.85 pixels, rounded to 197, just as the width's 393.7 becomes 394.
  ASSERT_EQ(png.Height(), 197);
  // Pixels per millimetre, about 3.937.
  const double px = 100 / 25.4;
  // Truncates to whole pixels. (25, 20) mm maps to (98, 78), inside the box's 10 to 40 by 10 to 30
  // mm. (11, 11) maps to (43, 43), just past the box's corner at 39.37 px. (9, 9) maps to (35,
  // 35), just outside it.
  auto at = [&](double xMm, double yMm) {
    return png.GetPixel(static_cast<int32_t>(xMm * px), static_cast<int32_t>(yMm * px));
  };
  EXPECT_LE(Difference(at(25, 20), ToColor32(Fill)), 1);
  EXPECT_LE(Difference(at(11, 11), ToColor32(Fill)), 1) << "near the box's corner";
  EXPECT_LE(Difference(at(9, 9), ToColor32(Paper)), 1);
  EXPECT_LE(Difference(at(70, 40), ToColor32(Paper)), 1);

  // Page 2 at 50 dpi: 60 mm is 118.1 px and 80 mm is 157.5 px, hence 118 x 157.
  const TRun second =
      Cli({"render", File("doc.stor"), "--page", "2", "--dpi", "50", "-o", File("p2.png")});
  ASSERT_EQ(second.Code, 0) << second.Err;
  TBitmap32 back;
  LoadPng(Dir / "p2.png", back);
  EXPECT_EQ(back.Width(), 118);
  EXPECT_EQ(back.Height(), 157);
  // The ellipse spans 0 to 60 by 0 to 40 mm, so its centre at (30, 20) mm is (59.1, 39.4) px. Row
  // 120 is 61 mm down, in the empty lower half.
  EXPECT_LE(Difference(back.GetPixel(59, 39), ToColor32(Fill)), 1) << "the ellipse's centre";
  EXPECT_LE(Difference(back.GetPixel(59, 120), ToColor32(Paper)), 1);
}

TEST_F(CliRender, BadArgumentsAndMissingPages) {
  // A .bmp output, a zero dpi and a missing -o are usage errors with exit 2. A page the document
  // lacks or an input file that does not exist exit 1, and the page error writes no output file.
  EXPECT_EQ(Cli({"render", File("doc.stor"), "-o", File("x.bmp")}).Code, 2);
  EXPECT_EQ(Cli({"render", File("doc.stor"), "--dpi", "0", "-o", File("x.png")}).Code, 2);
  EXPECT_EQ(Cli({"render", File("doc.stor")}).Code, 2);
  const TRun missing = Cli({"render", File("doc.stor"), "--page", "3", "-o", File("x.png")});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_EQ(missing.Err, "tallisyn-cli: The document has no page 3\n");
  EXPECT_FALSE(std::filesystem::exists(Dir / "x.png"));
  EXPECT_EQ(Cli({"render", File("none.stor"), "-o", File("x.pdf")}).Code, 1);
}

TEST_F(CliRender, PdfHasEveryPageAtItsOwnSizeAndMatchesThePng) {
  const TRun run = Cli({"render", File("doc.stor"), "--dpi", "100", "-o", File("doc.pdf")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  const std::string pdf = testsupport::ReadFileBytes(Dir / "doc.pdf");
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // Each page's "/MediaBox [0 0 W H]", in mm.
  std::vector<std::pair<double, double>> boxes;
  const std::string key = "/MediaBox [";
  // Scans every "/MediaBox [" in file order and reads the four numbers that follow it. Each width
  // and height is converted from points to millimetres by 25.4 / 72, so 283.46 pt becomes 100 mm.
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    double x = -1, y = -1, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(pdf.c_str() + at + key.size(), "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    boxes.emplace_back(w * 25.4 / 72, h * 25.4 / 72);
  }
  // Exactly one box per page, and in page order, so page 2 keeps its own 60 x 80 mm size rather
  // than page 1's.
  ASSERT_EQ(boxes.size(), 2u);
  const std::pair<double, double> sizes[] = {{100, 50}, {60, 80}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(boxes[i].first, sizes[i].first, 0.01) << "page " << i + 1;
    EXPECT_NEAR(boxes[i].second, sizes[i].second, 0.01) << "page " << i + 1;
  }
  // DCTDecode is the PDF filter for JPEG data, so its absence means no picture stream was stored
  // with lossy compression.
  EXPECT_EQ(pdf.find("/DCTDecode"), std::string::npos) << "pictures are stored losslessly";

  // The checks above have already run; only the raster comparison is skipped.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm is not installed";
  ASSERT_EQ(Cli({"render", File("doc.stor"), "--dpi", "100", "-o", File("p1.png")}).Code, 0);
  // pdftoppm renders page 1 alone at the same 100 dpi. It appends its own page suffix to the
  // "raster" prefix, so the output is found by scanning for names that start with that prefix.
  const std::string command = "pdftoppm -r 100 -f 1 -l 1 -png '" + File("doc.pdf") + "' '" +
                              File("raster") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::filesystem::path raster;
  for (const auto &e : std::filesystem::directory_iterator(Dir.path()))
    if (e.path().filename().string().rfind("raster", 0) == 0)
      raster = e.path();
  ASSERT_FALSE(raster.empty());
  TBitmap32 ours, theirs;
  LoadPng(Dir / "p1.png", ours);
  LoadPng(raster, theirs);
  // The two rasterisers may round the page size differently, so one pixel either way is allowed.
  ASSERT_NEAR(theirs.Width(), ours.Width(), 1);
  ASSERT_NEAR(theirs.Height(), ours.Height(), 1);
  // Away from the box's edges, where resampling may differ by a pixel.
  int64_t total = 0, count = 0;
  int worst = 0;
  // Only the overlapping area is compared.
  for (int32_t y = 0; y < std::min(ours.Height(), theirs.Height()); ++y)
    for (int32_t x = 0; x < std::min(ours.Width(), theirs.Width()); ++x) {
      const int d = Difference(ours.GetPixel(x, y), theirs.GetPixel(x, y));
      total += d;
      ++count;
      // Converts pixels back to millimetres, 0.254 mm each. Any row or column within 1 mm of the
      // box's edges at x = 10, 40 and y = 10, 30 is left out of the worst case, but it still
      // counts towards the mean.
      const double xm = x * 25.4 / 100, ym = y * 25.4 / 100;
      const bool nearEdge = (std::abs(xm - 10) < 1 || std::abs(xm - 40) < 1) ||
                            (std::abs(ym - 10) < 1 || std::abs(ym - 30) < 1);
      if (!nearEdge)
        worst = std::max(worst, d);
    }
  // Away from the edges no channel may differ by more than 3, and over the whole page the mean
  // difference must stay below 1.
  EXPECT_LE(worst, 3);
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(count), 1.0);
}

// ---- effects ---------------------------------------------------------------------

// A 180 x 30 mm page of eight 14 mm squares in a row, from x = 8 mm every
// 22 mm, top at 8 mm, each carrying one effect.
constexpr float SquareTop = 8, SquareSide = 14;
// Square i starts at 8 + 22i mm, so square 7 spans 162 to 176 mm on the 180 mm page.
float SquareLeft(int i) {
  return 8.0f + 22.0f * static_cast<float>(i);
}

// Builds the one-page effects document described above. The texture path is read by LoadTexture
// during the build, so the file must already exist.
std::string EffectsDocumentBytes(const std::filesystem::path &texture) {
  RegisterStandardShapes();
  TfsDocument doc;
  doc.CurrentPage()->SetIsDefaultPage(false);
  doc.CurrentPage()->SetBounds(0, 0, 180, 30);
  // Adds square i with the given fill and effect, and returns the effect so the caller can still
  // configure it after the shape owns it.
  auto square = [&](int i, TColor fill, std::unique_ptr<TfsEffect> effect) {
    auto box = std::make_unique<TfsRectangleShape>();
    box->SetBounds(SquareLeft(i), SquareTop, SquareSide, SquareSide);
    box->SetFillColor(fill);
    box->SetUseOutline(false);
    // The raw pointer is taken before the move, because effect is empty afterwards.
    TfsEffect *e = effect.get();
    box->AddEffect(std::move(effect));
    doc.AddShape(std::move(box));
    return e;
  };
  auto bright = std::make_unique<TfsBrightContrEffect>();
  bright->SetBrightness(50);
  square(0, 0x646464, std::move(bright));
  auto hsl = std::make_unique<TfsHSLAdjustEffect>();
  hsl->SetHue(0.5f);
  square(1, 0x0000FF, std::move(hsl));
  square(2, 0x000000, std::make_unique<TfsSepiaEffect>());
  auto shadow = std::make_unique<TfsShadowEffect>();
  // Offset 4 mm right and down, with no blur and full intensity, so the test can expect a
  // hard-edged shadow square of flat colour.
  shadow->SetDeltaX(4);
  shadow->SetDeltaY(4);
  shadow->SetBlur(0);
  shadow->SetIntensity(1);
  square(3, 0xFF0000, std::move(shadow));
  auto frame = std::make_unique<TfsFrameEffect>();
  // A fill alpha of zero leaves the gap between frame and shape showing paper, which the case at
  // -0.8 mm checks.
  frame->SetFillAlpha(0);
  frame->SetFrameColor(0x008000);
  square(4, 0xFF0000, std::move(frame));
  square(5, 0x0000FF, std::make_unique<TfsGradientEffect>());
  square(6, 0x0000FF, std::make_unique<TfsAlphaToColorEffect>());
  // The pointer returned here is the TfsTextureEffect made on this same line, so the downcast
  // matches its real type.
  auto *textured =
      static_cast<TfsTextureEffect *>(square(7, 0x0000FF, std::make_unique<TfsTextureEffect>()));
  textured->LoadTexture(texture.string());
  TMemoryStream out;
  doc.SaveToStream(out);
  return out.Bytes();
}

TEST(CliRenderEffects, EachEffectShowsInThePng) {
  testsupport::TempDir dir;
  // The texture file is written before the document is built, because the builder loads it.
  testsupport::WriteSolidBmp(dir / "green.bmp", 4, 4, 0x00FF00);
  testsupport::WriteFileBytes(dir / "effects.stor", EffectsDocumentBytes(dir / "green.bmp"));
  const TRun run = Cli({"render", (dir / "effects.stor").string(), "--dpi", "200", "-o",
                        (dir / "effects.png").string()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  TBitmap32 png;
  LoadPng(dir / "effects.png", png);
  // 180 mm at 200 dpi is 1417.3 px.
  ASSERT_EQ(png.Width(), 1417); // 180 mm at 200 dpi
  const double px = 200 / 25.4;
  // At (dx, dy) mm from square i's top-left corner.
  auto at = [&](int i, double dx, double dy) {
    return png.GetPixel(static_cast<int32_t>((SquareLeft(i) + dx) * px),
                        static_cast<int32_t>((SquareTop + dy) * px));
  };
  struct Case {
    const char *what;
    int square;
    double dx, dy;
    TColor32 expected;
  };
  // 7 mm, the centre of a square.
  const double mid = SquareSide / 2;
  // The gradient cases follow the formula given in the table. At 1 mm, 255 - 255 / 14 is about
  // 237, which is 0xED. At 7 mm it is 127.5, taken as 0x80. At 13 mm it is about 18, which is
  // 0x12.
  const Case cases[] = {
      {"grey 100 brightened by 50", 0, mid, mid, 0xFF969696},
      {"red turned half round the hue circle", 1, mid, mid, 0xFF00FFFF},
      {"black toned sepia (70, 35, 0)", 2, mid, mid, 0xFF462300},
      {"the shape over its shadow", 3, mid, mid, 0xFF0000FF},
      {"the shadow 4 mm right and down", 3, SquareSide + 2, SquareSide + 2, 0xFF000000},
      {"paper above the shadow", 3, SquareSide + 2, 2, 0xFFFFFFFF},
      {"the frame line 2 mm out", 4, -2, mid, 0xFF008000},
      {"no fill between frame and shape", 4, -0.8, mid, 0xFFFFFFFF},
      {"the shape inside its frame", 4, mid, mid, 0xFF0000FF},
      // White to black across the square: 255 - 255 x / 14 at x mm.
      {"the gradient near its white end", 5, 1, mid, 0xFFEDEDED},
      {"the gradient's middle grey", 5, mid, mid, 0xFF808080},
      {"the gradient near its black end", 5, 13, mid, 0xFF121212},
      {"coverage as black", 6, mid, mid, 0xFF000000},
      {"the green texture instead of red", 7, mid, mid, 0xFF00FF00},
  };
  for (const Case &c : cases) {
    const TColor32 got = at(c.square, c.dx, c.dy);
    // The gradient's samples lie a pixel or two from the exact column (4.6
    // grey levels a pixel); the rest is flat colour.
    const int slack = c.square == 5 ? 10 : 2;
    // The message prints both colours in hex so a failing case shows its channels.
    EXPECT_LE(Difference(got, c.expected), slack)
        << c.what << ": " << std::hex << got << " instead of " << c.expected;
  }
}

} // namespace
