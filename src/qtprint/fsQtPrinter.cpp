#include "qtprint/fsQtPrinter.h"

#include "base/fsAtomicFile.h"
#include "base/fsError.h"
#include "base/fsStream.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <filesystem>

TfsQtPrinter::TfsQtPrinter(QPagedPaintDevice &device) : FDevice(device) {}

// The painter is ended here if EndDoc was never reached, so it is not destroyed while still active
// on the device.
TfsQtPrinter::~TfsQtPrinter() {
  if (FPainter && FPainter->isActive())
    FPainter->end();
}

// Called only when no painter is active; the lossless hint is what keeps Qt's PDF engine from
// storing band images as JPEG.
void TfsQtPrinter::Begin() {
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(&FDevice))
    throw EfsError("Cannot start printing");
  FPainter->setRenderHint(QPainter::LosslessImageRendering);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform);
}

void TfsQtPrinter::StartPage(double widthMm, double heightMm) {
  QPageLayout layout(
      QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
  // Full-page mode with zero margins puts the origin at the sheet corner, which is why
  // PhysicalOffset is zero once a page has been started.
  layout.setMode(QPageLayout::FullPageMode);
  // The layout is set before Begin or newPage so that the page opened next takes this size; the
  // first call opens its page through Begin instead of newPage.
  FDevice.setPageLayout(layout);
  if (!FPainter || !FPainter->isActive())
    Begin();
  else
    FDevice.newPage();
  FPainter->setRenderHint(QPainter::LosslessImageRendering);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform);
  const double dpi = FDevice.logicalDpiY();
  // For 100 mm, exactPt is 283.46; if Qt held the page as 283 points, the drawing moves by -0.46
  // pt, about -1.9 pixels at 300 dpi.
  const double exactPt = heightMm / 25.4 * 72;
  const double qtPt = layout.fullRectPoints().height();
  // Reset first so that each page's shift replaces the previous page's instead of adding to it.
  FPainter->resetTransform();
  FPainter->translate(0, (qtPt - exactPt) * dpi / 72);
  // For example, 210 mm at 300 dpi gives 210 / 25.4 * 300 = 2480.3, rounded to 2480 pixels.
  FWidth = static_cast<int32_t>(std::lrint(widthMm / 25.4 * FDevice.logicalDpiX()));
  FHeight = static_cast<int32_t>(std::lrint(heightMm / 25.4 * dpi));
  FSizes.emplace_back(widthMm, heightMm);
}

TSize TfsQtPrinter::PhysicalSize() const {
  // Before any StartPage there is no exact size, so the device's own layout decides the size and,
  // below, the offset.
  if (!FSizes.empty())
    return {FWidth, FHeight};
  const QRect full = FDevice.pageLayout().fullRectPixels(FDevice.logicalDpiX());
  return {full.width(), full.height()};
}

TPoint TfsQtPrinter::PhysicalOffset() const {
  if (!FSizes.empty())
    return {0, 0};
  const QRect paint = FDevice.pageLayout().paintRectPixels(FDevice.logicalDpiX());
  return {paint.left(), paint.top()};
}

float TfsQtPrinter::DeviceDpm() const {
  return static_cast<float>(FDevice.logicalDpiX() / 25.4);
}

void TfsQtPrinter::BeginDoc(const std::string &) {
  if (!FPainter || !FPainter->isActive())
    Begin();
}

void TfsQtPrinter::NewPage() {
  if (!FDevice.newPage())
    throw EfsError("Cannot start a new printed page");
}

void TfsQtPrinter::EndDoc() {
  if (FPainter && FPainter->isActive())
    FPainter->end();
}

void TfsQtPrinter::DrawBand(const TBitmap32 &band, const TRect &rect) {
  if (!FPainter || !FPainter->isActive())
    Begin();
  // The rendered page is opaque: RGB32 over the bitmap's own memory.
  const QImage image(reinterpret_cast<const uchar *>(band.Bits()), band.Width(), band.Height(),
                     band.Width() * 4, QImage::Format_RGB32);
  FPainter->drawImage(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()), image);
}

// Each recorded size is matched in order to the next "/MediaBox [0 0 " in the file, and each of
// its two numbers is rewritten over the field it replaces. For 210 mm, 595.2756 pt printed as
// "%10.6f" gives "595.275591", the same 10 characters as "595.000000", so every later byte offset
// stays valid.
void FixMediaBoxes(std::string &pdf, const std::vector<std::pair<double, double>> &sizesMm) {
  const std::string key = "/MediaBox [0 0 ";
  size_t at = 0;
  for (const auto &[w, h] : sizesMm) {
    at = pdf.find(key, at);
    // Fewer media boxes than sizes ends the patching quietly; the remaining boxes keep Qt's
    // values.
    if (at == std::string::npos)
      return;
    at += key.size();
    for (const double mm : {w, h}) {
      const size_t end = pdf.find_first_of(" ]", at);
      if (end == std::string::npos)
        return;
      const size_t width = end - at;
      const double points = mm / 25.4 * 72;
      char text[64];
      int decimals = 6;
      int n = std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(width), decimals, points);
      // Decimals are dropped until the text fits; a shorter number is padded with spaces by the
      // width, and a field that still cannot hold it is left unchanged.
      while (n > static_cast<int>(width) && decimals > 0)
        n = std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(width), --decimals, points);
      if (n == static_cast<int>(width))
        pdf.replace(at, width, text);
      // Skips the separator so the height is searched for after the width.
      at = end + 1;
    }
  }
}

void WriteDocumentPdf(TfsDocument &doc, const std::vector<int> &pages, const std::string &fileName,
                      double dpi, const std::string &creator, const TfsCalibration &calibration) {
  if (pages.empty())
    throw EfsError("The document has no page");
  const std::filesystem::path target(fileName);
  const std::filesystem::path temp = target.string() + ".render-tmp";
  std::vector<std::pair<double, double>> sizes;
  {
    QPdfWriter writer(QString::fromStdString(temp.string()));
    writer.setResolution(static_cast<int>(std::lrint(dpi)));
    writer.setCreator(QString::fromStdString(creator));
    TfsQtPrinter printer(writer);
    TfsCalibratedPrinter calibrated(printer, calibration);
    for (const int index : pages) {
      TfsPage *page = doc.GetPage(index);
      if (!page)
        throw EfsError("The document has no page " + std::to_string(index + 1));
      page->EnsureLoaded();
      // Written as negated comparisons so that a NaN size is rejected too.
      if (!(page->DocWidth() > 0) || !(page->DocHeight() > 0))
        throw EfsError("Page " + std::to_string(index + 1) + " has no size");
      printer.StartPage(page->DocWidth(), page->DocHeight());
      const TSize sheet = printer.PhysicalSize();
      // Pixels per millimetre come from the writer's resolution, which is the rounded integer
      // setResolution accepted, not the requested dpi.
      PrintPage(*page, calibrated, Rect(0, 0, sheet.cx, sheet.cy), false, false, 0,
                static_cast<float>(writer.resolution() / 25.4));
    }
    printer.EndDoc();
    sizes = printer.PageSizes();
  }
  std::string bytes;
  // If reading fails, the temporary file is removed before the error is passed on.
  try {
    TFileStream file(temp, fmOpenRead);
    bytes = file.ReadRemaining();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  FixMediaBoxes(bytes, sizes);
  SaveFileAtomically(target, bytes);
}
