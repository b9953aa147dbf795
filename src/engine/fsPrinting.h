#pragma once

#include "base/fsGeometry.h"
#include "raster/fsGR32.h"

#include <cstdint>
#include <string>

class TfsPage;

// A printer as the document prints onto it: a sheet of device pixels whose
// printable area starts at the physical offset, a document of pages, and
// bitmap bands drawn into device rectangles (in the printable area's
// coordinates). Later kinds of marks (crop marks of sheets) come as further
// drawing calls beside DrawBand.
class TfsPrinter {
public:
  virtual ~TfsPrinter() = default;

  // The whole sheet, in device pixels.
  virtual TSize PhysicalSize() const = 0;
  // Where the printable area starts on the sheet.
  virtual TPoint PhysicalOffset() const = 0;
  // Device pixels per mm.
  virtual float DeviceDpm() const = 0;
  virtual void BeginDoc(const std::string &title) = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Draws the band, rows top-down, stretched to the device rectangle.
  // Neighbouring bands share their edges exactly.
  virtual void DrawBand(const TBitmap32 &band, const TRect &deviceRect) = 0;
  // The printer's own pixels of the device rectangle, rows of its width one
  // after another, when a band of exactly that size may be rendered there
  // instead of drawn by DrawBand; null (the default): bands come by
  // DrawBand.
  virtual TColor32 *BandStore(const TRect &) { return nullptr; }
};

// A printer's own error corrected on the whole sheet: every drawing is
// scaled by ScaleX, ScaleY about the sheet's top-left corner, then moved by
// OffsetX, OffsetY (mm, right and down).
struct TfsCalibration {
  float OffsetX = 0, OffsetY = 0;
  float ScaleX = 1, ScaleY = 1;
  bool IsIdentity() const { return OffsetX == 0 && OffsetY == 0 && ScaleX == 1 && ScaleY == 1; }
};

// Passes everything on to another printer, the bands' device rectangles
// calibrated. Edges are mapped one by one, so bands that met still meet.
class TfsCalibratedPrinter : public TfsPrinter {
public:
  TfsCalibratedPrinter(TfsPrinter &inner, const TfsCalibration &calibration)
      : FInner(inner), FCalibration(calibration) {}
  TSize PhysicalSize() const override { return FInner.PhysicalSize(); }
  TPoint PhysicalOffset() const override { return FInner.PhysicalOffset(); }
  float DeviceDpm() const override { return FInner.DeviceDpm(); }
  void BeginDoc(const std::string &title) override { FInner.BeginDoc(title); }
  void NewPage() override { FInner.NewPage(); }
  void EndDoc() override { FInner.EndDoc(); }
  void DrawBand(const TBitmap32 &band, const TRect &deviceRect) override;
  TColor32 *BandStore(const TRect &deviceRect) override;
  // The device rectangle a band drawn into rect lands in.
  TRect Map(const TRect &rect) const;

private:
  TfsPrinter &FInner;
  TfsCalibration FCalibration;
};

// Largest band printed at once, in source pixels: bounds the memory of a
// page printed at 600 dpi.
constexpr int64_t MaxBandPixels = 1920000;

// Prints the page into the device rectangle sheet (device pixels) at dpm
// source pixels per mm (0: the device's own density), turned by rotation
// quarter turns (1 a quarter to the left, 2 half, 3 a quarter to the right)
// and mirrored. Nothing for a page without a document.
void PrintPage(TfsPage &page, TfsPrinter &printer, const TRect &sheet, bool mirrorX, bool mirrorY,
               int rotation, float dpm);
// The same at 150 dpi.
void PrintPageDefault(TfsPage &page, TfsPrinter &printer, const TRect &sheet, bool mirrorX,
                      bool mirrorY, int rotation);
