#include "raster/fsGR32_EffectKernels.h"

#include "raster/fsGR32_Merge_avx2.h"
#include "raster/fsGR32_Transforms.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using testsupport::SeededRandom;

// Whether the fast kernels may run here; with TALLISYN_PLAIN_KERNELS=1 they
// decline and the entries fall back to the plain forms.
bool FastExpected() {
#if defined(__x86_64__)
  return fsMergeKernels::Avx2Allowed && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void Fill(TBitmap32 &b, int32_t w, int32_t h, SeededRandom &rnd, uint32_t below) {
  b.SetSize(w, h);
  for (size_t i = 0; i < b.PixelCount(); ++i)
    b.Bits()[i] = below == 0 ? rnd.Word() : rnd.Word() % below;
}

// A picture with large transparent and opaque areas and soft edges between
// them, as shapes render: a few discs of random colours.
void Shape(TBitmap32 &b, int32_t w, int32_t h, SeededRandom &rnd) {
  b.SetSize(w, h);
  b.FillAll(rnd.Below(2) ? 0x00FFFFFF : 0);
  for (int k = 0; k < 3; ++k) {
    const float cx = float(rnd.Below(uint32_t(w))), cy = float(rnd.Below(uint32_t(h)));
    const float r = float(rnd.Between(3, std::max(4, std::min(w, h) / 2)));
    const TColor32 c = rnd.Word() | 0xFF000000u;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float d = r - std::hypot(x - cx, y - cy);
        if (d >= 1)
          b.SetPixel(x, y, c);
        else if (d > 0 && b.GetPixel(x, y) >> 24 == 0)
          b.SetPixel(x, y, WithAlpha(c, int32_t(d * 255)));
      }
  }
}

// Clears bands of whole rows and whole columns (to `clear`): the margins
// around a shape, where the blur's groups of columns have nothing to sum,
// and gaps inside that are narrower or wider than a group's reach.
void ClearBands(TBitmap32 &b, SeededRandom &rnd, TColor32 clear) {
  for (int k = 0; k < 4; ++k) {
    const int32_t x0 = rnd.Between(0, b.Width() - 1), x1 = rnd.Between(x0, b.Width() - 1);
    const int32_t y0 = rnd.Between(0, b.Height() - 1), y1 = rnd.Between(y0, b.Height() - 1);
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if ((x >= x0 && x <= x1) || (y >= y0 && y <= y1))
          b.SetPixel(x, y, clear);
  }
}

::testing::AssertionResult SamePixels(const TBitmap32 &a, const TBitmap32 &b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << a.GetPixel(x, y) << " vs " << b.GetPixel(x, y);
  return ::testing::AssertionSuccess();
}

// ---- the blur ----------------------------------------------------------------

TEST(EffectKernels, BlurSmoothFastGivesThePlainPassesBits) {
  struct Case {
    int32_t w, h;
    float radius;
    uint32_t below; // values 0 .. below - 1
  };
  // Windows 3 to 21, odd and even; small sums (single precision) and large
  // ones (the integer divide); sizes with and without whole groups of eight.
  const Case cases[] = {
      {40, 30, 2.0f, 65536},      {37, 53, 2.6f, 65536},     {64, 64, 4.0f, 1u << 18},
      {81, 45, 7.4f, 1u << 16},   {50, 90, 10.0f, 1u << 16}, {33, 29, 3.0f, 1u << 28},
      {120, 70, 10.0f, 1u << 27}, {47, 47, 6.0f, 256},       {200, 41, 5.5f, 1u << 20},
      {9, 300, 2.0f, 1000},
  };
  SeededRandom rnd(20240611);
  int ran = 0;
  for (bool bands : {false, true})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " r" +
                   std::to_string(c.radius) + (bands ? " bands" : ""));
      TBitmap32 plain, fast, entry;
      Fill(plain, c.w, c.h, rnd, c.below);
      if (bands)
        ClearBands(plain, rnd, 0);
      fast.Assign(plain);
      entry.Assign(plain);
      fsEffectKernels::BlurSmoothPlain(plain, c.radius);
      if (fsEffectKernels::BlurSmoothFast(fast, c.radius)) {
        ++ran;
        EXPECT_TRUE(SamePixels(fast, plain));
      }
      // The entry gives the same, whichever way it goes.
      BlurSmooth(entry, c.radius);
      EXPECT_TRUE(SamePixels(entry, plain));
    }
  if (FastExpected())
    EXPECT_EQ(ran, 20);
  else
    EXPECT_EQ(ran, 0);
}

