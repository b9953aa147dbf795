#pragma once

#include "designer/panels/TfrShape.h"

// Rectangles, ellipses, polygons and freehand strokes: fill and outline.
// Every change is also what new geometric shapes get from now on.
class TfrPolygonShape : public TfrShape {
public:
  TfrPolygonShape();
  std::string ClassName() const override { return "TfrPolygonShape"; }

protected:
  std::string SingularTitle() const override;
  std::string PluralTitle() const override { return "%ss (%d items)"; }
};
