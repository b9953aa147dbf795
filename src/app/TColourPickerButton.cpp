/*
 * Builds a tool button whose menu holds a grid of swatch buttons, one for each palette entry,
 * followed by a "Custom Colour" item that opens the platform colour dialog. Colours travel as
 * TColor values with red in the low byte, converted with ToQColor and FromQColor. A swatch click
 * or an accepted dialog goes through Choose, which redraws the button's icon via SetColour and
 * then calls OnColourChosen when it is set. SetColour alone only changes the stored colour and the
 * icon.
 */
#include "app/TColourPickerButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

namespace {

// 0xRRGGBB, four rows of six.
constexpr uint32_t PaletteColours[] = {0xFFFFFF, 0xF2F2F2, 0xBFBFBF, 0x808080, 0x404040, 0x000000,
                                       0xFFCDD2, 0xF8BBD0, 0xE1BEE7, 0xC5CAE9, 0xBBDEFB, 0xB2EBF2,
                                       0xF44336, 0xE91E63, 0x9C27B0, 0x3F51B5, 0x2196F3, 0x00BCD4,
                                       0xC8E6C9, 0xFFF9C4, 0xFFE0B2, 0x4CAF50, 0xFFEB3B, 0xFF9800};

// A 20 by 14 pixmap filled with the colour and framed by a one-pixel grey border, so pale swatches
// keep a visible edge against a pale menu.
QIcon Swatch(const QColor &c) {
  QPixmap p(20, 14);
  p.fill(c);
  QPainter painter(&p);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, p.width() - 1, p.height() - 1);
  return QIcon(p);
}

} // namespace

// TColor keeps red in the low byte and blue in the third: 0x0000FF gives red 255, green 0, blue 0,
// and FromQColor packs the channels back the same way.
QColor TColourPickerButton::ToQColor(TColor bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TColor TColourPickerButton::FromQColor(const QColor &c) {
  return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

TColourPickerButton::TColourPickerButton(QWidget *parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setText("Colour");
  FPalette = new QMenu(this);
  FPalette->setObjectName("pmColours");
  auto *grid = new QWidget(FPalette);
  auto *layout = new QGridLayout(grid);
  layout->setSpacing(2);
  int i = 0;
  for (uint32_t rgb : PaletteColours) {
    auto *b = new QToolButton(grid);
    // QRgb is 0xAARRGGBB, so the top byte is set to make each palette colour fully opaque.
    const QColor c(QRgb(0xFF000000u | rgb));
    b->setObjectName(QString("Swatch%1").arg(rgb, 6, 16, QChar('0')));
    b->setIcon(Swatch(c));
    b->setAutoRaise(true);
    b->setToolTip(c.name());
    // The colour is captured by value, so each swatch's slot keeps its own colour; the menu is
    // closed first because the grid lives in a widget action, which does not close the menu by
    // itself.
    connect(b, &QToolButton::clicked, this, [this, c] {
      FPalette->close();
      Choose(FromQColor(c));
    });
    // Six columns: entry 7 lands in row 1, column 1.
    layout->addWidget(b, i / 6, i % 6);
    ++i;
  }
  auto *gridAction = new QWidgetAction(FPalette);
  gridAction->setDefaultWidget(grid);
  FPalette->addAction(gridAction);
  FPalette->addSeparator();
  QAction *custom = FPalette->addAction("Custom Colour");
  custom->setObjectName("miCustomColour");
  connect(custom, &QAction::triggered, this, [this] {
    // A cancelled dialog returns an invalid colour, which leaves the current colour and the
    // callback untouched.
    const QColor c = QColorDialog::getColor(ToQColor(FColour), this, "Custom Colour");
    if (c.isValid())
      Choose(FromQColor(c));
  });
  setMenu(FPalette);
  SetColour(FColour);
}

void TColourPickerButton::SetColour(TColor bgr) {
  FColour = bgr;
  setIcon(Swatch(ToQColor(bgr)));
}

void TColourPickerButton::Choose(TColor bgr) {
  SetColour(bgr);
  if (OnColourChosen)
    OnColourChosen(bgr);
}
