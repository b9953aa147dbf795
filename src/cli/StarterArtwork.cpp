#include "cli/StarterArtwork.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"
#include "raster/fsGR32_Polygons.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct TPt {
  double X = 0, Y = 0;
};
using TContour = std::vector<TPt>;

constexpr double Pi = std::numbers::pi;
// Width of the printed cut line, mm.
constexpr double LineWidth = 0.35;
// The mask's window reaches this far past the cut line, so that a cut a
// little off still lands on the picture and not on white.
constexpr double MaskOverlap = 0.5;
constexpr TColor32 LineColour = 0xFF303030;
constexpr TColor32 MaskColour = 0xFFFFFFFF;

// A contour drawn in the unit square, scaled into the box.
TContour Fit(const TContour &unit, double left, double top, double w, double h) {
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const TPt &p : unit) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  TContour out;
  for (const TPt &p : unit)
    out.push_back({left + (p.X - minX) / (maxX - minX) * w, top + (p.Y - minY) / (maxY - minY) * h});
  return out;
}

TContour Ellipse(double cx, double cy, double rx, double ry) {
  TContour c;
  for (int i = 0; i < 180; ++i) {
    const double t = 2 * Pi * i / 180;
    c.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  return c;
}

// The shape's contours filling the box (mm); holes are further contours.
std::vector<TContour> ShapeContours(const std::string &shape, double left, double top, double w,
                                    double h) {
  if (shape == "rect")
    return {{{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}}};
  if (shape == "circle" || shape == "oval")
    return {Ellipse(left + w / 2, top + h / 2, w / 2, h / 2)};
  if (shape == "roundrect") {
    const double r = 0.15 * std::min(w, h);
    TContour c;
    const TPt centres[] = {{left + w - r, top + r},
                           {left + w - r, top + h - r},
                           {left + r, top + h - r},
                           {left + r, top + r}};
    for (int corner = 0; corner < 4; ++corner)
      for (int i = 0; i <= 12; ++i) {
        const double t = (corner - 1 + i / 12.0) * Pi / 2;
        c.push_back({centres[corner].X + r * std::cos(t), centres[corner].Y + r * std::sin(t)});
      }
    return {c};
  }
  if (shape == "heart") {
    TContour unit;
    for (int i = 0; i < 240; ++i) {
      const double t = 2 * Pi * i / 240;
      const double s = std::sin(t);
      unit.push_back({16 * s * s * s, -(13 * std::cos(t) - 5 * std::cos(2 * t) -
                                        2 * std::cos(3 * t) - std::cos(4 * t))});
    }
    return {Fit(unit, left, top, w, h)};
  }
  if (shape == "star") {
    // Broad points, so that a photograph still has room in the middle.
    TContour unit;
    for (int i = 0; i < 10; ++i) {
      const double r = i % 2 == 0 ? 1.0 : 0.55;
      const double t = -Pi / 2 + i * Pi / 5;
      unit.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return {Fit(unit, left, top, w, h)};
  }
  if (shape == "shield") {
    TContour unit = {{0, 0}, {0.5, 0.08}, {1, 0}, {1, 0.5}};
    // Each side curves down to the point at the bottom.
    for (int i = 1; i <= 24; ++i) {
      const double t = i / 24.0, u = 1 - t;
      unit.push_back({u * u * 1 + 2 * u * t * 1 + t * t * 0.5, u * u * 0.5 + 2 * u * t * 0.85 + t * t * 1});
    }
    for (int i = 23; i >= 0; --i) {
      const double t = i / 24.0, u = 1 - t;
      unit.push_back({u * u * 0 + 2 * u * t * 0 + t * t * 0.5, u * u * 0.5 + 2 * u * t * 0.85 + t * t * 1});
    }
    return {Fit(unit, left, top, w, h)};
  }
  if (shape == "tag") {
    // A luggage tag: the end with the hole cut at both corners.
    const double cut = 0.3 * std::min(w, h);
    TContour outline = {{left + cut, top},        {left + w, top},           {left + w, top + h},
                        {left + cut, top + h},    {left, top + h - cut},     {left, top + cut}};
    const double r = 0.11 * h;
    return {outline, Ellipse(left + cut * 0.55 + r, top + h / 2, r, r)};
  }
  throw EfsError("Unknown starter shape \"" + shape + "\"");
}

// Coverage 0..255 per pixel of the contours filled together.
std::vector<uint8_t> Coverage(const std::vector<TContour> &contours, int pw, int ph,
                              TPolyFillMode rule) {
  TBitmap32 canvas;
  canvas.SetSize(pw, ph);
  TPolygon32 polygon;
  polygon.SetFillRule(rule);
  polygon.ClearContours();
  bool first = true;
  for (const TContour &c : contours) {
    if (!first)
      polygon.StartContour();
    first = false;
    for (const TPt &p : c)
      polygon.AppendPoint(FixedPoint(Fixed(p.X * ArtworkDpm), Fixed(p.Y * ArtworkDpm)));
  }
  std::vector<uint8_t> cover(size_t(pw) * size_t(ph), 0);
  polygon.FillContours(
      canvas,
      [&](void *, TColor32 *, int32_t x, const uint8_t *alpha, int32_t count, int32_t y) {
        for (int32_t i = 0; i < count; ++i) {
          const int32_t px = x + i;
          if (px < 0 || px >= pw || y < 0 || y >= ph)
            continue;
          uint8_t &c = cover[size_t(y) * size_t(pw) + size_t(px)];
          c = std::max(c, alpha ? alpha[i] : uint8_t(255));
        }
      },
      nullptr);
  return cover;
}

// All turning the same way, so that overlapping pieces add up under the
// winding rule instead of cancelling.
TContour Anticlockwise(TContour c) {
  double area = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const TPt &a = c[i], &b = c[(i + 1) % c.size()];
    area += a.X * b.Y - b.X * a.Y;
  }
  if (area < 0)
    std::reverse(c.begin(), c.end());
  return c;
}

// The contours' edges as a line of the given width: a band along every
// edge and a disc at every corner.
std::vector<TContour> Stroke(const std::vector<TContour> &contours, double width) {
  std::vector<TContour> parts;
  const double r = width / 2;
  for (const TContour &c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const TPt a = c[i], b = c[(i + 1) % c.size()];
      const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
      if (len > 0) {
        const double nx = -dy / len * r, ny = dx / len * r;
        parts.push_back(Anticlockwise({{a.X + nx, a.Y + ny},
                                       {b.X + nx, b.Y + ny},
                                       {b.X - nx, b.Y - ny},
                                       {a.X - nx, a.Y - ny}}));
      }
      TContour disc;
      for (int k = 0; k < 8; ++k)
        disc.push_back({a.X + r * std::cos(k * Pi / 4), a.Y + r * std::sin(k * Pi / 4)});
      parts.push_back(Anticlockwise(std::move(disc)));
    }
  return parts;
}

void WriteGif(const std::filesystem::path &file, const TBitmap32 &bitmap) {
  CreateRaster(FormatForExtension(file.string()))->SaveToFile(file, bitmap);
}

int Pixels(double mm) {
  return std::max(1, static_cast<int>(std::nearbyint(mm * ArtworkDpm)));
}

} // namespace

