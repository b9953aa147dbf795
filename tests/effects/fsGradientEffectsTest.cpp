#include "effects/fsGradientEffects.h"
#include "effects/EffectTestSupport.h"
#include "effects/fsTextureEffects.h"
#include "persist/fsPlainXml.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using effecttest::Flat;
using effecttest::TOwnerShape;
using effecttest::TPixels;
using effecttest::TPlain;
using effecttest::Values;

TDeviceContext AtDpm(float dpm) {
  TDeviceContext c;
  c.DestDpm = dpm;
  return c;
}

// An opaque w x h bitmap of one colour.
class TOpaque : public TPlain {
public:
  TOpaque(int32_t w, int32_t h, TColor32 c = 0xFF808080) : TPlain(w, h, c) {}
};

std::unique_ptr<TfsGradientEffect> Gradient(TColor32 c1, TColor32 c2, int32_t direction,
                                            int32_t fill = 0) {
  auto g = std::make_unique<TfsGradientEffect>();
  g->SetColor1(c1);
  g->SetColor2(c2);
  g->SetDirection(direction);
  g->SetFillMethod(fill);
  return g;
}

constexpr TColor32 Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF, Black = 0xFF000000;

// ---- gradient geometry and palettes ---------------------------------------------------

TEST(Gradient, WhiteToBlackOver256ColumnsGivesGrey255MinusX) {
  auto g = Gradient(White, Black, 0);
  TOpaque b(256, 3);
  g->Apply(b, AtDpm(1));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 256; ++x)
      ASSERT_EQ(b.GetPixel(x, y), GreyColor(255 - x)) << x << "," << y;
}

// Red to blue over 11 pixels. The ramp takes the table entries round(k x
// 255 / 10): 0, 26, 51, ..., 128 in the middle, 255 at the end. Entry 128 is
// round(0.498 x 255) = 127 red and round(0.502 x 255) = 128 blue.
TEST(Gradient, EndColoursAndMiddleByDirection) {
  struct Case {
    const char *name;
    int32_t direction, fill;
    struct Pixel {
      int32_t x, y;
      TColor32 c;
    } pixels[3];
  };
  const Case cases[] = {
      {"horizontal", 0, 0, {{0, 4, Red}, {10, 4, Blue}, {5, 4, 0xFF7F0080}}},
      {"vertical", 1, 0, {{4, 0, Red}, {4, 10, Blue}, {4, 5, 0xFF7F0080}}},
      // Back and forth: Col1 at both ends, entry 254 (1, 0, 254) in the
      // middle.
      {"col1-col2-col1", 0, 2, {{0, 4, Red}, {10, 4, Red}, {5, 4, 0xFF0100FE}}},
      // Entry 128 of the reversed table is 127 of the palette: (128, 0, 127).
      {"col2 to col1", 0, 1, {{0, 4, Blue}, {10, 4, Red}, {5, 4, 0xFF80007F}}},
      // From the centre: Col1 there, Col2 at the corners (a ramp of 6).
      {"from center", 8, 0, {{5, 5, Red}, {0, 0, Blue}, {10, 10, Blue}}},
      // Diagonal: a ramp of 22 over X + Y; (10, 10) takes entry
      // round(20 x 255 / 21) = 243: (12, 0, 243); (10, 0) entry
      // round(10 x 255 / 21) = 121: (134, 0, 121).
      {"diagonal up", 2, 0, {{0, 0, Red}, {10, 10, 0xFF0C00F3}, {10, 0, 0xFF860079}}},
      {"from left top", 4, 0, {{0, 0, Red}, {10, 3, Blue}, {3, 10, Blue}}},
      {"from right bottom", 7, 0, {{10, 10, Red}, {0, 7, Blue}, {7, 0, Blue}}},
  };
  for (const Case &c : cases) {
    auto g = Gradient(Red, Blue, c.direction, c.fill);
    TOpaque b(11, 11);
    g->Apply(b, AtDpm(1));
    for (const auto &p : c.pixels)
      EXPECT_EQ(b.GetPixel(p.x, p.y), p.c) << c.name << " (" << p.x << "," << p.y << ")";
  }
}

TEST(Gradient, ADirectionWithoutANamePaintsTheFirstColour) {
  auto g = Gradient(Red, Blue, 42);
  TOpaque b(5, 5);
  g->Apply(b, AtDpm(1));
  EXPECT_EQ(Values(b), std::vector<TColor32>(25, Red));
}

