/*
 * Checks the stretched bitmap transfers (TransferStretched, DrawOnto, DrawOntoAveraged), the
 * filter kernels and the hand-written vector kernels against pixels worked out independently in
 * the tests. RefWeights and RefBlocks rebuild the per-pixel weights and the averaging blocks from
 * the filter definitions, and the expected pixels are summed from them lane by lane. Noise and
 * RandomSource draw pictures and geometry from a fixed seed, so every random case is the same on
 * each run and a failure names a case that can be replayed. TPlainKernels changes a global switch
 * for its lifetime, so only the code that holds it sees the plain kernels.
 */
#include "raster/fsGR32_Transforms.h"

#include "raster/fsGR32_Transforms_avx2.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::SeededRandom;

// The seven filters, in the same order as the names in Name, so the loops that use AllFilters
// label each failure correctly.
const TStretchFilter AllFilters[] = {sfNearest, sfDraft,   sfLinear,  sfCosine,
                                     sfSpline,  sfLanczos, sfMitchell};

const char *Name(TStretchFilter f) {
  static const char *names[] = {"nearest", "draft",   "linear",  "cosine",
                                "spline",  "lanczos", "mitchell"};
  // The filter value is used directly as the array index, so this relies on the enumerators
  // running from 0 in the order of the array.
  return names[f];
}

// A deterministic picture with every lane busy.
void Noise(TBitmap32 &b, int w, int h, uint32_t seed = 1) {
  // Every pixel is a full random 32-bit word, so alpha varies too and all four 8-bit lanes are
  // exercised. The same seed always gives the same picture.
  b.SetSize(w, h);
  SeededRandom random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, random.Word());
}

// A whole transfer's geometry: the picture's size, the source rectangle,
// the destination rectangle and the clip box.
struct TTransferCase {
  // SrcW and SrcH size the source bitmap. SrcRect lies inside it. DstRect and Clip are in
  // destination coordinates and may extend outside the destination bitmap.
  int SrcW, SrcH;
  TRect SrcRect, DstRect, Clip;
};

// A random picture size W x H (sides MinSide .. MaxW and MaxH) and a source
// rectangle in it whose sides are at least MinSide.
TRect RandomSource(SeededRandom &Random, int MinSide, int MaxW, int MaxH, int &W, int &H) {
  W = Random.Between(MinSide, MaxW);
  H = Random.Between(MinSide, MaxH);
  // The left and top edges are limited to W - MinSide and H - MinSide so that the right and bottom
  // ranges, which start MinSide further on, still reach W and H. For example, MinSide 2 and W 5
  // give l in 0..3 and then r in l + 2..5.
  const int l = Random.Between(0, W - MinSide), t = Random.Between(0, H - MinSide);
  const int r = Random.Between(l + MinSide, W), b = Random.Between(t + MinSide, H);
  return Rect(l, t, r, b);
}

void Stretch(TBitmap32 &dst, const TRect &dr, const TBitmap32 &src, TStretchFilter f,
             TDrawMode mode = dmOpaque) {
  // The whole source is drawn into dr, clipped only by the destination's own bounds, and no custom
  // blend callback is given.
  TransferStretched(dst, dr, dst.BoundsRect(), src, src.BoundsRect(), f, mode, nullptr);
}

// For a 2x2 source stretched to 4x4 with nearest, each source pixel becomes a 2x2 block, so
// destination (x, y) shows source pixel index (y / 2) * 2 + x / 2.
TEST(Stretch, NearestDuplicatesAndPicks) {
  TBitmap32 src, dst;
  src.SetSize(2, 2);
  const TColor32 px[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  for (int i = 0; i < 4; ++i)
    src.SetPixel(i % 2, i / 2, px[i]);
  dst.SetSize(4, 4);
  Stretch(dst, Rect(0, 0, 4, 4), src, sfNearest);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.GetPixel(x, y), px[(y / 2) * 2 + x / 2]) << x << "," << y;

  // Shrinking takes column trunc(i * s); a single destination pixel takes
  // the middle one.
  TBitmap32 row, small;
  row.SetSize(5, 1);
  for (int x = 0; x < 5; ++x)
    row.SetPixel(x, 0, 0xFF000000 | x);
  small.SetSize(3, 1);
  // A 5-pixel row shrinks into the first 2 pixels: the scale is 2.5, so the columns are trunc(0 *
  // 2.5) = 0 and trunc(1 * 2.5) = 2. Pixel 2 lies outside the rectangle and keeps the zero of a
  // newly sized bitmap.
  Stretch(small, Rect(0, 0, 2, 1), row, sfNearest);
  EXPECT_EQ(small.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(small.GetPixel(1, 0), 0xFF000002u);
  EXPECT_EQ(small.GetPixel(2, 0), 0u);
  Stretch(small, Rect(2, 0, 3, 1), row, sfNearest);
  EXPECT_EQ(small.GetPixel(2, 0), 0xFF000002u);
}

// Column 1 is blue 255 and column 0 is black. Stretching 2 to 4 samples at -0.25, 0.25, 0.75 and
// 1.25. At 0.25 column 1 weighs 0.25, and 255 * 0.25 truncates to 63. At 0.75 it gives 191. Draft
// enlarges exactly as linear does.
TEST(Stretch, LinearEnlargementWeights) {
  TBitmap32 src, dst;
  src.SetSize(2, 2);
  src.FillAll(0xFF000000);
  src.SetPixel(1, 0, 0xFF0000FF);
  src.SetPixel(1, 1, 0xFF0000FF);
  dst.SetSize(4, 4);
  for (TStretchFilter f : {sfLinear, sfDraft}) {
    Stretch(dst, Rect(0, 0, 4, 4), src, f);
    // Columns sit at -0.25 (clamped), 0.25, 0.75 and 1.25 (clamped).
    const int expected[4] = {0, 63, 191, 255};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.GetPixel(x, y), 0xFF000000u | expected[x]) << Name(f) << x << "," << y;
  }
}

