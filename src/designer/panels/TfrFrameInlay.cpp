/*
 * Adds the frame effect's settings in two groups: width, spacing, radius and colour of the frame,
 * then the colour and alpha of its fill.
 */
#include "designer/panels/TfrFrameInlay.h"

#include "effects/fsFrameEffects.h"

TfrFrameInlay::TfrFrameInlay() {
  using E = TfsFrameEffect;
  // These captions head the groups that the controls below join.
  const std::string frame = "Frame properties", fill = "Fill properties";
  // Passing false for records means the effect panel replaces the effect with an equal copy before
  // the write, so one undo step brings back the old value.
  AddField<E>(
      "edFrameWidth", "Width:", "%3.1f", 0, 1000, [](const E &e) { return e.FrameWidth(); },
      [](E &e, double v) { e.SetFrameWidth(static_cast<float>(v)); }, false, frame);
  // Spacing alone may go negative, down to -1000.
  AddField<E>(
      "edFrameSpacing", "Spacing:", "%3.1f", -1000, 1000,
      [](const E &e) { return e.FrameSpacing(); },
      [](E &e, double v) { e.SetFrameSpacing(static_cast<float>(v)); }, false, frame);
  AddField<E>(
      "edFrameRadius", "Radius:", "%3.1f", 0, 1000, [](const E &e) { return e.FrameRadius(); },
      [](E &e, double v) { e.SetFrameRadius(static_cast<float>(v)); }, false, frame);
  AddColour<E>(
      "cpbFrameColor", "Color:", [](const E &e) { return e.FrameColor(); },
      [](E &e, TColor v) { e.SetFrameColor(v); }, false, frame);
  AddColour<E>(
      "cpbFillColor", "Color:", [](const E &e) { return e.FillColor(); },
      [](E &e, TColor v) { e.SetFillColor(v); }, false, fill);
  // Every step of the fill alpha is an undo step of its own.
  AddSlider<E>(
      "trbFillAlpha", "Fill Alpha", 0, 255, [](const E &e) { return e.FillAlpha(); },
      [](E &e, int p) { e.SetFillAlpha(p); },
      [](const E &e) { return std::to_string(e.FillAlpha()); }, false, false)
      .Group = fill;
}
