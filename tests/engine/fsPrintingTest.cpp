#include "FakePrinter.h"

#include "base/fsError.h"
#include "engine/fsBitmapPrinter.h"
#include "engine/fsDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr TColor32 Red = 0xFFFF0000;
constexpr TColor32 Blue = 0xFF0000FF;
constexpr TColor32 White = 0xFFFFFFFF;

// A filled box, drawn through the device matrix.
class TMarkShape : public TfsShape {
public:
  explicit TMarkShape(TColor32 colour) : Colour(colour) {}
  TColor32 Colour;
  void Paint(TBitmap32 &bitmap, const TDeviceContext &) override {
    bitmap.FillRect(DeviceX(0), DeviceY(0), DeviceX(DocWidth()), DeviceY(DocHeight()), Colour);
  }
};

TfsPage &SizedPage(TfsDocument &doc, float w, float h) {
  TfsPage &page = *doc.CurrentPage();
  page.SetIsDefaultPage(false);
  page.SetBounds(0, 0, w, h);
  return page;
}

void AddMark(TfsDocument &doc, TColor32 colour, float l, float t, float w, float h) {
  auto mark = std::make_unique<TMarkShape>(colour);
  mark->SetBounds(l, t, w, h);
  doc.AddShape(std::move(mark));
}

// Every device pixel of the rectangle covered by exactly one band.
void ExpectTiles(const std::vector<TRect> &bands, const TRect &area) {
  std::vector<uint8_t> cover(static_cast<size_t>(area.Width()) * area.Height());
  for (const TRect &b : bands) {
    ASSERT_GE(b.Left, area.Left);
    ASSERT_GE(b.Top, area.Top);
    ASSERT_LE(b.Right, area.Right);
    ASSERT_LE(b.Bottom, area.Bottom);
    for (int32_t y = b.Top; y < b.Bottom; ++y)
      for (int32_t x = b.Left; x < b.Right; ++x)
        ++cover[static_cast<size_t>(y - area.Top) * area.Width() + (x - area.Left)];
  }
  EXPECT_TRUE(std::all_of(cover.begin(), cover.end(), [](uint8_t c) { return c == 1; }));
}

TEST(PrintQuality, PrinterDpmFollowsQuality) {
  TfsDocument doc;
  const std::pair<TPrintQualityType, float> cases[] = {
      {pqLow, 5.905512f}, {pqMedium, 11.811024f}, {pqHigh, 23.622047f}, {pqDevice, 0}};
  for (auto [quality, dpm] : cases) {
    doc.SetPrintQuality(quality);
    EXPECT_FLOAT_EQ(doc.PrinterDpm(), dpm) << int(quality);
  }
}

TEST(PrintBands, A4At600DpiPrintsIn32BandsThatTileThePage) {
  TfsDocument doc;
  SizedPage(doc, 210, 297);
  TFakePrinter printer;
  std::vector<int> percents;
  doc.OnProgress = [&](TfsDocument &, TfsProgressType, int64_t, int64_t, int percent) {
    percents.push_back(percent);
  };
  const TRect sheet = Rect(0, 0, 4961, 7016);
  PrintPage(*doc.CurrentPage(), printer, sheet, false, false, 0, 23.622047f);
  ASSERT_EQ(printer.Bands.size(), 32u);
  for (const TSize &s : printer.BandSizes)
    EXPECT_LE(int64_t(s.cx) * s.cy, MaxBandPixels);
  ExpectTiles(printer.Bands, sheet);
  EXPECT_TRUE(percents.empty()) << "no progress outside PrintPages";
  EXPECT_FALSE(doc.IsPrinting());
}

