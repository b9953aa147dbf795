#pragma once

#include "designer/panels/TfrTextBaseShape.h"

// Single-line texts: the text, typed live into every selected one.
class TfrTextShape : public TfrTextBaseShape {
public:
  TfrTextShape();
  std::string ClassName() const override { return "TfrTextShape"; }

protected:
  std::string SingularTitle() const override { return "Single Line Text"; }
  std::string PluralTitle() const override { return "Single Line Text (%d items)"; }
};