TEST(Stretch, BilinearEnlargementMatchesItsDefinition) {
  TBitmap32 src, dst;
  Noise(src, 9, 7, 13);
  dst.SetSize(31, 26);
  Stretch(dst, dst.BoundsRect(), src, sfLinear);
  // Computes the left source pixel p and its weight w in 256ths for destination index i. The
  // position is clamped to the picture. At the last pixel, p is moved back one with weight 0 so
  // that p + 1 stays inside. For example, 9 over 31 puts i = 0 at about -0.355, which clamps to 0
  // and gives p = 0, w = 256.
  auto tap = [](int i, int dstLen, int srcLen, int &p, int &w) {
    const double s = double(srcLen) / dstLen;
    const double x = std::clamp((i + 0.5) * s - 0.5, 0.0, srcLen - 1.0);
    p = int(std::floor(x));
    w = 256 - int(std::lrint((x - p) * 256));
    if (p + 1 == srcLen)
      p -= 1, w = 0;
  };
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 31; ++x) {
      int px, wx, py, wy;
      tap(x, 31, 9, px, wx);
      tap(y, 26, 7, py, wy);
      for (int l = 0; l < 4; ++l) {
        auto ch = [&](int cx, int cy) { return int((src.GetPixel(cx, cy) >> (8 * l)) & 255); };
        // Each row is blended first as right * 256 + (left - right) * w, which equals right * (256
        // - w) + left * w and so never goes negative before the shift. The two row results are
        // then blended the same way with wy.
        const int top = (ch(px + 1, py) * 256 + (ch(px, py) - ch(px + 1, py)) * wx) >> 8;
        const int bot =
            (ch(px + 1, py + 1) * 256 + (ch(px, py + 1) - ch(px + 1, py + 1)) * wx) >> 8;
        ASSERT_EQ(int((dst.GetPixel(x, y) >> (8 * l)) & 255), (bot * 256 + (top - bot) * wy) >> 8)
            << x << "," << y << " lane " << l;
      }
    }
}

// With a single source column, every destination column must equal column 0 whatever the width.
// When the height is also unchanged (6 rows), each pixel must be the source pixel itself.
TEST(Stretch, LanczosRepeatsASingleColumn) {
  TBitmap32 src, dst;
  Noise(src, 1, 6);
  for (TRect r : {Rect(0, 0, 10, 6), Rect(0, 0, 10, 15)}) {
    dst.SetSize(r.Right, r.Bottom);
    Stretch(dst, r, src, sfLanczos);
    for (int y = 0; y < r.Bottom; ++y)
      for (int x = 1; x < r.Right; ++x)
        ASSERT_EQ(dst.GetPixel(x, y), dst.GetPixel(0, y)) << x << "," << y;
    if (r.Bottom == 6) {
      for (int y = 0; y < 6; ++y)
        EXPECT_EQ(dst.GetPixel(0, y), src.GetPixel(0, y));
    }
  }
}

// A 100x100 source shrunk by exactly 10 must give the truncated mean of each 10x10 block in every
// lane. A block sum is at most 100 * 255, which fits in 32 bits.
TEST(Stretch, DraftShrinkGivesBlockMeans) {
  TBitmap32 src, dst;
  Noise(src, 100, 100, 7);
  dst.SetSize(10, 10);
  Stretch(dst, Rect(0, 0, 10, 10), src, sfDraft);
  for (int by = 0; by < 10; ++by)
    for (int bx = 0; bx < 10; ++bx)
      for (int l = 0; l < 4; ++l) {
        uint32_t sum = 0;
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 10; ++x)
            sum += (src.GetPixel(bx * 10 + x, by * 10 + y) >> (8 * l)) & 255;
        ASSERT_EQ((dst.GetPixel(bx, by) >> (8 * l)) & 255, sum / 100) << bx << "," << by;
      }
}

// Weights that do not sum to one show up as a drift of a flat colour.
TEST(Stretch, FlatColourStaysFlatUnderEveryFilter) {
  // The colours are opaque white, a mixed colour with half alpha, and all zero. The sizes shrink
  // both ways, enlarge both ways, and keep the width while shrinking the height of the 23x17
  // source.
  for (TColor32 colour : {clWhite32, 0x80C04020u, 0u})
    for (TStretchFilter f : AllFilters)
      for (TRect r : {Rect(0, 0, 7, 5), Rect(0, 0, 61, 47), Rect(0, 0, 23, 4)}) {
        TBitmap32 src, dst;
        src.SetSize(23, 17);
        src.FillAll(colour);
        dst.SetSize(r.Right, r.Bottom);
        Stretch(dst, r, src, f);
        for (int y = 0; y < r.Bottom; ++y)
          for (int x = 0; x < r.Right; ++x)
            ASSERT_EQ(dst.GetPixel(x, y), colour)
                << Name(f) << " " << r.Right << " at " << x << "," << y;
      }
}

// The kernel filters written out directly for destination pixels 0 ..
// dstLen - 1 over source positions srcLo .. srcHi - 1: per destination pixel
// the weights round(k * 256) (widened and scaled when shrinking), made to
// sum to 256 at the middle entry, applied to the 2-D neighbourhood.
std::vector<std::vector<std::pair<int, int>>> RefWeights(TStretchFilter f, int dstLen, int srcLo,
                                                         int srcHi) {
  // Entry i lists (source index, weight) pairs whose weights sum to exactly 256. An index can
  // appear more than once when taps past an edge are clamped onto the edge pixel.
  std::vector<std::vector<std::pair<int, int>>> all(dstLen);
  const int srcLen = srcHi - srcLo;
  // sc is above 1 when enlarging and below 1 when shrinking. When shrinking, the kernel is widened
  // by 1 / sc and its values are scaled by sc.
  const double sc = double(dstLen) / srcLen;
  const int r = StretchKernelRadius(f);
  for (int i = 0; i < dstLen; ++i) {
    auto &e = all[i];
    // A one-pixel source has nothing to interpolate, so every destination pixel takes that pixel
    // at full weight, for any filter.
    if (srcLen == 1) {
      e.push_back({srcLo, 256});
      continue;
    }
    // The pixel centre, mapped into source coordinates. For 29 destination pixels over 13 source
    // pixels, i = 0 sits at about 0.5 * 13 / 29 - 0.5 = -0.28.
    const double c = (i + 0.5) / sc + srcLo - 0.5;
    const double reach = sc >= 1 ? r : r / sc;
    for (int j = int(std::floor(c - reach)); j <= int(std::ceil(c + reach)); ++j) {
      const int w =
          sc >= 1 ? int(std::lrint(StretchKernel(f, float(c - j)) * 256.0f))
                  : int(std::lrint(float(sc) * StretchKernel(f, float((c - j) * sc)) * 256.0f));
      // Zero weights are dropped, so a kernel that reaches a point where it is exactly zero adds
      // no entry there.
      if (w)
        e.push_back({std::clamp(j, srcLo, srcHi - 1), w});
    }
    // If every weight rounded to zero, the nearest source pixel takes all 256. The index is
    // floor(c + 0.5) when enlarging and floor(c) when shrinking.
    if (e.empty())
      e.push_back({std::clamp(int(std::floor(sc >= 1 ? c + 0.5 : c)), srcLo, srcHi - 1), 256});
    int sum = 0;
    for (auto &p : e)
      sum += p.second;
    // The rounding error is moved onto the middle entry, so that a flat colour stays exactly flat.
    e[(e.size() - 1) / 2].second -= sum - 256;
  }
  return all;
}

