/*
 * Registers every standard shape class, TfsProjectiveText among them, with one RegisterShapeClass
 * call each.
 */
#include "shapes/fsStandardShapes.h"

#include "shapes/fsBitmapShape.h"
#include "shapes/fsCropBitmap.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsFreehandShape.h"
#include "shapes/fsGroupShape.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsProjectiveText.h"

// Each class listed here is passed to RegisterShapeClass exactly once.
void RegisterStandardShapes() {
  RegisterShapeClass<TfsFreehandShape>();
  RegisterShapeClass<TfsPolygonShape>();
  RegisterShapeClass<TfsEllipseShape>();
  RegisterShapeClass<TfsRectangleShape>();
  RegisterShapeClass<TfsRoundRectShape>();
  RegisterShapeClass<TfsTextShape>();
  RegisterShapeClass<TfsMemoShape>();
  RegisterShapeClass<TfsPolygonMemo>();
  RegisterShapeClass<TfsEffectShape>();
  RegisterShapeClass<TfsGroupShape>();
  RegisterShapeClass<TfsBitmapShape>();
  RegisterShapeClass<TfsSnapBitmap>();
  RegisterShapeClass<TfsLineShape>();
  RegisterShapeClass<TfsCropBitmap>();
  RegisterShapeClass<TfsPolygonText>();
  RegisterShapeClass<TfsCurvedText>();
  RegisterShapeClass<TfsWavyText>();
  RegisterShapeClass<TfsProjectiveText>();
  RegisterShapeClass<TfsExposedMetafile>();
}
