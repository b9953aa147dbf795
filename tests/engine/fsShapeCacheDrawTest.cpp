#include "engine/fsShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// Paints pixels that differ from their neighbours (so that any filtering
// shows), leaving a transparent margin around them.
class TDotsShape : public TfsShape {
public:
  void Paint(TBitmap32 &bitmap, const TDeviceContext &) override {
    const int32_t x0 = DeviceX(0.3f), y0 = DeviceY(0.3f);
    const int32_t x1 = DeviceX(DocWidth() - 0.3f), y1 = DeviceY(DocHeight() - 0.3f);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const uint32_t h =
            static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        const TColor32 a = 64 + (h >> 5) % 192;
        bitmap.SetPixel(x, y, a << 24 | (h * 2654435761u & 0xFFFFFF));
      }
  }
};

// The bilinear read at (X, Y) in 24.8, written out from its definition.
TColor32 Read(const TBitmap32 &b, int64_t X, int64_t Y) {
  if (X <= 0 || Y <= 0 || X >= (b.Width() - 1) * 256 || Y >= (b.Height() - 1) * 256)
    return b.OuterColor();
  const int x = int(X >> 8), y = int(Y >> 8);
  const int wx = GammaWeights[255 - (X & 255)], wy = GammaWeights[255 - (Y & 255)];
  TColor32 r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    auto ch = [&](int px, int py) { return int((b.GetPixel(px, py) >> sh) & 255); };
    const int top = (ch(x + 1, y) * 256 + (ch(x, y) - ch(x + 1, y)) * wx) >> 8;
    const int bot = (ch(x + 1, y + 1) * 256 + (ch(x, y + 1) - ch(x + 1, y + 1)) * wx) >> 8;
    r |= TColor32((bot * 256 + (top - bot) * wy) >> 8) << sh;
  }
  return r;
}

// A cache drawn at its own resolution without a turn lands on whole target
// pixels: target pixel (x, y) must be the mean of the four reads at its
// centre +- 1/4 pixel (cache pixel (i, j) has its top-left corner at target
// (Dx + i, Dy + j)), merged onto the page with the master alpha. Every
// reason for a cache: translucent, mirrored, flipped, forced.
TEST(ShapeCacheDraw, UnturnedCacheAtItsOwnResolutionLandsOnWholePixels) {
  struct Case {
    const char *Name;
    int Alpha;
    bool Mirrored, Flipped, Force;
  };
  const Case cases[] = {{"translucent", 128, false, false, false},
                        {"mirrored", 255, true, false, false},
                        {"flipped and faint", 40, false, true, false},
                        {"forced", 255, false, false, true}};
  constexpr float Dpm = 10;
  constexpr int Dx = 25, Dy = 40; // 2.5 and 4 mm at Dpm
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TDotsShape s;
    s.SetMirrored(c.Mirrored);
    s.SetFlipped(c.Flipped);
    s.SetForceCache(c.Force);
    s.SetGeometry(Dx / Dpm, Dy / Dpm, 4, 3, 0);
    s.SetMasterAlpha(c.Alpha);
    ASSERT_TRUE(s.NeedsCache());
    TBitmap32 page;
    page.SetSize(90, 80);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 90; ++x)
        page.SetPixel(x, y, 0xFF000000u | TColor32(x * 2) << 16 | TColor32(y * 3) << 8 | 0x40);
    TBitmap32 before;
    before.Assign(page);
    TDeviceContext context;
    context.DestDpm = context.CacheDpm = Dpm;
    TfsShape::RenderShape(s, page, FloatRect(0, 0, 9, 8), context, false);
    ASSERT_NE(s.Cache(), nullptr);
    const TBitmap32 &cache = *s.Cache();
    ASSERT_EQ(cache.Width(), 40);
    ASSERT_EQ(cache.Height(), 30);
    int changed = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 90; ++x) {
        unsigned sums[4] = {0, 0, 0, 0};
        for (int64_t oy : {64, 192})
          for (int64_t ox : {64, 192}) {
            const TColor32 r = Read(cache, (x - Dx) * 256 + ox, (y - Dy) * 256 + oy);
            for (int l = 0; l < 4; ++l)
              sums[l] += (r >> (8 * l)) & 255;
          }
        const TColor32 sample =
            (sums[0] / 4) | (sums[1] / 4) << 8 | (sums[2] / 4) << 16 | TColor32(sums[3] / 4) << 24;
        TColor32 expected = before.GetPixel(x, y);
        ColorMergeScaledSpan(&sample, &expected, 1, TColor32(c.Alpha));
        ASSERT_EQ(page.GetPixel(x, y), expected) << x << "," << y;
        changed += expected != before.GetPixel(x, y);
      }
    EXPECT_GT(changed, 30 * 20) << "the dots reach the page";
  }
}

