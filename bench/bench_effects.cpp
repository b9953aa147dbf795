// The effects against plain peers, on the sizes a keyring insert's cache and
// picture reach:
// - a drop shadow (blur radius 10 px) on a 2000 x 2000 cache, against a plain
//   separable box blur of three passes each way written here (the usual
//   Gaussian stand-in) over the same 32-bit map;
// - a linear gradient filling a 2000 x 2000 cache, against cairo's linear
//   gradient paint of a surface of that size;
// - an HSL adjustment of a 12 MP picture, against a loop that looks every
//   pixel's channels up in tables (the memory-bound floor of any per-pixel
//   colour change);
// - a soft oval edge on a 2000 x 2000 photograph (an oval polygon mask and
//   a feather mask of 2 %), against the same soft oval computed plainly
//   from each pixel's distance to the outline.

#include "BenchSupport.h"
#include "effects/fsColorEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"

#include <benchmark/benchmark.h>

#if HAVE_CAIRO
#include <cairo.h>
#endif

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t CacheSide = 2000;
constexpr int32_t PictureWidth = 4000, PictureHeight = 3000;

// A shape in its cache: an opaque rounded blob with soft edges, a tenth of
// the cache clear on every side (the margins the shadow needs).
const TBitmap32 &ShapeCache() {
  static const std::unique_ptr<TBitmap32> cache = [] {
    auto owned = std::make_unique<TBitmap32>();
    TBitmap32 &b = *owned;
    b.SetSize(CacheSide, CacheSide);
    const float c = CacheSide / 2.0f, r = CacheSide * 0.4f;
    for (int32_t y = 0; y < CacheSide; ++y)
      for (int32_t x = 0; x < CacheSide; ++x) {
        const float d = r - std::hypot(x + 0.5f - c, (y + 0.5f - c) * 1.3f);
        const int32_t a = d >= 1 ? 255 : d > 0 ? int32_t(d * 255) : 0;
        b.SetPixel(x, y, a == 0 ? 0x00FFFFFF : Color32(200, (x * 7) & 255, (y * 3) & 255, a));
      }
    return owned;
  }();
  return *cache;
}

// A photograph's worth of colours: smooth bands with grain.
const TBitmap32 &Picture() {
  static const std::unique_ptr<TBitmap32> picture = [] {
    auto owned = std::make_unique<TBitmap32>();
    TBitmap32 &b = *owned;
    b.SetSize(PictureWidth, PictureHeight);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < PictureHeight; ++y)
      for (int32_t x = 0; x < PictureWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t grain = int32_t(seed >> 27) - 16;
        auto ch = [grain](int32_t v) { return std::clamp(v + grain, 0, 255); };
        b.SetPixel(x, y,
                   Color32(ch(x * 255 / PictureWidth), ch(y * 255 / PictureHeight),
                           ch(128 + (x - y) / 64), 255));
      }
    return owned;
  }();
  return *picture;
}

// ---- the shadow and its peer ------------------------------------------------------

struct TShadowWork {
  TBitmap32 Cache;
  TfsShadowEffect Effect;
  TDeviceContext Context;
  TShadowWork() {
    // At 1 pixel per mm: 10 px blur, offsets 8 and 6 px.
    Context.DestDpm = 1;
    Effect.SetBlur(10);
    Effect.SetDeltaX(8);
    Effect.SetDeltaY(6);
  }
  void Run() {
    Cache.Assign(ShapeCache());
    Effect.Apply(Cache, Context);
  }
};

