#pragma once

#include <QDialog>

class QLineEdit;

// "Rename File": the new name of a file, without its folder and extension.
class TfrmRenameFile : public QDialog {
  Q_OBJECT
public:
  TfrmRenameFile(QWidget *parent, const QString &name);
  QString NewName() const;

private:
  QLineEdit *FName;
};
