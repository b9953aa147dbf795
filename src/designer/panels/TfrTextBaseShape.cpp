/*
 * Font controls shared by the text panels: a family chooser, a colour, the height in millimetres
 * and in points, and four style checks, plus the alignment and auto-size pair for subclasses. Both
 * height fields write the same stored height, so each one shows the other's value converted.
 * SubstituteOf supplies the note that appears when the chosen family is not in the installed list.
 */
#include "designer/panels/TfrTextBaseShape.h"

#include "base/fsConvert.h"
#include "shapes/fsTextShape.h"
#include "text/fsTextLayer.h"
#include "text/fsTruetypeFonts.h"

#include <algorithm>

namespace {

// Returns the first index whose name matches by SameText, or -1 when none does.
int IndexOfName(const std::vector<std::string> &items, const std::string &name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i], name))
      return static_cast<int>(i);
  return -1;
}

} // namespace

TfrTextBaseShape::TfrTextBaseShape() {
  using T = TfsTextBaseShape;
  TPanelControl font;
  font.Name = "cbbFontName";
  font.Caption = "Font Name:";
  font.Kind = pkFont;
  // The text layer is installed before its family list is read for the chooser.
  InstallTextLayer();
  font.Items = TextLayer().FontFamilies();
  TBinding b;
  b.Concerns = IsA<T>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    c.Text = static_cast<const T &>(s).GetFontName();
    // A name missing from the list leaves the index at -1 and sets the note to the face that will
    // be drawn in its place.
    c.Index = IndexOfName(c.Items, c.Text);
    c.Note = c.Index < 0 ? SubstituteOf(c.Text, c.Items) : std::string();
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    // Empty text is ignored, so clearing the field does not wipe the font name.
    if (!in.Text.empty())
      static_cast<T &>(s).SetFontName(in.Text);
  };
  b.Compared = true;
  AddControl(std::move(font), std::move(b));

  AddColour<T>(
      "cpbFontColor", "Font Colour:", "Custom Colour", [](const T &s) { return s.GetFontColor(); },
      [](T &s, TColor v) { s.SetFontColor(v); });
  AddNumber<T>(
      "edFontHeight", "Font Height:", pkDecimal, "%3.2f", 0.1, 1000,
      [](const T &s) { return s.GetFontHeight(); },
      [](T &s, double v) { s.SetFontHeight(static_cast<float>(v)); }, true)
      .Suffix = "mm or";
  // Points equal millimetres * 72 / 25.4: 10 mm shows as about 28.3 pts. The limits are the
  // millimetre field's limits converted the same way, so 0.1 mm is about 0.28 pt.
  TPanelControl &pts = AddNumber<T>(
      "edFontHeightPts", "", pkDecimal, "%3.1f", 0.1 * 72 / 25.4, 1000 * 72 / 25.4,
      [](const T &s) { return s.GetFontHeight() * 72.0 / 25.4; },
      [](T &s, double v) { s.SetFontHeight(static_cast<float>(v * 25.4 / 72)); }, false);
  pts.Suffix = "pts";
  // The points field steps by half a point.
  pts.Step = 0.5;

  struct TStyle {
    const char *Name, *Caption;
    uint8_t Bit;
  };
  for (const TStyle &st :
       {TStyle{"chbBold", "Bold", fsBold}, TStyle{"chbItalic", "Italic", fsItalic},
        TStyle{"chbUnderline", "Underline", fsUnderline},
        TStyle{"chbStrikeout", "Strikeout", fsStrikeOut}}) {
    const uint8_t bit = st.Bit;
    AddCheck<T>(
        st.Name, st.Caption, [bit](const T &s) { return (s.GetFontStyle() & bit) != 0; },
        [bit](T &s, bool on) {
          const TfsFontStyles old = s.GetFontStyle();
          // Sets or clears only this style's bit and keeps the others: turning Italic off on bold
          // italic leaves bold.
          s.SetFontStyle(static_cast<TfsFontStyles>(on ? old | bit : old & ~bit));
        });
  }
}

std::string TfrTextBaseShape::SubstituteOf(const std::string &fontName,
                                           const std::vector<std::string> &families) {
  // An installed name needs no note. Otherwise the text layer is asked which face it would draw
  // for that name.
  if (IndexOfName(families, fontName) >= 0)
    return "";
  TBitmap32Font font;
  font.Name = fontName;
  try {
    return TextLayerFaceName(font);
  } catch (const std::exception &) {
    return ""; // no font installed at all
  }
}

void TfrTextBaseShape::AddAlignmentAndAutoSize() {
  using T = TfsTextShape;
  AddChoice<T>(
      "cbbAlignment", "Alignment:", {"LeftJustify", "RightJustify", "Center"},
      [](const T &s) { return static_cast<int>(s.Alignment()); },
      [](T &s, int v) { s.SetAlignment(static_cast<uint8_t>(v)); }, false);
  AddCheck<T>(
      "chbAutoSize", "AutoSize", [](const T &s) { return s.AutoSize(); },
      [](T &s, bool v) { s.SetAutoSize(v); });
}
