#pragma once

#include "base/fsPlatformColor.h"

#include <cstdint>

class TfsPolygonShape;

// The style new geometric shapes receive. One record for the whole
// program: the polygon property panel writes what the user last chose.
struct TPolygonDefaults {
  int32_t FillAlpha = 255;
  bool UseFill = true;
  bool UseOutline = true;
  TColor FillColor = 0xFF0000; // 0xBBGGRR: blue
  TColor OutlineColor = 0;
  float OutlineWidth = 0.5f; // mm

  void ApplyTo(TfsPolygonShape &shape) const;
};

TPolygonDefaults &PolygonDefaults();
