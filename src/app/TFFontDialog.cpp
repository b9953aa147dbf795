/*
 * Edits a TFontChoice in a form: a font family combo, a point size, bold and italic boxes, and a
 * colour button. The colour is kept in FColourValue as a 0xBBGGRR integer. The button's caption
 * shows it as #rrggbb, and a click opens the platform colour dialog. Choice() reads every field
 * back into a new TFontChoice.
 */
#include "app/TFFontDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

TFFontDialog::TFFontDialog(QWidget *parent, const TFontChoice &choice) : QDialog(parent) {
  setObjectName("FFontDialog");
  setWindowTitle("Font");
  auto *form = new QFormLayout(this);
  FFamily = new QFontComboBox(this);
  FFamily->setObjectName("CBFontName");
  FFamily->setCurrentFont(QFont(QString::fromStdString(choice.Name)));
  form->addRow("Font", FFamily);
  FPoints = new QSpinBox(this);
  FPoints->setObjectName("SEFontSize");
  // QSpinBox::setValue clamps, so a stored size outside 1 to 1638 points shows as the nearest
  // bound.
  FPoints->setRange(1, 1638);
  FPoints->setValue(choice.Points);
  form->addRow("Size (points)", FPoints);
  FBold = new QCheckBox("Bold", this);
  FBold->setChecked(choice.Bold);
  FItalic = new QCheckBox("Italic", this);
  FItalic->setChecked(choice.Italic);
  form->addRow(FBold);
  form->addRow(FItalic);
  FColour = new QPushButton(this);
  FColour->setObjectName("BFontColour");
  FColourValue = choice.Colour;
  ShowColour();
  connect(FColour, &QPushButton::clicked, this, [this] {
    // Unpacks the 0xBBGGRR value, red from the low byte, so the colour dialog opens on the current
    // colour.
    const QColor now(FColourValue & 0xFF, (FColourValue >> 8) & 0xFF, (FColourValue >> 16) & 0xFF);
    const QColor picked = QColorDialog::getColor(now, this, "Colour");
    // Cancelling returns an invalid colour; the stored value and caption then stay as they were.
    if (!picked.isValid())
      return;
    FColourValue = picked.red() | (picked.green() << 8) | (picked.blue() << 16);
    ShowColour();
  });
  form->addRow("Colour", FColour);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

void TFFontDialog::ShowColour() {
  // Writes red first although it is stored lowest: a value of 0x0000FF shows as "#ff0000", and
  // each channel is zero-padded to two hex digits.
  FColour->setText(QString("#%1%2%3")
                       .arg(FColourValue & 0xFF, 2, 16, QChar('0'))
                       .arg((FColourValue >> 8) & 0xFF, 2, 16, QChar('0'))
                       .arg((FColourValue >> 16) & 0xFF, 2, 16, QChar('0')));
}

TFontChoice TFFontDialog::Choice() const {
  TFontChoice c;
  c.Name = FFamily->currentFont().family().toStdString();
  c.Points = FPoints->value();
  c.Bold = FBold->isChecked();
  c.Italic = FItalic->isChecked();
  c.Colour = FColourValue;
  return c;
}
