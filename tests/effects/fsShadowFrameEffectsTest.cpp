#include "effects/EffectTestSupport.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsShadowEffects.h"
#include "engine/FakeShapeDocument.h"
#include "persist/fsPlainXml.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using effecttest::Flat;
using effecttest::TOwnerShape;

TDeviceContext AtDpm(float dpm) {
  TDeviceContext c;
  c.DestDpm = dpm;
  return c;
}

// 40 x 30 transparent pixels with a white square over x 5..14, y 5..14.
class TSquare : public TBitmap32 {
public:
  TSquare() {
    SetSize(40, 30);
    FillRect(5, 5, 15, 15, 0xFFFFFFFF);
  }
};

// ---- shadow ----------------------------------------------------------------------

// Intensity 0.5 without blur: weights round(0.5 x 255 x 256) = 32640 under
// opaque pixels, alpha 32640 >> 8 = 127; red is $0000FF as a platform
// colour. At 1 dot per mm, 2 mm right and 1 mm down are 2 and 1 pixels.
TEST(Shadow, OffsetAndColourAtChosenPixels) {
  TfsShadowEffect e;
  e.SetDeltaX(2);
  e.SetDeltaY(1);
  e.SetIntensity(0.5f);
  e.SetBlur(0);
  e.SetColor(0x0000FF);
  TSquare b;
  e.Apply(b, AtDpm(1));
  struct Pixel {
    int32_t x, y;
    TColor32 expected;
  };
  const Pixel pixels[] = {
      {6, 6, 0xFFFFFFFF},                        // the shape stays on top
      {14, 14, 0xFFFFFFFF}, {16, 6, 0x7FFF0000}, // shadow only: right of the square, one row down
      {16, 15, 0x7FFF0000}, {7, 15, 0x7FFF0000},
      {6, 15, 0x00000000}, // left of the shadow, under the square
      {16, 5, 0x00000000}, // above the shadow
      {17, 10, 0x00000000}, {3, 3, 0x00000000},
  };
  for (const Pixel &p : pixels)
    EXPECT_EQ(b.GetPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(Shadow, TwoMillimetresAt150DpiAreTwelvePixels) {
  TfsShadowEffect e;
  e.SetDeltaX(2);
  e.SetDeltaY(0);
  e.SetBlur(0);
  e.SetIntensity(1);
  TSquare b;
  e.Apply(b, AtDpm(Dpm150));
  // The square's last column is 14; its shadow ends at 26.
  EXPECT_EQ(b.GetPixel(26, 10), 0xFF000000u);
  EXPECT_EQ(b.GetPixel(27, 10), 0x00000000u);
  EXPECT_EQ(b.GetPixel(17, 10), 0xFF000000u);
  EXPECT_EQ(b.GetPixel(16, 10), 0x00000000u);
}

TEST(Shadow, IntensityTwoMakesEveryPixelFromHalfCoverageOpaque) {
  TfsShadowEffect e;
  e.SetDeltaX(0);
  e.SetDeltaY(5);
  e.SetBlur(0);
  e.SetIntensity(2);
  TBitmap32 b;
  b.SetSize(4, 10);
  const TColor32 row[] = {0x80FFFFFF, 0x7FFFFFFF, 0x01FFFFFF, 0xFFFFFFFF};
  for (int32_t x = 0; x < 4; ++x)
    b.SetPixel(x, 0, row[x]);
  e.Apply(b, AtDpm(1));
  // 2 x 128 x 256 = 65536 saturates at 65280: alpha 255; 2 x 127 x 256 =
  // 65024: alpha 254; 2 x 1 x 256 = 512: alpha 2.
  EXPECT_EQ(b.GetPixel(0, 5), 0xFF000000u);
  EXPECT_EQ(b.GetPixel(1, 5), 0xFE000000u);
  EXPECT_EQ(b.GetPixel(2, 5), 0x02000000u);
  EXPECT_EQ(b.GetPixel(3, 5), 0xFF000000u);
}

TEST(Shadow, WithoutOffsetOrBlurAnOpaqueShapeStaysAndEdgesGetADarkFringe) {
  TfsShadowEffect e;
  e.SetDeltaX(0);
  e.SetDeltaY(0);
  e.SetBlur(0);
  e.SetIntensity(1);
  TBitmap32 b;
  b.SetSize(3, 1);
  b.SetPixel(0, 0, 0xFF336699);
  b.SetPixel(1, 0, 0x80FFFFFF);
  e.Apply(b, AtDpm(1));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF336699u);
  // White at 128 over black at 128: Ra = 128 + 128 - 64 = 192, k = 341,
  // each channel (341 x (128 x 255 >> 8)) >> 8 = (341 x 127) >> 8 = 169.
  EXPECT_EQ(b.GetPixel(1, 0), 0xC0A9A9A9u);
  EXPECT_EQ(b.GetPixel(2, 0), 0x00000000u);
}

TEST(Shadow, BlurKeepsTheMiddleAndSoftensTheEdge) {
  TfsShadowEffect e;
  e.SetDeltaX(30);
  e.SetDeltaY(0);
  e.SetBlur(3);
  e.SetIntensity(0.5f);
  TBitmap32 b;
  b.SetSize(80, 40);
  b.FillRect(5, 5, 25, 35, 0xFFFFFFFF);
  e.Apply(b, AtDpm(1));
  // Far from the shadow's edges the running means of one weight are that
  // weight.
  EXPECT_EQ(b.GetPixel(45, 20), 0x7F000000u);
  // Across its left edge (x 35) the alpha climbs from 0 to 127.
  int32_t last = -1;
  for (int32_t x = 28; x <= 42; ++x) {
    const int32_t a = AlphaComponent(b.GetPixel(x, 20));
    EXPECT_GE(a, last) << x;
    last = a;
  }
  EXPECT_EQ(AlphaComponent(b.GetPixel(28, 20)), 0);
  EXPECT_GT(AlphaComponent(b.GetPixel(35, 20)), 0);
  EXPECT_LT(AlphaComponent(b.GetPixel(35, 20)), 127);
}

TEST(Shadow, MarginsGrowByOffsetAndBlurAndTwoShadowsAddUp) {
  TfsShadowEffect e; // DeltaX 2, DeltaY 1, Blur 1.5: spread 2.25
  float l = 0, t = 0, r = 0, b = 0;
  e.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 0.25f);
  EXPECT_FLOAT_EQ(t, 1.25f);
  EXPECT_FLOAT_EQ(r, 4.25f);
  EXPECT_FLOAT_EQ(b, 3.25f);
  e.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 0.5f);
  EXPECT_FLOAT_EQ(t, 2.5f);
  EXPECT_FLOAT_EQ(r, 8.5f);
  EXPECT_FLOAT_EQ(b, 6.5f);
  // A large offset to the left: nothing on the right.
  TfsShadowEffect left;
  left.SetDeltaX(-5);
  left.SetBlur(1);
  l = t = r = b = 0;
  left.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 6.5f);
  EXPECT_FLOAT_EQ(r, 0.0f);
}

