#pragma once

#include "designer/panels/TfrShape.h"

// Metafiles: the pen and brush that replace the drawing's own.
class TfrExposedMetafile : public TfrShape {
public:
  TfrExposedMetafile();
  std::string ClassName() const override { return "TfrExposedMetafile"; }

protected:
  std::string SingularTitle() const override { return "Exposed Metafile"; }
  std::string PluralTitle() const override { return "Exposed Metafiles (%d items)"; }
};
