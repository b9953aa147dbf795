#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The outline pictures and cut-out masks of the starter templates, drawn
// from geometry. A table's picture name says the shape by its first word
// (before "_"): rect, roundrect, circle, oval, heart, star, shield or tag.

// Pixels per millimetre of the drawn pictures (about 300 dpi).
inline constexpr double ArtworkDpm = 12;
// The bleed the generator lays every template out with: the mask covers
// the template and this band around it.
inline constexpr double ArtworkBleed = 1;

// Writes NAME.GIF (the cut line on a see-through ground, width x height
// mm) and NAMEmask.GIF (white outside the insert, see-through inside, over
// the template and its bleed) into folder. An unknown shape word raises
// "Unknown starter shape "<word>"", a size outside 1 to 1000 mm an error
// naming it.
void DrawStarterArtwork(const std::filesystem::path &folder, const std::string &pictureName,
                        int width, int height);

// BLANK.GIF, the see-through picture of templates without artwork.
void DrawBlankArtwork(const std::filesystem::path &folder);

// The shape word of a picture name.
std::string StarterShapeOf(std::string_view pictureName);
