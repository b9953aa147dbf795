/*
 * Checks the standard effect classes as a whole: which ones the registry lists and in what order,
 * the values each takes when created, and how effects survive a load, render and save cycle. A
 * namespace-scope object registers the shape and effect classes before the tests run. The tests
 * then build pages from XML text through `Load`, draw them through `Render`, and write them back
 * through `Save`. Saved and source text are compared only through `EffectElements`, so the layout
 * of the page and shape keys may differ while every `<Effect>` element must match exactly.
 * Out-of-range values read from a file must still draw and must be written back unchanged.
 */
#include "effects/fsStandardEffects.h"

#include "effects/EffectTestSupport.h"
#include "effects/fsColorEffects.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsShadowEffects.h"
#include "effects/fsTextureEffects.h"
#include "engine/fsPage.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Its constructor registers the standard shapes and then the standard effects; later lookups by
// class name need both.
struct Registered {
  Registered() {
    RegisterStandardShapes();
    RegisterStandardEffects();
  }
};
// Built during the program's static initialisation, so the classes are registered before any test
// calls `CreateEffect` or `CreateFromXml`.
const Registered registered;

// A page as files hold it: one rectangle carrying one effect of every class
// of the colour, shadow, frame, gradient and texture families, every setting away from its file
// default, and three gradients for the palette methods that write more than keys (a preset, colour
// stops, an explicit table). The texture's picture is a 2 x 2 PNG (red, green / blue, yellow)
// embedded as Base64.
constexpr const char *EveryEffectPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Page>
  <ClassName>TfsPage</ClassName>
  <DocWidth>60</DocWidth>
  <DocHeight>40</DocHeight>
  <Shape Index="1">
    <ClassName>TfsRectangleShape</ClassName>
    <DocLeft>10</DocLeft>
    <DocTop>8</DocTop>
    <DocWidth>30</DocWidth>
    <DocHeight>20</DocHeight>
    <FillAlpha>255</FillAlpha>
    <FillColor>$000080FF</FillColor>
    <UseFill>True</UseFill>
    <Effect Index="1">
      <ClassName>TfsBrightContrEffect</ClassName>
      <Enabled>True</Enabled>
      <Brightness>50</Brightness>
      <Contrast>1.5</Contrast>
    </Effect>
    <Effect Index="2">
      <ClassName>TfsHSLAdjustEffect</ClassName>
      <Enabled>True</Enabled>
      <Hue>.5</Hue>
      <Saturation>-.25</Saturation>
      <Lightness>.125</Lightness>
    </Effect>
    <Effect Index="3">
      <ClassName>TfsSepiaEffect</ClassName>
      <Depth>35</Depth>
    </Effect>
    <Effect Index="4">
      <ClassName>TfsShadowEffect</ClassName>
      <Enabled>True</Enabled>
      <DeltaX>2</DeltaX>
      <DeltaY>1</DeltaY>
      <Intensity>.7</Intensity>
      <Blur>1.5</Blur>
      <Color>$00800000</Color>
    </Effect>
    <Effect Index="5">
      <ClassName>TfsFrameEffect</ClassName>
      <Enabled>True</Enabled>
      <FillAlpha>128</FillAlpha>
      <FillColor>$00FFFFFF</FillColor>
      <FrameColor>$00004000</FrameColor>
      <FrameWidth>.5</FrameWidth>
      <FrameSpacing>2</FrameSpacing>
      <FrameRadius>3</FrameRadius>
    </Effect>
    <Effect Index="6">
      <ClassName>TfsGradientEffect</ClassName>
      <Source>-1</Source>
      <Replace>3</Replace>
      <Color1>$FFFFFFFF</Color1>
      <Color2>$80000000</Color2>
      <Direction>FromCenter</Direction>
      <FillMethod>Col1-Col2-Col1</FillMethod>
    </Effect>
    <Effect Index="7">
      <ClassName>TfsGradientEffect</ClassName>
      <Replace>4</Replace>
      <Color1>$FFFFFFFF</Color1>
      <Color2>$FF000000</Color2>
      <Direction>DiagonalDown</Direction>
      <PaletteMethod>1</PaletteMethod>
      <Preset>Rainbow</Preset>
    </Effect>
    <Effect Index="8">
      <ClassName>TfsGradientEffect</ClassName>
      <Source>0</Source>
      <Replace>1</Replace>
      <Color1>$FFFFFFFF</Color1>
      <Color2>$FF000000</Color2>
      <FillMethod>Col2 to Col1</FillMethod>
      <PaletteMethod>2</PaletteMethod>
      <ColorStops>
        <Stop>
          <Color>$FFFF0000</Color>
        </Stop>
        <Stop>
          <Color>$FF00FF00</Color>
          <Position>.25</Position>
        </Stop>
        <Stop>
          <Color>$FF0000FF</Color>
          <Position>1</Position>
        </Stop>
      </ColorStops>
    </Effect>
    <Effect Index="9">
      <ClassName>TfsGradientEffect</ClassName>
      <Replace>3</Replace>
      <Color1>$FFFFFFFF</Color1>
      <Color2>$FF000000</Color2>
      <Direction>Vertical</Direction>
      <PaletteMethod>3</PaletteMethod>
      <Palette>