TEST(Stretch, KernelFiltersMatchTheirDefinition) {
  TBitmap32 src;
  Noise(src, 13, 11, 21);
  for (TStretchFilter f : {sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell})
    for (TRect r : {Rect(0, 0, 7, 5), Rect(0, 0, 29, 23), Rect(0, 0, 29, 5), Rect(0, 0, 3, 40)}) {
      // Linear enlarging in both directions takes a separate bilinear path, which
      // BilinearEnlargementMatchesItsDefinition checks against its own formula.
      if (f == sfLinear && r.Right > 13 && r.Bottom > 11)
        continue; // the bilinear enlargement, tested on its own
      TBitmap32 dst;
      dst.SetSize(r.Right, r.Bottom);
      Stretch(dst, r, src, f);
      // Horizontal and vertical weights each sum to 256, so their products sum to 65536 and the
      // shift by 16 returns the weighted mean.
      const auto wx = RefWeights(f, r.Right, 0, 13), wy = RefWeights(f, r.Bottom, 0, 11);
      for (int y = 0; y < r.Bottom; ++y)
        for (int x = 0; x < r.Right; ++x)
          for (int l = 0; l < 4; ++l) {
            int64_t sum = 0;
            for (auto [sy, w1] : wy[y])
              for (auto [sx, w2] : wx[x])
                sum += int64_t(w1) * w2 * ((src.GetPixel(sx, sy) >> (8 * l)) & 255);
            // Negative lobes can push a sum below 0 or above 255 * 65536. The sum is limited to
            // that range before the shift, so such pixels become 0 or 255 rather than wrapping.
            const int64_t expected = std::clamp<int64_t>(sum, 0, 255 * 65536) >> 16;
            ASSERT_EQ((dst.GetPixel(x, y) >> (8 * l)) & 255, uint32_t(expected))
                << Name(f) << " " << r.Right << "x" << r.Bottom << " at " << x << "," << y;
          }
    }
}

// The kernel resampler written out plainly for any source rectangle,
// destination rectangle and clip: per destination pixel the 2-D sum of
// weight products, limited and shifted. Random pictures and sizes (odd ones,
// exact halvings, enlarging one way and shrinking the other), clipping and
// blending with master alpha must all give exactly these pixels.
TEST(Stretch, KernelResamplerMatchesAPlainSumOnRandomCases) {
  SeededRandom random(12345);
  // next draws a value from lo to hi with the shared seeded generator. Each call advances it, so
  // the cases depend on the order of the calls.
  auto next = [&](int lo, int hi) { return random.Between(lo, hi); };
  // Fixed halvings and quarterings first, then random ones.
  std::vector<TTransferCase> cases = {
      {64, 48, Rect(0, 0, 64, 48), Rect(0, 0, 32, 24), Rect(0, 0, 32, 24)},
      {67, 45, Rect(0, 0, 67, 45), Rect(0, 0, 33, 22), Rect(0, 0, 33, 22)},
      {80, 60, Rect(0, 0, 80, 60), Rect(0, 0, 20, 15), Rect(0, 0, 20, 15)},
      {90, 70, Rect(3, 5, 83, 65), Rect(-3, 2, 37, 32), Rect(1, 3, 30, 25)},
      {40, 2, Rect(0, 0, 40, 2), Rect(0, 0, 20, 7), Rect(0, 0, 20, 7)},
      {1, 30, Rect(0, 0, 1, 30), Rect(0, 0, 5, 15), Rect(0, 0, 5, 15)},
  };
  // The destination rectangle may start up to 6 pixels left of or above the bitmap. The clip is
  // drawn independently of it and can cover only part of it, or none.
  for (int n = 0; n < 40; ++n) {
    TTransferCase c;
    c.SrcRect = RandomSource(random, 1, 57, 45, c.SrcW, c.SrcH);
    const int dl = next(-6, 6), dt = next(-6, 6);
    c.DstRect = Rect(dl, dt, dl + next(1, 70), dt + next(1, 70));
    const int cl = next(-2, 20), ct = next(-2, 20);
    c.Clip = Rect(cl, ct, cl + next(1, 60), ct + next(1, 60));
    cases.push_back(c);
  }
  // The destination bitmap is fixed at 40x36, so the random rectangles and clips often reach past
  // its edges.
  const int dw = 40, dh = 36;
  for (size_t n = 0; n < cases.size(); ++n) {
    const TTransferCase &c = cases[n];
    TBitmap32 src;
    Noise(src, c.SrcW, c.SrcH, uint32_t(n) + 100);
    const int sw = c.SrcRect.Width(), sh = c.SrcRect.Height();
    const int rw = c.DstRect.Width(), rh = c.DstRect.Height();
    // Transfers with no change of size are plain copies and are not resampled, so they are left
    // out.
    if (rw == sw && rh == sh)
      continue; // a plain copy
    for (TStretchFilter f : {sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell}) {
      // Only linear enlarging in both directions from a source at least 2 pixels each way is left
      // to the bilinear test. Linear from a single row or column is still checked here.
      if (f == sfLinear && rw > sw && rh > sh && sw > 1 && sh > 1)
        continue; // the bilinear enlargement, tested on its own
      // The weight lists are indexed by offset from DstRect's left and top, and they hold source
      // indices inside SrcRect.
      const auto wx = RefWeights(f, rw, c.SrcRect.Left, c.SrcRect.Right);
      const auto wy = RefWeights(f, rh, c.SrcRect.Top, c.SrcRect.Bottom);
      // Three settings: opaque replacement, blending at full master alpha, and merging with master
      // alpha 97, which takes the scaled blend.
      struct Mode {
        TDrawMode Draw;
        uint32_t Master;
        TCombineMode Combine;
      };
      for (const Mode m : {Mode{dmOpaque, 255, cmBlend}, Mode{dmBlend, 255, cmBlend},
                           Mode{dmBlend, 97, cmMerge}}) {
        const bool opaque = m.Draw == dmOpaque;
        const uint32_t master = m.Master;
        TBitmap32 before, dst;
        Noise(before, dw, dh, uint32_t(n) + 7);
        dst.Assign(before);
        // The source's master alpha and combine mode are set here, and the expected value below
        // reads them back from the source.
        src.SetMasterAlpha(master);
        src.SetCombineMode(m.Combine);
        TransferStretched(dst, c.DstRect, c.Clip, src, c.SrcRect, f, m.Draw, nullptr);
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            // A pixel is written only where the bitmap, the clip and DstRect all overlap. The
            // upper bounds need no bitmap term because the loop stops at dw and dh.
            const bool in = x >= std::max(0, std::max(c.Clip.Left, c.DstRect.Left)) &&
                            x < std::min(c.Clip.Right, c.DstRect.Right) &&
                            y >= std::max(0, std::max(c.Clip.Top, c.DstRect.Top)) &&
                            y < std::min(c.Clip.Bottom, c.DstRect.Bottom);
            TColor32 expected = before.GetPixel(x, y);
            if (in) {
              // The resampled colour is built lane by lane from the reference weights, limited and
              // shifted as in KernelFiltersMatchTheirDefinition.
              TColor32 colour = 0;
              for (int lane = 0; lane < 4; ++lane) {
                int64_t sum = 0;
                for (auto [sy, w1] : wy[y - c.DstRect.Top])
                  for (auto [sx, w2] : wx[x - c.DstRect.Left])
                    sum += int64_t(w1) * w2 * ((src.GetPixel(sx, sy) >> (8 * lane)) & 255);
                colour |= TColor32(std::clamp<int64_t>(sum, 0, 255 * 65536) >> 16) << (8 * lane);
              }
              // Opaque replaces the old pixel. Otherwise the old pixel is blended through the span
              // routine chosen by combine mode: the unscaled one at master 255, and the
              // master-scaled one below that.
              if (opaque)
                expected = colour;
              else if (master == 255)
                BlendSpanProcs[src.CombineMode()](&colour, &expected, 1);
              else
                BlendScaledSpanProcs[src.CombineMode()](&colour, &expected, 1, master);
            }
            ASSERT_EQ(dst.GetPixel(x, y), expected) << "case " << n << " " << Name(f) << " master "
                                                    << master << " at " << x << "," << y;
          }
      }
    }
  }
}

