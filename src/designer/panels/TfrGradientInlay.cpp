/*
 * Adds the gradient effect's settings: the channel it replaces, two colours with their alphas or a
 * preset palette, direction, fill method and input source. The helpers move between the effect's
 * 32-bit colours, which hold alpha in the top byte, and the platform colours the pickers use.
 */
#include "designer/panels/TfrGradientInlay.h"

#include "effects/fsGradientEffects.h"
#include "raster/fsGR32.h"

namespace {

// Swaps the low and high colour bytes and drops alpha; e.g. 0x80112233 gives 0x00332211.
TColor PlatformColour(TColor32 c) {
  return static_cast<TColor>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

// The picked colour with the alpha the colour had.
TColor32 WithAlpha(TColor picked, TColor32 old) {
  // Keeps the low 24 bits of the converted pick and the top byte of the old colour, so picking a
  // colour never changes its alpha.
  return (ToColor32(picked) & 0x00FFFFFF) | (old & 0xFF000000);
}

// Replaces the top byte with alpha; the sliders keep it within 0 to 255, so it fits one byte.
TColor32 AlphaSet(TColor32 c, int alpha) {
  return (c & 0x00FFFFFF) | (static_cast<TColor32>(alpha) << 24);
}

} // namespace

TfrGradientInlay::TfrGradientInlay() {
  using E = TfsGradientEffect;
  AddChoice<E>(
      "rgReplace", "Replace:", {"R", "G", "B", "Alpha", "Any"},
      [](const E &e) { return e.Replace(); }, [](E &e, int i) { e.SetReplace(i); }, false);
  AddChoice<E>(
      "rgPaletteMethod", "Palette:", {"Use 2 colors:", "Preset palette"},
      [](const E &e) { return e.PaletteMethod(); }, [](E &e, int i) { e.SetPaletteMethod(i); },
      false);
  const std::string colours = "Colors:";
  AddColour<E>(
      "cpbColor1", "Color 1:", [](const E &e) { return PlatformColour(e.Color1()); },
      [](E &e, TColor v) { e.SetColor1(WithAlpha(v, e.Color1())); }, false, colours);
  // The slider position is the colour's top byte, 0 to 255.
  AddSlider<E>(
      "trbAlpha1", "Alpha:", 0, 255, [](const E &e) { return static_cast<int>(e.Color1() >> 24); },
      [](E &e, int p) { e.SetColor1(AlphaSet(e.Color1(), p)); },
      [](const E &e) { return std::to_string(e.Color1() >> 24); }, false)
      .Group = colours;
  AddColour<E>(
      "cpbColor2", "Color 2:", [](const E &e) { return PlatformColour(e.Color2()); },
      [](E &e, TColor v) { e.SetColor2(WithAlpha(v, e.Color2())); }, false, colours);
  AddSlider<E>(
      "trbAlpha2", "Alpha:", 0, 255, [](const E &e) { return static_cast<int>(e.Color2() >> 24); },
      [](E &e, int p) { e.SetColor2(AlphaSet(e.Color2(), p)); },
      [](const E &e) { return std::to_string(e.Color2() >> 24); }, false)
      .Group = colours;
  AddChoice<E>(
      "cbbPreset", "Preset:", E::PresetNames(), [](const E &e) { return e.Preset(); },
      [](E &e, int i) { e.SetPreset(i); }, false);
  AddChoice<E>(
      "cbbDirection", "Direction:", E::DirectionNames(), [](const E &e) { return e.Direction(); },
      [](E &e, int i) { e.SetDirection(i); }, false);
  AddChoice<E>(
      "cbbFillMethod", "Fill method:", E::FillMethodNames(),
      [](const E &e) { return e.FillMethod(); }, [](E &e, int i) { e.SetFillMethod(i); }, false);
  // Adds the Replacement Source choice last.
  AddSource();
}
