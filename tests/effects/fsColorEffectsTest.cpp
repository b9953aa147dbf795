/*
 * Checks the colour effects (brightness and contrast, HSL adjustment and sepia) pixel by pixel on
 * small bitmaps built by TPixels, and checks their XML keys. Brightness and contrast work through
 * one lookup table per channel, checked directly as well as through Apply. In every case shown,
 * Apply keeps each pixel's alpha and leaves pixels with alpha 0 untouched. The file tests read
 * with LoadFromXml, call Prepare, write with SaveToXml and compare the flattened text with the
 * input.
 */
#include "effects/fsColorEffects.h"

#include "effects/EffectTestSupport.h"
#include "persist/fsPlainXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using effecttest::Flat;
using effecttest::TPixels;
using effecttest::Values;

// One default device context, passed to every Apply.
const TDeviceContext Context{};

// ---- brightness and contrast ----------------------------------------------------

// A 4 x 4 bitmap through brightness +50 and contrast 1.5. The table, by
// hand: v = round((i - 127) x 1.5 + 177), limited to 0..255, halves to even:
//   0 -> -13.5 -> 0      10 -> 1.5 -> 2      60 -> 76.5 -> 76
//   100 -> 136.5 -> 136  127 -> 177         128 -> 178.5 -> 178
//   150 -> 211.5 -> 212  200 -> 286.5 -> 255  255 -> 255
TEST(BrightContr, AFourByFourBitmapThroughBrightness50AndContrast1_5) {
  const std::vector<TColor32> in = {
      0xFF000000, 0xFF0A0A0A, 0xFF3C3C3C, 0xFF646464, // greys 0, 10, 60, 100
      0xFF7F7F7F, 0xFF808080, 0xFF969696, 0xFFC8C8C8, // 127, 128, 150, 200
      0xFFFFFFFF, 0x80000A3C, 0x40647F80, 0x01C8FF96, // mixed channels, alphas kept
      0x00000A3C, 0x0064C8FF, 0xFF0A3C64, 0xFF96C8FF, // alpha 0: untouched
  };
  const std::vector<TColor32> expected = {
      0xFF000000, 0xFF020202, 0xFF4C4C4C, 0xFF888888, //
      0xFFB1B1B1, 0xFFB2B2B2, 0xFFD4D4D4, 0xFFFFFFFF, //
      0xFFFFFFFF, 0x8000024C, 0x4088B1B2, 0x01FFFFD4, //
      0x00000A3C, 0x0064C8FF, 0xFF024C88, 0xFFD4FFFF, //
  };
  TfsBrightContrEffect e;
  e.SetBrightness(50);
  e.SetContrast(1.5f);
  TPixels b(in, 4);
  e.Apply(b, Context);
  // Each channel goes through the same table: brightness 50 lifts the midpoint from 127 to 177.
  EXPECT_EQ(Values(b), expected);
}

TEST(BrightContr, TablesByTheRule) {
  struct Case {
    const char *name;
    float brightness, contrast;
    std::vector<std::pair<int, int>> entries; // i -> table[i]
  };
  // Contrast 4 at 96 gives (96 - 127) x 4 + 127 = 3 and at 158 gives 251, while 159 reaches 255;
  // brightness -200 at 255 gives 55; contrast -1 at 0 gives 254, and at 255 gives -1, limited to
  // 0.
  const Case cases[] = {
      {"identity", 0, 1, {{0, 0}, {1, 1}, {127, 127}, {200, 200}, {255, 255}}},
      // Contrast 4: up to 95 gives 0, from 159 on 255.
      {"contrast 4", 0, 4, {{95, 0}, {96, 3}, {127, 127}, {158, 251}, {159, 255}}},
      {"brightness -200", -200, 1, {{0, 0}, {200, 0}, {255, 55}}},
      // Contrast 0: everything at 127 plus the brightness.
      {"contrast 0", 10, 0, {{0, 137}, {255, 137}}},
      // A factor no file should hold still gives a table.
      {"contrast -1", 0, -1, {{0, 254}, {127, 127}, {255, 0}}},
  };
  for (const Case &c : cases) {
    TfsBrightContrEffect e;
    e.SetBrightness(c.brightness);
    e.SetContrast(c.contrast);
    // The three tables are equal for these settings, so each entry is checked in all of them.
    for (auto [i, v] : c.entries) {
      EXPECT_EQ(e.RedTable()[size_t(i)], v) << c.name << " " << i;
      EXPECT_EQ(e.GreenTable()[size_t(i)], v) << c.name << " " << i;
      EXPECT_EQ(e.BlueTable()[size_t(i)], v) << c.name << " " << i;
    }
  }
}

TEST(BrightContr, AMissingContrastKeyReadsAsZeroAndTurnsPixelsGrey) {
  TPlainXml xml;
  xml.ReadFromString("<Effect><ClassName>TfsBrightContrEffect</ClassName>"
                     "<Enabled>True</Enabled><Brightness>20</Brightness></Effect>");
  TfsBrightContrEffect e;
  e.LoadFromXml(*xml.Root());
  // Prepare runs after loading and before the pixels go through, as in the file test below.
  e.Prepare();
  // The missing key reads as 0, not as the identity 1.
  EXPECT_EQ(e.Contrast(), 0.0f);
  TPixels b({0xFF102030, 0x80FFFFFF, 0x00123456}, 3);
  e.Apply(b, Context);
  // Contrast 0 makes every table entry 127 + 20 = 147, so both visible pixels take that grey with
  // their alphas kept; the alpha-0 pixel is untouched.
  EXPECT_EQ(Values(b), (std::vector<TColor32>{0xFF939393, 0x80939393, 0x00123456}));
}

