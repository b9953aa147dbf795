/*
 * Panel for glyph-outline texts: one text field, converted from UTF-16 to UTF-8 on Load and back
 * on Apply. Unlike the single-line text panel, Live is left unset here.
 */
#include "designer/panels/TfrPolygonText.h"

#include "base/fsUtf.h"
#include "shapes/fsPolygonText.h"

TfrPolygonText::TfrPolygonText() {
  TPanelControl text;
  text.Name = "edText";
  text.Caption = "Text:";
  text.Kind = pkText;
  TBinding b;
  b.Concerns = IsA<TfsPolygonText>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    c.Text = Utf16ToUtf8(static_cast<const TfsPolygonText &>(s).Text());
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    static_cast<TfsPolygonText &>(s).SetText(Utf8ToUtf16(in.Text));
  };
  b.Compared = true;
  AddControl(std::move(text), std::move(b));
}
