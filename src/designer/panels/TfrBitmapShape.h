#pragma once

#include "designer/DesignerWindow.h"
#include "designer/panels/TfrShape.h"

#include <functional>

// Pictures and cropped pictures: the file, changing, saving and clearing it.
class TfrBitmapShape : public TfrShape {
public:
  TfrBitmapShape();
  std::string ClassName() const override { return "TfrBitmapShape"; }
  void ButtonClicked(const std::string &name) override;

  // The platform's file dialogs; without them the buttons do nothing.
  std::function<std::optional<std::string>(const TFileDialogSpec &Spec)> OnOpenFileDialog;
  std::function<std::optional<std::string>(const TFileDialogSpec &Spec)> OnSaveFileDialog;
  // Reads a picture file into a bitmap shape; the shape's own loading when
  // not set.
  std::function<void(TfsShape &Shape, const std::string &FileName)> OnLoadPicture;

protected:
  std::string SingularTitle() const override { return "Bitmap Image"; }
  std::string PluralTitle() const override { return "Bitmap Images (%d items)"; }

private:
  void ChangePicture();
  void SavePicture();
  void ClearPictures();
};