// ---- HSL --------------------------------------------------------------------------

TEST(HSLAdjust, PixelsByTheRule) {
  struct Case {
    const char *name;
    float hue, saturation, lightness;
    TColor32 in, out;
  };
  const Case cases[] = {
      {"hue 0.5: red to cyan", 0.5f, 0, 0, 0xFFFF0000, 0xFF00FFFF},
      {"hue 0.5: green to magenta", 0.5f, 0, 0, 0xFF00FF00, 0xFFFF00FF},
      {"nothing changes", 0, 0, 0, 0xFF336699, 0xFF336699},
      // Lightness +0.25 on pure red: L 0.75, S 1: m2 1, m1 0.5.
      {"lighter red", 0, 0, 0.25f, 0xFFFF0000, 0xFFFF8080},
      // Saturation -0.5 on red: S 0.5, L 0.5: m2 0.75, m1 0.25.
      {"half saturated red", 0, -0.5f, 0, 0xFFFF0000, 0xFFBF4040},
      {"alpha kept", 0.5f, 0, 0, 0x40FF0000, 0x4000FFFF},
      {"transparent pixels keep their bits", 0.5f, 0.3f, 0.2f, 0x00FF0000, 0x00FF0000},
  };
  for (const Case &c : cases) {
    TfsHSLAdjustEffect e;
    e.SetHue(c.hue);
    e.SetSaturation(c.saturation);
    e.SetLightness(c.lightness);
    TPixels b({c.in}, 1);
    e.Apply(b, Context);
    EXPECT_EQ(b.GetPixel(0, 0), c.out) << c.name;
    // The function alone gives the same.
    TColor32 p = c.in;
    // Apply skips alpha-0 pixels, so the function is called only where alpha is nonzero, to match
    // it.
    if (p >> 24 != 0)
      e.ColorFunction(p);
    EXPECT_EQ(p, c.out) << c.name;
  }
}

// ---- sepia ------------------------------------------------------------------------------

TEST(Sepia, PixelsByTheRule) {
  struct Case {
    int32_t depth;
    TColor32 in, out;
  };
  const Case cases[] = {
      {35, 0xFFFFFFFF, 0xFFFFFFFF},
      {35, 0xFF000000, 0xFF462300}, // (70, 35, 0)
      // (100, 150, 200): I = (6100 + 26100 + 4200) >> 8 = 142.
      {35, 0xFF6496C8, 0xFFD4B18E},
      {0, 0xFF6496C8, 0xFF8E8E8E},
      {35, 0x7F000000, 0x7F462300},
      {35, 0x00336699, 0x00336699},
      // Depths a file may hold: the channels stay within 0..255.
      {-40, 0xFF6496C8, 0xFF3E668E}, // (142 - 80, 142 - 40, 142)
      {-40, 0xFF000000, 0xFF000000},
      {1000, 0xFF000000, 0xFFFFFF00},
  };
  for (const Case &c : cases) {
    TfsSepiaEffect e;
    e.SetDepth(c.depth);
    TPixels b({c.in}, 1);
    e.Apply(b, Context);
    EXPECT_EQ(b.GetPixel(0, 0), c.out) << c.depth << " " << std::hex << c.in;
  }
}

// ---- files ----------------------------------------------------------------------------------

TEST(ColorEffects, KeysReadAndWrittenWithTheFileDefaults) {
  struct Case {
    std::unique_ptr<TfsEffect> effect;
    const char *xml;
  };
  // The written text must equal the input exactly: the same keys in the same order and the same
  // number text, such as .1 and -12.5; the sepia case without Depth shows the default depth is not
  // written.
  Case cases[] = {
      {std::make_unique<TfsBrightContrEffect>(),
       "<E><ClassName>TfsBrightContrEffect</ClassName><Brightness>-12.5</Brightness>"
       "<Contrast>2.25</Contrast></E>"},
      {std::make_unique<TfsHSLAdjustEffect>(),
       "<E><ClassName>TfsHSLAdjustEffect</ClassName><Enabled>True</Enabled><Hue>.1</Hue>"
       "<Saturation>-.3</Saturation><Lightness>.7</Lightness></E>"},
      {std::make_unique<TfsSepiaEffect>(),
       "<E><ClassName>TfsSepiaEffect</ClassName><Enabled>True</Enabled></E>"},
      {std::make_unique<TfsSepiaEffect>(),
       "<E><ClassName>TfsSepiaEffect</ClassName><Depth>-7</Depth></E>"},
  };
  for (Case &c : cases) {
    TPlainXml in;
    in.ReadFromString(c.xml);
    c.effect->LoadFromXml(*in.Root());
    c.effect->Prepare();
    TPlainXml out("E");
    c.effect->SaveToXml(*out.Root());
    // Flat drops the declaration, line breaks and indentation, so the output compares with the
    // one-line input.
    EXPECT_EQ(Flat(out.WriteToString()), c.xml);
  }
}

} // namespace
