// A page of forty single-line texts at print resolution: an A4 page at
// 300 dpi with texts of 4 to 16 mm in two faces, some turned. Cold lays
// every text out from nothing (measuring at 300 dpi) and draws it into a
// fresh cache; warm draws the page again from the texts' caches, as a
// second print of the same page does.
#include "engine/fsShape.h"
#include "raster/fsGR32.h"
#include "shapes/fsTextShape.h"
#include "text/fsTextLayer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr float Dpm = 300.0f / 25.4f;

const char16_t *const Words[] = {
    u"Happy birthday",      u"For Anna",        u"Keys of 42 Elm Street", u"Best dad",
    u"Quartz & jumpy folk", u"Home sweet home", u"Do not lose!",          u"2026"};

std::unique_ptr<TfsShape> MakePage() {
  auto page = std::make_unique<TfsShape>();
  page->SetBounds(0, 0, 210, 297);
  for (int i = 0; i < 40; ++i) {
    auto text = std::make_unique<TfsTextShape>();
    text->SetFontName(i % 2 ? "DejaVu Serif" : "Arial");
    text->SetFontHeight(4.0f + float(i % 7) * 2.0f);
    text->SetFontColor(0x102030 * (i % 5));
    text->SetText(Words[i % 8]);
    text->SetDocLeft(5.0f + float(i % 4) * 50.0f);
    text->SetDocTop(5.0f + float(i / 4) * 28.0f);
    if (i % 6 == 5)
      text->RotateAboutCentre(20);
    page->AddShape(std::move(text));
  }
  return page;
}

void Render(TfsShape &page, TBitmap32 &target) {
  target.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  context.DeviceType = dtPrinter;
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(page, target, FloatRect(0, 0, 210, 297), context, false);
}

void BM_TextPageCold(benchmark::State &state) {
  InstallTextLayer();
  TBitmap32 target;
  target.SetSize(2480, 3508);
  for (auto _ : state) {
    auto page = MakePage();
    Render(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(BM_TextPageCold)->Unit(benchmark::kMillisecond);

void BM_TextPageWarm(benchmark::State &state) {
  InstallTextLayer();
  TBitmap32 target;
  target.SetSize(2480, 3508);
  auto page = MakePage();
  Render(*page, target);
  for (auto _ : state) {
    Render(*page, target);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(BM_TextPageWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
