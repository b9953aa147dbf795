/*
 * Adds the line shape's settings: the line width, then a style, width and length for each of its
 * two arrows. Arrow style names come from ArrowStyleName, one per index below ArrowStyleCount.
 */
#include "designer/panels/TfrLineShape.h"

#include "shapes/fsLineShape.h"

TfrLineShape::TfrLineShape() {
  using L = TfsLineShape;
  // The width must be at least 0.01 mm.
  AddNumber<L>(
      "edLineWidth", "Line width [mm]:", pkDecimal, "%3.1f", 0.01, 100,
      [](const L &s) { return s.LineWidth(); },
      [](L &s, double v) { s.SetLineWidth(static_cast<float>(v)); }, true);
  std::vector<std::string> styles;
  // Item indexes are the arrow style values, so the style choice stores the picked index directly.
  for (int i = 0; i < ArrowStyleCount; ++i)
    styles.emplace_back(ArrowStyleName(static_cast<uint8_t>(i)));
  // End 0 gets controls named with "1" and end 1 with "2", e.g. cbbArrow1Style and cbbArrow2Style.
  for (int end = 0; end < 2; ++end) {
    const std::string n = std::to_string(end + 1);
    AddChoice<L>(
        "cbbArrow" + n + "Style", "Arrow " + n, styles,
        [end](const L &s) { return static_cast<int>(s.Arrow(end).Style()); },
        [end](L &s, int v) { s.Arrow(end).SetStyle(static_cast<uint8_t>(v)); }, true);
    AddNumber<L>(
        "edArrow" + n + "Width", "Width", pkDecimal, "%3.1f", 0, 100,
        [end](const L &s) { return s.Arrow(end).Width(); },
        [end](L &s, double v) { s.Arrow(end).SetWidth(static_cast<float>(v)); }, false);
    AddNumber<L>(
        "edArrow" + n + "Length", "Length", pkDecimal, "%3.1f", 0, 100,
        [end](const L &s) { return s.Arrow(end).Length(); },
        [end](L &s, double v) { s.Arrow(end).SetLength(static_cast<float>(v)); }, false);
  }
}