TEST(EffectKernels, BlurSmoothFastDeclinesWhatItCannotServe) {
  SeededRandom rnd(7);
  struct Case {
    const char *name;
    int32_t w, h;
    float radius;
    uint32_t below;
  };
  const Case cases[] = {
      {"radius below 2", 40, 40, 1.4f, 100},
      // Four passes of window 21 reach 40 values back: a bitmap must be
      // larger than that both ways.
      {"too narrow", 40, 100, 20.6f, 100},
      {"too low", 100, 40, 20.6f, 100},
      {"sums beyond 32 bits", 64, 64, 3.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b;
    Fill(b, c.w, c.h, rnd, c.below);
    if (c.below == 0)
      b.Bits()[5] = 0xFFFFFFFF;
    TBitmap32 before;
    before.Assign(b);
    EXPECT_FALSE(fsEffectKernels::BlurSmoothFast(b, c.radius));
    EXPECT_TRUE(SamePixels(b, before));
    // The entry still blurs, the plain way.
    TBitmap32 plain;
    plain.Assign(before);
    fsEffectKernels::BlurSmoothPlain(plain, c.radius);
    BlurSmooth(b, c.radius);
    EXPECT_TRUE(SamePixels(b, plain));
  }
}

// ---- the drop shadow ------------------------------------------------------------

TEST(EffectKernels, DropShadowFastGivesThePlainStepsBits) {
  struct Case {
    int32_t w, h;
    float intensity;
    int32_t dx, dy;
    float radius;
  };
  const Case cases[] = {
      {60, 40, 0.7f, 5, 3, 4.0f},      {53, 61, 1.0f, -4, 7, 9.0f},
      {80, 80, 2.0f, 0, 0, 2.0f},      {45, 37, 0.33f, 100, -2, 3.6f},
      {70, 50, 1.5f, 3, 1, 12.4f},     {64, 48, 0.7f, 0, 1000, 5.0f},
      {41, 43, 0.7f, 0, -50000, 5.0f}, {90, 33, 20.0f, -7, -3, 6.0f},
      {100, 100, 0.7f, 12, 6, 20.0f},
  };
  SeededRandom rnd(99);
  int ran = 0;
  for (bool bands : {false, true})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " shift " +
                   std::to_string(c.dx) + "," + std::to_string(c.dy) + (bands ? " bands" : ""));
      TBitmap32 plain, fast;
      Shape(plain, c.w, c.h, rnd);
      if (bands)
        ClearBands(plain, rnd, 0x00FFFFFF);
      fast.Assign(plain);
      const TColor32 color = rnd.Word();
      fsEffectKernels::DropShadowPlain(plain, c.intensity, c.dx, c.dy, c.radius, color);
      if (fsEffectKernels::DropShadowFast(fast, c.intensity, c.dx, c.dy, c.radius, color)) {
        ++ran;
        EXPECT_TRUE(SamePixels(fast, plain));
      }
    }
  if (FastExpected())
    EXPECT_EQ(ran, 18);
  else
    EXPECT_EQ(ran, 0);
}