@PALETTE@      </Palette>
    </Effect>
    <Effect Index="10">
      <ClassName>TfsAlphaToColorEffect</ClassName>
    </Effect>
    <Effect Index="11">
      <ClassName>TfsTextureEffect</ClassName>
      <Enabled>True</Enabled>
      <Replace>2</Replace>
      <OffsetX>1.5</OffsetX>
      <OffsetY>-2</OffsetY>
      <RenderDpm>11.811</RenderDpm>
      <Tiled>True</Tiled>
      <Texture>
        <ClassName>TfsBitmapResource</ClassName>
        <Data>
          <Size>77</Size>
          <Filter>Base64</Filter>
          <Buffer>iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFElEQVR42mP4z8DAAMIM////ZwAAHu8E/HMcU8wAAAAASUVORK5CYII=</Buffer>
        </Data>
        <FileName>.png</FileName>
        <Storage>Embedded</Storage>
      </Texture>
    </Effect>
  </Shape>
</Page>
)";

// The explicit table of effect 9: a grey ramp from white to black.
std::string PageText() {
  // Fills the 256-entry table of effect 9 with a grey ramp: i = 0 writes $FFFFFFFF and i = 255
  // writes $FF000000, each channel being 255 - i in two hex digits.
  std::string palette;
  for (int i = 0; i < 256; ++i) {
    char line[64];
    // Each line holds 8 spaces, `<C>`, `$FF`, six hex digits, `</C>` and a newline, 25 characters
    // in all, so the 64-byte buffer never truncates.
    std::snprintf(line, sizeof line, "        <C>$FF%02X%02X%02X</C>\n", 255 - i, 255 - i, 255 - i);
    palette += line;
  }
  std::string page = EveryEffectPage;
  // The 9 is the length of "@PALETTE@". The marker stands at the start of the line holding
  // `</Palette>`, so the table's last newline leaves that closing tag on its own indented line.
  page.replace(page.find("@PALETTE@"), 9, palette);
  return page;
}

// Parses the text and builds the shape described by the root element, which is the `TfsPage`
// itself; its child shapes and effects come from the nested elements.
std::unique_ptr<TfsShape> Load(const std::string &text) {
  TPlainXml xml;
  xml.ReadFromString(text);
  return TfsShape::CreateFromXml(xml.Root());
}

// The <Effect> elements of a page's XML text, each on one line.
std::vector<std::string> EffectElements(const std::string &text) {
  // Flattening first puts each element on one line, so two texts with different layouts compare
  // equal when their contents match.
  const std::string flat = effecttest::Flat(text);
  std::vector<std::string> out;
  // Searching for "<Effect " with a trailing space finds only opening tags that carry attributes,
  // such as Index, and never the closing tags.
  for (size_t at = flat.find("<Effect "); at != std::string::npos;
       at = flat.find("<Effect ", at + 1)) {
    const size_t end = flat.find("</Effect>", at);
    // The 9 added to `end` is the length of "</Effect>", so each substring runs from the opening
    // tag through its closing tag.
    out.push_back(flat.substr(at, end + 9 - at));
  }
  return out;
}

// Writes the page under a root named "Page", matching the root of the source texts.
std::string Save(TfsShape &page) {
  TPlainXml out("Page");
  page.SaveToXml(*out.Root());
  return out.WriteToString();
}

