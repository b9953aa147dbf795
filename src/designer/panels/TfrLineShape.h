#pragma once

#include "designer/panels/TfrPolygonShape.h"

// Lines: their width and the head at each end.
class TfrLineShape : public TfrPolygonShape {
public:
  TfrLineShape();
  std::string ClassName() const override { return "TfrLineShape"; }

protected:
  std::string SingularTitle() const override { return "Line shape"; }
  std::string PluralTitle() const override { return "Line shapes (%d items)"; }
};