// A black-to-white edge at source column 4 of 8 lands near destination column 20. Filters with
// negative lobes ring near it. Outside the 15..24 transition, limiting keeps the dark side near 0
// and the light side near 255, where a wrapped undershoot would show as bright.
TEST(Stretch, OvershootIsLimitedNotWrapped) {
  TBitmap32 src, dst;
  src.SetSize(8, 2);
  src.FillAll(0xFF000000);
  src.FillBox(4, 0, 8, 2, clWhite32);
  dst.SetSize(40, 2);
  for (TStretchFilter f : {sfLanczos, sfMitchell, sfSpline, sfCosine}) {
    Stretch(dst, Rect(0, 0, 40, 2), src, f);
    for (int x = 0; x < 40; ++x) {
      const int blue = dst.GetPixel(x, 0) & 255;
      if (x < 15) {
        EXPECT_LE(blue, 20) << Name(f) << " " << x;
      } else if (x >= 25) {
        EXPECT_GE(blue, 235) << Name(f) << " " << x;
      }
    }
  }
}

// A clipped transfer writes exactly what the whole one wrote there.
TEST(Stretch, ClippingKeepsTheSamePixels) {
  // Clipping only limits which pixels are written; it must not change the weights. The destination
  // rectangles cover more than the bitmap, lie inside it, or run far off to the left and bottom.
  TBitmap32 src;
  Noise(src, 13, 11, 3);
  for (TStretchFilter f : AllFilters)
    for (TRect dr : {Rect(-5, -3, 30, 25), Rect(2, 1, 9, 8), Rect(-20, 4, 8, 40)}) {
      TBitmap32 whole, part;
      whole.SetSize(24, 20);
      part.SetSize(24, 20);
      TransferStretched(whole, dr, whole.BoundsRect(), src, src.BoundsRect(), f, dmOpaque, nullptr);
      const TRect clip = Rect(3, 2, 17, 15);
      TransferStretched(part, dr, clip, src, src.BoundsRect(), f, dmOpaque, nullptr);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
          const bool in = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
          // Pixels outside the clip must keep the zero of the newly sized bitmap.
          ASSERT_EQ(part.GetPixel(x, y), in ? whole.GetPixel(x, y) : 0u)
              << Name(f) << " " << dr.Left << " at " << x << "," << y;
        }
    }
}

TEST(Stretch, SourceRectangleSelectsPixels) {
  TBitmap32 src, dst;
  Noise(src, 10, 10, 9);
  dst.SetSize(4, 4);
  // The 2x2 source rectangle at (3, 5) is doubled with nearest, so destination corners (0, 0) and
  // (3, 3) come from (3, 5) and (4, 6).
  TransferStretched(dst, Rect(0, 0, 4, 4), dst.BoundsRect(), src, Rect(3, 5, 5, 7), sfNearest,
                    dmOpaque, nullptr);
  EXPECT_EQ(dst.GetPixel(0, 0), src.GetPixel(3, 5));
  EXPECT_EQ(dst.GetPixel(3, 3), src.GetPixel(4, 6));
}