TEST(Shadow, ValuesNoFileShouldHoldDrawWithTheNearestSoundOnes) {
  struct Case {
    const char *name;
    float deltaX, blur;
    std::array<float, 4> margins; // left, top, right, bottom
  };
  const Case cases[] = {
      // No blur below 0.
      {"negative blur", 0, -3, {0, 0, 0, 1}},
      // Offsets and blur stop at 100 and 50 mm.
      {"far offset", 1.0e9f, 0, {0, 0, 100, 1}},
      {"huge blur", 0, 1.0e9f, {75, 74, 75, 76}},
  };
  for (const Case &c : cases) {
    TfsShadowEffect e;
    e.SetDeltaX(c.deltaX);
    e.SetDeltaY(1);
    e.SetBlur(c.blur);
    std::array<float, 4> m{};
    e.ExtendMargins(m[0], m[1], m[2], m[3]);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(m[size_t(i)], c.margins[size_t(i)]) << c.name << " " << i;
    // It still draws.
    TSquare b;
    e.Apply(b, AtDpm(1));
    EXPECT_EQ(b.GetPixel(6, 6), 0xFFFFFFFFu) << c.name;
    // And it keeps what it was given.
    EXPECT_EQ(e.Blur(), c.blur);
    EXPECT_EQ(e.DeltaX(), c.deltaX);
  }
}