// Opaque red over its whole box.
class TRedShape : public TfsShape {
public:
  void Paint(TBitmap32 &bitmap, const TDeviceContext &) override {
    const int32_t x0 = std::max(0, DeviceX(0)), y0 = std::max(0, DeviceY(0));
    const int32_t x1 = std::min(bitmap.Width(), DeviceX(DocWidth()));
    const int32_t y1 = std::min(bitmap.Height(), DeviceY(DocHeight()));
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        bitmap.SetPixel(x, y, 0xFFFF0000u);
  }
};

// A damaged size (a height read as 8.9e20 mm) must not become a cache of
// gigabytes: the cache holds what the page shows of the shape, and the page
// still shows that part where it belongs.
TEST(ShapeCacheDraw, AnAbsurdSizeIsCachedOnlyAsFarAsThePageShowsIt) {
  struct Case {
    const char *Name;
    float Left, Top, Width, Height, Angle;
    int ProbeX, ProbeY; // a page pixel that must come out red (-1: where a turn puts it)
    int ClearX, ClearY; // and one that must stay white
  };
  const Case cases[] = {
      {"tall", 10, 10, 20, 8.88888889e20f, 0, 150, 350, 150, 50},
      {"wide and tall", 5, 20, 8.8e20f, 8.8e20f, 0, 500, 300, 20, 100},
      {"tall and turned", 30, 20, 10, 8.8e20f, 33, -1, -1, -1, -1},
  };
  constexpr float Dpm = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TfsShape page;
    page.SetGeometry(0, 0, 60, 40, 0);
    auto owned = std::make_unique<TRedShape>();
    TRedShape &s = *owned;
    s.SetForceCache(true);
    s.SetGeometry(c.Left, c.Top, c.Width, c.Height, c.Angle);
    page.AddShape(std::move(owned));
    TBitmap32 target;
    target.SetSize(600, 400);
    target.Clear(0xFFFFFFFFu);
    TDeviceContext context;
    context.DestDpm = context.CacheDpm = Dpm;
    TfsShape::RenderShape(page, target, FloatRect(0, 0, 60, 40), context, true);
    ASSERT_NE(s.Cache(), nullptr);
    EXPECT_LE(int64_t(s.Cache()->Width()) * s.Cache()->Height(), int64_t(61 * 41 * Dpm * Dpm));
    if (c.ProbeX >= 0) {
      EXPECT_EQ(target.GetPixel(c.ProbeX, c.ProbeY), 0xFFFF0000u);
      EXPECT_EQ(target.GetPixel(c.ClearX, c.ClearY), 0xFFFFFFFFu);
    }
  }
}

// A shape of sane size keeps its whole cache, off the page or not.
TEST(ShapeCacheDraw, ASaneShapeKeepsItsWholeCache) {
  TfsShape page;
  page.SetGeometry(0, 0, 60, 40, 0);
  auto owned = std::make_unique<TRedShape>();
  TRedShape &s = *owned;
  s.SetForceCache(true);
  s.SetGeometry(50, 30, 40, 30, 0);
  page.AddShape(std::move(owned));
  TBitmap32 target;
  target.SetSize(600, 400);
  TDeviceContext context;
  context.DestDpm = context.CacheDpm = 10;
  TfsShape::RenderShape(page, target, FloatRect(0, 0, 60, 40), context, true);
  ASSERT_NE(s.Cache(), nullptr);
  EXPECT_EQ(s.Cache()->Width(), 400);
  EXPECT_EQ(s.Cache()->Height(), 300);
  EXPECT_EQ(target.GetPixel(550, 350), 0xFFFF0000u);
}

} // namespace
