/*
 * Implements a printer whose sheet is an in-memory bitmap: bands are drawn onto it opaquely or,
 * when full width, rendered straight into its rows.
 */
#include "engine/fsBitmapPrinter.h"

TfsBitmapPrinter::TfsBitmapPrinter(int32_t width, int32_t height, float dpm, TColor32 paper)
    : FDpm(dpm) {
  Sheet.SetSize(width, height);
  Sheet.Clear(paper);
}

void TfsBitmapPrinter::DrawBand(const TBitmap32 &band, const TRect &rect) {
  // DrawOnto stretches only when the sizes differ.
  TBitmap32 &source = const_cast<TBitmap32 &>(band);
  source.SetDrawMode(dmOpaque);
  source.SetStretchFilter(sfLinear);
  source.DrawOnto(Sheet, rect);
}

TColor32 *TfsBitmapPrinter::BandStore(const TRect &rect) {
  // Only a band spanning the sheet's full width, with non-empty rows inside it, gets the sheet's
  // own row storage.
  if (Sheet.IsBlank() || Sheet.Clipping() || rect.Left != 0 || rect.Right != Sheet.Width() ||
      rect.Top < 0 || rect.Bottom > Sheet.Height() || rect.Top >= rect.Bottom)
    return nullptr;
  Sheet.Changed();
  return Sheet.ScanLine(rect.Top);
}