TEST(Gradient, ReplaceAlphaKeepsEdgesAndAnyMakesThemFull) {
  TPixels a({0xFF000000, 0x80123456, 0x00FFFFFF}, 3), b({0xFF000000, 0x80123456, 0x00FFFFFF}, 3);
  auto g = Gradient(0xFF336699, 0xFF336699, 0);
  g->Apply(a, AtDpm(1));
  EXPECT_EQ(Values(a), (std::vector<TColor32>{0xFF336699, 0x80336699, 0x00FFFFFF}));
  g->SetReplace(4);
  g->Apply(b, AtDpm(1));
  EXPECT_EQ(Values(b), (std::vector<TColor32>{0xFF336699, 0xFF336699, 0x00FFFFFF}));
}

TEST(Gradient, ASourceLaterInTheChainLeavesTheBitmap) {
  TOwnerShape shape(2, 1, 1, 0);
  auto g = Gradient(Red, Blue, 0);
  TfsGradientEffect &effect = *g;
  shape.AddEffect(std::move(g));
  shape.AddEffect(std::make_unique<TfsAlphaToColorEffect>());
  effect.SetSource(1);
  TOpaque b(4, 2, 0xFF00FF00);
  effect.Apply(b, AtDpm(1));
  EXPECT_EQ(Values(b), std::vector<TColor32>(8, 0xFF00FF00));
  // The shape's own painting as the source: the gradient shows.
  effect.SetSource(-1);
  shape.PostProcess(b, AtDpm(1));
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF010101u); // then alpha to colour: covered is (near) black
}

TEST(Gradient, PalettesFromPresetsStopsAndTables) {
  struct Case {
    const char *name;
    const char *xml;
    std::vector<std::pair<int, TColor32>> entries;
  };
  const Case cases[] = {
      {"early sunset",
       "<PaletteMethod>1</PaletteMethod><Preset>EarlySunset</Preset>",
       {{0, 0xFF000082}, {255, 0xFFFF7E00}}},
      // The computed rainbow: violet at 380 nm with intensity 0.3,
      // 255 x 0.3^0.8 = 97.3; entry 128 at 580.8 nm: green
      // 255 x 0.988^0.8 = 252.5; entry 255 at 780 nm: red at 0.3.
      {"rainbow",
       "<PaletteMethod>1</PaletteMethod><Preset>Rainbow</Preset>",
       {{0, 0xFF610061}, {64, 0xFF00D7FF}, {128, 0xFFFFFD00}, {255, 0xFF610000}}},
      // Stops red at 0, blue at 1: the two-colour ramp.
      {"two stops",
       "<PaletteMethod>2</PaletteMethod><ColorStops><Stop><Color>$FFFF0000</Color>"
       "</Stop><Stop><Color>$FF0000FF</Color><Position>1</Position></Stop>"
       "</ColorStops>",
       {{0, Red}, {128, 0xFF7F0080}, {255, Blue}}},
      // Three stops, the middle one at 0.5: entry 127 (h = 0.498) is between
      // red and green, 128 past green.
      {"three stops",
       "<PaletteMethod>2</PaletteMethod><ColorStops><Stop><Color>$FFFF0000</Color></Stop>"
       "<Stop><Color>$FF00FF00</Color><Position>.5</Position></Stop><Stop><Color>$FF0000FF"
       "</Color><Position>1</Position></Stop></ColorStops>",
       {{0, Red}, {127, 0xFF01FE00}, {255, Blue}}},
      // One stop is no palette: the two colours.
      {"one stop",
       "<PaletteMethod>2</PaletteMethod><ColorStops><Stop><Color>$FF00FF00</Color></Stop>"
       "</ColorStops>",
       {{0, White}, {255, Black}}},
      {"no stops", "<PaletteMethod>2</PaletteMethod>", {{0, White}, {255, Black}}},
      {"unknown preset",
       "<PaletteMethod>1</PaletteMethod><Preset>Sunrise</Preset>",
       {{0, White}, {255, Black}}},
      // An explicit table of three entries goes on in its last one.
      {"short table",
       "<PaletteMethod>3</PaletteMethod><Palette><C>$FF010203</C><C>$80040506</C>"
       "<C>$FF070809</C></Palette>",
       {{0, 0xFF010203}, {1, 0x80040506}, {2, 0xFF070809}, {255, 0xFF070809}}},
      // A method without a name: the two colours.
      {"method 7", "<PaletteMethod>7</PaletteMethod>", {{0, White}, {255, Black}}},
  };
  for (const Case &c : cases) {
    TPlainXml xml;
    xml.ReadFromString(std::string("<E><ClassName>TfsGradientEffect</ClassName>"
                                   "<Color1>$FFFFFFFF</Color1><Color2>$FF000000</Color2>") +
                       c.xml + "</E>");
    TfsGradientEffect g;
    g.LoadFromXml(*xml.Root());
    g.Prepare();
    const auto &table = g.ColorTable();
    for (auto [i, color] : c.entries)
      EXPECT_EQ(table[size_t(i)], color) << c.name << " " << i;
  }
}