// The 60 x 40 mm page at 8 dots per mm needs a 480 x 320 bitmap, which is painted white first. The
// bitmap is thrown away afterwards, because the tests only need every effect's drawing code to run
// for the chosen device type.
void Render(TfsShape &page, TDeviceType type = dtPrinter) {
  constexpr float Dpm = 8;
  TBitmap32 bitmap;
  bitmap.SetSize(int32_t(60 * Dpm), int32_t(40 * Dpm));
  bitmap.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  context.DeviceType = type;
  // Setting the cache and destination resolution equal avoids any rescaling between the cached
  // image and the output.
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(page, bitmap, FloatRect(0, 0, 60, 40), context, true);
}

// ---- registry ---------------------------------------------------------------

TEST(EffectClasses, VisibleClassesAndTheirNamesInPanelOrder) {
  // The display name and class name of each standard effect, in the order the registry is expected
  // to list them.
  const std::vector<TEffectClassItem> expected = {
      {"Brightness/Contrast", "TfsBrightContrEffect"},
      {"HSL Adjustment", "TfsHSLAdjustEffect"},
      {"Sepia", "TfsSepiaEffect"},
      {"Shadow", "TfsShadowEffect"},
      {"Frame", "TfsFrameEffect"},
      {"Gradient", "TfsGradientEffect"},
      {"AlphaToColor", "TfsAlphaToColorEffect"},
      {"Texture", "TfsTextureEffect"},
      {"Mask", "TfsMaskEffect"},
  };
  // Another registration changes nothing.
  RegisterStandardEffects();
  std::vector<TEffectClassItem> listed;
  // `rfind(prefix, 0) == 0` is a starts-with test. It keeps only the "Tfs" classes, so any other
  // registered effects do not shift the expected order.
  for (const TEffectClassItem &item : ListEffectClasses())
    if (item.ClassName.rfind("Tfs", 0) == 0)
      listed.push_back(item);
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i].DisplayName, expected[i].DisplayName) << i;
    EXPECT_EQ(listed[i].ClassName, expected[i].ClassName) << i;
    // Creating an effect by each listed name must give back an object that reports that same class
    // name.
    EXPECT_EQ(CreateEffect(expected[i].ClassName)->ClassName(), expected[i].ClassName) << i;
  }
}

TEST(EffectClasses, TheAbstractBasesAreNotRegistered) {
  // An unregistered name does not give a null pointer: `CreateEffect` falls back to a plain
  // `TfsEffect`, whose class name shows that none of these bases can be made by name.
  for (const char *name : {"TfsColorLUTEffect", "TfsColorFunctionEffect", "TfsReplacementEffect"})
    EXPECT_EQ(CreateEffect(name)->ClassName(), "TfsEffect") << name;
}

// ---- creation defaults ----------------------------------------------------------

TEST(EffectDefaults, NewEffectsCarryTheirCreationValues) {
  TfsBrightContrEffect bc;
  EXPECT_EQ(bc.Brightness(), 0.0f);
  EXPECT_EQ(bc.Contrast(), 1.0f);
  TfsHSLAdjustEffect hsl;
  EXPECT_EQ(hsl.Hue(), 0.0f);
  EXPECT_EQ(hsl.Saturation(), 0.0f);
  EXPECT_EQ(hsl.Lightness(), 0.0f);
  // The sepia effect is the one colour effect whose creation value (35) is not zero.
  EXPECT_EQ(TfsSepiaEffect().Depth(), 35);
  TfsShadowEffect shadow;
  EXPECT_EQ(shadow.DeltaX(), 2.0f);
  EXPECT_EQ(shadow.DeltaY(), 1.0f);
  EXPECT_EQ(shadow.Intensity(), 0.7f);
  EXPECT_EQ(shadow.Blur(), 1.5f);
  EXPECT_EQ(shadow.Color(), 0);
  TfsFrameEffect frame;
  EXPECT_EQ(frame.FillAlpha(), 255);
  EXPECT_EQ(frame.FillColor(), 0xFFFFFF);
  EXPECT_EQ(frame.FrameWidth(), 1.0f);
  EXPECT_EQ(frame.FrameRadius(), 0.0f);
  EXPECT_EQ(frame.FrameSpacing(), 2.0f);
  EXPECT_EQ(frame.FrameColor(), 0);
  TfsGradientEffect gradient;
  EXPECT_EQ(gradient.Replace(), 3);
  EXPECT_EQ(gradient.Color1(), 0xFFFFFFFFu);
  EXPECT_EQ(gradient.Color2(), 0xFF000000u);
  EXPECT_EQ(gradient.Direction(), 0);
  EXPECT_EQ(gradient.FillMethod(), 0);
  EXPECT_EQ(gradient.PaletteMethod(), 0);
  EXPECT_EQ(gradient.Preset(), 0);
  EXPECT_EQ(gradient.ColorStops().Count(), 0);
  TfsTextureEffect texture;
  EXPECT_EQ(texture.Replace(), 3);
  EXPECT_EQ(texture.OffsetX(), 0.0f);
  EXPECT_EQ(texture.OffsetY(), 0.0f);
  EXPECT_EQ(texture.RenderDpm(), 5.905512f);
  EXPECT_TRUE(texture.Tiled());
  // Checks the settings shared through the base class: every new effect is enabled and has Source
  // -2.
  for (TfsEffect *e :
       std::initializer_list<TfsEffect *>{&bc, &hsl, &shadow, &frame, &gradient, &texture}) {
    EXPECT_TRUE(e->Enabled()) << e->ClassName();
    EXPECT_EQ(e->Source(), -2) << e->ClassName();
  }
}

