#pragma once

#include "designer/panels/TfrBase.h"

#include <memory>
#include <string>

class TfsShape;

// The panel class that edits a shape ("TfrLineShape", ... "TfrShape"): the
// first that fits, the most particular first.
std::string ShapePanelClass(const TfsShape &shape);
std::unique_ptr<TfrBase> CreateShapePanel(const TfsShape &shape);
// The panel of the "Effect" page.
std::string EffectPanelClass(const TfsShape &shape);
std::unique_ptr<TfrBase> CreateEffectPanel(const TfsShape &shape);
