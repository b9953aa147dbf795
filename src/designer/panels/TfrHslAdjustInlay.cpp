/*
 * Adds the HSL adjustment's three sliders: hue, saturation and lightness, each stored as a float
 * and shown with three decimals.
 */
#include "designer/panels/TfrHslAdjustInlay.h"

#include "designer/TFlagHold.h"
#include "effects/fsColorEffects.h"

TfrHslAdjustInlay::TfrHslAdjustInlay() {
  using E = TfsHSLAdjustEffect;
  // Positions are thousandths: -1000 to 1000 maps to -1.0 to 1.0; e.g. a hue of 0.1234 loads at
  // 123, and position 250 sets 0.25.
  AddSlider<E>(
      "trbHue", "Hue:", -1000, 1000, [](const E &e) { return RoundInt(e.Hue() * 1000.0); },
      [](E &e, int p) { e.SetHue(static_cast<float>(p / 1000.0)); },
      [](const E &e) { return FormatNumber("%3.3f", e.Hue()); }, false);
  AddSlider<E>(
      "trbSaturation", "Saturation:", -1000, 1000,
      [](const E &e) { return RoundInt(e.Saturation() * 1000.0); },
      [](E &e, int p) { e.SetSaturation(static_cast<float>(p / 1000.0)); },
      [](const E &e) { return FormatNumber("%3.3f", e.Saturation()); }, false);
  AddSlider<E>(
      "trbLightness", "Lightness:", -1000, 1000,
      [](const E &e) { return RoundInt(e.Lightness() * 1000.0); },
      [](E &e, int p) { e.SetLightness(static_cast<float>(p / 1000.0)); },
      [](const E &e) { return FormatNumber("%3.3f", e.Lightness()); }, false);
}
