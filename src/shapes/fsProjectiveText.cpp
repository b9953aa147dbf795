/*
 * Keeps a text warped between four corner points whose vertical edges set its font height. The
 * box's size and the corners are tied both ways. A resize scales the corners through SetDocSize,
 * and a corner move refits the box through FitToCorners. FFitting breaks the loop between the two.
 * Warp maps each outline point through the corners by bilinear interpolation. Handles, undo text,
 * property setting and XML all carry the corners as points in order 0 to 3.
 */
#include "shapes/fsProjectiveText.h"

#include "base/fsConvert.h"
#include "engine/fsHandles.h"
#include "engine/fsProperties.h"
#include "persist/fsPlainXml.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace {

constexpr size_t CornerCount = 4;

} // namespace

TfsProjectiveText::TfsProjectiveText() {
  // Its font height is the corners', which a resize scales: the box never
  // scales the font the way an auto-sized text's does (a file may switch
  // AutoSize on).
  SetScaleFontWithBox(false);
  SetAutoSize(false);
  SetBounds(0, 0, 40, 30);
  // The corners match the 40 by 30 box, so the starting font height is 30.
  FCorners = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
}

float TfsProjectiveText::GetFontHeight() const {
  if (FCorners.size() < CornerCount)
    return 0;
  // The mean of the left edge (corner 2 below corner 0) and the right edge (corner 3 below corner
  // 1). The default corners give (30 + 30) / 2 = 30.
  return ((FCorners[2].Y - FCorners[0].Y) + (FCorners[3].Y - FCorners[1].Y)) / 2;
}

void TfsProjectiveText::SetFontHeight(float value) {
  // While the box is being sized or refitted, the value is stored through the base class rather
  // than scaled again.
  if (Sizing() || FFitting) {
    TfsPolygonText::SetFontHeight(value);
    return;
  }
  const float old = GetFontHeight();
  // Nonpositive, NaN or unchanged values, and corners with no height, are ignored, which also
  // keeps the division below finite.
  if (!(value > 0) || value == old || !(old > 0))
    return;
  // For example, old 30 and value 15 give f = 0.5, so a 40 by 30 box becomes 20 by 15 at the same
  // top left.
  const float f = value / old;
  SetBounds(DocLeft(), DocTop(), DocWidth() * f, DocHeight() * f);
}

void TfsProjectiveText::Warp(int32_t width, int32_t height) {
  // Without a size there is nothing to interpolate across.
  if (FCorners.size() < CornerCount || width <= 0 || height <= 0)
    return;
  // The corners go to fixed point. lerp(a, b, t) is a·(1 − t) + b·t with FixedOne as 1. Each point
  // is interpolated along the top and bottom edges by u, then between those two by v.
  TFixedPoint c[CornerCount];
  for (size_t i = 0; i < CornerCount; ++i)
    c[i] = {Fixed(FCorners[i].X), Fixed(FCorners[i].Y)};
  auto lerp = [](int32_t a, int32_t b, int32_t t) {
    return AddFixed(MulFixed(a, AddFixed(FixedOne, -t)), MulFixed(b, t));
  };
  for (TfsContour &contour : MutableOutline())
    for (TfsOutlinePoint &p : contour) {
      const int32_t u = FixedDiv(p.X, width), v = FixedDiv(p.Y, height);
      const int32_t topX = lerp(c[0].X, c[1].X, u), topY = lerp(c[0].Y, c[1].Y, u);
      const int32_t bottomX = lerp(c[2].X, c[3].X, u), bottomY = lerp(c[2].Y, c[3].Y, u);
      p.X = lerp(topX, bottomX, v);
      p.Y = lerp(topY, bottomY, v);
    }
}