// A new effect saved alone writes what differs from the file defaults.
TEST(EffectDefaults, ANewEffectWritesTheValuesThatDifferFromTheFileDefaults) {
  struct Case {
    std::unique_ptr<TfsEffect> effect;
    const char *keys;
  };
  // Only keys whose values differ from the file defaults appear. For example, the shadow omits
  // Color because 0 is its file default, and the frame omits FrameColor and FrameRadius for the
  // same reason.
  Case cases[] = {
      {std::make_unique<TfsBrightContrEffect>(),
       "ClassName=TfsBrightContrEffect Enabled=True Contrast=1"},
      {std::make_unique<TfsHSLAdjustEffect>(), "ClassName=TfsHSLAdjustEffect Enabled=True"},
      {std::make_unique<TfsSepiaEffect>(), "ClassName=TfsSepiaEffect Enabled=True Depth=35"},
      {std::make_unique<TfsShadowEffect>(),
       "ClassName=TfsShadowEffect Enabled=True DeltaX=2 DeltaY=1 Intensity=.7 Blur=1.5"},
      {std::make_unique<TfsFrameEffect>(),
       "ClassName=TfsFrameEffect Enabled=True FillAlpha=255 FillColor=$00FFFFFF FrameWidth=1 "
       "FrameSpacing=2"},
      {std::make_unique<TfsGradientEffect>(),
       "ClassName=TfsGradientEffect Enabled=True Replace=3 Color1=$FFFFFFFF Color2=$FF000000"},
      {std::make_unique<TfsAlphaToColorEffect>(), "ClassName=TfsAlphaToColorEffect Enabled=True"},
      {std::make_unique<TfsTextureEffect>(),
       "ClassName=TfsTextureEffect Enabled=True Replace=3 RenderDpm=5.90551 Tiled=True "
       "Texture="},
  };
  for (Case &c : cases) {
    TPlainXml xml("effect");
    c.effect->SaveToXml(*xml.Root());
    std::string keys;
    for (int i = 0; i < xml.Root()->ChildCount(); ++i) {
      const TXmlNode &k = *xml.Root()->Child(i);
      // A key with more than one child element, such as the texture's nested resource, contributes
      // an empty value; that is why the texture case ends in "Texture=".
      keys += (keys.empty() ? "" : " ") + k.Name() + "=" + (k.ChildCount() > 1 ? "" : k.Text());
    }
    EXPECT_EQ(keys, c.keys);
  }
}

// ---- persistence ---------------------------------------------------------------

