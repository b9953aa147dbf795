/*
 * One slider from 0 to 255 for the sepia depth; its label is the stored depth passed through
 * std::to_string.
 */
#include "designer/panels/TfrSepiaInlay.h"

#include "effects/fsColorEffects.h"

TfrSepiaInlay::TfrSepiaInlay() {
  using E = TfsSepiaEffect;
  AddSlider<E>(
      "trbDepth", "Depth:", 0, 255, [](const E &e) { return static_cast<int>(e.Depth()); },
      [](E &e, int p) { e.SetDepth(p); }, [](const E &e) { return std::to_string(e.Depth()); },
      false);
}
