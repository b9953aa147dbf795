/*
 * Builds a panel with a read-only field showing the picture's file name, three buttons and the
 * preserve-aspect control. The buttons carry empty bindings, so Update and Apply skip them, and
 * ButtonClicked handles them instead. Changing and saving act on the first selected shape only,
 * through the file dialog callbacks the window sets. Clearing acts on every selected TfsSnapBitmap
 * as one change.
 */
#include "designer/panels/TfrBitmapShape.h"

#include "base/fsError.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsBitmapShape.h"

#include <filesystem>

TfrBitmapShape::TfrBitmapShape() {
  TPanelControl name;
  name.Name = "edImageName";
  name.Caption = "Image bitmap file:";
  name.Kind = pkReadOnly;
  TBinding b;
  b.Concerns = IsA<TfsBitmapShape>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    // The shape arrives const, so Image() is reached through a const_cast; only the file's name
    // part is shown, so "pics/photo.png" shows "photo.png".
    auto &image = const_cast<TfsBitmapShape &>(static_cast<const TfsBitmapShape &>(s)).Image();
    c.Text = std::filesystem::path(image.FileName()).filename().string();
  };
  b.Compared = true;
  AddControl(std::move(name), std::move(b));
  for (auto [n, caption] :
       {std::pair{"btnChange", "Change"}, {"btnSaveAs", "Save as"}, {"btnClear", "Clear"}}) {
    TPanelControl button;
    button.Name = n;
    button.Caption = caption;
    button.Kind = pkButton;
    AddControl(std::move(button), TBinding{});
  }
  AddPreserveAspect();
}

void TfrBitmapShape::ButtonClicked(const std::string &name) {
  // Clicks that arrive while the controls are being loaded are ignored.
  if (Updating())
    return;
  if (name == "btnChange")
    ChangePicture();
  else if (name == "btnSaveAs")
    SavePicture();
  else if (name == "btnClear")
    ClearPictures();
}

void TfrBitmapShape::ChangePicture() {
  auto *shape = dynamic_cast<TfsBitmapShape *>(First());
  if (!shape || !OnOpenFileDialog)
    return;
  TFileDialogSpec spec;
  spec.Title = "Change to another file (choose)";
  spec.Filter = OpenFilter();
  const auto file = OnOpenFileDialog(spec);
  // A cancelled dialog returns no file and changes nothing.
  if (!file)
    return;
  // A set OnLoadPicture reads the file; otherwise the shape's image loads it itself.
  if (OnLoadPicture)
    OnLoadPicture(*shape, *file);
  else
    shape->Image().LoadFromFile(*file);
}

void TfrBitmapShape::SavePicture() {
  auto *shape = dynamic_cast<TfsBitmapShape *>(First());
  if (!shape || !OnSaveFileDialog)
    return;
  TFileDialogSpec spec;
  spec.Title = "Save image to another format or name";
  spec.Filter = SaveFilter();
  spec.DefaultExt = "hck";
  spec.OverwritePrompt = true;
  const auto file = OnSaveFileDialog(spec);
  if (!file)
    return;
  // The format comes from the chosen file's extension; an unknown one, or one that cannot write,
  // raises an error naming the extension.
  const TRasterClass format = FormatForExtension(*file);
  if (!format || !(FormatFlags(format) & rfCanWrite))
    throw EfsError("Cannot save pictures as \"" + ExtractFileExt(*file) + "\"");
  TfsBitmapResource &image = shape->Image();
  // The image stays locked while its bitmap is read and written, and is unlocked on both the
  // normal and the failing path.
  image.Lock();
  try {
    const TBitmap32 *bitmap = image.Bitmap();
    if (!bitmap)
      throw EfsError("There is no picture to save");
    CreateRaster(format)->SaveToFile(*file, *bitmap);
  } catch (...) {
    image.Unlock();
    throw;
  }
  image.Unlock();
}

void TfrBitmapShape::ClearPictures() {
  // EndChange runs on the failing path as well, so clearing several shapes stays one balanced
  // change.
  BeginChange();
  try {
    for (int i = 0; i < ShapeCount(); ++i)
      if (auto *snap = dynamic_cast<TfsSnapBitmap *>(Shapes(i)))
        snap->Image().SetBitmap(nullptr);
  } catch (...) {
    EndChange();
    throw;
  }
  EndChange();
}
