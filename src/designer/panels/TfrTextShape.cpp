/*
 * Panel for single-line texts: a live text field converted between UTF-16 and UTF-8, then the
 * alignment and auto-size controls.
 */
#include "designer/panels/TfrTextShape.h"

#include "base/fsUtf.h"
#include "shapes/fsMemoShape.h"

namespace {

bool IsSingleLineText(const TfsShape &s) {
  // A shape that is also a TfsMemoShape is excluded, so memo text is never edited through this
  // single-line field.
  return dynamic_cast<const TfsTextShape *>(&s) && !dynamic_cast<const TfsMemoShape *>(&s);
}

} // namespace

TfrTextShape::TfrTextShape() {
  TPanelControl text;
  text.Name = "edText";
  text.Caption = "Text:";
  text.Kind = pkText;
  text.Live = true;
  TBinding b;
  b.Concerns = IsSingleLineText;
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    c.Text = Utf16ToUtf8(static_cast<const TfsTextShape &>(s).Text());
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    static_cast<TfsTextShape &>(s).SetText(Utf8ToUtf16(in.Text));
  };
  b.Compared = true;
  AddControl(std::move(text), std::move(b));
  AddAlignmentAndAutoSize();
}
