#pragma once

#include "designer/panels/TfrBase.h"

// The "Effect" page of a shape: mirroring and flipping. Panels of shapes
// with an effect chain build on it.
class TfrEffectBase : public TfrBase {
public:
  TfrEffectBase();
  std::string ClassName() const override { return "TfrEffectBase"; }

protected:
  std::string SingularTitle() const override { return "Shape Effects"; }
  std::string PluralTitle() const override { return "Shape Effects (%d items)"; }
};
