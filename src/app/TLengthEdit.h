#pragma once

#include "app/TSpinEdit.h"
#include "engine/fsDocument.h"

// A spin edit for a length kept in millimetres and shown in the ruler's
// unit (mm, cm, in or px) with the unit's name behind it.
class TLengthEdit : public TSpinEdit {
  Q_OBJECT
public:
  explicit TLengthEdit(QWidget *parent = nullptr);

  void SetUnit(TRulerUnit unit);
  TRulerUnit Unit() const { return FUnit; }
  // The millimetres as text ("12.5"), empty for none; shown in the unit.
  void SetMillimetres(const QString &mm);
  // Typed text in the unit into millimetres; text that is no number comes
  // back as it was, for the owner to refuse.
  QString ToMillimetres(const QString &typed) const;

signals:
  // What was typed, in millimetres.
  void editedMm(const QString &mm);

private:
  TRulerUnit FUnit = ruMilli;
  QString FSuffix = " mm";
};