// The peer: three box passes of radius 10 along the rows and three down
// the columns over a 32-bit map, running sums, edges counting as 0, each
// mean by a multiply with the window's reciprocal.
struct TBoxBlurPeer {
  static constexpr int32_t Radius = 10, Window = 2 * Radius + 1;
  std::vector<uint32_t> Map, Row, Ring;
  std::vector<uint64_t> Sums;
  TBoxBlurPeer()
      : Map(size_t(CacheSide) * CacheSide), Row(CacheSide), Ring(size_t(Window) * CacheSide),
        Sums(CacheSide) {}
  void Run() {
    constexpr int32_t r = Radius, n = Window, w = CacheSide, h = CacheSide;
    const TColor32 *src = ShapeCache().Bits();
    for (size_t i = 0; i < Map.size(); ++i)
      Map[i] = (src[i] >> 24) * 256;
    const float inv = 1.0f / n;
    for (int pass = 0; pass < 3; ++pass) {
      for (int32_t y = 0; y < h; ++y) {
        uint32_t *row = Map.data() + size_t(y) * w;
        std::memcpy(Row.data(), row, size_t(w) * 4);
        uint32_t sum = 0;
        for (int32_t x = 0; x < r; ++x)
          sum += Row[size_t(x)];
        for (int32_t x = 0; x < w; ++x) {
          if (x + r < w)
            sum += Row[size_t(x + r)];
          row[x] = uint32_t(float(sum) * inv);
          if (x - r >= 0)
            sum -= Row[size_t(x - r)];
        }
      }
      std::fill(Sums.begin(), Sums.end(), 0);
      for (int32_t y = 0; y < r; ++y)
        for (int32_t x = 0; x < w; ++x)
          Sums[size_t(x)] += Map[size_t(y) * w + x];
      // Rows leave the window after they were read for the sum, so the
      // column pass keeps the last n source rows.
      std::vector<uint32_t> &ring = Ring;
      for (int32_t y = 0; y < r; ++y)
        std::memcpy(ring.data() + size_t(y % n) * w, Map.data() + size_t(y) * w, size_t(w) * 4);
      for (int32_t y = 0; y < h; ++y) {
        if (y + r < h) {
          const uint32_t *enter = Map.data() + size_t(y + r) * w;
          std::memcpy(ring.data() + size_t((y + r) % n) * w, enter, size_t(w) * 4);
          for (int32_t x = 0; x < w; ++x)
            Sums[size_t(x)] += enter[x];
        }
        uint32_t *out = Map.data() + size_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
          out[x] = uint32_t(float(Sums[size_t(x)]) * inv);
        if (y - r >= 0) {
          const uint32_t *leave = ring.data() + size_t((y - r) % n) * w;
          for (int32_t x = 0; x < w; ++x)
            Sums[size_t(x)] -= leave[x];
        }
      }
    }
    benchmark::DoNotOptimize(Map.data());
  }
};

void BM_DropShadow2000(benchmark::State &state) {
  TShadowWork work;
  for (auto _ : state)
    work.Run();
}
BENCHMARK(BM_DropShadow2000)->Unit(benchmark::kMillisecond);

void BM_BoxBlur3Pass2000(benchmark::State &state) {
  TBoxBlurPeer peer;
  for (auto _ : state)
    peer.Run();
}
BENCHMARK(BM_BoxBlur3Pass2000)->Unit(benchmark::kMillisecond);

// ---- the gradient and its peer ----------------------------------------------------------

struct TGradientWork {
  TBitmap32 Cache;
  TfsGradientEffect Effect;
  TDeviceContext Context;
  TGradientWork() {
    Cache.SetSize(CacheSide, CacheSide);
    Cache.FillAll(0xFF808080);
    Effect.SetColor1(0xFFFF8000);
    Effect.SetColor2(0xFF0040FF);
  }
  // Every pixel covered: each run repaints all of them.
  void Run() { Effect.Apply(Cache, Context); }
};

#if HAVE_CAIRO
struct TCairoGradient {
  cairo_surface_t *Surface;
  cairo_t *Cairo;
  cairo_pattern_t *Pattern;
  TCairoGradient() {
    Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, CacheSide, CacheSide);
    Cairo = cairo_create(Surface);
    Pattern = cairo_pattern_create_linear(0, 0, CacheSide, 0);
    cairo_pattern_add_color_stop_rgb(Pattern, 0, 1, 0.5, 0);
    cairo_pattern_add_color_stop_rgb(Pattern, 1, 0, 0.25, 1);
    cairo_set_source(Cairo, Pattern);
    cairo_set_operator(Cairo, CAIRO_OPERATOR_SOURCE);
  }
  ~TCairoGradient() {
    cairo_pattern_destroy(Pattern);
    cairo_destroy(Cairo);
    cairo_surface_destroy(Surface);
  }
  void Run() {
    cairo_paint(Cairo);
    cairo_surface_flush(Surface);
  }
};
#endif

