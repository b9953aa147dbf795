/*
 * Shows the placing help text above a "Don't show this message again" box and a single OK button,
 * stacked vertically. The box starts from the stored setting passed in.
 */
#include "app/TfrmAddShapeHelpDialog.h"

#include "app/TFConfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAddShapeHelpDialog::TfrmAddShapeHelpDialog(QWidget *parent, const QString &text, bool dontShow)
    : QDialog(parent) {
  setObjectName("TfrmAddShapeHelpDialog");
  setWindowTitle("Add");
  setWindowIcon(TFConfig::ProgramIcon());
  FText = new QLabel(text, this);
  FText->setObjectName("LText");
  FText->setWordWrap(true);
  FDontShow = new QCheckBox("Don't show this message again", this);
  FDontShow->setObjectName("CBDontShow");
  FDontShow->setChecked(dontShow);
  // Each toggle goes straight to OnDontShowChanged when it is set, not only on OK, so the choice
  // survives however the dialog is closed.
  connect(FDontShow, &QCheckBox::toggled, this, [this](bool on) {
    if (OnDontShowChanged)
      OnDontShowChanged(on);
  });
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  box->button(QDialogButtonBox::Ok)->setObjectName("BOK");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(FText);
  layout->addWidget(FDontShow);
  layout->addWidget(box);
}

QString TfrmAddShapeHelpDialog::Text() const {
  return FText->text();
}