TEST(Stretch, Failures) {
  TBitmap32 src, dst, blank;
  src.SetSize(4, 4);
  dst.SetSize(4, 4);
  struct Case {
    const char *Name;
    TBitmap32 *Dst;
    TRect SrcRect;
    const char *Message;
  };
  // Each case must throw EBitmapTransferError with exactly this message. Rect(1, 1, 5, 4) runs
  // past the 4-pixel-wide source, and the last case has a negative left edge.
  const std::vector<Case> cases = {
      {"blank destination", &blank, Rect(0, 0, 4, 4), "Destination bitmap is nil or empty"},
      {"rectangle outside", &dst, Rect(1, 1, 5, 4), "Source rectangle is invalid"},
      {"negative rectangle", &dst, Rect(-1, 0, 2, 2), "Source rectangle is invalid"},
  };
  for (const Case &c : cases) {
    try {
      TransferStretched(*c.Dst, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), src, c.SrcRect, sfLinear,
                        dmOpaque, nullptr);
      // Reached only if the call returned normally.
      ADD_FAILURE() << c.Name;
    } catch (const EBitmapTransferError &e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Name;
    }
  }
  // A blank source is an error here; only DrawOnto passes over it quietly.
  src.FillAll(clRed32);
  try {
    TransferStretched(dst, Rect(0, 0, 4, 4), dst.BoundsRect(), blank, Rect(0, 0, 1, 1), sfLinear,
                      dmOpaque, nullptr);
    ADD_FAILURE() << "blank source";
  } catch (const EBitmapTransferError &e) {
    EXPECT_STREQ(e.what(), "Source bitmap is nil or empty");
  }
  // DrawOnto with a blank source returns without throwing and without drawing.
  blank.DrawOnto(dst, Rect(0, 0, 4, 4));
  // Quietly nothing: an empty source rectangle.
  TransferStretched(dst, Rect(0, 0, 4, 4), dst.BoundsRect(), src, Rect(2, 2, 2, 4), sfLinear,
                    dmOpaque, nullptr);
  EXPECT_EQ(dst.GetPixel(1, 1), 0u);
}

TEST(Stretch, DrawModes) {
  TBitmap32 src, dst;
  src.SetSize(2, 2);
  // A uniform source with half alpha gives the same colour at (2, 2) under every filter, so one
  // expected value serves all three filters.
  src.FillAll(0x80FF0000);
  dst.SetSize(4, 4);
  auto reset = [&] { dst.FillAll(clBlue32); };
  struct Case {
    const char *Name;
    TDrawMode Mode;
    uint32_t Master;
    TCombineMode Combine;
    TColor32 Expected;
  };
  // An expected value of 0 marks "blend half", whose colour is worked out below by blending the
  // source pixel onto blue at master 128. The custom mode without a callback is expected to give
  // the opaque result, and master alpha 0 leaves the blue.
  const std::vector<Case> cases = {
      {"opaque", dmOpaque, 255, cmBlend, 0x80FF0000},
      {"blend", dmBlend, 255, cmBlend, ColorBlend(0x80FF0000, clBlue32)},
      {"merge", dmBlend, 255, cmMerge, ColorMerge(0x80FF0000, clBlue32)},
      {"blend half", dmBlend, 128, cmBlend, 0},
      {"master alpha 0", dmBlend, 0, cmBlend, clBlue32},
      {"custom without callback", dmCustom, 255, cmBlend, 0x80FF0000},
  };
  for (const Case &c : cases)
    for (TStretchFilter f : {sfNearest, sfLinear, sfLanczos}) {
      reset();
      src.SetMasterAlpha(c.Master);
      src.SetCombineMode(c.Combine);
      Stretch(dst, Rect(0, 0, 4, 4), src, f, c.Mode);
      TColor32 expected = c.Expected;
      if (expected == 0) {
        expected = clBlue32;
        ColorBlendScaledSpan(&src.Bits()[0], &expected, 1, c.Master);
      }
      EXPECT_EQ(dst.GetPixel(2, 2), expected) << c.Name << " " << Name(f);
    }
  src.SetMasterAlpha(200);
  int calls = 0;
  reset();
  TransferStretched(dst, Rect(0, 0, 4, 4), dst.BoundsRect(), src, src.BoundsRect(), sfNearest,
                    dmCustom, [&](TColor32 F, TColor32 &B, TColor32 M) {
                      ++calls;
                      EXPECT_EQ(F, 0x80FF0000u);
                      EXPECT_EQ(M, 200u);
                      B = 0xFF00FF00;
                    });
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(dst.GetPixel(3, 3), 0xFF00FF00u);
}

TEST(DrawOnto, UsesTheSourcesSettingsAndNotifiesOnce) {
  TBitmap32 src, dst;
  Noise(src, 3, 3, 5);
  dst.SetSize(9, 9);
  int changes = 0;
  // Counts change notifications, so the test can check that each DrawOnto that draws raises
  // exactly one and that one with a blank source raises none.
  dst.OnChange = [&](TThreadPersistent &) { ++changes; };
  src.SetStretchFilter(sfNearest);
  src.DrawOnto(dst, Rect(0, 0, 9, 9));
  EXPECT_EQ(changes, 1);
  // DrawOnto uses the source's own filter (nearest here). 3 to 9 gives source pixel x / 3, so (8,
  // 8) comes from (2, 2) and (4, 1) comes from (1, 0).
  EXPECT_EQ(dst.GetPixel(8, 8), src.GetPixel(2, 2));
  EXPECT_EQ(dst.GetPixel(4, 1), src.GetPixel(1, 0));
  // Same size copies; a source rectangle picks a part; a clip box limits.
  dst.SetClipBox(Rect(0, 0, 2, 9));
  src.DrawOnto(dst, Rect(0, 0, 2, 2), Rect(1, 1, 3, 3));
  EXPECT_EQ(dst.GetPixel(0, 0), src.GetPixel(1, 1));
  EXPECT_EQ(dst.GetPixel(1, 1), src.GetPixel(2, 2));
  EXPECT_EQ(changes, 2);
  TBitmap32 blank;
  blank.DrawOnto(dst, Rect(0, 0, 4, 4));
  EXPECT_EQ(changes, 2);
}