TEST(Shadow, SettersFileTheOldValueForUndoAndUndoSetsItBack) {
  enginetest::FakeShapeDocument document;
  TOwnerShape shape(10, 6, 10, 5);
  shape.SetDocument(&document);
  auto effect = std::make_unique<TfsShadowEffect>();
  TfsShadowEffect &e = *effect;
  shape.AddEffect(std::move(effect));
  document.Forget();
  e.SetDeltaX(3.5f);
  e.SetIntensity(1.25f);
  e.SetColor(0x00FF00);
  ASSERT_EQ(document.Commands.size(), 3u);
  EXPECT_EQ(document.Commands[0]->PropName, "0.DeltaX");
  EXPECT_EQ(document.Commands[0]->Value, "2");
  EXPECT_EQ(document.Commands[1]->PropName, "0.Intensity");
  EXPECT_EQ(document.Commands[1]->Value, "0.699999988079071");
  EXPECT_EQ(document.Commands[2]->PropName, "0.Color");
  EXPECT_EQ(document.Commands[2]->Value, "0");
  document.Recording = false;
  for (size_t i = document.Commands.size(); i-- > 0;)
    EXPECT_TRUE(shape.ExecuteCommand(*document.Commands[i]));
  EXPECT_EQ(e.DeltaX(), 2.0f);
  EXPECT_EQ(e.Intensity(), 0.7f);
  EXPECT_EQ(e.Color(), 0);
  // The margins follow the offset.
  float l = 0, t = 0, r = 0, b = 0;
  e.SetPropertyByName("Blur", "4");
  e.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(r, 8.0f);
}

// ---- frame -----------------------------------------------------------------------------

// A 10 x 6 mm shape drawn at 10 pixels per mm with 5 mm of room: its box is
// the pixels 50..149 x 50..109, a frame 1 mm away runs along 40 and 160
// (columns) and 40 and 120 (rows).
struct FrameCase {
  TOwnerShape Shape{10, 6, 10, 5};
  TBitmap32 Bitmap;
  FrameCase() { Bitmap.SetSize(200, 160); }
  void Run(TfsFrameEffect &e) {
    e.SetOwner(&Shape);
    e.Apply(Bitmap, AtDpm(10));
    e.SetOwner(nullptr);
  }
  TColor32 At(int32_t x, int32_t y) const { return Bitmap.GetPixel(x, y); }
};

TfsFrameEffect &Blue(TfsFrameEffect &e) {
  e.SetFillColor(0xFF0000); // blue as a platform colour
  e.SetFillAlpha(255);
  e.SetFrameColor(0);
  e.SetFrameWidth(0.2f); // 2 pixels, one each side of the path
  e.SetFrameSpacing(1);
  return e;
}