TEST(Gradient, StopsGoBeforeTheFirstLargerPosition) {
  TfsColorStopList list;
  list.Add(0.5, 1);
  list.Add(0.2, 2);
  list.Add(0.5, 3);
  list.Add(0.9, 4);
  list.Add(0.0, 5);
  std::vector<TColor32> order;
  for (const TfsColorStop &s : list.Items())
    order.push_back(s.Color);
  EXPECT_EQ(order, (std::vector<TColor32>{5, 2, 1, 3, 4}));
}

TEST(Gradient, PresetStopsAreTheTablesOf24Names) {
  EXPECT_EQ(TfsGradientEffect::PresetNames().size(), 24u);
  EXPECT_EQ(TfsGradientEffect::PresetNames()[15], "Rainbow");
  EXPECT_TRUE(TfsGradientEffect::PresetStops(15).empty());
  const std::vector<TfsColorStop> brass = TfsGradientEffect::PresetStops(19);
  ASSERT_EQ(brass.size(), 8u);
  EXPECT_EQ(brass[1].Position, 0.14);
  EXPECT_EQ(brass[1].Color, 0xFFFDA600u);
  EXPECT_EQ(TfsGradientEffect::PresetStops(23).back().Color, 0xFF0046FEu);
  EXPECT_TRUE(TfsGradientEffect::PresetStops(24).empty());
}

// Names as the file spells them come back as they were, known or not.
TEST(Gradient, NamedKeysWriteBackWhatWasRead) {
  const std::string xml =
      "<E><ClassName>TfsGradientEffect</ClassName><Replace>3</Replace><Color1>$FFFFFFFF</Color1>"
      "<Color2>$FF000000</Color2><Direction>Sideways</Direction><FillMethod>col2 to col1"
      "</FillMethod><PaletteMethod>1</PaletteMethod><Preset>fire</Preset></E>";
  TPlainXml in;
  in.ReadFromString(xml);
  TfsGradientEffect g;
  g.LoadFromXml(*in.Root());
  EXPECT_EQ(g.Direction(), 0); // unknown text keeps the value
  EXPECT_EQ(g.FillMethod(), 1);
  EXPECT_EQ(g.Preset(), 8);
  TPlainXml out("E");
  g.SaveToXml(*out.Root());
  EXPECT_EQ(Flat(out.WriteToString()), xml);
  // A value set afterwards is written by its name.
  g.SetDirection(3);
  g.SetFillMethod(0);
  TPlainXml again("E");
  g.SaveToXml(*again.Root());
  const std::string text = Flat(again.WriteToString());
  EXPECT_NE(text.find("<Direction>DiagonalDown</Direction>"), std::string::npos);
  EXPECT_EQ(text.find("FillMethod"), std::string::npos);
}

// ---- alpha to colour --------------------------------------------------------------------

TEST(AlphaToColor, CoverageBecomesGrey) {
  TPixels b({0xFF123456, 0x00123456, 0x80FFFFFF, 0x40000000}, 4);
  TfsAlphaToColorEffect e;
  e.Apply(b, AtDpm(1));
  // The value form of ColorMix(black, white, a): (255 x 256 - 255 x a +
  // 128) >> 8 per colour lane, which at full coverage is (255 + 128) >> 8 =
  // 1, not quite black.
  EXPECT_EQ(Values(b), (std::vector<TColor32>{0xFF010101, White, 0xFF808080, 0xFFBFBFBF}));
}

// ---- texture -------------------------------------------------------------------------------

// Opaque random pixels.
class TPicture : public TBitmap32 {
public:
  TPicture(int32_t w, int32_t h, uint32_t seed) {
    testsupport::SeededRandom rnd(seed);
    SetSize(w, h);
    for (size_t i = 0; i < PixelCount(); ++i)
      Bits()[i] = rnd.Word() | 0xFF000000u;
  }
};

