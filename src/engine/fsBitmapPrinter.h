#pragma once

#include "engine/fsPrinting.h"
#include "raster/fsGR32.h"

// A printer whose sheet is a bitmap: pages printed onto it come out as a
// picture (command-line renders, browser previews).
class TfsBitmapPrinter : public TfsPrinter {
public:
  // The sheet is width x height pixels, filled with paper, at dpm pixels
  // per mm.
  TfsBitmapPrinter(int32_t width, int32_t height, float dpm, TColor32 paper);

  TBitmap32 Sheet;

  TSize PhysicalSize() const override { return {Sheet.Width(), Sheet.Height()}; }
  TPoint PhysicalOffset() const override { return {0, 0}; }
  float DeviceDpm() const override { return FDpm; }
  void BeginDoc(const std::string &) override {}
  void NewPage() override {}
  void EndDoc() override {}
  void DrawBand(const TBitmap32 &band, const TRect &rect) override;
  // Whole rows of the sheet: bands as wide as the sheet render in place.
  TColor32 *BandStore(const TRect &rect) override;

private:
  float FDpm;
};
