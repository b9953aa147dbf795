#pragma once

#include "base/fsPlatformColor.h"

#include <QToolButton>

#include <functional>

class QMenu;

// A button showing a colour, whose drop-down offers a palette and "Custom
// Colour" (the platform's colour dialog); the choice is reported as
// 0xBBGGRR.
class TColourPickerButton : public QToolButton {
  Q_OBJECT
public:
  explicit TColourPickerButton(QWidget *parent = nullptr);

  TColor Colour() const { return FColour; }
  // Shows the colour without reporting it.
  void SetColour(TColor bgr);
  // Chooses as the user does: shown and reported.
  void Choose(TColor bgr);
  QMenu *Palette() const { return FPalette; }

  std::function<void(TColor Colour)> OnColourChosen;

  static QColor ToQColor(TColor bgr);
  static TColor FromQColor(const QColor &c);

private:
  TColor FColour = 0xFFFFFF;
  QMenu *FPalette = nullptr;
};