void BM_LinearGradient2000(benchmark::State &state) {
  TGradientWork work;
  for (auto _ : state)
    work.Run();
}
BENCHMARK(BM_LinearGradient2000)->Unit(benchmark::kMillisecond);

#if HAVE_CAIRO
void BM_CairoLinearGradient2000(benchmark::State &state) {
  TCairoGradient peer;
  for (auto _ : state)
    peer.Run();
}
BENCHMARK(BM_CairoLinearGradient2000)->Unit(benchmark::kMillisecond);
#endif

// ---- HSL and its peer -------------------------------------------------------------------------

struct THSLWork {
  TBitmap32 Picture;
  TfsHSLAdjustEffect Effect;
  TDeviceContext Context;
  THSLWork() {
    Picture.Assign(::Picture());
    Effect.SetHue(0.1f);
    Effect.SetSaturation(0.2f);
    Effect.SetLightness(-0.05f);
  }
  // In place: a second run turns the hue on, at the same cost.
  void Run() { Effect.Apply(Picture, Context); }
};

struct TLookupPeer {
  TBitmap32 Picture;
  std::array<uint32_t, 256> Red{}, Green{}, Blue{};
  TLookupPeer() {
    Picture.Assign(::Picture());
    for (uint32_t i = 0; i < 256; ++i) {
      Red[i] = (255 - i) << 16;
      Green[i] = ((i * 3 / 4) & 255) << 8;
      Blue[i] = (i + 17) & 255;
    }
  }
  void Run() {
    TColor32 *p = Picture.Bits();
    for (size_t i = 0, n = Picture.PixelCount(); i < n; ++i) {
      const TColor32 c = p[i];
      p[i] = (c & 0xFF000000u) | Red[(c >> 16) & 255] | Green[(c >> 8) & 255] | Blue[c & 255];
    }
    benchmark::DoNotOptimize(p);
  }
};

void BM_HSLAdjust12MP(benchmark::State &state) {
  THSLWork work;
  for (auto _ : state)
    work.Run();
}
BENCHMARK(BM_HSLAdjust12MP)->Unit(benchmark::kMillisecond);

void BM_TableLookup12MP(benchmark::State &state) {
  TLookupPeer peer;
  for (auto _ : state)
    peer.Run();
}
BENCHMARK(BM_TableLookup12MP)->Unit(benchmark::kMillisecond);

// ---- the feathered oval mask and its peer ---------------------------------------------

// An opaque photograph of the cache's size.
const TBitmap32 &Photo() {
  static const std::unique_ptr<TBitmap32> photo = [] {
    auto owned = std::make_unique<TBitmap32>();
    TBitmap32 &b = *owned;
    b.SetSize(CacheSide, CacheSide);
    for (int32_t y = 0; y < CacheSide; ++y)
      for (int32_t x = 0; x < CacheSide; ++x)
        b.SetPixel(x, y, Color32((x * 7) & 255, (y * 3) & 255, (x + y) & 255, 255));
    return owned;
  }();
  return *photo;
}

constexpr float FeatherFraction = 0.02f;

// A shape whose box is the whole cache, one pixel per mm.
class TCacheShape : public TfsEffectShape {
public:
  TCacheShape() {
    SetBounds(0, 0, CacheSide, CacheSide);
    SetDeviceMatrix(TfsAffineTransform());
  }
};

