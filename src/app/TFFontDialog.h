#pragma once

#include "designer/DesignerWindow.h"

#include <QDialog>

class QCheckBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;

// The message's font: family, size in points, bold, italic and colour in
// one dialog, as the message's font field shows them.
class TFFontDialog : public QDialog {
  Q_OBJECT
public:
  TFFontDialog(QWidget *parent, const TFontChoice &choice);
  TFontChoice Choice() const;

private:
  void ShowColour();

  QFontComboBox *FFamily = nullptr;
  QSpinBox *FPoints = nullptr;
  QCheckBox *FBold = nullptr;
  QCheckBox *FItalic = nullptr;
  QPushButton *FColour = nullptr;
  int32_t FColourValue = 0;
};