TEST(PrintPages, A4OnALandscapeSheetTurnsAQuarterLeftAndFillsIt) {
  TfsDocument doc;
  SizedPage(doc, 210, 297);
  AddMark(doc, Red, 0, 0, 20, 20);
  TFakePrinter printer;
  // 150 dpi, landscape, printable area 50 and 40 pixels in.
  printer.Size = {1754, 1240};
  printer.Offset = {50, 40};
  printer.Compose = true;
  printer.Origin = {50, 40};
  printer.Sheet.SetSize(1754, 1240);
  printer.Sheet.Clear(0);
  std::vector<std::pair<int64_t, int>> progress;
  doc.OnProgress = [&](TfsDocument &, TfsProgressType type, int64_t count, int64_t, int percent) {
    EXPECT_EQ(type, ptPrint);
    progress.emplace_back(count, percent);
  };
  doc.PrintPages({0, 5, 0}, printer);
  // 1240 x 1754 source pixels are more than one band holds: two each.
  EXPECT_EQ(printer.Calls, (std::vector<std::string>{"begin", "band", "band", "page", "page",
                                                     "band", "band", "end"}));
  ASSERT_EQ(printer.Bands.size(), 4u);
  // The turned page is 1754 x 1240 device pixels: the whole sheet.
  ExpectTiles({printer.Bands[0], printer.Bands[1]}, Rect(-50, -40, 1704, 1200));
  EXPECT_EQ(printer.BandSizes[0], (TSize{877, 1240})) << "the top half, turned";
  // The page's top-left corner is now at the sheet's bottom-left.
  EXPECT_EQ(printer.Sheet.GetPixel(30, 1240 - 30), Red);
  EXPECT_EQ(printer.Sheet.GetPixel(1754 - 30, 30), White);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), (std::pair<int64_t, int>{0, 0}));
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int>{3, 100}));
  for (size_t i = 1; i < progress.size(); ++i)
    EXPECT_GE(progress[i].second, progress[i - 1].second);
}

TEST(PrintPages, RefusesWhileWorking) {
  TfsDocument doc;
  TFakePrinter printer;
  doc.BeginWork(crHourGlass);
  EXPECT_THROW(doc.PrintPages({0}, printer), EfsError);
  doc.EndWork();
  EXPECT_TRUE(printer.Calls.empty());
}

// Where a page point (u, v) in [0, 1] lands on the sheet, turned and
// mirrored.
TFloatPoint Landing(float u, float v, int rotation, bool mirrorX, bool mirrorY) {
  float x = u, y = v;
  switch (rotation) {
  case 1: // a quarter to the left
    x = v, y = 1 - u;
    break;
  case 2:
    x = 1 - u, y = 1 - v;
    break;
  case 3: // a quarter to the right
    x = 1 - v, y = u;
    break;
  default:
    break;
  }
  if (mirrorX)
    x = 1 - x;
  if (mirrorY)
    y = 1 - y;
  return {x, y};
}

struct TTurnCase {
  int Rotation;
  bool MirrorX, MirrorY;
};

class PrintTurn : public testing::TestWithParam<TTurnCase> {};

TEST_P(PrintTurn, MarkersLandInTheirCorners) {
  const TTurnCase c = GetParam();
  TfsDocument doc;
  // 2000 x 3000 source pixels at 2 per mm: four bands.
  SizedPage(doc, 1000, 1500);
  AddMark(doc, Red, 0, 0, 100, 100);
  AddMark(doc, Blue, 900, 0, 100, 100);
  const bool turned = c.Rotation % 2 == 1;
  const int32_t w = turned ? 3000 : 2000, h = turned ? 2000 : 3000;
  TFakePrinter printer;
  printer.Compose = true;
  printer.Sheet.SetSize(w, h);
  printer.Sheet.Clear(0);
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, w, h), c.MirrorX, c.MirrorY, c.Rotation, 2);
  EXPECT_EQ(printer.Bands.size(), 4u);
  ExpectTiles(printer.Bands, Rect(0, 0, w, h));
  for (auto [u, colour] : {std::pair{0.05f, Red}, std::pair{0.95f, Blue}}) {
    const TFloatPoint p = Landing(u, 50.0f / 1500, c.Rotation, c.MirrorX, c.MirrorY);
    EXPECT_EQ(printer.Sheet.GetPixel(int32_t(p.X * w), int32_t(p.Y * h)), colour)
        << "marker at u " << u;
  }
  const TFloatPoint blank = Landing(0.5f, 0.05f, c.Rotation, c.MirrorX, c.MirrorY);
  EXPECT_EQ(printer.Sheet.GetPixel(int32_t(blank.X * w), int32_t(blank.Y * h)), White);
}

