/*
 * Shadow panel: X and Y offsets as fields in millimetres, blur and intensity as sliders scaled to
 * 1000 steps, and the shadow colour.
 */
#include "designer/panels/TfrShadowInlay.h"

#include "designer/TFlagHold.h"
#include "effects/fsShadowEffects.h"

TfrShadowInlay::TfrShadowInlay() {
  using E = TfsShadowEffect;
  AddField<E>(
      "edDeltaX", "Delta X [mm]", "%3.1f", -1000, 1000, [](const E &e) { return e.DeltaX(); },
      [](E &e, double v) { e.SetDeltaX(static_cast<float>(v)); }, true);
  AddField<E>(
      "edDeltaY", "Delta Y [mm]", "%3.1f", -1000, 1000, [](const E &e) { return e.DeltaY(); },
      [](E &e, double v) { e.SetDeltaY(static_cast<float>(v)); }, true);
  // Slider positions 1..1000 span 0..15 mm of blur: position 500 stores 7.5 mm, and Load reverses
  // the scaling with rounding.
  AddSlider<E>(
      "trbBlur", "Blur radius [mm]", 1, 1000,
      [](const E &e) { return RoundInt(e.Blur() / 15.0 * 1000); },
      [](E &e, int p) { e.SetBlur(static_cast<float>(p / 1000.0 * 15)); },
      [](const E &e) { return FormatNumber("%3.1f", e.Blur()); }, true);
  // Positions 0..1000 map to an intensity of 0..2, and the label shows it as a per cent: position
  // 500 stores 1.0, labelled "100.0%".
  AddSlider<E>(
      "trbIntensity", "Intensity (%)", 0, 1000,
      [](const E &e) { return RoundInt(e.Intensity() / 2.0 * 1000); },
      [](E &e, int p) { e.SetIntensity(static_cast<float>(p / 1000.0 * 2)); },
      [](const E &e) { return FormatNumber("%3.1f%%", e.Intensity() * 100.0); }, true);
  AddColour<E>(
      "cpbColor", "Shadow Color", [](const E &e) { return e.Color(); },
      [](E &e, TColor v) { e.SetColor(v); }, true);
}
