/*
 * Shows a crop bitmap's picture, reduced and fitted into a scrollable view, with the crop drawn as
 * a dashed rectangle the user drags to move or sizes by its corner handle. The dialog keeps the
 * crop in picture pixels. The view turns mouse deltas into picture pixels and hands them to MoveTo
 * or RequestSize, which constrain the crop and call Changed. Changed rebuilds the optional mask
 * and has the view render a fresh Preview, so each accepted change repaints.
 */
#include "app/TfrmCropDialog.h"

#include "app/TFConfig.h"
#include "raster/fsGR32.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Blends a channel over white by alpha: channel 0 at alpha 128 gives (0 + 255*127)/255 = 127, and
// at alpha 0 it gives 255.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) {
  return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha)) / 255);
}

QRgb Faded(QRgb c, uint32_t alpha) {
  return qRgb(OverWhite(qRed(c), alpha), OverWhite(qGreen(c), alpha), OverWhite(qBlue(c), alpha));
}

} // namespace

// The picture scaled to fit, and the crop over it.
class TCropAreaView : public QWidget {
public:
  explicit TCropAreaView(TfrmCropDialog &dialog) : FDialog(dialog) {
    setObjectName("ICropImage");
    setMouseTracking(true);
    setMinimumSize(200, 150);
  }
  // Shown pixels of the view per picture pixel.
  double Scale() const {
    const QImage &p = FDialog.FPicture;
    if (p.isNull())
      return 1;
    // fit maps FPicture onto the view and FShown maps original pixels onto FPicture. A 3200×1600
    // picture (FShown 0.5, FPicture 1600×800) in an 800×400 view gives fit 0.5 and Scale 0.25.
    const double fit = std::min(double(height()) / p.height(), double(width()) / p.width());
    return fit * FDialog.FShown;
  }
  QRectF CropOnView() const {
    const double s = Scale();
    const TFloatRect &r = FDialog.FRect;
    return QRectF(r.Left * s, r.Top * s, (r.Right - r.Left) * s, (r.Bottom - r.Top) * s);
  }
  void Refresh() {
    const double f = FDialog.FShown;
    const TFloatRect &r = FDialog.FRect;
    // The crop goes from picture pixels into FPicture's pixels, so Preview compares it with
    // FPicture's own coordinates.
    const QRect crop(int(std::lround(r.Left * f)), int(std::lround(r.Top * f)),
                     int(std::lround((r.Right - r.Left) * f)),
                     int(std::lround((r.Bottom - r.Top) * f)));
    FShownImage = TfrmCropDialog::Preview(FDialog.FPicture, crop,
                                          FDialog.FHasMask ? &FDialog.FMask : nullptr);
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (FShownImage.isNull())
      return;
    // Scale divided by FShown is just the fit factor, which takes the FPicture-sized preview onto
    // the view.
    const double s = Scale() / FDialog.FShown;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, FShownImage.width() * s, FShownImage.height() * s), FShownImage);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    const QRectF crop = CropOnView();
    p.drawRect(crop);
    p.fillRect(QRectF(crop.bottomRight() - QPointF(5, 5), QSizeF(10, 10)), Qt::black);
  }
  void mousePressEvent(QMouseEvent *event) override {
    const QPointF at = event->position();
    const QRectF crop = CropOnView();
    FGrab = at;
    FStart = FDialog.FRect;
    // The handle is tested first, so a press within 10 view pixels of the corner sizes even inside
    // the rectangle. FGrab and FStart keep the press point and the crop at that moment.
    if (QLineF(at, crop.bottomRight()).length() <= 10)
      FMode = Sizing;
    else if (crop.contains(at))
      FMode = Moving;
    else
      FMode = None;
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    const QPointF at = event->position();
    const QRectF crop = CropOnView();
    // The cursor repeats the same handle and inside tests on every move, since mouse tracking
    // delivers moves without a button.
    setCursor(QLineF(at, crop.bottomRight()).length() <= 10 ? Qt::SizeFDiagCursor
              : crop.contains(at)                           ? Qt::SizeAllCursor
                                                            : Qt::ArrowCursor);
    if (FMode == None || !(event->buttons() & Qt::LeftButton))
      return;
    const double s = Scale();
    // Deltas run from the press point and are divided by Scale into picture pixels, then applied
    // to FStart, so a drag does not accumulate error across moves.
    const double dx = (at.x() - FGrab.x()) / s, dy = (at.y() - FGrab.y()) / s;
    if (FMode == Moving)
      FDialog.MoveTo(FStart.Left + dx, FStart.Top + dy);
    else
      FDialog.RequestSize(FStart.Right - FStart.Left + dx, FStart.Bottom - FStart.Top + dy);
  }
  void mouseReleaseEvent(QMouseEvent *) override { FMode = None; }
  void resizeEvent(QResizeEvent *) override { update(); }

private:
  enum { None, Moving, Sizing } FMode = None;
  TfrmCropDialog &FDialog;
  QPointF FGrab;
  TFloatRect FStart{};
  QImage FShownImage;
};