TEST(EffectFiles, APageWithEveryEffectLoadsRendersAndSavesBackByteForByte) {
  const std::string text = PageText();
  std::unique_ptr<TfsShape> page = Load(text);
  // The page holds exactly one shape, the rectangle, and that rectangle must be an effect shape to
  // carry the effects.
  ASSERT_EQ(page->ShapeCount(), 1);
  auto *shape = dynamic_cast<TfsEffectShape *>(page->GetShape(0));
  ASSERT_NE(shape, nullptr);
  const char *classes[] = {"TfsBrightContrEffect",  "TfsHSLAdjustEffect", "TfsSepiaEffect",
                           "TfsShadowEffect",       "TfsFrameEffect",     "TfsGradientEffect",
                           "TfsGradientEffect",     "TfsGradientEffect",  "TfsGradientEffect",
                           "TfsAlphaToColorEffect", "TfsTextureEffect"};
  // Eleven effects: three colour effects, shadow, frame, four gradients (gradient, preset, colour
  // stops, explicit table), alpha-to-colour and texture, in file order.
  ASSERT_EQ(shape->EffectCount(), 11);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(shape->Effects(i)->ClassName(), classes[i]) << i;
  // Drawing for both screen and printer covers each device type's drawing code with every effect
  // present.
  Render(*page, dtScreen);
  Render(*page, dtPrinter);
  // The program writes the shape's own keys in its order and a compact
  // layout; the effects come out as the text holds them, and what the
  // program wrote comes back byte for byte.
  const std::string saved = Save(*page);
  // Only the effect elements are compared with the source, since the shape's own keys come out in
  // the program's order and layout.
  EXPECT_EQ(EffectElements(saved), EffectElements(text));
  std::unique_ptr<TfsShape> again = Load(saved);
  Render(*again);
  // A second load and save must reproduce the first save exactly. This shows that nothing read
  // from the file is lost or rewritten on the second pass.
  EXPECT_EQ(Save(*again), saved);
}

// `Assign` must copy every persisted setting: saving the copy gives the same XML as saving the
// original, including palette tables, colour stops and the embedded texture.
TEST(EffectFiles, EachEffectCopiesThroughItsXml) {
  std::unique_ptr<TfsShape> page = Load(PageText());
  auto &shape = dynamic_cast<TfsEffectShape &>(*page->GetShape(0));
  for (int i = 0; i < shape.EffectCount(); ++i) {
    TfsEffect &e = *shape.Effects(i);
    // The copy is made by class name, so each effect's registered class is the one whose `Assign`
    // runs.
    std::unique_ptr<TfsEffect> copy = CreateEffect(e.ClassName());
    copy->Assign(e);
    TPlainXml a("effect"), b("effect");
    e.SaveToXml(*a.Root());
    copy->SaveToXml(*b.Root());
    EXPECT_EQ(b.WriteToString(), a.WriteToString()) << e.ClassName();
  }
}

// Values no program of ours writes: each effect keeps drawing (or draws
// nothing), the shape still renders, and every value goes back to the file
// as it was read.
constexpr const char *BadValuesPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Page>
  <ClassName>TfsPage</ClassName>
  <DocWidth>60</DocWidth>
  <DocHeight>40</DocHeight>
  <Shape Index="1">
    <ClassName>TfsRectangleShape</ClassName>
    <DocLeft>10</DocLeft>
    <DocTop>8</DocTop>
    <DocWidth>30</DocWidth>
    <DocHeight>20</DocHeight>
    <FillAlpha>255</FillAlpha>
    <FillColor>$000080FF</FillColor>
    <UseFill>True</UseFill>
    <Effect Index="1">
      <ClassName>TfsBrightContrEffect</ClassName>
      <Enabled>True</Enabled>
      <Brightness>1.00000E30</Brightness>
    </Effect>
    <Effect Index="2">
      <ClassName>TfsHSLAdjustEffect</ClassName>
      <Enabled>True</Enabled>
      <Hue>12.5</Hue>
      <Saturation>-40</Saturation>
      <Lightness>3</Lightness>
    </Effect>
    <Effect Index="3">
      <ClassName>TfsSepiaEffect</ClassName>
      <Enabled>True</Enabled>
      <Depth>-40</Depth>
    </Effect>
    <Effect Index="4">
      <ClassName>TfsShadowEffect</ClassName>
      <Enabled>True</Enabled>
      <DeltaX>1000000</DeltaX>
      <DeltaY>-3</DeltaY>
      <Intensity>-1</Intensity>
      <Blur>-3</Blur>
    </Effect>
    <Effect Index="5">
      <ClassName>TfsShadowEffect</ClassName>
      <Enabled>True</Enabled>
      <Intensity>1.00000E9</Intensity>
      <Blur>1.00000E20</Blur>
    </Effect>
    <Effect Index="6">
      <ClassName>TfsFrameEffect</ClassName>
      <Enabled>True</Enabled>
      <FillAlpha>900</FillAlpha>
      <FrameWidth>-2</FrameWidth>
      <FrameSpacing>1.00000E9</FrameSpacing>
      <FrameRadius>-5</FrameRadius>
    </Effect>
    <Effect Index="7">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <Source>7</Source>
      <Replace>9</Replace>
      <Direction>Sideways</Direction>
      <FillMethod>col1-col2-col1</FillMethod>
      <PaletteMethod>2</PaletteMethod>
    </Effect>
    <Effect Index="8">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <Replace>-1</Replace>
      <PaletteMethod>2</PaletteMethod>
      <ColorStops>
        <Stop>
          <Color>$FF00FF00</Color>
          <Position>7</Position>
        </Stop>
      </ColorStops>
    </Effect>
    <Effect Index="9">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <PaletteMethod>3</PaletteMethod>
      <Palette>
        <C>$FF102030</C>
        <C>junk</C>
        <C>$ff405060</C>
      </Palette>
    </Effect>
    <Effect Index="10">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <PaletteMethod>3</PaletteMethod>
    </Effect>
    <Effect Index="11">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <PaletteMethod>1</PaletteMethod>
      <Preset>Sunrise</Preset>
    </Effect>
    <Effect Index="12">
      <ClassName>TfsGradientEffect</ClassName>
      <Enabled>True</Enabled>
      <PaletteMethod>7</PaletteMethod>
    </Effect>
    <Effect Index="13">
      <ClassName>TfsTextureEffect</ClassName>
      <Enabled>True</Enabled>
      <RenderDpm>-1</RenderDpm>
      <Tiled>True</Tiled>
      <Texture>
        <ClassName>TfsBitmapResource</ClassName>
        <FileName>/nonexistent/tallisyn/texture.png</FileName>
        <Storage>External</Storage>
      </Texture>
    </Effect>
    <Effect Index="14">
      <ClassName>TfsTextureEffect</ClassName>
      <Enabled>True</Enabled>
      <OffsetX>1.00000E30</OffsetX>
      <RenderDpm>1E-30</RenderDpm>
    </Effect>
  </Shape>