TEST(DrawOntoAveraged, AveragesBlocksWhenShrinking) {
  TBitmap32 src, dst;
  src.SetSize(5, 1);
  const uint32_t v[5] = {10, 20, 31, 40, 50};
  for (int x = 0; x < 5; ++x)
    src.SetPixel(x, 0, v[x] | 0xFF000000);
  dst.SetSize(2, 1);
  // 5 over 2: a block of 2, then one of 3.
  DrawOntoAveraged(dst, Rect(0, 0, 2, 1), src, src.BoundsRect(), sfLinear, dmOpaque);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF00000Fu);
  EXPECT_EQ(dst.GetPixel(1, 0), 0xFF000000u | ((31 + 40 + 50) / 3));

  TBitmap32 big, small;
  Noise(big, 40, 30, 11);
  small.SetSize(10, 10);
  // 40x30 into 10x10 gives blocks of 4 columns by 3 rows, so pixel (2, 1) averages columns 8..11
  // of rows 3..5, twelve pixels in all.
  DrawOntoAveraged(small, Rect(0, 0, 10, 10), big, big.BoundsRect(), sfLinear, dmOpaque);
  for (int l = 0; l < 4; ++l) {
    uint32_t sum = 0;
    for (int y = 3; y < 6; ++y)
      for (int x = 8; x < 12; ++x)
        sum += (big.GetPixel(x, y) >> (8 * l)) & 255;
    EXPECT_EQ((small.GetPixel(2, 1) >> (8 * l)) & 255, sum / 12);
  }
  // Another filter, or enlarging, stretches normally.
  TBitmap32 a, b;
  a.SetSize(10, 10);
  b.SetSize(10, 10);
  DrawOntoAveraged(a, Rect(0, 0, 10, 10), big, big.BoundsRect(), sfNearest, dmOpaque);
  Stretch(b, Rect(0, 0, 10, 10), big, sfNearest);
  // 10 * 10 pixels of 4 bytes each are 400 bytes, the whole bitmap.
  EXPECT_EQ(0, memcmp(a.Bits(), b.Bits(), 400));
  // Partly outside the destination: only the part inside is written.
  TBitmap32 c;
  c.SetSize(10, 10);
  // The rectangle runs from (5, 5) past the 10x10 bitmap, so (7, 6) is block (2, 1), the same
  // block small holds at (2, 1), and (4, 4) outside keeps zero.
  DrawOntoAveraged(c, Rect(5, 5, 15, 15), big, big.BoundsRect(), sfLinear, dmOpaque);
  EXPECT_EQ(c.GetPixel(7, 6), small.GetPixel(2, 1));
  EXPECT_EQ(c.GetPixel(4, 4), 0u);
}

// Area averaging written out plainly: blocks of srcLen div dstLen source
// pixels, one more wherever the running remainder reaches the destination
// length, and the truncated mean of each block.
std::vector<int> RefBlocks(int srcLen, int dstLen, int srcLo) {
  // Holds dstLen + 1 block boundaries starting at srcLo, and block i covers b[i] up to b[i + 1].
  // Each step adds srcLen mod dstLen to acc and takes one extra pixel each time acc reaches
  // dstLen. Since acc stays below dstLen between steps, exactly srcLen mod dstLen extra pixels are
  // taken, so the last boundary is srcLo + srcLen. For 5 over 2: acc goes 1 and then 2, giving
  // blocks of 2 and then 3.
  std::vector<int> b{srcLo};
  int64_t acc = 0;
  for (int i = 0; i < dstLen; ++i) {
    int n = srcLen / dstLen;
    acc += srcLen - int64_t(dstLen) * (srcLen / dstLen);
    if (acc >= dstLen)
      ++n, acc -= dstLen;
    b.push_back(b.back() + n);
  }
  return b;
}

TEST(DrawOntoAveraged, MatchesPlainBlockMeansOnRandomCases) {
  SeededRandom random(777);
  auto next = [&](int lo, int hi) { return random.Between(lo, hi); };
  struct Case {
    int SrcW, SrcH;
    TRect SrcRect, DstRect;
  };
  // The fixed cases are exact quarterings, odd sizes, 300-row blocks whose sums are large, and a
  // source rectangle with an offset drawn to a partly negative destination.
  std::vector<Case> cases = {
      {64, 48, Rect(0, 0, 64, 48), Rect(0, 0, 16, 12)},
      {61, 47, Rect(0, 0, 61, 47), Rect(0, 0, 15, 11)},
      {30, 600, Rect(0, 0, 30, 600), Rect(0, 0, 7, 2)}, // blocks of 300 rows
      {50, 40, Rect(4, 3, 50, 40), Rect(-5, 6, 12, 20)},
  };
  for (int n = 0; n < 30; ++n) {
    Case c;
    c.SrcRect = RandomSource(random, 1, 90, 70, c.SrcW, c.SrcH);
    const int dl = next(-5, 10), dt = next(-5, 10);
    // The destination is never larger than the source rectangle, so every block holds at least one
    // pixel. Equal sizes give one-pixel blocks that copy.
    c.DstRect = Rect(dl, dt, dl + next(1, c.SrcRect.Width()), dt + next(1, c.SrcRect.Height()));
    cases.push_back(c);
  }
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case &c = cases[n];
    TBitmap32 src, dst, before;
    Noise(src, c.SrcW, c.SrcH, uint32_t(n) + 40);
    Noise(before, 24, 22, uint32_t(n) + 3);
    dst.Assign(before);
    DrawOntoAveraged(dst, c.DstRect, src, c.SrcRect, sfLinear, dmOpaque);
    const auto cols = RefBlocks(c.SrcRect.Width(), c.DstRect.Width(), c.SrcRect.Left);
    const auto rows = RefBlocks(c.SrcRect.Height(), c.DstRect.Height(), c.SrcRect.Top);
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 24; ++x) {
        const int i = x - c.DstRect.Left, j = y - c.DstRect.Top;
        TColor32 expected = before.GetPixel(x, y);
        if (i >= 0 && j >= 0 && i < c.DstRect.Width() && j < c.DstRect.Height()) {
          expected = 0;
          // Both the sums and the area use 64-bit integers, so large blocks such as 300 rows
          // cannot overflow.
          const uint64_t area = uint64_t(cols[i + 1] - cols[i]) * (rows[j + 1] - rows[j]);
          for (int lane = 0; lane < 4; ++lane) {
            uint64_t sum = 0;
            for (int sy = rows[j]; sy < rows[j + 1]; ++sy)
              for (int sx = cols[i]; sx < cols[i + 1]; ++sx)
                sum += (src.GetPixel(sx, sy) >> (8 * lane)) & 255;
            expected |= TColor32(sum / area) << (8 * lane);
          }
        }
        ASSERT_EQ(dst.GetPixel(x, y), expected) << "case " << n << " at " << x << "," << y;
      }
  }
}

