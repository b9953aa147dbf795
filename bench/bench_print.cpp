// Printing.
//
// An empty A4 page printed at 600 dpi through the band split, into a
// printer that only reads the bytes it is handed, against memset of the
// same number of bytes: what printing costs beyond touching the memory.
//
// A sheet of 25 inserts as the Print tab lays it out (each a 37 x 47 mm
// page with a photograph, a text and the outline objects) rendered at
// 600 dpi into the sheet bitmap, both sides' caches dropped before each
// run, against 25 copies of one pre-rendered cell bitmap into the sheet
// bitmap, a memcpy per row: ratio print_sheet_600. The peak memory of the
// sheet print is measured by the allocator's high-water mark beside the
// sheet bitmap and two cell bitmaps.

#include "BenchSupport.h"

#include "base/fsStream.h"
#include "designer/BrowserLauncher.h"
#include "designer/KeyringFile.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "effects/fsStandardEffects.h"
#include "engine/fsBitmapPrinter.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsPrinting.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsStandardShapes.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float Dpm600 = 23.622047f;
constexpr int32_t SheetW = 4961, SheetH = 7016;

// Reads one word of every cache line of each band.
class TTouchPrinter : public TfsPrinter {
public:
  uint64_t Sum = 0;
  int64_t Bytes = 0;
  TSize PhysicalSize() const override { return {SheetW, SheetH}; }
  TPoint PhysicalOffset() const override { return {0, 0}; }
  float DeviceDpm() const override { return Dpm600; }
  void BeginDoc(const std::string &) override {}
  void NewPage() override {}
  void EndDoc() override {}
  void DrawBand(const TBitmap32 &band, const TRect &) override {
    const TColor32 *p = band.Bits();
    const int64_t n = static_cast<int64_t>(band.Width()) * band.Height();
    for (int64_t i = 0; i < n; i += 16)
      Sum += p[i];
    Bytes += n * 4;
  }
};

void PrintA4(TfsDocument &doc, TTouchPrinter &printer) {
  PrintPage(*doc.CurrentPage(), printer, Rect(0, 0, SheetW, SheetH), false, false, 0, Dpm600);
  benchmark::DoNotOptimize(printer.Sum);
}

void BM_PrintA4At600(benchmark::State &state) {
  TfsDocument doc;
  TTouchPrinter printer;
  for (auto _ : state)
    PrintA4(doc, printer);
}
BENCHMARK(BM_PrintA4At600)->Unit(benchmark::kMillisecond);