TfrmCropDialog::TfrmCropDialog(QWidget *parent, const TDesignerWindow::TCropRequest &request,
                               const TRect &crop)
    : QDialog(parent), FRequest(request) {
  setObjectName("TfrmCropDialog");
  setWindowTitle("Select Crop Area");
  setWindowIcon(TFConfig::ProgramIcon());
  const TBitmap32 &image = *request.Image;
  FMinimum = CropMinimum(image.Width(), image.Height(), request.BoxWidth, request.BoxHeight,
                         request.LowresDpm);
  FRect = {float(crop.Left), float(crop.Top), float(crop.Right), float(crop.Bottom)};
  // TColor32 is 0xAARRGGBB in memory order of ARGB32.
  const QImage full(reinterpret_cast<const uchar *>(image.Bits()), image.Width(), image.Height(),
                    image.Width() * 4, QImage::Format_ARGB32);
  // At most ShownMax shown pixels on the longer side: a 3200×2000 picture gets FShown 0.5, while
  // an 800×600 one stays at 1.
  FShown = std::min(1.0, double(ShownMax) / std::max(image.Width(), image.Height()));
  // full only wraps the bitmap's buffer; scaled or copy gives FPicture pixels of its own.
  FPicture = FShown < 1 ? full.scaled(int(std::lround(image.Width() * FShown)),
                                      int(std::lround(image.Height() * FShown)),
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : full.copy();

  FView = new TCropAreaView(*this);
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName("SBImage");
  scroll->setWidget(FView);
  scroll->setWidgetResizable(true);
  auto *bottom = new QWidget(this);
  bottom->setObjectName("PBottom");
  auto *row = new QHBoxLayout(bottom);
  FWarning = new QLabel(
      "You cannot reduce the size any furter because it wouldn't have enough resolution", bottom);
  FWarning->setObjectName("LWarning");
  FWarning->setStyleSheet("color: #b00000");
  FWarning->setVisible(false);
  auto *ok = new QPushButton("OK", bottom);
  ok->setObjectName("BOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(FWarning, 1);
  row->addWidget(ok);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(bottom);
  resize(720, 600);
  // Changed uses FView and FWarning, so it runs only once both exist.
  Changed();
}

TfrmCropDialog::~TfrmCropDialog() = default;

TRect TfrmCropDialog::Result() const {
  return CropResult(FRect, FRequest.Image->Width(), FRequest.Image->Height());
}

void TfrmCropDialog::RequestSize(double width, double height) {
  // ResizeCrop returns the rectangle taken and a warning flag; the label follows that flag on
  // every resize.
  const TCropResize r =
      ResizeCrop(FRect, width, height, FRequest.Image->Width(), FRequest.Image->Height(), FMinimum);
  FRect = r.Rect;
  FWarning->setVisible(r.Warning);
  Changed();
}

void TfrmCropDialog::MoveTo(double left, double top) {
  const double w = double(FRect.Right) - FRect.Left, h = double(FRect.Bottom) - FRect.Top;
  // The size is kept and the corner clamped: a 300 pixel wide crop in a 1000 pixel picture asked
  // for 850 lands at 700. The max with 0 keeps clamp's upper bound from falling below its lower
  // one.
  left = std::clamp(left, 0.0, std::max(0.0, FRequest.Image->Width() - w));
  top = std::clamp(top, 0.0, std::max(0.0, FRequest.Image->Height() - h));
  FRect = {float(left), float(top), float(left + w), float(top + h)};
  Changed();
}

void TfrmCropDialog::Changed() {
  FHasMask = false;
  if (FRequest.ApplyMasks) {
    const TRect crop = Result();
    const int w = crop.Right - crop.Left, h = crop.Bottom - crop.Top;
    if (w > 0 && h > 0) {
      // The mask covers the crop in picture pixels and starts at 255, so pixels ApplyMasks leaves
      // alone show fully. An empty crop skips it, and FHasMask stays false so Preview ignores the
      // old map.
      FMask.SetSize(w, h);
      std::fill(FMask.Bits(), FMask.Bits() + size_t(w) * size_t(h), uint8_t(255));
      FRequest.ApplyMasks(FMask, TRect{0, 0, w, h});
      FHasMask = true;
    }
  }
  FView->Refresh();
}

QImage TfrmCropDialog::Preview(const QImage &picture, const QRect &crop, const TByteMap *mask) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  const QRect inside = crop.intersected(out.rect());
  for (int y = 0; y < out.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      uint32_t alpha;
      // Outside the crop, an opaque pixel keeps alpha 128 and shows half faded, while one with
      // alpha under 128 gets 0 and turns white.
      if (!inside.contains(x, y)) {
        // Only the top bit of the alpha: half seen where the picture is.
        alpha = uint32_t(qAlpha(c)) & 0x80;
      } else if (mask && mask->Width() > 0 && mask->Height() > 0) {
        // The mask is stretched over the crop: with a 200 pixel shown crop and a 400 wide mask, x
        // ten pixels in reads mask column 20. The min keeps the last column and row in range.
        const int mx = (x - crop.left()) * mask->Width() / std::max(1, crop.width());
        const int my = (y - crop.top()) * mask->Height() / std::max(1, crop.height());
        // Mask 0 gives alpha 128 (half faded, like outside) and 255 gives 255, so the range is 128
        // to 255.
        alpha = uint32_t(mask->Value(std::min(mx, mask->Width() - 1),
                                     std::min(my, mask->Height() - 1))) *
                    127 / 255 +
                128;
      } else {
        alpha = uint32_t(qAlpha(c));
      }
      line[x] = Faded(c, alpha);
    }
  }
  return out;
}