TEST(StretchKernel, ValuesAndRadii) {
  struct Case {
    TStretchFilter F;
    float X, K;
    int Radius;
  };
  // Sampled kernel values, to within 1e-5, and each filter's radius. Nearest is 1 at 0.5 and 0 at
  // -0.5, so its interval includes one end and not the other.
  const std::vector<Case> cases = {
      {sfNearest, 0.5f, 1, 1},        {sfNearest, -0.5f, 0, 1},       {sfLinear, 0.25f, 0.75f, 1},
      {sfDraft, 1.0f, 0, 1},          {sfCosine, 0.5f, 0.5f, 1},      {sfSpline, 0, 2.0f / 3, 2},
      {sfSpline, 1.5f, 1.0f / 48, 2}, {sfLanczos, 0, 1, 3},           {sfLanczos, 1, 0, 3},
      {sfLanczos, 3, 0, 3},           {sfMitchell, 0, 16.0f / 18, 2}, {sfMitchell, 1, 1.0f / 18, 2},
      {sfMitchell, 2, 0, 2},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(StretchKernel(c.F, c.X), c.K, 1e-5) << Name(c.F) << " " << c.X;
    EXPECT_EQ(StretchKernelRadius(c.F), c.Radius) << Name(c.F);
  }
}

// Turns the hand-written vector kernels off for its lifetime.
struct TPlainKernels {
  // The member initialiser runs before the constructor body, so the setting in force before the
  // switch is the one saved. The destructor restores it even when an ASSERT leaves the scope
  // early.
  bool Saved = fsStretchKernels::Avx2Allowed;
  TPlainKernels() { fsStretchKernels::Avx2Allowed = false; }
  ~TPlainKernels() { fsStretchKernels::Avx2Allowed = Saved; }
};

// Each vector kernel against its plain form on random rows, lengths (the
// tails included) and weights within the kernel's limits.
TEST(StretchKernels, VectorFormsMatchTheirPlainForms) {
  using namespace fsStretchKernels;
  SeededRandom random(4242);
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t &v : b)
      v = uint8_t(random.Word() >> 24);
    return b;
  };
  for (int n = 0; n < 60; ++n) {
    // Counts of 1 to 45 include short runs and lengths that end partway through a vector step.
    const int32_t count = random.Between(1, 45);
    const int32_t srcLen = random.Between(2, 80);
    const std::vector<uint8_t> row = bytes(size_t(srcLen) * 4);
    SCOPED_TRACE("case " + std::to_string(n));
    {
      // Taps anywhere in the row, weights 0..256 with both ends.
      std::vector<TLinearTap> taps(static_cast<size_t>(count));
      for (TLinearTap &t : taps) {
        // One weight in eight is an end value, 0 or 256, and the rest are 0..256. Tap positions
        // stop at srcLen - 2, so the pixel after every tap is still inside the row.
        const uint32_t w = random.Below(8) == 0 ? 256 * random.Below(2) : random.Below(257);
        t = {random.Between(0, srcLen - 2), w};
      }
      // Each tap produces four 16-bit lanes.
      std::vector<uint16_t> fast(size_t(count) * 4), plain(fast.size());
      MixColumns(fast.data(), row.data(), taps.data(), count);
      MixColumnsPlain(plain.data(), row.data(), taps.data(), count);
      EXPECT_EQ(fast, plain) << "MixColumns";
    }
    {
      const size_t lanes = size_t(count) * 4;
      std::vector<uint16_t> upper(lanes), lower(lanes);
      for (size_t l = 0; l < lanes; ++l)
        upper[l] = uint16_t(random.Below(256)), lower[l] = uint16_t(random.Below(256));
      // Cases 0 and 1 use weights 0 and 256, so both end values are always tested.
      const uint32_t w = n < 2 ? uint32_t(n * 256) : random.Below(257);
      std::vector<uint8_t> fast(lanes), plain(lanes);
      MixRows(fast.data(), upper.data(), lower.data(), lanes, w);
      MixRowsPlain(plain.data(), upper.data(), lower.data(), lanes, w);
      EXPECT_EQ(fast, plain) << "MixRows";
    }
    {
      // Up to nine rows, odd counts included, in pairs summing to 128.
      const int32_t taps = random.Between(1, 9);
      const size_t lanes = size_t(random.Between(1, 90)) * 4;
      std::vector<std::vector<uint8_t>> rows;
      std::vector<const uint8_t *> ptrs;
      std::vector<uint16_t> w(static_cast<size_t>(taps));
      for (int32_t t = 0; t < taps; ++t) {
        rows.push_back(bytes(lanes));
        ptrs.push_back(rows.back().data());
        // Even entries are below 128, and each odd entry is below 129 minus the entry before it,
        // so each pair sums to at most 128.
        w[t] = uint16_t(t % 2 ? random.Below(129 - w[t - 1]) : random.Below(128));
      }
      if (taps == 1 || w[0] + (taps > 1 ? w[1] : 0) <= 128) {
        ASSERT_TRUE(RowWeightsPair(w.data(), taps));
        std::vector<uint16_t> fast(lanes), plain(lanes);
        RowSums16(fast.data(), lanes, ptrs.data(), w.data(), taps, ptrs.data(), 1);
        RowSums16Plain(plain.data(), lanes, ptrs.data(), w.data(), taps);
        EXPECT_EQ(fast, plain) << "RowSums16";
      }
    }
    {
      // Windows of four anywhere in a row of row sums. As in a transfer,
      // row weights summing to 2^a and column weights summing to 2^b keep
      // every total within 255 << (a + b), the shift.
      const int a = random.Between(0, 4), b = random.Between(0, 8 - a);
      TWindows cols;
      cols.Taps = 4;
      const int32_t c0 = random.Between(0, 5);
      for (int32_t x = 0; x < count; ++x) {
        // Each window of four starts at c0 plus an offset of at most srcLen - 4. The sums buffer
        // holds max(srcLen, 4) pixels of four lanes.
        cols.Start.push_back(c0 + random.Between(0, std::max(srcLen - 4, 0)));
        // Three weights are drawn from what is left, and the fourth takes the remainder, so the
        // column weights sum to exactly 2^b.
        uint32_t left = 1u << b;
        for (int t = 0; t < 3; ++t) {
          const uint32_t w = random.Below(left + 1);
          cols.W.push_back(uint16_t(w));
          left -= w;
        }
        cols.W.push_back(uint16_t(left));
      }
      std::vector<uint16_t> sums(size_t(std::max(srcLen, 4)) * 4);
      for (uint16_t &v : sums)
        v = uint16_t(random.Below((255u << a) + 1));
      const int shift = a + b;
      std::vector<TColor32> fast(static_cast<size_t>(count)), plain(fast.size());
      ColumnSums4(fast.data(), sums.data(), c0, cols, shift);
      ColumnSums4Plain(plain.data(), sums.data(), c0, cols, shift);
      EXPECT_EQ(fast, plain) << "ColumnSums4";
    }
    {
      // A halving's run: four rows of exactly the 2 count + 2 columns it
      // reads, each in its own allocation so that reading past them
      // shows, and uneven weights on both passes with the same limits.
      const int a = random.Between(0, 6), b = random.Between(0, 8 - a);
      // Splits 2^bits into four weights the same way as the column windows above, so the sum is
      // exact.
      auto split = [&](int bits) {
        std::vector<uint16_t> w;
        uint32_t left = 1u << bits;
        for (int t = 0; t < 3; ++t) {
          w.push_back(uint16_t(random.Below(left + 1)));
          left -= w.back();
        }
        w.push_back(uint16_t(left));
        return w;
      };
      const std::vector<uint16_t> rowW = split(a), colW = split(b);
      std::vector<std::vector<uint8_t>> rows;
      std::vector<const uint8_t *> ptrs;
      for (int t = 0; t < 4; ++t) {
        // Each row is exactly 2 * count + 2 pixels long, so a read past the end falls outside its
        // own allocation.
        rows.push_back(bytes(size_t(2 * count + 2) * 4));
        ptrs.push_back(rows.back().data());
      }
      std::vector<TColor32> fast(static_cast<size_t>(count)), plain(fast.size());
      HalveRow(fast.data(), count, ptrs.data(), rowW.data(), colW.data(), a + b, ptrs.data(), 2);
      HalveRowPlain(plain.data(), count, ptrs.data(), rowW.data(), colW.data(), a + b);
      EXPECT_EQ(fast, plain) << "HalveRow";
    }
  }
}

