/*
 * Declares the wavy text panel, which adds the two wave axes' fields to the polygon text panel
 * under its own singular and plural titles.
 */
#pragma once

#include "designer/panels/TfrPolygonText.h"

// Wavy texts: the two sine waves.
class TfrWavyText : public TfrPolygonText {
public:
  TfrWavyText();
  std::string ClassName() const override { return "TfrWavyText"; }

protected:
  std::string SingularTitle() const override { return "Wavy Text"; }
  std::string PluralTitle() const override { return "Wavy Texts (%d items)"; }
};
