#pragma once

#include "designer/panels/TfrTextBaseShape.h"

// Texts drawn as glyph outlines: the text, set when the field is left.
class TfrPolygonText : public TfrTextBaseShape {
public:
  TfrPolygonText();
  std::string ClassName() const override { return "TfrPolygonText"; }

protected:
  std::string SingularTitle() const override { return "Polygon Text"; }
  std::string PluralTitle() const override { return "Polygon Texts (%d items)"; }
};
