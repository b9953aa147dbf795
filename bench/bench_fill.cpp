// Filling an A4 page at 300 dpi with the page colour, against memset of the
// same bytes.

#include "BenchSupport.h"
#include "raster/fsGR32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A4 at 300 dpi: 210 mm / 25.4 * 300 = 2480.3 and 297 mm / 25.4 * 300 = 3507.9, giving 2480 x 3508
// pixels.
constexpr int32_t PageWidth = 2480;
constexpr int32_t PageHeight = 3508;
constexpr TColor32 PageColor = clWhite32;
// 2480 * 3508 pixels * 4 bytes = 34,799,360 bytes; the size_t cast keeps the product out of int
// arithmetic.
constexpr size_t PageBytes = size_t(PageWidth) * PageHeight * 4;

void BM_FillA4(benchmark::State &state) {
  TBitmap32 page;
  page.Resize(PageWidth, PageHeight);
  // Filled once before the loop, so that first-touch page faults fall outside the timed
  // iterations.
  page.FillAll(PageColor);
  for (auto _ : state) {
    page.FillAll(PageColor);
    benchmark::DoNotOptimize(page.Bits());
    // ClobberMemory makes the compiler treat the stores as observed, so no iteration's fill can be
    // dropped as dead.
    benchmark::ClobberMemory();
  }
  // Reports throughput from the same byte count the memset benchmark uses, so their
  // bytes-per-second figures compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PageBytes));
}
BENCHMARK(BM_FillA4)->Unit(benchmark::kMicrosecond);

void BM_MemsetA4(benchmark::State &state) {
  std::vector<unsigned char> page(PageBytes);
  // Writes 0xFF into every byte of a buffer the same size as the page.
  std::memset(page.data(), 0xFF, PageBytes);
  for (auto _ : state) {
    std::memset(page.data(), 0xFF, PageBytes);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PageBytes));
}
BENCHMARK(BM_MemsetA4)->Unit(benchmark::kMicrosecond);

// A page colour whose bytes differ, so no byte-fill shortcut applies.
void BM_FillA4Tinted(benchmark::State &state) {
  TBitmap32 page;
  page.Resize(PageWidth, PageHeight);
  page.FillAll(0xFFF4EEE0);
  for (auto _ : state) {
    page.FillAll(0xFFF4EEE0);
    benchmark::DoNotOptimize(page.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PageBytes));
}
BENCHMARK(BM_FillA4Tinted)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;

  // 41 runs, so the median is element 20 after nth_element.
  constexpr int Runs = 41;
  TBitmap32 page;
  page.Resize(PageWidth, PageHeight);
  // Its own buffer for memset; the untimed first round inside InterleavedMedianSeconds touches
  // both buffers before any timing.
  std::vector<unsigned char> bytes(PageBytes);
  // In turns, so that a busy moment of the machine falls on both alike.
  const std::vector<double> t =
      InterleavedMedianSeconds({[&] {
                                  page.FillAll(PageColor);
                                  benchmark::DoNotOptimize(page.Bits());
                                  benchmark::ClobberMemory();
                                },
                                [&] {
                                  std::memset(bytes.data(), 0xFF, PageBytes);
                                  benchmark::DoNotOptimize(bytes.data());
                                  benchmark::ClobberMemory();
                                }},
                               Runs);
  // Times come back in the same order as the works: the fill first, then memset.
  const double ours = t[0], peer = t[1];
  std::printf("median fill_a4 %.3f ms, memset %.3f ms\n", ours * 1e3, peer * 1e3);
  // A ratio of 1 would mean FillAll runs as fast as memset over the same bytes.
  std::printf("ratio fill_a4 %.3f\n", ours / peer);
  return 0;
}
