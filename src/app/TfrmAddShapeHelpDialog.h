#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;

// "Add": how to place the shape just armed, with "Don't show this message
// again", whose every change is reported at once.
class TfrmAddShapeHelpDialog : public QDialog {
  Q_OBJECT
public:
  TfrmAddShapeHelpDialog(QWidget *parent, const QString &text, bool dontShow);

  QCheckBox *DontShow() const { return FDontShow; }
  QString Text() const;

  std::function<void(bool)> OnDontShowChanged;

private:
  QLabel *FText = nullptr;
  QCheckBox *FDontShow = nullptr;
};
