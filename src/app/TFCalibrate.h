#pragma once

#include "designer/PrintCalibration.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QDoubleSpinBox;

// "Calibrate...": the correction of one printer. The user prints the
// calibration sheet uncorrected, measures two crosses from the paper's
// edges, and "Work Out" turns the measurements into the correction, which
// OK keeps for that printer in the options store.
class TFCalibrate : public QDialog {
  Q_OBJECT
public:
  // printers: the names offered (the first is chosen); printSheet prints
  // the calibration sheet on the named printer; paper: the sheet's size.
  TFCalibrate(QWidget *parent, const std::vector<std::string> &printers, float paperWidth,
              float paperHeight, std::function<void(const std::string &)> printSheet);

  std::string Printer() const;
  TPrinterCalibration Calibration() const;
  void ShowCalibration(const TPrinterCalibration &c);
  // The measurements into the correction; a message box for bad ones.
  void WorkOut();

private:
  QComboBox *FPrinter = nullptr;
  QDoubleSpinBox *FMeasured[4] = {};
  QDoubleSpinBox *FOffsetX = nullptr, *FOffsetY = nullptr, *FScaleX = nullptr, *FScaleY = nullptr;
  TFloatPoint FCross1{}, FCross2{};
};
