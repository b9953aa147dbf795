#pragma once

#include "designer/panels/TfrPolygonShape.h"

// Rounded rectangles: the polygon panel and the corners.
class TfrRoundRectShape : public TfrPolygonShape {
public:
  TfrRoundRectShape();
  std::string ClassName() const override { return "TfrRoundRectShape"; }

protected:
  std::string SingularTitle() const override { return "Rounded Rectangle"; }
};