TEST(EffectKernels, DropShadowFastDeclinesFactorsWithoutWeights) {
  TBitmap32 b;
  SeededRandom rnd(3);
  Shape(b, 50, 50, rnd);
  for (float f : {0.0f, -1.0f, 40000.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_FALSE(fsEffectKernels::DropShadowFast(b, f, 1, 1, 4.0f, 0)) << f;
}

// ---- HSL ----------------------------------------------------------------------------

TEST(EffectKernels, HSLAdjustFastGivesThePlainBits) {
  struct Case {
    float hue, saturation, lightness;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0, 0, 0},
      {0.5f, 0, 0},
      {-0.25f, 0.3f, -0.1f},
      {1.0f, -1.0f, 0.5f},
      {-1.0f, 1.0f, -1.0f},
      {0.123f, 0.7f, 0.2f},
      {3.25f, 0, 0},
      {-7.75f, 0.1f, 0.1f},
      {nan, nan, nan},
      {0.9999f, -0.4f, 0.9f},
  };
  SeededRandom rnd(4242);
  const bool saved = fsMergeKernels::Avx512Allowed;
  int ran = 0;
  // With the widest vectors the processor has, then with AVX2 alone.
  for (bool wide : {true, false})
    for (const Case &c : cases) {
      fsMergeKernels::Avx512Allowed = wide;
      SCOPED_TRACE(std::to_string(c.hue) + " " + std::to_string(c.saturation) + " " +
                   std::to_string(c.lightness) + (wide ? " wide" : ""));
      TBitmap32 plain, fast;
      // Every grey, every pure and every half colour, the rest random;
      // some transparent pixels with colour bits; a tail past the eights.
      plain.SetSize(263, 257);
      for (size_t i = 0; i < plain.PixelCount(); ++i) {
        TColor32 v = rnd.Word();
        if (i < 256)
          v = GreyColor(int32_t(i), 255);
        else if (i < 512)
          v = Color32(255, int32_t(i - 256), 0, int32_t(rnd.Below(256)));
        plain.Bits()[i] = v;
      }
      fast.Assign(plain);
      fsEffectKernels::HSLAdjustPlain(plain, c.hue, c.saturation, c.lightness);
      if (fsEffectKernels::HSLAdjustFast(fast, c.hue, c.saturation, c.lightness)) {
        ++ran;
        EXPECT_TRUE(SamePixels(fast, plain));
      }
    }
  fsMergeKernels::Avx512Allowed = saved;
  if (FastExpected())
    EXPECT_EQ(ran, 20);
  else
    EXPECT_EQ(ran, 0);
}

TEST(EffectKernels, HSLAdjustColorFollowsTheHueRule) {
  struct Case {
    TColor32 in;
    float hue, saturation, lightness;
    TColor32 out;
  };
  const Case cases[] = {
      {0xFFFF0000, 0.5f, 0, 0, 0xFF00FFFF},        // red to cyan
      {0x80FF0000, 1.0f / 3.0f, 0, 0, 0x8000FF00}, // a third on: green, alpha kept
      {0xFFFF0000, 2.5f, 0, 0, 0xFF00FFFF},        // only the fraction counts
      {0xFFFF0000, -0.5f, 0, 0, 0xFF00FFFF},
      {0xFF808080, 0.3f, 0, 0, 0xFF808080},  // grey has no hue
      {0xFFFF0000, 0, -1.0f, 0, 0xFF808080}, // no saturation: grey of L 0.5
      {0xFF000000, 0, 0, 1.0f, 0xFFFFFFFF},
      {0xFF336699, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0xFF336699},
  };
  for (const Case &c : cases)
    EXPECT_EQ(HSLAdjustColor(c.in, c.hue, c.saturation, c.lightness), c.out)
        << std::hex << c.in << " " << c.hue;
}

// ---- replacement ----------------------------------------------------------------------

// Sources as shapes give them: runs of uncovered, fully covered and edge
// pixels, so that the kernels' shortcuts for whole blocks of one kind run
// beside the pixel rule, and runs that straddle a block's end. Runs up to
// longest pixels.
std::vector<TColor32> CoverageRuns(SeededRandom &rnd, int32_t count, uint32_t longest) {
  std::vector<TColor32> src;
  while (static_cast<int32_t>(src.size()) < count) {
    const uint32_t kind = rnd.Below(3), run = 1 + rnd.Below(longest);
    for (uint32_t k = 0; k < run && static_cast<int32_t>(src.size()) < count; ++k)
      src.push_back(kind == 0   ? rnd.Word() & 0x00FFFFFF
                    : kind == 1 ? rnd.Word() | 0xFF000000u
                                : rnd.Word());
  }
  return src;
}

TEST(EffectKernels, ReplaceSpanFastGivesThePlainBits) {
  SeededRandom rnd(555);
  const bool saved = fsMergeKernels::Avx512Allowed;
  int ran = 0;
  constexpr int32_t Counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100, 129, 257, 700};
  constexpr int Layouts = 8;
  // With the widest vectors the processor has, then with AVX2 alone.
  for (bool wide : {true, false}) {
    fsMergeKernels::Avx512Allowed = wide;
    for (TReplaceMode mode : {rmAlpha, rmAny}) {
      for (int32_t count : Counts) {
        for (int layout = 0; layout < Layouts; ++layout) {
          const bool sameSource = layout & 1, runs = layout & 2;
          // Long runs of whole coverage fill several blocks in a row; the
          // spans start off the vectors' alignment by a pixel or three.
          const uint32_t longest = layout & 4 ? 300 : 40;
          const size_t at = layout & 4 ? 3 : 1;
          // Opaque colours take a shortcut of their own.
          const TColor32 opaque = count % 2 ? 0xFF000000u : 0;
          std::vector<TColor32> src(static_cast<size_t>(count) + at), colors(src), plain(src);
          for (size_t i = 0; i < src.size(); ++i) {
            // A third of the sources uncovered.
            src[i] = rnd.Below(3) == 0 ? rnd.Word() & 0x00FFFFFF : rnd.Word();
            colors[i] = rnd.Word() | opaque;
            plain[i] = rnd.Word();
          }
          if (runs)
            src = CoverageRuns(rnd, count + int32_t(at), longest);
          if (sameSource)
            src = plain = runs ? CoverageRuns(rnd, count + int32_t(at), longest) : plain;
          std::vector<TColor32> fast = plain;
          fsEffectKernels::ReplaceSpanPlain(plain.data() + at,
                                            (sameSource ? plain.data() : src.data()) + at,
                                            colors.data() + at, count, mode);
          if (fsEffectKernels::ReplaceSpanFast(fast.data() + at,
                                               (sameSource ? fast.data() : src.data()) + at,
                                               colors.data() + at, count, mode)) {
            ++ran;
            EXPECT_EQ(fast, plain) << int(mode) << " " << count << " " << layout << " " << wide;
          }
        }
      }
    }
  }
  fsMergeKernels::Avx512Allowed = saved;
  for (TReplaceMode mode : {rmRed, rmGreen, rmBlue}) {
    TColor32 d = 1, s = 0xFF808080, e = 2;
    EXPECT_FALSE(fsEffectKernels::ReplaceSpanFast(&d, &s, &e, 1, mode));
  }
  EXPECT_EQ(ran, FastExpected() ? 2 * 2 * int(std::size(Counts)) * Layouts : 0);
}

