/*
 * Registers nine effect classes, each as visible, in this order: three colour adjustments, the
 * shadow, the frame, the gradient, alpha to colour, the texture and the mask.
 */
#include "effects/fsStandardEffects.h"

#include "effects/fsColorEffects.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"
#include "effects/fsTextureEffects.h"

void RegisterStandardEffects() {
  RegisterEffectClass<TfsBrightContrEffect>(true);
  RegisterEffectClass<TfsHSLAdjustEffect>(true);
  RegisterEffectClass<TfsSepiaEffect>(true);
  RegisterEffectClass<TfsShadowEffect>(true);
  RegisterEffectClass<TfsFrameEffect>(true);
  RegisterEffectClass<TfsGradientEffect>(true);
  RegisterEffectClass<TfsAlphaToColorEffect>(true);
  RegisterEffectClass<TfsTextureEffect>(true);
  RegisterEffectClass<TfsMaskEffect>(true);
}