std::vector<TTurnCase> TurnCases() {
  std::vector<TTurnCase> cases;
  for (int r = 0; r < 4; ++r)
    for (bool mx : {false, true})
      for (bool my : {false, true})
        cases.push_back({r, mx, my});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(All, PrintTurn, testing::ValuesIn(TurnCases()),
                         [](const testing::TestParamInfo<TTurnCase> &info) {
                           return "R" + std::to_string(info.param.Rotation) +
                                  (info.param.MirrorX ? "X" : "") + (info.param.MirrorY ? "Y" : "");
                         });

TEST(PrintBands, OptimizedPrintingSkipsBlankBands) {
  TfsDocument doc;
  SizedPage(doc, 1000, 1500);
  AddMark(doc, Red, 0, 0, 100, 100);
  TFakePrinter printer;
  doc.SetOptimizedPrinting(true);
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, 2000, 3000), false, false, 0, 2);
  EXPECT_EQ(printer.Bands, (std::vector<TRect>{Rect(0, 0, 1000, 1500)}));
}

TEST(PrintBands, DeviceDensityWhenDpmIsZero) {
  TfsDocument doc;
  SizedPage(doc, 100, 200);
  TFakePrinter printer;
  // 3 device pixels per mm; the page is centred across.
  PrintPage(*doc.CurrentPage(), printer, Rect(10, 20, 411, 620), false, false, 0, 0);
  ASSERT_EQ(printer.Bands.size(), 1u);
  EXPECT_EQ(printer.Bands[0], Rect(60, 20, 360, 620));
  EXPECT_EQ(printer.BandSizes[0], (TSize{300, 600}));
}

// A printer's correction on the sheet: scaled about the sheet's corner
// (not the printable area's), then moved; each edge mapped alone.
TEST(CalibratedPrinter, MapsEveryEdge) {
  struct Case {
    const char *Label;
    TfsCalibration Calibration;
    TPoint Offset;
    TRect In, Want;
  } cases[] = {
      {"identity", {}, {0, 0}, Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
      // 10 device pixels per mm: 1 mm right, 2 mm up.
      {"moved", {1, -2, 1, 1}, {0, 0}, Rect(10, 20, 30, 40), Rect(20, 0, 40, 20)},
      {"scaled", {0, 0, 1.5f, 0.5f}, {0, 0}, Rect(10, 20, 30, 40), Rect(15, 10, 45, 20)},
      // The printable area starts 4, 6 pixels into the sheet.
      {"scaled in the printable area",
       {0, 0, 2, 2},
       {4, 6},
       Rect(0, 0, 10, 10),
       Rect(4, 6, 24, 26)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    TFakePrinter inner;
    inner.Dpm = 10;
    inner.Offset = c.Offset;
    TfsCalibratedPrinter printer(inner, c.Calibration);
    EXPECT_EQ(printer.Map(c.In), c.Want);
    TBitmap32 band;
    band.SetSize(c.In.Width(), c.In.Height());
    printer.DrawBand(band, c.In);
    ASSERT_EQ(inner.Bands.size(), 1u);
    EXPECT_EQ(inner.Bands[0], c.Want);
  }
}

TEST(CalibratedPrinter, BandsStillTileTheCorrectedPage) {
  TfsDocument doc;
  SizedPage(doc, 210, 297);
  TFakePrinter inner;
  inner.Dpm = 23.622047f;
  TfsCalibratedPrinter printer(inner, {1.3f, -0.7f, 1.013f, 0.987f});
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, 4961, 7016), false, false, 0, 23.622047f);
  ASSERT_GT(inner.Bands.size(), 1u);
  TRect all = inner.Bands[0];
  for (const TRect &b : inner.Bands)
    all = Rect(std::min(all.Left, b.Left), std::min(all.Top, b.Top), std::max(all.Right, b.Right),
               std::max(all.Bottom, b.Bottom));
  EXPECT_EQ(all, printer.Map(Rect(0, 0, 4961, 7016)));
  ExpectTiles(inner.Bands, all);
}

