#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

// "Please wait..." with a progress bar, while a folder of uncached files is
// listed on the user-interface thread. It appears only once the work has
// taken a moment, so that a cached folder does not flash it, and keeps
// repainting while the work goes on.
class TfrmPleaseWait : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPleaseWait(QWidget *parent);

  void SetPleaseWait(int max, const QString &text);
  void StepPleaseWait();

private:
  void Pump();

  QLabel *FText;
  QProgressBar *FProgress;
  QElapsedTimer FSince;
};
