#pragma once

#include "shapes/fsGroupShape.h"

// The empty frame a shape shows until it has content: a white rectangle
// with a hairline and the words "Place image here" in its middle.
class TfsPlaceHolder : public TfsGroupShape {
public:
  TfsPlaceHolder();

  std::string ClassName() const override { return "TfsPlaceHolder"; }
};

// Puts a placeholder as the first, internal child of shape, 40 x 30 mm,
// following the shape's size.
void AddPlaceHolder(TfsShape &shape);
