#include "app/TSpinEdit.h"

#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent) {
  setKeyboardTracking(true);
  setAccelerated(true);
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Finish(); });
}

void TSpinEdit::SetShownText(const QString &text) {
  FShown = text;
  lineEdit()->setText(text);
}

void TSpinEdit::Finish() {
  // Enter and then leaving the field is one edit.
  const QString now = lineEdit()->text();
  if (now == FShown)
    return;
  FShown = now;
  emit edited(now);
}

void TSpinEdit::stepBy(int steps) {
  // A half-typed text goes first, so the step starts from it.
  Finish();
  emit stepped(steps);
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  // The owner keeps steps inside the range.
  return StepUpEnabled | StepDownEnabled;
}

QValidator::State TSpinEdit::validate(QString &, int &) const {
  // Whatever is typed is judged by the owner when the field is left.
  return QValidator::Acceptable;
}