void BM_MemsetA4At600(benchmark::State &state) {
  std::vector<uint8_t> buffer(static_cast<size_t>(SheetW) * SheetH * 4);
  for (auto _ : state) {
    std::memset(buffer.data(), 0xFF, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_MemsetA4At600)->Unit(benchmark::kMillisecond);

// ---- the sheet of inserts ----------------------------------------------------

class TNoBrowser : public TBrowserLauncher {
public:
  bool OpenUrl(const std::string &) override { return false; }
};

// A photograph: smooth light and shade with grain, 1200 x 1500 pixels.
void WritePhoto(const std::filesystem::path &file) {
  TBitmap32 photo;
  photo.SetSize(1200, 1500);
  std::mt19937 rng(7);
  for (int32_t y = 0; y < photo.Height(); ++y)
    for (int32_t x = 0; x < photo.Width(); ++x) {
      const double u = x / 1200.0, v = y / 1500.0;
      const int grain = int(rng() % 24);
      auto c = [&](double f) {
        return static_cast<uint32_t>(std::clamp(int(f * 200) + grain, 0, 255));
      };
      photo.SetPixel(x, y,
                     0xFF000000 | c(0.5 + 0.5 * std::sin(7 * u + 3 * v)) << 16 |
                         c(0.5 + 0.4 * std::cos(5 * v - 2 * u)) << 8 | c(0.3 + 0.6 * u * v));
    }
  SaveBitmapToFile(file.string(), photo);
}

// The designer with a 35 x 45 mm template (1 mm bleed: a 37 x 47 mm page),
// a photograph over the template area and a text, laid out on A4.
struct TSheetBench {
  std::filesystem::path Folder;
  THeadlessWindow Window;
  TNoBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;

  TSheetBench() {
    RegisterStandardShapes();
    RegisterStandardEffects();
    Folder = std::filesystem::temp_directory_path() / "tallisyn-bench-print";
    std::filesystem::create_directories(Folder);
    WritePhoto(Folder / "photo.bmp");
    // The template is made as the authoring tool makes it and saved, both
    // sides alike; the designer then opens it as a user does.
    {
      THeadlessWindow window;
      TFTLMain maker(window, Browser, TFMain::TStartup{{"extra"}, Folder.string() + "/", ""});
      maker.Create();
      maker.LayoutPatternChanged("AB");
      maker.NewTemplate(35, 45, 1);
      maker.PlacePicture("bgImage", (Folder / "photo.bmp").string());
      auto text = std::make_unique<TfsMemoShape>();
      text->SetFontName("DejaVu Sans");
      text->SetFontHeightPoints(14);
      text->SetText(u"Happy Birthday");
      text->SetBounds(3, 30, 31, 10);
      maker.Document().AddShape(std::move(text));
      maker.MoveOLToFront(false);
      maker.StoreTemplateParams();
      TMemoryStream side;
      maker.Document().SaveToStream(side);
      SaveSidesToFile(Folder / "tag.fbt", side.Bytes(), side.Bytes());
    }
    Designer = std::make_unique<TFTLMain>(Window, Browser,
                                          TFMain::TStartup{{}, Folder.string() + "/", ""});
    TFTLMain &d = *Designer;
    d.Create();
    d.OpenTemplate((Folder / "tag.fbt").string());
    d.BuildPreview();
    if (Sheet().ShapeCount() != 25)
      std::fprintf(stderr, "bench_print: the sheet has %d cells, not 25\n", Sheet().ShapeCount());
  }
  ~TSheetBench() {
    Designer.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TfsPage &Sheet() const { return *Designer->PrintPreview().CurrentPage(); }
};

// The sheet rendered at 600 dpi into the sheet bitmap, every cache dropped
// first: both sides render again.
void PrintSheet(TSheetBench &b, TfsBitmapPrinter &printer) {
  TfsPage &sheet = b.Sheet();
  sheet.ClearCacheAll();
  PrintPage(sheet, printer, Rect(0, 0, SheetW, SheetH), false, false, 0, Dpm600);
  benchmark::DoNotOptimize(printer.Sheet.Bits());
}

// 25 copies of one cell bitmap into the sheet, a memcpy per row.
void CopyCells(const TBitmap32 &cell, TBitmap32 &sheet) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const int32_t x0 = int32_t(std::lrint((6 + 39 * c) * Dpm600));
      const int32_t y0 = int32_t(std::lrint((6 + 49 * r) * Dpm600));
      for (int32_t y = 0; y < cell.Height(); ++y)
        std::memcpy(sheet.PixelPtr(x0, y0 + y), cell.ScanLine(y),
                    static_cast<size_t>(cell.Width()) * sizeof(TColor32));
    }
  benchmark::DoNotOptimize(sheet.Bits());
}

void CellBitmap(TBitmap32 &cell) {
  cell.SetSize(int32_t(std::lrint(37 * Dpm600)), int32_t(std::lrint(47 * Dpm600)));
  cell.Clear(0xFF336699);
}

void BM_PrintSheetAt600(benchmark::State &state) {
  TSheetBench b;
  TfsBitmapPrinter printer(SheetW, SheetH, Dpm600, 0xFFFFFFFF);
  for (auto _ : state)
    PrintSheet(b, printer);
}
BENCHMARK(BM_PrintSheetAt600)->Unit(benchmark::kMillisecond);

// The same with both sides' caches kept: what laying the cells onto the
// sheet costs without rendering them.
void BM_PrintSheetWarmAt600(benchmark::State &state) {
  TSheetBench b;
  TfsBitmapPrinter printer(SheetW, SheetH, Dpm600, 0xFFFFFFFF);
  for (auto _ : state) {
    PrintPage(b.Sheet(), printer, Rect(0, 0, SheetW, SheetH), false, false, 0, Dpm600);
    benchmark::DoNotOptimize(printer.Sheet.Bits());
  }
}
BENCHMARK(BM_PrintSheetWarmAt600)->Unit(benchmark::kMillisecond);

void BM_CopyCellsAt600(benchmark::State &state) {
  TBitmap32 sheet;
  sheet.SetSize(SheetW, SheetH);
  TBitmap32 cell;
  CellBitmap(cell);
  for (auto _ : state)
    CopyCells(cell, sheet);
}
BENCHMARK(BM_CopyCellsAt600)->Unit(benchmark::kMillisecond);

// Resident memory now and its high-water mark, bytes.
size_t ResidentNow() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t ResidentPeak() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<size_t>(u.ru_maxrss) * 1024;
}