void TfsProjectiveText::FitToCorners() {
  // FFitting stops the re-entry that SetBounds would cause through SetDocSize. A box with no area,
  // or a NaN one, is left alone.
  if (FFitting || FCorners.size() < CornerCount || !(DocWidth() * DocHeight() > 0))
    return;
  FFitting = true;
  try {
    TUpdateScope bracket(*this);
    float left = FCorners[0].X, top = FCorners[0].Y, right = left, bottom = top;
    for (size_t i = 1; i < CornerCount; ++i) {
      left = std::min(left, FCorners[i].X), right = std::max(right, FCorners[i].X);
      top = std::min(top, FCorners[i].Y), bottom = std::max(bottom, FCorners[i].Y);
    }
    // The origin is taken before the corners move. Corners spanning x 5..45 and y −2..28 become
    // 0..40 and 0..30, in a 40 by 30 box placed at the parent point of (5, −2).
    const TFloatPoint origin = LocalToParent({left, top});
    const float width = right - left, height = bottom - top;
    if (height != 0)
      for (size_t i = 0; i < CornerCount; ++i)
        FCorners[i] = {FCorners[i].X - left, FCorners[i].Y - top};
    // The font height is the corners' own; the em the outline is laid out
    // at stays, so that a step back gives the same outline again. Flat
    // corners keep the box but still draw where they are.
    Relayout();
    if (height != 0)
      SetBounds(origin.X, origin.Y, width, height);
  } catch (...) {
    FFitting = false;
    throw;
  }
  FFitting = false;
}

void TfsProjectiveText::SetCorner(int index, const TFloatPoint &point) {
  // Out-of-range indices and unchanged points are ignored, so no undo step is recorded for them.
  if (index < 0 || size_t(index) >= FCorners.size())
    return;
  TFloatPoint &corner = FCorners[size_t(index)];
  if (corner.X == point.X && corner.Y == point.Y)
    return;
  // The old corners are recorded as text before the change; SetPropertyByName reads them back.
  RecordChange(ckProperty, "Corners", CornersText());
  corner = point;
  FitToCorners();
  Refresh();
  Changed();
}

void TfsProjectiveText::SetDocSize(float width, float height) {
  const float oldWidth = DocWidth(), oldHeight = DocHeight();
  TfsPolygonText::SetDocSize(width, height);
  // Sizing, refitting and file loading set the box without moving the corners.
  if (Sizing() || FFitting || ReadingXml())
    return;
  const bool area = oldWidth * oldHeight != 0;
  // A box that had no area gives factors of 1 and so is not scaled. Going from 40×30 to 80×30
  // gives fx = 2, which moves corner (40, 30) to (80, 30).
  const float fx = area ? DocWidth() / oldWidth : 1, fy = area ? DocHeight() / oldHeight : 1;
  if (fx == 1 && fy == 1)
    return;
  for (TFloatPoint &c : FCorners)
    c = {c.X * fx, c.Y * fy};
  FitToCorners();
  Changed();
}

TFloatPoint TfsProjectiveText::Drawn(const TFloatPoint &p) const {
  // Mirroring is its own inverse.
  return {Mirrored() ? DocWidth() - p.X : p.X, Flipped() ? DocHeight() - p.Y : p.Y};
}

void TfsProjectiveText::PrepareHandles() {
  if (FCorners.size() < CornerCount) {
    TfsPolygonText::PrepareHandles();
    return;
  }
  TfsHandlePainter &painter = HandlePainter();
  painter.Clear();
  for (size_t i = 0; i < CornerCount; ++i) {
    const TFloatPoint p = Drawn(FCorners[i]);
    painter.AddHandle(p.X, p.Y, hkPoint);
  }
  // Where every shape has its rotation handle: beside the right edge.
  if (AllowRotate()) {
    const TFloatPoint p = Drawn({(FCorners[1].X + FCorners[3].X) / 2 + 0.03f * DocWidth(),
                                 (FCorners[1].Y + FCorners[3].Y) / 2});
    painter.AddHandle(p.X, p.Y, hkRotate);
  }
  // Handle indices 0 to 3 are the corners, because the rotation handle comes after them. The lines
  // trace the outline 0-1-3-2 without the diagonals.
  painter.AddLine(0, 1, hkNone);
  painter.AddLine(1, 3, hkNone);
  painter.AddLine(3, 2, hkNone);
  painter.AddLine(2, 0, hkNone);
}

