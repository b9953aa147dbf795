/*
 * Shows progress for long work on the user-interface thread, appearing only after a short delay
 * counted from construction.
 */
#include "app/TfrmPleaseWait.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
// Shorter work than this never shows the window.
constexpr qint64 ShowAfterMs = 250;
} // namespace

TfrmPleaseWait::TfrmPleaseWait(QWidget *parent) : QDialog(parent) {
  setObjectName("frmPleaseWait");
  setWindowTitle("Please wait...");
  setModal(true);
  FText = new QLabel("Please wait...", this);
  FText->setObjectName("pnlText");
  FText->setAlignment(Qt::AlignCenter);
  FProgress = new QProgressBar(this);
  FProgress->setObjectName("ProgressBar1");
  FProgress->setTextVisible(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(FText);
  layout->addWidget(FProgress);
  resize(320, 90);
  // The delay is measured from here, so a window made just before the work starts counts all of
  // that work's time.
  FSince.start();
}

void TfrmPleaseWait::SetPleaseWait(int max, const QString &text) {
  // A maximum of at least 1 keeps a plain 0-to-max bar even with nothing to count, because Qt
  // draws a 0..0 range as a busy indicator; empty text keeps the current text.
  FProgress->setRange(0, std::max(max, 1));
  FProgress->setValue(0);
  if (!text.isEmpty())
    FText->setText(text);
  Pump();
}

void TfrmPleaseWait::StepPleaseWait() {
  // Clamped, so extra steps leave the bar full.
  FProgress->setValue(std::min(FProgress->value() + 1, FProgress->maximum()));
  Pump();
}

void TfrmPleaseWait::Pump() {
  if (!isVisible() && FSince.elapsed() >= ShowAfterMs)
    show();
  // Repaints only: clicks and keys wait until the listing is done.
  if (isVisible())
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