// The texture effect on a shape 60 x 20 mm with no margins, so that the
// tiling starts at the bitmap's corner.
struct TextureCase {
  TOwnerShape Shape{60, 20, 1, 0};
  TfsTextureEffect *Effect;
  TextureCase() {
    auto owned = std::make_unique<TfsTextureEffect>();
    Effect = owned.get();
    Shape.AddEffect(std::move(owned));
  }
  std::unique_ptr<TBitmap32> Run(int32_t w, int32_t h, float dpm) {
    auto b = std::make_unique<TOpaque>(w, h);
    Effect->Apply(*b, AtDpm(dpm));
    return b;
  }
};

constexpr float Dpm300 = 2 * Dpm150;

TEST(Texture, APicture150WideAt150DpiRepeatsEvery300PixelsAt300Dpi) {
  TextureCase t;
  const TPicture picture(150, 150, 11);
  t.Effect->Texture().SetBitmap(&picture);
  // 700 x 200 pixels hold a whole 300 x 300 tile; 700 x 40 do not, and are
  // drawn placement by placement: the same pixels.
  const auto whole = t.Run(700, 200, Dpm300), clipped = t.Run(700, 40, Dpm300);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 700; ++x) {
      ASSERT_EQ(clipped->GetPixel(x, y), whole->GetPixel(x, y)) << x << "," << y;
      if (x < 400) {
        ASSERT_EQ(whole->GetPixel(x, y), whole->GetPixel(x + 300, y)) << x << "," << y;
      }
    }
  EXPECT_NE(whole->GetPixel(0, 0), whole->GetPixel(150, 0));
  EXPECT_NE(whole->GetPixel(0, 0), whole->GetPixel(0, 150));
}

TEST(Texture, OffsetsMoveTheTiling) {
  TextureCase t;
  const TPicture picture(150, 150, 12);
  t.Effect->Texture().SetBitmap(&picture);
  const auto plain = t.Run(400, 20, Dpm300);
  // 1 mm at 300 dpi: round(11.81) = 12 pixels to the right.
  t.Effect->SetOffsetX(1);
  const auto moved = t.Run(400, 20, Dpm300);
  for (int32_t x = 0; x + 12 < 400; ++x)
    ASSERT_EQ(moved->GetPixel(x + 12, 5), plain->GetPixel(x, 5)) << x;
}

TEST(Texture, StretchedOverTheShapeInsteadOfTiled) {
  TextureCase t;
  const TPicture picture(30, 10, 13);
  t.Effect->Texture().SetBitmap(&picture);
  t.Effect->SetTiled(false);
  // The shape at 4 pixels per mm: the picture stretched over 240 x 80.
  const auto b = t.Run(240, 80, 4);
  TBitmap32 expected;
  expected.SetSize(240, 80);
  TransferStretched(expected, expected.BoundsRect(), expected.BoundsRect(), picture,
                    picture.BoundsRect(), sfLinear, dmOpaque, {});
  EXPECT_EQ(Values(*b), Values(expected));
}

TEST(Texture, WithoutAPictureOrAResolutionNothingIsDrawn) {
  TextureCase t;
  const TOpaque untouched(50, 20);
  EXPECT_EQ(Values(*t.Run(50, 20, Dpm300)), Values(untouched));
  const TPicture picture(10, 10, 14);
  t.Effect->Texture().SetBitmap(&picture);
  for (float dpm : {0.0f, -5.905512f, 1.0e-30f}) {
    t.Effect->SetRenderDpm(dpm);
    EXPECT_EQ(Values(*t.Run(50, 20, Dpm300)), Values(untouched)) << dpm;
  }
}

TEST(Texture, ReplacementBySourceChannel) {
  TextureCase t;
  TBitmap32 picture;
  picture.SetSize(2, 2);
  picture.FillAll(0xFF204060);
  t.Effect->Texture().SetBitmap(&picture);
  t.Effect->SetReplace(0); // red as the weight
  TPixels b({0xFFFF0000, 0xFF000000, 0x80FF0000, 0x00FF0000}, 4);
  t.Effect->Apply(b, AtDpm(Dpm150));
  // Full red: the texture colour; no red: the pixel stays; half alpha:
  // coverage 128 gives alpha (255 x 128) div 255; alpha 0: stays.
  EXPECT_EQ(Values(b), (std::vector<TColor32>{0xFF204060, 0xFF000000, 0x80204060, 0x00FF0000}));
}

} // namespace
