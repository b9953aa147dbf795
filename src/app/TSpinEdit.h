#pragma once

#include <QAbstractSpinBox>

// A number field with arrows that may also be empty (the values it stands
// for differ). Typing is reported once, when the field is left or Enter is
// pressed, and only when the text was changed; arrows, the wheel and the
// up and down keys report their steps. With no decimals it is the integer
// spin edit. Whoever owns it decides what a step or a text means.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
public:
  explicit TSpinEdit(QWidget *parent = nullptr);

  // Shows the text; reports nothing.
  void SetShownText(const QString &text);
  QString ShownText() const { return FShown; }
  void SetDecimals(int decimals) { FDecimals = decimals; }
  int Decimals() const { return FDecimals; }

  void stepBy(int steps) override;

signals:
  void edited(const QString &text);
  void stepped(int steps);

protected:
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString &input, int &pos) const override;

private:
  void Finish();

  QString FShown;
  int FDecimals = 1;
};
