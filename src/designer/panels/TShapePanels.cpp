/*
 * Picks the property panel for a shape by walking a fixed table of panel kinds in order and taking
 * the first entry whose test the shape passes. The class name and the new panel both come from the
 * same table entry, so they always agree. The "Effect" page's panel is chosen apart from the
 * table, only by whether the shape is a TfsEffectShape.
 */
#include "designer/panels/TShapePanels.h"

#include "designer/panels/TfrBitmapShape.h"
#include "designer/panels/TfrCurvedText.h"
#include "designer/panels/TfrEffect.h"
#include "designer/panels/TfrExposedMetafile.h"
#include "designer/panels/TfrLineShape.h"
#include "designer/panels/TfrMemoShape.h"
#include "designer/panels/TfrRoundRectShape.h"
#include "designer/panels/TfrTextShape.h"
#include "designer/panels/TfrWavyText.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonText.h"

#include <functional>

namespace {

struct TPanelKind {
  std::function<bool(const TfsShape &)> Fits;
  std::string ClassName;
  std::function<std::unique_ptr<TfrBase>()> Create;
};

// One table entry for shape class S and panel class P: the test is IsShapeOf<S>, a dynamic cast,
// and the factory makes a new P on every call.
template <class S, class P> TPanelKind Kind(const char *panelClass) {
  return {[](const TfsShape &s) { return IsShapeOf<S>(s); }, panelClass,
          [] { return std::make_unique<P>(); }};
}

const std::vector<TPanelKind> &Kinds() {
  // The first fitting entry wins, so a shape class that derives from a class listed later must
  // stand before it here; the last entry, TfsShape, fits every shape because IsShapeOf needs no
  // cast for it.
  static const std::vector<TPanelKind> kinds = {
      Kind<TfsLineShape, TfrLineShape>("TfrLineShape"),
      Kind<TfsRoundRectShape, TfrRoundRectShape>("TfrRoundRectShape"),
      Kind<TfsPolygonShape, TfrPolygonShape>("TfrPolygonShape"),
      Kind<TfsBitmapShape, TfrBitmapShape>("TfrBitmapShape"),
      Kind<TfsExposedMetafile, TfrExposedMetafile>("TfrExposedMetafile"),
      Kind<TfsWavyText, TfrWavyText>("TfrWavyText"),
      Kind<TfsCurvedText, TfrCurvedText>("TfrCurvedText"),
      Kind<TfsPolygonText, TfrPolygonText>("TfrPolygonText"),
      Kind<TfsMemoShape, TfrMemoShape>("TfrMemoShape"),
      Kind<TfsTextShape, TfrTextShape>("TfrTextShape"),
      Kind<TfsShape, TfrShape>("TfrShape"),
  };
  return kinds;
}

const TPanelKind &KindOf(const TfsShape &shape) {
  for (const TPanelKind &k : Kinds())
    if (k.Fits(shape))
      return k;
  // The TfsShape entry already fits any shape; this returns that same last entry.
  return Kinds().back();
}

} // namespace

std::string ShapePanelClass(const TfsShape &shape) {
  return KindOf(shape).ClassName;
}

std::unique_ptr<TfrBase> CreateShapePanel(const TfsShape &shape) {
  return KindOf(shape).Create();
}

std::string EffectPanelClass(const TfsShape &shape) {
  // A TfsEffectShape gets "TfrEffect" and any other shape gets "TfrEffectBase", the same choice
  // CreateEffectPanel makes below.
  return dynamic_cast<const TfsEffectShape *>(&shape) ? "TfrEffect" : "TfrEffectBase";
}

std::unique_ptr<TfrBase> CreateEffectPanel(const TfsShape &shape) {
  if (dynamic_cast<const TfsEffectShape *>(&shape))
    return std::make_unique<TfrEffect>();
  return std::make_unique<TfrEffectBase>();
}
