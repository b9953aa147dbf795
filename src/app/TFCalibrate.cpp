/*
 * Lays out the printer calibration dialog in three parts: a printer chooser with a button that
 * prints the sheet, four spin boxes for the measured cross positions, and four for the resulting
 * offset and scale. "Work Out" passes the nominal and measured crosses to
 * CalibrationFromMeasurements and shows the result in the correction fields. Whenever the printer
 * text changes, the correction stored in Options for that name is loaded into the same fields. The
 * dialog itself saves nothing on OK; the caller reads Printer() and Calibration() afterwards.
 */
#include "app/TFCalibrate.h"

#include "designer/uOptions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Every spin box starts with two decimals; callers raise that where a field needs more.
QDoubleSpinBox *Spin(QWidget *parent, const char *name, double lo, double hi, double step,
                     const QString &suffix) {
  auto *e = new QDoubleSpinBox(parent);
  e->setObjectName(name);
  e->setRange(lo, hi);
  e->setDecimals(2);
  e->setSingleStep(step);
  e->setSuffix(suffix);
  return e;
}

} // namespace

TFCalibrate::TFCalibrate(QWidget *parent, const std::vector<std::string> &printers,
                         float paperWidth, float paperHeight,
                         std::function<void(const std::string &)> printSheet)
    : QDialog(parent) {
  setObjectName("FCalibrate");
  setWindowTitle("Calibrate Printer");
  // Only the first two crosses are used, so CalibrationCrosses must return at least two.
  const std::vector<TFloatPoint> crosses = CalibrationCrosses(paperWidth, paperHeight);
  FCross1 = crosses[0];
  FCross2 = crosses[1];
  auto *layout = new QVBoxLayout(this);

  auto *printerRow = new QHBoxLayout;
  printerRow->addWidget(new QLabel("Printer", this));
  FPrinter = new QComboBox(this);
  FPrinter->setObjectName("CBCalibratePrinter");
  // Editable, so the user can type a printer name that is not in the list; Printer() returns
  // whatever text is shown.
  FPrinter->setEditable(true);
  for (const std::string &p : printers)
    FPrinter->addItem(QString::fromStdString(p));
  printerRow->addWidget(FPrinter, 1);
  layout->addLayout(printerRow);

  auto *print = new QPushButton("Print Calibration Sheet", this);
  print->setObjectName("BPrintCalibrationSheet");
  // A failure inside printSheet becomes a warning box rather than escaping the click handler.
  connect(print, &QPushButton::clicked, this, [this, printSheet] {
    try {
      printSheet(Printer());
    } catch (const std::exception &e) {
      QMessageBox::warning(this, windowTitle(), e.what());
    }
  });
  layout->addWidget(print);
  layout->addWidget(new QLabel("Print the sheet, then measure the two crosses from the\n"
                               "paper's left and top edges.",
                               this));

  auto *measured = new QGroupBox("Measured", this);
  auto *form = new QFormLayout(measured);
  const char *names[4] = {"SEMeasured1X", "SEMeasured1Y", "SEMeasured2X", "SEMeasured2Y"};
  const float nominal[4] = {FCross1.X, FCross1.Y, FCross2.X, FCross2.Y};
  for (int i = 0; i < 4; ++i) {
    FMeasured[i] = Spin(measured, names[i], 0, 2000, 0.1, " mm");
    // The measured fields start at the crosses' nominal positions, so the user only has to change
    // the values that differ on paper.
    FMeasured[i]->setValue(nominal[i]);
  }
  auto pairRow = [&](QDoubleSpinBox *x, QDoubleSpinBox *y) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("X", measured));
    row->addWidget(x);
    row->addWidget(new QLabel("Y", measured));
    row->addWidget(y);
    return row;
  };
  // The labels show the nominal position, for example a cross at X 20, Y 30 reads: Cross "x 20 y
  // 30".
  form->addRow(QString("Cross \"x %1 y %2\"").arg(FCross1.X).arg(FCross1.Y),
               pairRow(FMeasured[0], FMeasured[1]));
  form->addRow(QString("Cross \"x %1 y %2\"").arg(FCross2.X).arg(FCross2.Y),
               pairRow(FMeasured[2], FMeasured[3]));
  auto *workOut = new QPushButton("Work Out", measured);
  workOut->setObjectName("BWorkOut");
  connect(workOut, &QPushButton::clicked, this, [this] { WorkOut(); });
  form->addRow(workOut);
  layout->addWidget(measured);

  auto *correction = new QGroupBox("Correction", this);
  auto *cform = new QFormLayout(correction);
  // These ranges bound what the user can type. Values shown through ShowCalibration are also
  // clamped to them.
  const double mo = TPrinterCalibration::MaxOffset;
  FOffsetX = Spin(correction, "SEOffsetX", -mo, mo, 0.1, " mm");
  FOffsetY = Spin(correction, "SEOffsetY", -mo, mo, 0.1, " mm");
  FScaleX = Spin(correction, "SEScaleX", TPrinterCalibration::MinScale,
                 TPrinterCalibration::MaxScale, 0.05, " %");
  FScaleY = Spin(correction, "SEScaleY", TPrinterCalibration::MinScale,
                 TPrinterCalibration::MaxScale, 0.05, " %");
  FOffsetX->setDecimals(2);
  FScaleX->setDecimals(3);
  FScaleY->setDecimals(3);
  cform->addRow("Offset X", FOffsetX);
  cform->addRow("Offset Y", FOffsetY);
  cform->addRow("Scale X", FScaleX);
  cform->addRow("Scale Y", FScaleY);
  layout->addWidget(correction);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("BCalibrateOK");
  // Accepting only closes the dialog; no calibration is written anywhere here.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Reloads the stored correction on every text change, including each keystroke while a name is
  // typed. Without Options the fields keep their spin-box defaults.
  auto load = [this] {
    if (Options)
      ShowCalibration(Options->PrinterCalibration(Printer()));
  };
  connect(FPrinter, &QComboBox::currentTextChanged, this, load);
  load();
}

std::string TFCalibrate::Printer() const {
  return FPrinter->currentText().toStdString();
}

// Clamped again so the result stays within TPrinterCalibration's limits whatever the fields hold.
TPrinterCalibration TFCalibrate::Calibration() const {
  return TPrinterCalibration{FOffsetX->value(), FOffsetY->value(), FScaleX->value(),
                             FScaleY->value()}
      .Clamped();
}

// QDoubleSpinBox::setValue clamps to the field's range and rounds to its decimals, so an extreme
// or very precise correction is shown bounded and rounded.
void TFCalibrate::ShowCalibration(const TPrinterCalibration &c) {
  FOffsetX->setValue(c.OffsetX);
  FOffsetY->setValue(c.OffsetY);
  FScaleX->setValue(c.ScaleX);
  FScaleY->setValue(c.ScaleY);
}

// If the measurements are rejected with an exception, a warning is shown and the correction fields
// keep their previous values.
void TFCalibrate::WorkOut() {
  try {
    ShowCalibration(CalibrationFromMeasurements(
        FCross1, FloatPoint(float(FMeasured[0]->value()), float(FMeasured[1]->value())), FCross2,
        FloatPoint(float(FMeasured[2]->value()), float(FMeasured[3]->value()))));
  } catch (const std::exception &e) {
    QMessageBox::warning(this, windowTitle(), e.what());
  }
}
