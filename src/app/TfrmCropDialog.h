#pragma once

#include "base/fsGeometry.h"
#include "designer/DesignerWindow.h"
#include "raster/fsGR32_ByteMaps.h"
#include "shapes/fsCropBitmap.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QScrollArea;
class TBitmap32;
class TCropAreaView;

// "Select Crop Area": the picture of a crop bitmap scaled to fit, with the
// crop as a rectangle the user moves (drag inside) and sizes (drag its
// lower right corner). The crop keeps the box's proportions and, where the
// picture allows, enough pixels for the proxy's resolution.
class TfrmCropDialog : public QDialog {
  Q_OBJECT
public:
  TfrmCropDialog(QWidget *parent, const TDesignerWindow::TCropRequest &request, const TRect &crop);
  ~TfrmCropDialog() override;

  // The crop in picture pixels, as the dialog answers it.
  TRect Result() const;
  const TFloatRect &CropArea() const { return FRect; }
  // A resize to the requested size in picture pixels, as a drag of the
  // corner asks it.
  void RequestSize(double width, double height);
  // Moves the crop's top-left corner, kept inside the picture.
  void MoveTo(double left, double top);
  QLabel *Warning() const { return FWarning; }

  // What the dialog shows of a picture: outside the crop half faded onto
  // white; inside as it is or, with a mask map (stretched over the crop),
  // faded by the mask.
  static QImage Preview(const QImage &picture, const QRect &crop, const TByteMap *mask);
  // The picture as shown, reduced to at most this size.
  static constexpr int ShownMax = 1600;

private:
  friend class TCropAreaView;
  void Changed();

  TDesignerWindow::TCropRequest FRequest;
  TCropMinimum FMinimum;
  TFloatRect FRect{};
  TByteMap FMask;
  bool FHasMask = false;
  QImage FPicture;   // the picture as shown
  double FShown = 1; // shown pixels per picture pixel
  QLabel *FWarning = nullptr;
  TCropAreaView *FView = nullptr;
};