TEST(EffectKernels, ReplaceSpanRule) {
  struct Case {
    TReplaceMode mode;
    TColor32 dst, src, color, out;
  };
  const Case cases[] = {
      // Uncovered source: the pixel stays.
      {rmAlpha, 0xFF112233, 0x00FFFFFF, 0xFF445566, 0xFF112233},
      // Alpha: the new colour with the source's coverage.
      {rmAlpha, 0xFF112233, 0x80000000, 0xFF445566, 0x80445566},
      {rmAlpha, 0xFF112233, 0x80000000, 0x80445566, 0x40445566},
      // Any: full coverage wherever there is some.
      {rmAny, 0xFF112233, 0x01000000, 0x80445566, 0x80445566},
      // A weight of 255 from a channel takes the colour.
      {rmRed, 0xFF112233, 0xFFFF0000, 0xFF445566, 0xFF445566},
      // A weight of 0 keeps the pixel.
      {rmGreen, 0xFF112233, 0xFFFF00FF, 0xFF445566, 0xFF112233},
      // Between: ColorMergeScaledExact of the colour over the pixel at the
      // weight, alpha from the coverage. Blue 128 over opaque black with
      // white: k = 257 (Ra 255), each channel (257 * (0 + (128 * 255 >> 8)))
      // >> 8 = 127.
      {rmBlue, 0xFF000000, 0xFF000080, 0xFFFFFFFF, 0xFF7F7F7F},
  };
  for (const Case &c : cases) {
    TColor32 d = c.dst;
    ReplaceSpan(&d, &c.src, &c.color, 1, c.mode);
    EXPECT_EQ(d, c.out) << std::hex << c.dst << " " << c.src << " " << c.color;
  }
}

