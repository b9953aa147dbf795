/*
 * Converts between millimetre text, as the model stores it, and the text shown in the ruler's
 * unit, with the unit's name appended. User edits come back converted to millimetres through
 * editedMm.
 */
#include "app/TLengthEdit.h"

#include "app/TfsRulerWidget.h"
#include "base/fsConvert.h"

#include <cmath>

TLengthEdit::TLengthEdit(QWidget *parent) : TSpinEdit(parent) {
  connect(this, &TSpinEdit::edited, this,
          [this](const QString &typed) { emit editedMm(ToMillimetres(typed)); });
}

// Changes only the unit and suffix; the shown text stays as it is until SetMillimetres runs again.
void TLengthEdit::SetUnit(TRulerUnit unit) {
  FUnit = unit;
  FSuffix = " " + TfsRulerWidget::UnitName(unit);
}

void TLengthEdit::SetMillimetres(const QString &mm) {
  double v = 0;
  // In millimetres, or for empty or non-numeric text, the text is shown as given (plus the suffix
  // unless empty), with no conversion.
  if (FUnit == ruMilli || mm.trimmed().isEmpty() || !TryStrToFloat(mm.toStdString(), v)) {
    SetShownText(mm.trimmed().isEmpty() ? QString() : mm + FSuffix);
    return;
  }
  // Pixels show no decimals, inches three, and every other unit two.
  const int decimals = FUnit == ruPixel ? 0 : FUnit == ruInch ? 3 : 2;
  SetShownText(QString::number(v / TfsRulerWidget::UnitMm(FUnit), 'f', decimals) + FSuffix);
}

QString TLengthEdit::ToMillimetres(const QString &typed) const {
  QString t = typed.trimmed();
  const QString unit = FSuffix.trimmed();
  // The unit name is stripped before parsing, so the suffix the box shows may be typed back with
  // the number.
  if (!unit.isEmpty() && t.endsWith(unit))
    t.chop(unit.size());
  double v = 0;
  if (!TryStrToFloat(t.toStdString(), v))
    return t;
  return QString::fromStdString(FloatToStr(v * TfsRulerWidget::UnitMm(FUnit)));
}
