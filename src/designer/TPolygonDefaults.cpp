/*
 * Copies the shared default polygon style onto a shape; the single style record is a
 * function-local static made on first use.
 */
#include "designer/TPolygonDefaults.h"

#include "shapes/fsPolygonShape.h"

void TPolygonDefaults::ApplyTo(TfsPolygonShape &shape) const {
  shape.SetFillAlpha(FillAlpha);
  shape.SetUseFill(UseFill);
  shape.SetUseOutline(UseOutline);
  shape.SetFillColor(FillColor);
  shape.SetOutlineColor(OutlineColor);
  shape.SetOutlineWidth(OutlineWidth);
}

TPolygonDefaults &PolygonDefaults() {
  static TPolygonDefaults defaults;
  return defaults;
}