// A bitmap printer that counts the bands it is handed. It can refuse its
// rows (every band comes by DrawBand), or lend them for the whole page only,
// so that the page is cut in whole rows as in place but each band is drawn.
class TCountingBitmapPrinter : public TfsBitmapPrinter {
public:
  enum TLending { lnNone, lnPageOnly, lnAll };
  using TfsBitmapPrinter::TfsBitmapPrinter;
  TLending Lending = lnAll;
  TRect Page;
  int Drawn = 0;
  int Lent = 0;
  TColor32 *BandStore(const TRect &rect) override {
    if (Lending == lnNone || (Lending == lnPageOnly && !(rect == Page)))
      return nullptr;
    TColor32 *store = TfsBitmapPrinter::BandStore(rect);
    Lent += store != nullptr && !(rect == Page);
    return store;
  }
  void DrawBand(const TBitmap32 &band, const TRect &rect) override {
    ++Drawn;
    TfsBitmapPrinter::DrawBand(band, rect);
  }
};

// Bands rendered straight into the sheet's rows give the sheet that the
// same bands drawn onto it give, pixel for pixel; bands that cannot (not
// whole rows, stretched, turned, maybe skipped, past the sheet's edge)
// still come by DrawBand. Cut in whole rows, a page of whole-pixel copies
// and boxes lands as it does cut in the usual halves (a turned shape's
// smoothed edge may differ by the rounding of its band's scale).
TEST(BitmapPrinter, BandsRenderedInPlaceGiveTheDrawnSheet) {
  struct Case {
    const char *Label;
    TSize Sheet;
    TRect Area;
    int Rotation;
    TfsCalibration Calibration;
    bool Optimized, CachedPage, Turned;
    bool InPlace;
  } cases[] = {
      {"whole rows", {1680, 2376}, Rect(0, 0, 1680, 2376), 0, {}, false, false, false, true},
      {"whole rows, a turned shape",
       {1680, 2376},
       Rect(0, 0, 1680, 2376),
       0,
       {},
       false,
       false,
       true,
       true},
      {"a page drawn through its cache",
       {1680, 2376},
       Rect(0, 0, 1680, 2376),
       0,
       {},
       false,
       true,
       true,
       true},
      // 8 pixels per mm: 12 rows down.
      {"moved down",
       {1680, 2400},
       Rect(0, 0, 1680, 2376),
       0,
       {0, 1.5f, 1, 1},
       false,
       false,
       true,
       true},
      {"moved past the sheet's bottom",
       {1680, 2376},
       Rect(0, 0, 1680, 2376),
       0,
       {0, 1.5f, 1, 1},
       false,
       false,
       true,
       false},
      {"centred in a wider sheet",
       {1800, 2376},
       Rect(0, 0, 1800, 2376),
       0,
       {},
       false,
       false,
       true,
       false},
      {"moved across",
       {1680, 2376},
       Rect(0, 0, 1680, 2376),
       0,
       {1, 0, 1, 1},
       false,
       false,
       true,
       false},
      {"scaled",
       {1680, 2376},
       Rect(0, 0, 1680, 2376),
       0,
       {0, 0, 1, 0.99f},
       false,
       false,
       true,
       false},
      {"turned", {1680, 2376}, Rect(0, 0, 1680, 2376), 2, {}, false, false, true, false},
      {"optimized", {1680, 2376}, Rect(0, 0, 1680, 2376), 0, {}, true, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    TfsDocument doc;
    TfsPage &page = SizedPage(doc, 210, 297);
    page.SetPageColor(0xE0F0FF);
    page.SetForceCache(c.CachedPage);
    doc.SetOptimizedPrinting(c.Optimized);
    // Across band edges: a box drawn straight, two copies of one shared
    // cache, and a shape turned through its cache.
    AddMark(doc, Red, 5, 20, 60, 250);
    std::vector<TMarkShape *> cells;
    for (float top : {30.f, 160.3f}) {
      auto cell = std::make_unique<TMarkShape>(Blue);
      cell->SetForceCache(true);
      cell->SetBounds(140.1f, top, 37, 47);
      cells.push_back(cell.get());
      doc.AddShape(std::move(cell));
    }
    cells[1]->ShareCacheWith(*cells[0]);
    if (c.Turned) {
      auto turned = std::make_unique<TMarkShape>(0x80008000);
      turned->SetBounds(80, 60, 70, 90);
      turned->SetDocAngle(30);
      doc.AddShape(std::move(turned));
    }
    auto print = [&](TCountingBitmapPrinter::TLending lending) {
      auto printer = std::make_unique<TCountingBitmapPrinter>(c.Sheet.cx, c.Sheet.cy, 8.0f, White);
      printer->Lending = lending;
      TfsCalibratedPrinter calibrated(*printer, c.Calibration);
      printer->Page = calibrated.Map(Rect(0, 0, 1680, 2376));
      page.ClearCacheAll();
      PrintPage(page, calibrated, c.Area, false, false, c.Rotation, 8);
      return printer;
    };
    auto same = [](const TCountingBitmapPrinter &a, const TCountingBitmapPrinter &b) {
      return a.Sheet.PixelCount() == b.Sheet.PixelCount() &&
             std::equal(a.Sheet.Bits(), a.Sheet.Bits() + a.Sheet.PixelCount(), b.Sheet.Bits());
    };
    const auto halves = print(TCountingBitmapPrinter::lnNone);
    const auto rows = print(TCountingBitmapPrinter::lnPageOnly);
    const auto lent = print(TCountingBitmapPrinter::lnAll);
    EXPECT_EQ(halves->Lent + rows->Lent, 0);
    EXPECT_GT(rows->Drawn, 1);
    if (c.InPlace) {
      EXPECT_EQ(lent->Drawn, 0);
      EXPECT_EQ(lent->Lent, rows->Drawn);
    } else {
      EXPECT_EQ(lent->Lent, 0);
      EXPECT_EQ(lent->Drawn, rows->Drawn);
    }
    EXPECT_TRUE(same(*lent, *rows));
    if (!c.Turned) {
      EXPECT_TRUE(same(*lent, *halves));
    }
    // The page and its shapes, not the paper alone.
    const TColor32 *bits = lent->Sheet.Bits();
    const TColor32 *end = bits + lent->Sheet.PixelCount();
    EXPECT_GT(std::count(bits, end, ToColor32(page.PageColor())), 0);
    EXPECT_GT(std::count(bits, end, Red), 0);
    EXPECT_GT(std::count(bits, end, Blue), 0);
  }
}

// A shape that counts its paints.
class TCountedMark : public TMarkShape {
public:
  using TMarkShape::TMarkShape;
  int Paints = 0;
  void Paint(TBitmap32 &bitmap, const TDeviceContext &context) override {
    ++Paints;
    TMarkShape::Paint(bitmap, context);
  }
};

// Copies that share their cache render once, and land as exact copies of
// it (whole pixels, the turned one included).
TEST(SharedCache, CopiesRenderOnceAndLandAsExactCopies) {
  TfsDocument doc;
  SizedPage(doc, 100, 100);
  std::vector<TCountedMark *> marks;
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<TCountedMark>(Red);
    m->SetForceCache(true);
    m->SetBounds(10 + 30 * float(i), 10, 20, 10);
    marks.push_back(m.get());
    doc.AddShape(std::move(m));
  }
  // Turned about its origin (70, 10): x 70 to 80, y -10 to 10.
  marks[2]->SetDocAngle(90);
  for (int i = 1; i < 3; ++i)
    marks[size_t(i)]->ShareCacheWith(*marks[0]);
  TFakePrinter printer;
  printer.Compose = true;
  printer.Size = {400, 400};
  printer.Sheet.SetSize(400, 400);
  printer.Sheet.Clear(White);
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, 400, 400), false, false, 0, 4);
  EXPECT_EQ(marks[0]->Paints + marks[1]->Paints + marks[2]->Paints, 1);
  auto inside = [](int32_t x, int32_t y) {
    return (y >= 40 && y < 80 && ((x >= 40 && x < 120) || (x >= 160 && x < 240))) ||
           (y >= 0 && y < 40 && x >= 280 && x < 320);
  };
  int wrong = 0;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 400; ++x)
      wrong += printer.Sheet.GetPixel(x, y) != (inside(x, y) ? Red : White);
  EXPECT_EQ(wrong, 0);
  // Stale again: the next print renders once more, for all.
  marks[1]->MarkStale();
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, 400, 400), false, false, 0, 4);
  EXPECT_EQ(marks[0]->Paints + marks[1]->Paints + marks[2]->Paints, 2);
}

} // namespace