TEST(Frame, SquareCornersFillAndLine) {
  TfsFrameEffect e;
  Blue(e).SetFrameRadius(0);
  FrameCase f;
  f.Bitmap.SetPixel(100, 80, 0xFFFF0000); // the shape's own pixel
  f.Run(e);
  struct Pixel {
    int32_t x, y;
    TColor32 expected;
  };
  const Pixel pixels[] = {
      {100, 80, 0xFFFF0000},                         // the shape stays on top
      {45, 45, 0xFF0000FF},  {155, 115, 0xFF0000FF}, // fill inside the path
      {40, 80, 0xFF000000},  {39, 80, 0xFF000000},   // the line, both sides of x 40
      {40, 40, 0xFF000000},  {159, 119, 0xFF000000}, // the corners
      {100, 40, 0xFF000000}, {100, 119, 0xFF000000}, {37, 80, 0x00000000},
      {37, 37, 0x00000000},  {162, 122, 0x00000000},
  };
  for (const Pixel &p : pixels)
    EXPECT_EQ(f.At(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(Frame, RoundedCorners) {
  TfsFrameEffect e;
  Blue(e).SetFrameRadius(2); // 20 pixels: the arc's centre at (60, 60)
  FrameCase f;
  f.Run(e);
  EXPECT_EQ(f.At(42, 42), 0x00000000u); // cut off by the arc
  EXPECT_EQ(f.At(50, 50), 0xFF0000FFu); // inside it
  EXPECT_EQ(f.At(40, 60), 0xFF000000u); // where the left edge meets the arc
  EXPECT_EQ(f.At(40, 100), 0xFF000000u);
  EXPECT_EQ(AlphaComponent(f.At(46, 46)), 255); // on the arc: (46, 46) is 19.8 from its centre
  EXPECT_EQ(RedComponent(f.At(46, 46)), 0);
}

TEST(Frame, ARadiusBeyondHalfTheSmallerSideIsHalfOfIt) {
  TfsFrameEffect big, half;
  Blue(big).SetFrameRadius(100);
  Blue(half).SetFrameRadius(3);
  FrameCase a, b;
  a.Run(big);
  b.Run(half);
  EXPECT_EQ(effecttest::Values(a.Bitmap), effecttest::Values(b.Bitmap));
  EXPECT_EQ(a.At(41, 41), 0x00000000u);
}

TEST(Frame, NoFillAndNoWidthDrawOnlyAOnePixelOutline) {
  TfsFrameEffect e;
  Blue(e).SetFillAlpha(0);
  e.SetFrameWidth(0);
  FrameCase f;
  f.Run(e);
  EXPECT_EQ(f.At(45, 45), 0x00000000u);
  EXPECT_EQ(f.At(100, 80), 0x00000000u);
  for (int32_t y : {50, 80, 110}) {
    int covered = 0;
    for (int32_t x = 0; x < 200; ++x)
      if (AlphaComponent(f.At(x, y)) != 0) {
        EXPECT_TRUE(std::abs(x - 40) <= 1 || std::abs(x - 160) <= 1) << x << "," << y;
        ++covered;
      }
    EXPECT_GE(covered, 2) << y;
    EXPECT_LE(covered, 4) << y;
  }
}

TEST(Frame, FillAlphaCarriesIntoTheFill) {
  TfsFrameEffect e;
  Blue(e).SetFillAlpha(128);
  FrameCase f;
  f.Run(e);
  EXPECT_EQ(f.At(100, 80), 0x800000FFu);
}

TEST(Frame, MarginsAreRaisedNotAddedUp) {
  TfsFrameEffect e; // width 1, spacing 2: 3.5 mm
  float l = 1, t = 5, r = 0, b = 0;
  e.ExtendMargins(l, t, r, b);
  e.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 3.5f);
  EXPECT_FLOAT_EQ(t, 5.0f);
  EXPECT_FLOAT_EQ(r, 3.5f);
  EXPECT_FLOAT_EQ(b, 3.5f);
  // Nothing below 0, nothing beyond the reach a cache can have.
  TfsFrameEffect inside, far;
  inside.SetFrameSpacing(-5);
  far.SetFrameSpacing(1.0e20f);
  l = t = r = b = 0;
  inside.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 0.0f);
  far.ExtendMargins(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 101.5f);
}

TEST(Frame, KeysReadAndWrittenWithTheFileDefaults) {
  const std::string xml = "<E><ClassName>TfsFrameEffect</ClassName><Enabled>True</Enabled>"
                          "<FillAlpha>200</FillAlpha><FillColor>$00112233</FillColor>"
                          "<FrameColor>$00445566</FrameColor><FrameWidth>.25</FrameWidth>"
                          "<FrameSpacing>-1.5</FrameSpacing><FrameRadius>4</FrameRadius></E>";
  TPlainXml in;
  in.ReadFromString(xml);
  TfsFrameEffect e;
  e.LoadFromXml(*in.Root());
  EXPECT_EQ(e.FillAlpha(), 200);
  EXPECT_EQ(e.FillColor(), 0x112233);
  EXPECT_EQ(e.FrameColor(), 0x445566);
  EXPECT_EQ(e.FrameWidth(), 0.25f);
  EXPECT_EQ(e.FrameSpacing(), -1.5f);
  EXPECT_EQ(e.FrameRadius(), 4.0f);
  TPlainXml out("E");
  e.SaveToXml(*out.Root());
  EXPECT_EQ(Flat(out.WriteToString()), xml);
  // Absent keys read as the file defaults, all 0.
  TPlainXml bare;
  bare.ReadFromString("<E><ClassName>TfsFrameEffect</ClassName></E>");
  e.LoadFromXml(*bare.Root());
  EXPECT_FALSE(e.Enabled());
  EXPECT_EQ(e.FillAlpha(), 0);
  EXPECT_EQ(e.FillColor(), 0);
  EXPECT_EQ(e.FrameWidth(), 0.0f);
  EXPECT_EQ(e.FrameSpacing(), 0.0f);
}

} // namespace