std::string StarterShapeOf(std::string_view pictureName) {
  return LowerCase(std::string(pictureName.substr(0, pictureName.find('_'))));
}

void DrawStarterArtwork(const std::filesystem::path &folder, const std::string &pictureName,
                        int width, int height) {
  const std::string shape = StarterShapeOf(pictureName);
  // A keyring insert is a few centimetres; a typo must not ask for
  // gigabytes of pixels.
  if (width < 1 || height < 1 || width > 1000 || height > 1000)
    throw EfsError("The picture size " + std::to_string(width) + " x " + std::to_string(height) +
                   " mm is not 1 to 1000 mm");
  const double w = width, h = height;
  std::filesystem::create_directories(folder);

  // The cut line lies wholly inside the template area.
  {
    const int pw = Pixels(w), ph = Pixels(h);
    const double in = LineWidth / 2;
    const std::vector<uint8_t> cover = Coverage(
        Stroke(ShapeContours(shape, in, in, w - 2 * in, h - 2 * in), LineWidth), pw, ph, pfWinding);
    TBitmap32 line;
    line.SetSize(pw, ph);
    TColor32 *bits = line.Bits();
    for (size_t i = 0; i < cover.size(); ++i)
      bits[i] = cover[i] >= 128 ? LineColour : 0;
    WriteGif(folder / (pictureName + ".GIF"), line);
  }

  // The mask spans the template and its bleed.
  {
    const double pageW = w + 2 * ArtworkBleed, pageH = h + 2 * ArtworkBleed;
    const int pw = Pixels(pageW), ph = Pixels(pageH);
    const std::vector<uint8_t> inside =
        Coverage(ShapeContours(shape, ArtworkBleed - MaskOverlap, ArtworkBleed - MaskOverlap,
                               w + 2 * MaskOverlap, h + 2 * MaskOverlap),
                 pw, ph, pfAlternate);
    TBitmap32 mask;
    mask.SetSize(pw, ph);
    TColor32 *bits = mask.Bits();
    for (size_t i = 0; i < inside.size(); ++i)
      bits[i] = inside[i] >= 128 ? 0 : MaskColour;
    WriteGif(folder / (pictureName + "mask.GIF"), mask);
  }
}

void DrawBlankArtwork(const std::filesystem::path &folder) {
  std::filesystem::create_directories(folder);
  TBitmap32 blank;
  blank.SetSize(1, 1);
  blank.Clear(0);
  WriteGif(folder / "BLANK.GIF", blank);
}
