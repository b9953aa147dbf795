/*
 * Adds corner width and height fields for rounded rectangles to the polygon panel. Each accepts 0
 * to PanelMaxLength, is shown with one decimal, and is narrowed to float when applied.
 */
#include "designer/panels/TfrRoundRectShape.h"

#include "shapes/fsPolygonShape.h"

TfrRoundRectShape::TfrRoundRectShape() {
  using R = TfsRoundRectShape;
  AddNumber<R>(
      "edCornerWidth", "Corner Width", pkDecimal, "%3.1f", 0, PanelMaxLength,
      [](const R &s) { return s.CornerWidth(); },
      [](R &s, double v) { s.SetCornerWidth(static_cast<float>(v)); }, false);
  AddNumber<R>(
      "edCornerHeight", "Corner Height", pkDecimal, "%3.1f", 0, PanelMaxLength,
      [](const R &s) { return s.CornerHeight(); },
      [](R &s, double v) { s.SetCornerHeight(static_cast<float>(v)); }, false);
}
