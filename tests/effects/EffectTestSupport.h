#pragma once

// What the effect tests share: small bitmaps from tables of pixels, XML on
// one line, and a shape to own effects that need one.
#include "raster/fsGR32.h"
#include "shapes/fsEffectShape.h"

#include <string>
#include <vector>

namespace effecttest {

// A bitmap of the given pixels, width to a row.
class TPixels : public TBitmap32 {
public:
  TPixels(const std::vector<TColor32> &values, int32_t width) {
    SetSize(width, int32_t(values.size()) / width);
    for (size_t i = 0; i < values.size(); ++i)
      Bits()[i] = values[i];
  }
};

// A w x h bitmap of one colour.
class TPlain : public TBitmap32 {
public:
  TPlain(int32_t w, int32_t h, TColor32 c) {
    SetSize(w, h);
    FillAll(c);
  }
};

inline std::vector<TColor32> Values(const TBitmap32 &b) {
  return std::vector<TColor32>(b.Bits(), b.Bits() + b.PixelCount());
}

// The elements of an XML text on one line, without the declaration.
inline std::string Flat(const std::string &text) {
  std::string out;
  size_t at = text.find("?>");
  at = at == std::string::npos ? 0 : at + 2;
  bool lineStart = true;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || c == '\r') {
      lineStart = true;
      continue;
    }
    if (lineStart && c == ' ')
      continue;
    lineStart = false;
    out += c;
  }
  return out;
}

// A shape that paints nothing itself, placed at (0, 0) with the given size
// in mm and drawn at dpm pixels per mm with margin mm of room on every side:
// local (x, y) is the pixel ((x + margin) * dpm, (y + margin) * dpm).
class TOwnerShape : public TfsEffectShape {
public:
  TOwnerShape(float width, float height, float dpm, float margin) {
    SetBounds(0, 0, width, height);
    TfsAffineTransform m;
    m.Translate(margin, margin);
    m.Scale(dpm, dpm);
    SetDeviceMatrix(m);
  }
};

} // namespace effecttest
