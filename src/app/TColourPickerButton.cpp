#include "app/TColourPickerButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

namespace {

constexpr int Columns = 8;

QIcon Swatch(const QColor &colour, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(colour);
  QPainter p(&pixmap);
  p.setPen(Qt::gray);
  p.drawRect(0, 0, size - 1, size - 1);
  return QIcon(pixmap);
}

} // namespace

TColourPickerButton::TColourPickerButton(const QString &customText, QWidget *parent)
    : QToolButton(parent), FPalette(new QMenu(this)) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(32, 14));
  setMenu(FPalette);

  auto *grid = new QWidget(FPalette);
  auto *layout = new QGridLayout(grid);
  layout->setSpacing(2);
  layout->setContentsMargins(4, 4, 4, 4);
  int i = 0;
  for (TColor c : PaletteColours()) {
    auto *swatch = new QToolButton(grid);
    swatch->setObjectName(QString("swatch%1").arg(i));
    swatch->setAutoRaise(true);
    swatch->setIcon(Swatch(ToQColor(c), 16));
    swatch->setToolTip(ToQColor(c).name());
    connect(swatch, &QToolButton::clicked, this, [this, c] {
      FPalette->close();
      Choose(c);
    });
    layout->addWidget(swatch, i / Columns, i % Columns);
    ++i;
  }
  auto *action = new QWidgetAction(FPalette);
  action->setDefaultWidget(grid);
  FPalette->addAction(action);
  FPalette->addSeparator();
  QAction *custom = FPalette->addAction(customText);
  custom->setObjectName("customColour");
  connect(custom, &QAction::triggered, this, [this] { ChooseCustom(); });
  SetColour(0);
}

const std::vector<TColor> &TColourPickerButton::PaletteColours() {
  // Black to white, then the strong and the light hues (0xBBGGRR).
  static const std::vector<TColor> colours = {
      0x000000, 0x404040, 0x808080, 0xA0A0A0, 0xC0C0C0, 0xE0E0E0, 0xF0F0F0, 0xFFFFFF,
      0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF0080, 0x800080,
      0x000080, 0x004080, 0x008080, 0x008000, 0x808000, 0x800000, 0x400080, 0x400040,
      0x8080FF, 0x80C0FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80C0, 0xC080C0};
  return colours;
}

QColor TColourPickerButton::ToQColor(TColor colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TColor TColourPickerButton::FromQColor(const QColor &colour) {
  return static_cast<TColor>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

void TColourPickerButton::SetColour(TColor colour) {
  FColour = colour & 0xFFFFFF;
  setIcon(Swatch(ToQColor(FColour), 32).pixmap(32, 14));
  setToolTip(ToQColor(FColour).name());
}

void TColourPickerButton::Choose(TColor colour) {
  SetColour(colour);
  emit colourChosen(FColour);
}

void TColourPickerButton::ChooseCustom() {
  const QColor picked = QColorDialog::getColor(ToQColor(FColour), this, text());
  if (picked.isValid())
    Choose(FromQColor(picked));
}
