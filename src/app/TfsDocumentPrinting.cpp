/*
 * Sends document pages either to a PDF writer or, for any other output, through a Qt printer
 * device with the calibration wrapped around it, and offers the system print dialog to pick the
 * range first.
 */
#include "app/TfsDocumentPrinting.h"

#include "engine/fsDocument.h"
#include "qtprint/fsQtPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

void PrintDocument(TfsDocument &doc, QPrinter &printer, const std::vector<int> &pages,
                   const TfsCalibration &calibration) {
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    // At the print quality's resolution; the device's own only for pqDevice.
    const double dpi =
        doc.PrinterDpm() > 0 ? std::nearbyint(doc.PrinterDpm() * 25.4) : printer.resolution();
    // The dpi is PrinterDpm times 25.4, rounded, so 11.811 becomes 300; when PrinterDpm is 0 or
    // below, the printer's own resolution is used.
    WriteDocumentPdf(doc, pages, printer.outputFileName().toStdString(), dpi, "Tallisyn",
                     calibration);
    return;
  }
  // For a real printer the document prints its own pages through the calibrated wrapper.
  TfsQtPrinter device(printer);
  TfsCalibratedPrinter calibrated(device, calibration);
  doc.PrintPages(pages, calibrated);
}

bool PrintDocumentWithDialog(TfsDocument &doc, QWidget *parent) {
  QPrinter printer(QPrinter::HighResolution);
  // The range offered runs from 1 to the page count, and at least to 1, so an empty document still
  // gets a valid range.
  printer.setFromTo(1, std::max(doc.PageCount(), 1));
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, std::max(doc.PageCount(), 1));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // Dialog page numbers are 1-based and clamped to the document, so pages 2 to 9 of a 4-page
  // document print indexes 1 to 3; an empty document gives no pages.
  int first = 1, last = doc.PageCount();
  if (printer.printRange() == QPrinter::PageRange) {
    first = std::max(printer.fromPage(), 1);
    last = std::min(printer.toPage(), doc.PageCount());
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    first = last = doc.CurrentPageIndex() + 1;
  }
  std::vector<int> pages;
  for (int i = first; i <= last; ++i)
    pages.push_back(i - 1);
  PrintDocument(doc, printer, pages);
  return true;
}
