// A curved text of 40 characters (DejaVu Sans, 8 mm, the designer's new
// curve of 10 degrees) laid out, bent and rendered at 600 dpi into its cache,
// against the same text straight (a polygon text) in the same run. Bending
// moves each outline point once, so the curved text should cost little more
// than filling its outline: the ratio lines compare the curved text turning
// whole glyphs (as it is made) and bending every point with the straight
// one. The arch needs a taller box than the line, and clearing and scanning
// a cache grows with its area whatever it holds, so a third line compares
// with the straight text in a box of the arch's size: what is left there is
// the bend alone.

#include "BenchSupport.h"
#include "engine/fsDocument.h"
#include "shapes/fsPolygonText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float Dpm = 600 / 25.4f;
const std::u16string Text = u"Happy birthday Anna, from all of us here";
static_assert(sizeof(u"Happy birthday Anna, from all of us here") / sizeof(char16_t) - 1 == 40);

// A document (for its font manager) holding the three texts, each drawn
// through its cache.
struct TBench {
  TfsDocument Doc;
  TfsPolygonText *Straight = nullptr;
  TfsPolygonText *Boxed = nullptr;
  TfsCurvedText *Glyphs = nullptr;
  TfsCurvedText *Points = nullptr;
  TBitmap32 Target;

  TBench() {
    Straight = Add(std::make_unique<TfsPolygonText>());
    Glyphs = Add(std::make_unique<TfsCurvedText>());
    Glyphs->SetCurveAngle(10);
    Points = Add(std::make_unique<TfsCurvedText>());
    Points->SetCurveAngle(10);
    Points->SetTransformMethod(0);
    Boxed = Add(std::make_unique<TfsPolygonText>());
    Boxed->SetAutoSize(false);
    Boxed->SetBounds(0, 0, std::max(Glyphs->DocWidth(), Points->DocWidth()),
                     std::max(Glyphs->DocHeight(), Points->DocHeight()));
    // The cache is the work; the page it is sampled onto stays small.
    Target.SetSize(64, 64);
  }

  template <class T> T *Add(std::unique_ptr<T> text) {
    T *t = text.get();
    t->SetFontName("DejaVu Sans");
    t->SetFontHeight(8);
    t->SetText(Text);
    t->SetForceCache(true);
    Doc.AddShape(std::move(text));
    return t;
  }

  void Render(TfsPolygonText &text) {
    // As after a change: laid out again, and the cache (kept, as a shape
    // keeps it) painted again.
    text.BuildOutline();
    text.MarkStale();
    TDeviceContext context;
    context.DeviceType = dtPrinter;
    context.DestDpm = context.CacheDpm = Dpm;
    TfsShape::RenderShape(text, Target, text.GetParentBounds(false), context, false);
    benchmark::DoNotOptimize(Target.Bits());
  }
};

void BM_StraightText600(benchmark::State &state) {
  TBench b;
  for (auto _ : state)
    b.Render(*b.Straight);
}
BENCHMARK(BM_StraightText600)->Unit(benchmark::kMillisecond);

void BM_StraightTextInArchBox600(benchmark::State &state) {
  TBench b;
  for (auto _ : state)
    b.Render(*b.Boxed);
}
BENCHMARK(BM_StraightTextInArchBox600)->Unit(benchmark::kMillisecond);

void BM_CurvedGlyphs600(benchmark::State &state) {
  TBench b;
  for (auto _ : state)
    b.Render(*b.Glyphs);
}
BENCHMARK(BM_CurvedGlyphs600)->Unit(benchmark::kMillisecond);

void BM_CurvedPoints600(benchmark::State &state) {
  TBench b;
  for (auto _ : state)
    b.Render(*b.Points);
}
BENCHMARK(BM_CurvedPoints600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;
  constexpr int Runs = 41;
  TBench b;
  if (b.Straight->Outline().empty()) {
    std::printf("DejaVu Sans is not installed: no ratio\n");
    return 0;
  }
  // In turns: straight in its box and in the arch's, whole glyphs turned,
  // every point bent.
  const std::vector<double> medians =
      InterleavedMedianSeconds({[&] { b.Render(*b.Straight); }, [&] { b.Render(*b.Boxed); },
                                [&] { b.Render(*b.Glyphs); }, [&] { b.Render(*b.Points); }},
                               Runs);
  std::printf("boxes: straight %.1f x %.1f mm, arch %.1f x %.1f mm\n", b.Straight->DocWidth(),
              b.Straight->DocHeight(), b.Boxed->DocWidth(), b.Boxed->DocHeight());
  std::printf("median textbend_600dpi straight %.3f ms (in the arch's box %.3f ms), curved "
              "glyphs %.3f ms, curved points %.3f ms\n",
              medians[0] * 1e3, medians[1] * 1e3, medians[2] * 1e3, medians[3] * 1e3);
  std::printf("ratio textbend_curved_600dpi %.3f\n", medians[2] / medians[0]);
  std::printf("ratio textbend_curved_points_600dpi %.3f\n", medians[3] / medians[0]);
  std::printf("ratio textbend_curved_in_same_box_600dpi %.3f\n", medians[2] / medians[1]);
  return 0;
}
