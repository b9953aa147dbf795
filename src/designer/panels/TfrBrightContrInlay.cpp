/*
 * Adds two sliders of -1000..1000, for brightness and contrast, each mapping an effect value to a
 * slider position and back, with a label showing the value. Brightness is linear: position 1000 is
 * brightness 200, so brightness 50 shows at 250.
 */
#include "designer/panels/TfrBrightContrInlay.h"

#include "designer/TFlagHold.h"
#include "effects/fsColorEffects.h"

#include <cmath>

TfrBrightContrInlay::TfrBrightContrInlay() {
  using E = TfsBrightContrEffect;
  AddSlider<E>(
      "trbBrightness", "Brightness:", -1000, 1000,
      [](const E &e) { return RoundInt(e.Brightness() / 200.0 * 1000); },
      [](E &e, int p) { e.SetBrightness(static_cast<float>(p / 1000.0 * 200)); },
      [](const E &e) { return FormatNumber("%3.1f", e.Brightness()); }, false);
  AddSlider<E>(
      "trbContrast", "Contrast:", -1000, 1000,
      // A negative contrast has no square root: it shows at the slider's left end.
      [](const E &e) {
        // Position is (sqrt(contrast) - 1) * 1000, so contrast 1 sits at 0 and contrast 4 at 1000.
        return e.Contrast() >= 0 ? RoundInt((std::sqrt(double(e.Contrast())) - 1) * 1000) : -1000;
      },
      [](E &e, int p) {
        // The inverse squares the factor: position 500 gives 1.5 squared, contrast 2.25, and -1000
        // gives contrast 0.
        const double f = p / 1000.0 + 1;
        e.SetContrast(static_cast<float>(f * f));
      },
      [](const E &e) { return FormatNumber("%2.2f", e.Contrast()); }, false);
}