// ---- block offsets ----------------------------------------------------------------------

TEST(EffectKernels, AveragedBlockStartsSpreadTheRemainder) {
  struct Case {
    int32_t total, count;
    std::vector<int32_t> starts;
  };
  const Case cases[] = {
      {5, 5, {0, 1, 2, 3, 4, 5}}, {5, 2, {0, 2, 5}}, // 2, then 3 when the remainder reaches 2
      {10, 4, {0, 2, 5, 7, 10}},                     // remainders 2, 4 (one more), 2, 4 (one more)
      {7, 3, {0, 2, 4, 7}},       {3, 1, {0, 3}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AveragedBlockStarts(c.total, c.count), c.starts) << c.total << "/" << c.count;
}

} // namespace

// ---- feather ------------------------------------------------------------------------

TEST(EffectKernels, FeatherMapFastGivesThePlainStepsBytes) {
  struct Case {
    int32_t w, h;
    float radius;
  };
  // Windows odd and made odd, reaching just into the neighbouring columns
  // (window = height) and far along the rows; no blur below 2.
  const Case cases[] = {
      {40, 30, 2.0f},
      {37, 53, 2.6f},
      {64, 64, 4.0f},
      {81, 45, 7.4f},
      {50, 9, 8.6f},
      {200, 41, 30.0f},
      {9, 300, 2.0f},
      {33, 29, 1.4f},
      {1, 40, 5.0f},
      {120, 70, 0.0f},
      // A window so wide that its quotients are looked up, not divided.
      {3, 9000, 8300.0f},
  };
  SeededRandom rnd(31337);
  int ran = 0;
  for (bool shape : {false, true})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " r" +
                   std::to_string(c.radius) + (shape ? " shape" : ""));
      TByteMap a, plain, fast;
      if (shape) {
        TBitmap32 b;
        Shape(b, c.w, c.h, rnd);
        a.ByteMapFromBitmap(b, ckAlpha);
      } else {
        a.SetSize(c.w, c.h);
        for (int32_t i = 0; i < c.w * c.h; ++i)
          a.Bits()[i] = static_cast<uint8_t>(rnd.Below(256));
      }
      fsEffectKernels::FeatherMapPlain(a, plain, c.radius);
      if (fsEffectKernels::FeatherMapFast(a, fast, c.radius)) {
        ++ran;
        ASSERT_EQ(fast.Width(), plain.Width());
        ASSERT_EQ(fast.Height(), plain.Height());
        EXPECT_EQ(fast.Bytes(), plain.Bytes());
      }
      TByteMap entry;
      FeatherMap(a, entry, c.radius);
      EXPECT_EQ(entry.Bytes(), plain.Bytes());
    }
  // A window taller than the map ({50, 9, 8.6} rounds to 9, which fits;
  // {1, 40, 5} is a single column) is the plain path's.
  TByteMap a, m;
  a.SetSize(30, 6);
  a.Clear(200);
  EXPECT_FALSE(fsEffectKernels::FeatherMapFast(a, m, 7.0f));
  EXPECT_EQ(ran, 22);
}
