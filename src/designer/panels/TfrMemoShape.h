#pragma once

#include "designer/panels/TfrTextBaseShape.h"

// Memo texts: their lines, typed live, and word wrapping.
class TfrMemoShape : public TfrTextBaseShape {
public:
  TfrMemoShape();
  std::string ClassName() const override { return "TfrMemoShape"; }

protected:
  std::string SingularTitle() const override { return "Memo Text"; }
  std::string PluralTitle() const override { return "Memo Texts (%d items)"; }
};
