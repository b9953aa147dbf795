#pragma once

#include "base/fsPlatformColor.h"

#include <cstdint>

class TfsPolygonShape;

// The style new geometric shapes receive; the polygon panel keeps it up to
// date with what the user chose last. Process-wide, for the rest of the run.
struct TPolygonDefaults {
  int32_t FillAlpha = 255;
  bool UseFill = true;
  bool UseOutline = true;
  TColor FillColor = 0xFF0000; // blue, in the platform's BGR order
  TColor OutlineColor = 0;
  float OutlineWidth = 0.5f;

  void ApplyTo(TfsPolygonShape &shape) const;
};

TPolygonDefaults &PolygonDefaults();
