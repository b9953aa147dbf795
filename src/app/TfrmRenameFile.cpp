/*
 * A dialog with one line edit pre-filled with the current name; the caller reads NewName after the
 * dialog is accepted.
 */
#include "app/TfrmRenameFile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRenameFile::TfrmRenameFile(QWidget *parent, const QString &name) : QDialog(parent) {
  setObjectName("frmRenameFile");
  setWindowTitle("Rename File");
  auto *label = new QLabel("&Enter the new file name:", this);
  FName = new QLineEdit(name, this);
  FName->setObjectName("txtNewName");
  // At most 63 characters can be typed, and the whole name starts selected so that typing replaces
  // it.
  FName->setMaxLength(63);
  FName->selectAll();
  // The '&E' in the label gives Alt+E, and the buddy link turns that into focus on the edit.
  label->setBuddy(FName);
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("BOK");
  ok->setDefault(true);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("BCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(FName);
  layout->addWidget(buttons);
  FName->setFocus();
  resize(340, sizeHint().height());
}

QString TfrmRenameFile::NewName() const {
  // Returned exactly as typed, not trimmed, and possibly empty.
  return FName->text();
}
