/*
 * Keeps the shape and effect panels in step with the document's focus shape. UpdatePanels builds a
 * new panel only when the focus shape needs a different panel class, and wires each new panel's
 * callbacks to the window through ConnectPanel. DropPanels removes both panels when nothing
 * focused is selected. Replaced panels are held until the window shows their successors, so the
 * window never points at a destroyed panel.
 */
#include "designer/FMain.h"

#include "designer/panels/TShapePanels.h"
#include "designer/panels/TfrBitmapShape.h"
#include "designer/panels/TfrEffect.h"
#include "engine/fsDocument.h"

void TFMain::UpdatePanels() {
  if (!FDocument)
    return;
  TfsShape *focus = FDocument->FocusShape();
  // A focus shape that is not selected counts as no focus, so the panels go away.
  if (focus && !focus->Selected())
    focus = nullptr;
  if (!focus) {
    DropPanels();
    return;
  }
  // The window lets go of an old panel before it is destroyed.
  std::unique_ptr<TfrBase> oldShape, oldEffect;
  if (!FShapePanel || FShapePanel->ClassName() != ShapePanelClass(*focus)) {
    oldShape = std::move(FShapePanel);
    FShapePanel = CreateShapePanel(*focus);
    ConnectPanel(*FShapePanel);
  }
  if (!FEffectPanel || FEffectPanel->ClassName() != EffectPanelClass(*focus)) {
    oldEffect = std::move(FEffectPanel);
    FEffectPanel = CreateEffectPanel(*focus);
    ConnectPanel(*FEffectPanel);
  }
  FShapePanel->SetDocument(FDocument);
  FEffectPanel->SetDocument(FDocument);
  FWindow.ShowPanels(FShapePanel.get(), FEffectPanel.get());
}

void TFMain::DropPanels() {
  if (!FShapePanel && !FEffectPanel)
    return;
  // The window is told first, so it lets go of its pointers before the panels are freed.
  FWindow.ShowPanels(nullptr, nullptr);
  FShapePanel.reset();
  FEffectPanel.reset();
}

void TFMain::ConnectPanel(TfrBase &panel) {
  // The two casts are independent of each other; each adds only the callbacks of the class it
  // matches.
  if (auto *effect = dynamic_cast<TfrEffect *>(&panel)) {
    effect->OnShowMessage = [this](const std::string &text) { FWindow.ShowMessage(text); };
    effect->OnOpenFileDialog = [this](const TFileDialogSpec &spec) {
      return FWindow.OpenFileDialog(spec);
    };
  }
  if (auto *bitmap = dynamic_cast<TfrBitmapShape *>(&panel)) {
    bitmap->OnOpenFileDialog = [this](const TFileDialogSpec &spec) {
      return FWindow.OpenFileDialog(spec);
    };
    bitmap->OnSaveFileDialog = [this](const TFileDialogSpec &spec) {
      return FWindow.SaveFileDialog(spec);
    };
    bitmap->OnLoadPicture = [this](TfsShape &shape, const std::string &fileName) {
      LoadPictureFile(shape, fileName);
    };
  }
}
