/*
 * Texture panel: the replaced channel, the source, a read-only file name with a "Change" button,
 * the tiling check, and the offset and DPI fields, which are shown only while tiling is on.
 * ChooseFile runs the dialog callback, and the button's Apply only loads the path it receives as
 * input text.
 */
#include "designer/panels/TfrTextureInlay.h"

#include "designer/TFlagHold.h"
#include "effects/fsTextureEffects.h"
#include "persist/fsImageFormats.h"

#include <cmath>

TfrTextureInlay::TfrTextureInlay() {
  using E = TfsTextureEffect;
  AddChoice<E>(
      "rgReplace", "Replace:", {"R", "G", "B", "Alpha", "Any"},
      [](const E &e) { return e.Replace(); }, [](E &e, int i) { e.SetReplace(i); }, false);
  AddSource();

  TPanelControl name;
  name.Name = "edImageName";
  name.Caption = "Texture bitmap file:";
  name.Kind = pkReadOnly;
  TBinding nb;
  nb.Load = [](const TfsEffect &e, TPanelControl &c) {
    c.Text = const_cast<E &>(static_cast<const E &>(e)).Texture().FileName();
  };
  Add(std::move(name), std::move(nb));

  TPanelControl change;
  change.Name = "btnChange";
  change.Caption = "Change";
  change.Kind = pkButton;
  TBinding cb;
  // Empty input text, as when no file was chosen, leaves the texture unchanged.
  cb.Apply = [](TfsEffect &e, const TPanelInput &in) {
    // The file was chosen before the change began (see Choose).
    if (!in.Text.empty())
      static_cast<E &>(e).LoadTexture(in.Text);
  };
  Add(std::move(change), std::move(cb));

  AddCheck<E>(
      "chbTiled", "Tiled", [](const E &e) { return e.Tiled(); },
      [](E &e, bool v) { e.SetTiled(v); }, false);
  AddField<E>(
      "edOffsetX", "Offset X", "%3.1f", -1000, 1000, [](const E &e) { return e.OffsetX(); },
      [](E &e, double v) { e.SetOffsetX(static_cast<float>(v)); }, false);
  AddField<E>(
      "edOffsetY", "Offset Y", "%3.1f", -1000, 1000, [](const E &e) { return e.OffsetY(); },
      [](E &e, double v) { e.SetOffsetY(static_cast<float>(v)); }, false);
  AddField<E>(
      "edTextureDpi", "Texture DPI", "%.0f", 1, 10000,
      [](const E &e) { return std::nearbyint(double(e.RenderDpm()) * 25.4); },
      [](E &e, double v) { e.SetRenderDpm(static_cast<float>(v / 25.4)); }, false);
  // The offset and DPI fields are hidden while tiling is off; every other control is always shown.
  Shows = [](const TfsEffect &e, const std::string &name) {
    if (name == "edOffsetX" || name == "edOffsetY" || name == "edTextureDpi")
      return static_cast<const E &>(e).Tiled();
    return true;
  };
}

std::optional<std::string> TfrTextureInlay::ChooseFile() const {
  // Without a callback there is no dialog and no file, so "Change" gets nothing to load.
  if (!OnOpenFileDialog)
    return std::nullopt;
  TFileDialogSpec spec;
  spec.Title = "Change to another file (choose)";
  spec.Filter = OpenFilter();
  return OnOpenFileDialog(spec);
}