// Before anything else has made the process big: how far one sheet print
// raises the resident high-water mark above what was resident with the
// sheet bitmap made and touched. An upper bound of the print's own peak.
void MeasureSheetMemory() {
  TSheetBench b;
  TfsBitmapPrinter printer(SheetW, SheetH, Dpm600, 0xFFFFFFFF);
  b.Sheet().ClearCacheAll();
  malloc_trim(0);
  const size_t before = std::max(ResidentNow(), size_t(0));
  PrintPage(b.Sheet(), printer, Rect(0, 0, SheetW, SheetH), false, false, 0, Dpm600);
  const size_t peak = ResidentPeak();
  const double mb = 1e6;
  TBitmap32 cell;
  CellBitmap(cell);
  const double sheetMb = double(SheetW) * SheetH * 4 / mb;
  const double cellMb = double(cell.Width()) * cell.Height() * 4 / mb;
  const double extra = (double(peak) - double(before)) / mb;
  std::printf("memory print_sheet_600: sheet bitmap %.1f MB (resident before), cell bitmap "
              "%.1f MB, peak rise during the print %.1f MB (goal: two cells + 64 MB = %.1f MB)\n",
              sheetMb, cellMb, extra, 2 * cellMb + 64);
  std::printf("ratio print_sheet_600_memory %.3f\n", extra / (2 * cellMb + 64));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  MeasureSheetMemory();
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;

  constexpr int Runs = 11;
  {
    TfsDocument doc;
    TTouchPrinter printer;
    const double ours = MedianSeconds([&] { PrintA4(doc, printer); }, Runs);
    // Each band is rendered into its own bitmap: memset of the whole page
    // into one buffer of the page's size is the floor.
    std::vector<uint8_t> buffer(static_cast<size_t>(SheetW) * SheetH * 4);
    const double peer = MedianSeconds(
        [&] {
          std::memset(buffer.data(), 0xFF, buffer.size());
          benchmark::DoNotOptimize(buffer.data());
        },
        Runs);
    std::printf("median print_a4_600 %.3f ms, memset %.3f ms (%.0f MB)\n", ours * 1e3, peer * 1e3,
                static_cast<double>(buffer.size()) / 1e6);
    std::printf("ratio print_a4_600 %.3f\n", ours / peer);
  }

  {
    TSheetBench b;
    TfsBitmapPrinter printer(SheetW, SheetH, Dpm600, 0xFFFFFFFF);
    TBitmap32 sheet;
    sheet.SetSize(SheetW, SheetH);
    sheet.Clear(0xFFFFFFFF);
    TBitmap32 cell;
    CellBitmap(cell);
    const std::vector<double> t = InterleavedMedianSeconds(
        {[&] { PrintSheet(b, printer); }, [&] { CopyCells(cell, sheet); }}, Runs);
    std::printf("median print_sheet_600 %.3f ms, 25 cell copies %.3f ms\n", t[0] * 1e3, t[1] * 1e3);
    std::printf("ratio print_sheet_600 %.3f\n", t[0] / t[1]);
  }
  return 0;
}
