#pragma once

#include "base/fsPlatformColor.h"

#include <QToolButton>

class QMenu;

// A button showing a colour; a click opens a palette of common colours and
// an entry that opens the platform's colour dialog. Colours are the
// platform's 0xBBGGRR values.
class TColourPickerButton : public QToolButton {
  Q_OBJECT
public:
  explicit TColourPickerButton(const QString &customText = "Custom Colour",
                               QWidget *parent = nullptr);

  TColor Colour() const { return FColour; }
  // Shows the colour; reports nothing.
  void SetColour(TColor colour);
  // Chooses as the user does: shown and reported.
  void Choose(TColor colour);
  QMenu *Palette() const { return FPalette; }
  // The palette's colours, in the order they are shown.
  static const std::vector<TColor> &PaletteColours();

  static QColor ToQColor(TColor colour);
  static TColor FromQColor(const QColor &colour);

signals:
  // The user picked a colour (also the one already shown).
  void colourChosen(TColor colour);

private:
  void ChooseCustom();

  TColor FColour = 0;
  QMenu *FPalette;
};
