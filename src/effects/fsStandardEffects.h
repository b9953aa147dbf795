#pragma once

// Registers the effect classes of this layer with the effect registry,
// visible ones in the order the effect panel lists them: the colour
// changes, the shadow and the frame, then the gradient, alpha to colour and
// the texture. Every program that reads documents calls it once at
// start-up, beside RegisterStandardShapes; calling it again does nothing.
void RegisterStandardEffects();