void TfsProjectiveText::ApplyEditGeometry() {
  // A corner drag leaves the box as it was; the corner moves and the box
  // follows it.
  const bool boxKept = EditLeft() == DocLeft() && EditTop() == DocTop() &&
                       EditWidth() == DocWidth() && EditHeight() == DocHeight() &&
                       EditAngle() == DocAngle();
  const int32_t index = DragHandle();
  const std::vector<TfsHandle> &handles = HandlePainter().Handles();
  // An unchanged box with a corner handle being dragged means a corner drag. Drawn undoes the
  // mirroring of the handle position. Anything else is a box edit.
  if (boxKept && index >= 0 && size_t(index) < std::min(CornerCount, FCorners.size()) &&
      size_t(index) < handles.size() && handles[size_t(index)].Kind == hkPoint) {
    const TfsHandle &h = handles[size_t(index)];
    if (h.DragX != h.X || h.DragY != h.Y)
      SetCorner(index, Drawn({h.DragX, h.DragY}));
    return;
  }
  TfsPolygonText::ApplyEditGeometry();
}

void TfsProjectiveText::SaveToXml(TXmlNode &node) {
  // Earlier Point children are removed so that saving into the same node again does not duplicate
  // them. The corners are then inserted at the front.
  for (int i; (i = node.IndexOfChild("Point")) >= 0;)
    node.DeleteChild(i);
  TfsPolygonText::SaveToXml(node);
  for (size_t i = 0; i < FCorners.size(); ++i) {
    TXmlNode *point = node.NewChildAt(int(i), "Point");
    point->StoreFloat("X", FCorners[i].X, 0.0f);
    point->StoreFloat("Y", FCorners[i].Y, 0.0f);
  }
}

void TfsProjectiveText::LoadFromXml(const TXmlNode *node) {
  TfsPolygonText::LoadFromXml(node);
  TXmlNodeList points;
  node->FindChildren("Point", points);
  FCorners.clear();
  // At most four points are read. Fewer leave FCorners short, and every method then falls back to
  // the polygon text's behaviour or does nothing.
  for (size_t i = 0; i < points.size() && i < CornerCount; ++i)
    FCorners.push_back({points[i]->LoadFloat("X", 0.0f), points[i]->LoadFloat("Y", 0.0f)});
}

std::string TfsProjectiveText::CornersText() const {
  std::string text;
  for (const TFloatPoint &c : FCorners) {
    if (!text.empty())
      text += ' ';
    text += fsPropertyText::FloatText(c.X) + ' ' + fsPropertyText::FloatText(c.Y);
  }
  return text;
}

void TfsProjectiveText::SetPropertyByName(const std::string &propName, const std::string &value) {
  if (!SameText(propName, "Corners")) {
    TfsPolygonText::SetPropertyByName(propName, value);
    return;
  }
  // The corners as a step back left them: pairs of numbers.
  std::vector<float> numbers;
  std::istringstream words(value);
  for (std::string word; words >> word;)
    numbers.push_back(fsPropertyText::ToFloat(word));
  std::vector<TFloatPoint> corners;
  // Numbers are taken in pairs. An odd last number and anything past four corners are dropped.
  for (size_t i = 0; i + 1 < numbers.size() && corners.size() < CornerCount; i += 2)
    corners.push_back({numbers[i], numbers[i + 1]});
  // The current corners are recorded first, so an undo can itself be undone.
  RecordChange(ckProperty, "Corners", CornersText());
  FCorners = std::move(corners);
  Relayout();
  Changed();
}
