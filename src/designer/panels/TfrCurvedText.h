#pragma once

#include "designer/panels/TfrPolygonText.h"

// Curved texts: how far the text bends and how the glyphs follow.
class TfrCurvedText : public TfrPolygonText {
public:
  TfrCurvedText();
  std::string ClassName() const override { return "TfrCurvedText"; }

protected:
  std::string SingularTitle() const override { return "Curved Text"; }
  std::string PluralTitle() const override { return "Curved Texts (%d items)"; }
};