</Page>
)";

// The page holds out-of-range numbers, an unknown direction and fill method, a lower-case fill
// method, an empty palette, a table entry that is not a colour, an unknown preset, an unknown
// palette method, and a missing external texture. Loading must still give all 14 effects.
TEST(EffectFiles, BadValuesDrawSafelyAndGoBackAsTheyWereRead) {
  std::unique_ptr<TfsShape> page = Load(BadValuesPage);
  auto &shape = dynamic_cast<TfsEffectShape &>(*page->GetShape(0));
  ASSERT_EQ(shape.EffectCount(), 14);
  // The margins stay within what a cache can be.
  float l = 0, t = 0, r = 0, b = 0;
  // The shape combines the margins of all its effects, including the shadows with huge offset and
  // blur and the frame with huge spacing. Each result must still lie between 0 and 400 mm.
  shape.ExtendMargins(l, t, r, b);
  for (float m : {l, t, r, b}) {
    EXPECT_GE(m, 0.0f);
    EXPECT_LE(m, 400.0f);
  }
  TBitmap32 bitmap;
  bitmap.SetSize(120, 80);
  bitmap.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  context.DeviceType = dtPrinter;
  // At 2 dots per mm the 60 x 40 mm page fills the 120 x 80 bitmap, which keeps drawing with
  // extreme values cheap.
  context.DestDpm = context.CacheDpm = 2;
  TfsShape::RenderShape(*page, bitmap, FloatRect(0, 0, 60, 40), context, true);
  // The shape is drawn: the frame's black fill, limited to 100 mm around
  // the box, covers the page; the replacements with the file's transparent
  // colours clear the shape's own pixels (red weights over a light shape).
  int black = 0, paper = 0;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      // Counts pure black and pure white pixels over all 9600. Both counts must be large: the
      // black frame fill covers most of the page while the paper still shows where the shape's
      // pixels were cleared.
      black += bitmap.GetPixel(x, y) == 0xFF000000;
      paper += bitmap.GetPixel(x, y) == 0xFFFFFFFF;
    }
  EXPECT_GT(black, 6000);
  EXPECT_GT(paper, 2000);
  const std::string saved = Save(*page);
  // Out-of-range values are kept as read, not replaced by the nearest valid ones, so each effect
  // element is written back exactly as the source text holds it.
  EXPECT_EQ(EffectElements(saved), EffectElements(BadValuesPage));
  // Saving after a reload must give the same text again, so the values read from the file stay
  // stable through repeated cycles.
  EXPECT_EQ(Save(*Load(saved)), saved);
}

} // namespace