struct TMaskWork {
  TBitmap32 Cache;
  TCacheShape Shape;
  TfsMaskEffect *Effect = nullptr;
  TDeviceContext Context;
  TMaskWork() {
    Context.DestDpm = 1;
    auto effect = std::make_unique<TfsMaskEffect>();
    Effect = effect.get();
    Shape.AddEffect(std::move(effect));
    auto oval = std::make_unique<TfsPolygonMask>();
    oval->SetOperation(moReplace);
    Effect->AddMask(std::move(oval));
    auto feather = std::make_unique<TfsFeatherMask>();
    feather->SetFeather(FeatherFraction);
    Effect->AddMask(std::move(feather));
  }
  void Run() {
    Cache.Assign(Photo());
    Effect->Apply(Cache, Context);
  }
};

// The peer: the oval inscribed in the cache, its alpha falling linearly
// from 255 to 0 over the feather's width inside the outline, by each
// pixel's distance to it (measured along the ray from the centre).
struct TDistanceFeatherPeer {
  TBitmap32 Cache;
  void Run() {
    Cache.Assign(Photo());
    const float c = CacheSide / 2.0f, r = CacheSide / 2.0f;
    const float width = FeatherFraction * CacheSide;
    for (int32_t y = 0; y < CacheSide; ++y) {
      TColor32 *row = Cache.ScanLine(y);
      const float dy = (static_cast<float>(y) + 0.5f - c) / r;
      for (int32_t x = 0; x < CacheSide; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f - c) / r;
        const float inside = (1.0f - std::sqrt(dx * dx + dy * dy)) * r;
        const float a = std::clamp(inside / width, 0.0f, 1.0f);
        row[x] = (row[x] & 0x00FFFFFFu) | (static_cast<TColor32>(a * 255.0f) << 24);
      }
    }
    benchmark::DoNotOptimize(Cache.Bits());
  }
};

void BM_FeatheredOvalMask2000(benchmark::State &state) {
  TMaskWork work;
  for (auto _ : state)
    work.Run();
}
BENCHMARK(BM_FeatheredOvalMask2000)->Unit(benchmark::kMillisecond);

void BM_DistanceFeather2000(benchmark::State &state) {
  TDistanceFeatherPeer peer;
  for (auto _ : state)
    peer.Run();
}
BENCHMARK(BM_DistanceFeather2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;
  std::printf("\n");
  constexpr int Runs = 11;
  {
    TShadowWork ours;
    TBoxBlurPeer peer;
    const std::vector<double> t =
        InterleavedMedianSeconds({[&] { ours.Run(); }, [&] { peer.Run(); }}, Runs);
    std::printf("median drop_shadow_2000 %.2f ms, box_blur_3pass %.2f ms\n", t[0] * 1e3,
                t[1] * 1e3);
    std::printf("ratio drop_shadow_2000 %.3f\n", t[0] / t[1]);
  }
#if HAVE_CAIRO
  {
    TGradientWork ours;
    TCairoGradient peer;
    const std::vector<double> t =
        InterleavedMedianSeconds({[&] { ours.Run(); }, [&] { peer.Run(); }}, Runs);
    std::printf("median linear_gradient_2000 %.2f ms, cairo %.2f ms\n", t[0] * 1e3, t[1] * 1e3);
    std::printf("ratio linear_gradient_2000 %.3f\n", t[0] / t[1]);
  }
#endif
  {
    THSLWork ours;
    TLookupPeer peer;
    const std::vector<double> t =
        InterleavedMedianSeconds({[&] { ours.Run(); }, [&] { peer.Run(); }}, Runs);
    std::printf("median hsl_adjust_12mp %.2f ms, table_lookup %.2f ms\n", t[0] * 1e3, t[1] * 1e3);
    std::printf("ratio hsl_adjust_12mp %.3f\n", t[0] / t[1]);
  }
  {
    TMaskWork ours;
    TDistanceFeatherPeer peer;
    const std::vector<double> t =
        InterleavedMedianSeconds({[&] { ours.Run(); }, [&] { peer.Run(); }}, Runs);
    std::printf("median feathered_oval_mask_2000 %.2f ms, distance_feather %.2f ms\n",
                t[0] * 1e3, t[1] * 1e3);
    std::printf("ratio feathered_oval_mask_2000 %.3f\n", t[0] / t[1]);
  }
  return 0;
}