// Whole transfers with the vector kernels and without: random pictures,
// source rectangles, scales (exact halvings and quadruplings, odd ones,
// enlarging one way and shrinking the other), destination offsets, clips
// and draw modes must give the same pixels, and those of the plain sum for
// the filters it covers.
TEST(Stretch, VectorAndPlainKernelsGiveTheSamePixels) {
  SeededRandom random(31337);
  auto next = [&](int lo, int hi) { return random.Between(lo, hi); };
  // The fixed cases are an exact halving, a halving with offsets and a clip, an exact quadrupling,
  // and an odd enlargement with negative offsets and a partial clip.
  std::vector<TTransferCase> cases = {
      {120, 90, Rect(0, 0, 120, 90), Rect(0, 0, 60, 45), Rect(0, 0, 60, 45)},
      {123, 91, Rect(1, 2, 121, 90), Rect(-3, 1, 57, 45), Rect(2, 0, 50, 40)},
      {30, 20, Rect(0, 0, 30, 20), Rect(0, 0, 120, 80), Rect(0, 0, 120, 80)},
      {31, 23, Rect(2, 1, 31, 23), Rect(-7, -5, 109, 83), Rect(3, 4, 90, 70)},
  };
  for (int n = 0; n < 50; ++n) {
    TTransferCase c;
    c.SrcRect = RandomSource(random, 2, 140, 100, c.SrcW, c.SrcH);
    const int dl = next(-9, 9), dt = next(-9, 9);
    const int k = next(0, 2); // exact halving, exact quadrupling, anything
    // k = 0 halves each side and keeps at least 1 pixel, k = 1 quadruples, and k = 2 picks any
    // size, which can enlarge one way and shrink the other.
    const int rw = k == 0   ? std::max(1, c.SrcRect.Width() / 2)
                   : k == 1 ? c.SrcRect.Width() * 4
                            : next(1, 160);
    const int rh = k == 0   ? std::max(1, c.SrcRect.Height() / 2)
                   : k == 1 ? c.SrcRect.Height() * 4
                            : next(1, 130);
    c.DstRect = Rect(dl, dt, dl + rw, dt + rh);
    const int cl = next(-3, 40), ct = next(-3, 40);
    c.Clip = Rect(cl, ct, cl + next(1, 150), ct + next(1, 130));
    cases.push_back(c);
  }
  const int dw = 130, dh = 110;
  for (size_t n = 0; n < cases.size(); ++n) {
    const TTransferCase &c = cases[n];
    TBitmap32 src, before;
    Noise(src, c.SrcW, c.SrcH, uint32_t(n) + 500);
    Noise(before, dw, dh, uint32_t(n) + 900);
    for (TStretchFilter f : {sfLinear, sfDraft, sfSpline}) {
      for (TDrawMode mode : {dmOpaque, dmBlend}) {
        TBitmap32 out[2];
        for (int plain = 0; plain < 2; ++plain) {
          // The guard exists only during the plain pass, and its destructor restores the switch at
          // the end of each pass. out[0] is therefore drawn with the setting in force before the
          // loop and out[1] with the plain kernels.
          std::optional<TPlainKernels> kernels;
          if (plain)
            kernels.emplace();
          out[plain].Assign(before);
          TransferStretched(out[plain], c.DstRect, c.Clip, src, c.SrcRect, f, mode, nullptr);
        }
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x)
            ASSERT_EQ(out[0].GetPixel(x, y), out[1].GetPixel(x, y))
                << "case " << n << " " << Name(f) << " mode " << int(mode) << " at " << x << ","
                << y;
      }
    }
  }
}

} // namespace
