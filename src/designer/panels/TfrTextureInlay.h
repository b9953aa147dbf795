#pragma once

#include "designer/DesignerWindow.h"
#include "designer/panels/TfrInlay.h"

#include <functional>
#include <optional>

// What a texture replaces, its input, its picture and its tiling.
class TfrTextureInlay : public TfrInlay {
public:
  TfrTextureInlay();
  std::string ClassName() const override { return "TfrTextureInlay"; }
  std::string Title() const override { return "Texture"; }

  // The picture file for "Change", chosen in the platform's open dialog;
  // none without the dialog or when it was cancelled.
  std::optional<std::string> ChooseFile() const;
  // The platform's open dialog; without it "Change" does nothing.
  std::function<std::optional<std::string>(const TFileDialogSpec &Spec)> OnOpenFileDialog;
};
