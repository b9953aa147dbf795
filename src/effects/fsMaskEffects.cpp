/*
 * Masks that reshape a shape's alpha channel, and the effect that applies them in list order.
 * TfsMaskEffect::Apply copies the bitmap's alpha into a byte map. For each enabled mask that can
 * render, it clears a scratch map, lets the mask Render into it, and merges the result back with
 * CombineMaps using the mask's operation. Masks are created by class name through a registry; an
 * unknown name gives a plain TfsMask whose XML is kept and written back. Feather, bitmap and
 * polygon masks take their geometry from the shape's box and call their base class's Render last;
 * the property setters return early on an unchanged value and otherwise call Changed, which
 * reaches the owning effect's MaskChanged.
 */
#include "effects/fsMaskEffects.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "effects/fsEffectLimits.h"
#include "persist/fsPlainXml.h"
#include "raster/fsGR32_Polygons.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

using fsEffectLimits::Limited;
using fsEffectLimits::Pixels;

// ---- combining maps ------------------------------------------------------------

const std::vector<std::string> &MaskOperationNames() {
  // One name per operation, listed in the same order as the cases of Combined below; the spellings
  // are kept as they stand.
  static const std::vector<std::string> names = {"Multiply", "Add", "Substract",  "Replace",
                                                 "Max",      "Min", "Difference", "Exclusion"};
  return names;
}

namespace {

// One byte per operation on alpha byte a and mask byte m. Multiply truncates a x m / 255, so 128
// and 128 give 64, and its shortcuts give the same values without dividing. Add saturates, so 200
// + 100 gives 255. Substract floors at 0, and Difference is |a - m|. The last case, reached by any
// other value, gives 255 - (255 - m)(255 - a) / 255, so 100 and 100 give 161.
uint8_t Combined(uint32_t a, uint32_t m, int32_t operation) {
  switch (operation) {
  case moMultiply:
    if (a == 0 || m == 0)
      return 0;
    if (a == 255)
      return static_cast<uint8_t>(m);
    if (m == 255)
      return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(a * m / 255);
  case moAdd:
    return static_cast<uint8_t>(std::min<uint32_t>(255, a + m));
  case moSubstract:
    return static_cast<uint8_t>(a > m ? a - m : 0);
  case moReplace:
    return static_cast<uint8_t>(m);
  case moMax:
    return static_cast<uint8_t>(std::max(a, m));
  case moMin:
    return static_cast<uint8_t>(std::min(a, m));
  case moDifference:
    return static_cast<uint8_t>(a > m ? a - m : m - a);
  default: // moExclusion
    if (a == 255)
      return 255;
    if (m == 255 || a == 0)
      return static_cast<uint8_t>(m);
    if (m == 0)
      return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(255 - (255 - m) * (255 - a) / 255);
  }
}

// The box's size in pixels (w and h of the placements).
float BoxWidth(const TRect &r) {
  // Widened to 64 bits so that Right - Left cannot overflow a 32-bit int when the edges are far
  // apart.
  return static_cast<float>(int64_t(r.Right) - r.Left);
}

float BoxHeight(const TRect &r) {
  return static_cast<float>(int64_t(r.Bottom) - r.Top);
}

} // namespace

// Writes the pairwise combination of A and M into destination. Destination may be A itself,
// because each byte is read before its slot is written. Null maps, or an M of another size, throw,
// and destination is resized to A's size first. A blank A, or an operation outside
// moMultiply..moExclusion, leaves the data untouched and skips Changed.
void CombineMaps(const TByteMap *A, const TByteMap *M, TByteMap *destination, int32_t operation) {
  if (!A || !M || !destination)
    throw EfsError("Maps must be assigned");
  if (M->Width() != A->Width() || M->Height() != A->Height())
    throw EfsError("Maps must be equal size");
  if (destination != A &&
      (destination->Width() != A->Width() || destination->Height() != A->Height()))
    destination->SetSize(A->Width(), A->Height());
  if (A->IsBlank() || operation < moMultiply || operation > moExclusion)
    return;
  if (operation == moReplace) {
    // Replacing a map by itself needs no copy.
    if (destination != M)
      std::copy(M->Bits(), M->Bits() + M->Bytes().size(), destination->Bits());
  } else {
    // A table of all 65536 pairs costs more than a small map; large maps
    // (a cache is millions of bytes) look every pair up.
    const size_t n = A->Bytes().size();
    const uint8_t *a = A->Bits(), *m = M->Bits();
    uint8_t *d = destination->Bits();
    // The table is used from 262144 bytes, for example a 512 x 512 map; below that each pair is
    // computed directly.
    if (n >= 65536 * 4) {
      std::vector<uint8_t> table(65536);
      for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j)
          table[i << 8 | j] = Combined(i, j, operation);
      for (size_t i = 0; i < n; ++i)
        d[i] = table[size_t(a[i]) << 8 | m[i]];
    } else {
      for (size_t i = 0; i < n; ++i)
        d[i] = Combined(a[i], m[i], operation);
    }
  }
  destination->Changed();
}

// ---- the mask classes ------------------------------------------------------------

TClassRegistry<TMaskClassHolder> &MaskClasses() {
  // Built once, on first use; TfsMask is registered but not visible, and the three other classes
  // are visible.
  static TClassRegistry<TMaskClassHolder> registry([] {
    return std::vector<TMaskClassHolder>{
        {"TfsMask", [] { return std::make_unique<TfsMask>(); }, false},
        {"TfsFeatherMask", [] { return std::make_unique<TfsFeatherMask>(); }, true},
        {"TfsBitmapMask", [] { return std::make_unique<TfsBitmapMask>(); }, true},
        {"TfsPolygonMask", [] { return std::make_unique<TfsPolygonMask>(); }, true}};
  });
  return registry;
}

void RegisterMaskClass(std::string className, std::function<std::unique_ptr<TfsMask>()> create,
                       bool visible) {
  // A name that is already known keeps its first registration, and later registrations are
  // ignored.
  if (MaskClasses().Find(className))
    return;
  MaskClasses().Register({std::move(className), std::move(create), visible});
}

std::unique_ptr<TfsMask> CreateMask(const std::string &className) {
  auto holder = MaskClasses().Find(className);
  if (holder && holder->Create)
    return holder->Create();
  // Unknown or empty names fall back to a plain mask, so a file holding a foreign mask still
  // loads.
  return std::make_unique<TfsMask>();
}

// ---- TfsMask ---------------------------------------------------------------------------

void TfsMask::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  Changed();
}

void TfsMask::SetFlipAlphaChannel(bool value) {
  if (value == FFlipAlphaChannel)
    return;
  FFlipAlphaChannel = value;
  Changed();
}

void TfsMask::SetOperation(int32_t value) {
  if (value == FOperation)
    return;
  FOperation = value;
  Changed();
}

TfsEffectShape *TfsMask::Shape() const {
  // The shape two levels up, that is, the owning effect's owner; null while the mask belongs to no
  // effect.
  return FOwner ? FOwner->Owner() : nullptr;
}

// Only inverts the map when FlipAlphaChannel is set, so 0 becomes 255 and 200 becomes 55. A plain
// mask draws nothing itself, so its scratch map stays 0 unless flipped to 255.
void TfsMask::Render(TByteMap &target, const TByteMap &, const TRect &) {
  if (!FFlipAlphaChannel || target.IsBlank())
    return;
  uint8_t *p = target.Bits();
  for (size_t i = 0, n = target.Bytes().size(); i < n; ++i)
    p[i] = static_cast<uint8_t>(255 - p[i]);
  target.Changed();
}

void TfsMask::Changed() {
  if (FOwner)
    FOwner->MaskChanged();
}

void TfsMask::ExtendMargins(float &, float &, float &, float &) {}

void TfsMask::GetResourceNames(std::vector<std::string> &) const {}

void TfsMask::LoadFromXml(const TXmlNode &node) {
  FEnabled = node.LoadBool("Enabled", false);
  FFlipAlphaChannel = node.LoadBool("FlipAlphaChannel", false);
  FOperation = node.LoadInteger("Operation", 0);
  // A mask of a class this program does not know is combined as a plain
  // mask but written back as it came.
  const std::string named = node.LoadString("ClassName", "");
  FForeignXml.Keep(node, !named.empty() && !MaskClasses().Find(named));
  // Keep stores the node only when the class name is non-empty and not registered; in that case
  // the base keys, as just loaded, are stored beside it as a baseline.
  if (!FForeignXml.Empty()) {
    auto baseline = std::make_unique<TXmlNode>();
    StoreBaseKeys(*baseline);
    FForeignXml.SetBaseline(std::move(baseline));
  }
}

void TfsMask::StoreBaseKeys(TXmlNode &node) const {
  // Each key uses the same default that LoadFromXml reads it with.
  node.StoreString("ClassName", ClassName(), "");
  node.StoreBool("Enabled", FEnabled, false);
  node.StoreBool("FlipAlphaChannel", FFlipAlphaChannel, false);
  node.StoreInteger("Operation", FOperation, 0);
}

void TfsMask::SaveToXml(TXmlNode &node) {
  StoreBaseKeys(node);
  // Puts back the kept foreign XML; the predicate names the four keys StoreBaseKeys has just
  // written.
  FForeignXml.Restore(node,
                      [](std::string_view key) {
                        return SameText(key, "ClassName") || SameText(key, "Enabled") ||
                               SameText(key, "FlipAlphaChannel") || SameText(key, "Operation");
                      },
                      {});
}

// ---- TfsFeatherMask ---------------------------------------------------------------------

TfsFeatherMask::TfsFeatherMask() {
  // A feather mask replaces the alpha by default instead of multiplying it.
  FOperation = moReplace;
}

void TfsFeatherMask::SetFeather(float value) {
  if (value == FFeather)
    return;
  FFeather = value;
  Changed();
}

bool TfsFeatherMask::CanRender() {
  // Only a feather between 0 and 1 of the box size renders; a NaN fails both tests.
  return FFeather >= 0.0f && FFeather <= 1.0f;
}

void TfsFeatherMask::Render(TByteMap &target, const TByteMap &current, const TRect &rect) {
  // The radius is a fraction of the box's longer side, so feather 0.1 on a 200 x 100 box gives 20
  // pixels. FeatherMap is given both the current alpha and the scratch map.
  const float radius = FFeather * std::max(BoxWidth(rect), BoxHeight(rect));
  FeatherMap(current, target, radius);
  // Twice as steep about the middle, the outer half cut away: the soft edge
  // lies inside the outline the alpha had. The table max(0, round((v / 255
  // - 0.5) x 2 x 255)) is max(0, 2 v - 255) exactly, which vectorises.
  uint8_t *p = target.Bits();
  for (size_t i = 0, n = target.Bytes().size(); i < n; ++i)
    p[i] = static_cast<uint8_t>(std::max(0, 2 * int32_t(p[i]) - 255));
  TfsMask::Render(target, current, rect);
}

void TfsFeatherMask::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  const TfsEffectShape *shape = Shape();
  if (!shape || !CanRender())
    return;
  // Grows every side by 1.5 times the feather share of the document's longer side, capped at
  // MaxReach. A 100 x 50 shape with feather 0.2 gains 30 units per side. With no shape, or an
  // out-of-range feather, nothing is added.
  const float grow = Limited(std::max(shape->DocWidth(), shape->DocHeight()) * FFeather * 1.5f,
                             0.0f, fsEffectLimits::MaxReach);
  left += grow;
  top += grow;
  right += grow;
  bottom += grow;
}

void TfsFeatherMask::LoadFromXml(const TXmlNode &node) {
  TfsMask::LoadFromXml(node);
  FFeather = node.LoadFloat("Feather", 0.0f);
}

void TfsFeatherMask::SaveToXml(TXmlNode &node) {
  TfsMask::SaveToXml(node);
  node.StoreFloat("Feather", FFeather, 0.0f);
}

// ---- TfsPositionMask -------------------------------------------------------------------

void TfsPositionMask::SetHeight(float value) {
  if (value == FHeight)
    return;
  FHeight = value;
  Changed();
}

void TfsPositionMask::SetLeft(float value) {
  if (value == FLeft)
    return;
  FLeft = value;
  Changed();
}

void TfsPositionMask::SetTop(float value) {
  if (value == FTop)
    return;
  FTop = value;
  Changed();
}

void TfsPositionMask::SetWidth(float value) {
  if (value == FWidth)
    return;
  FWidth = value;
  Changed();
}

void TfsPositionMask::SetRotation(int32_t value) {
  if (value == FRotation)
    return;
  FRotation = value;
  Changed();
}

void TfsPositionMask::LoadFromXml(const TXmlNode &node) {
  TfsMask::LoadFromXml(node);
  // Width and Height default to 1 and Left and Top to 0, so a mask without these keys spans the
  // whole box.
  FHeight = node.LoadFloat("Height", 1.0f);
  FLeft = node.LoadFloat("Left", 0.0f);
  FTop = node.LoadFloat("Top", 0.0f);
  FWidth = node.LoadFloat("Width", 1.0f);
  FRotation = node.LoadInteger("Rotation", 0);
}

void TfsPositionMask::SaveToXml(TXmlNode &node) {
  TfsMask::SaveToXml(node);
  node.StoreFloat("Height", FHeight, 1.0f);
  node.StoreFloat("Left", FLeft, 0.0f);
  node.StoreFloat("Top", FTop, 0.0f);
  node.StoreFloat("Width", FWidth, 1.0f);
  node.StoreInteger("Rotation", FRotation, 0);
}

// ---- TfsBitmapMask ---------------------------------------------------------------------

TfsBitmapMask::TfsBitmapMask() : FImage(std::make_unique<TfsBitmapResource>()) {
  // Any change to the image's bitmap marks the mask as changed.
  FImage->OnBitmapChange = [this](TfsResource &) { Changed(); };
}

TfsBitmapMask::~TfsBitmapMask() {
  // The resource outlives the callback's target while it is destroyed.
  FImage->OnBitmapChange = nullptr;
}

void TfsBitmapMask::SetOutsideIsTransparent(bool value) {
  if (value == FOutsideIsTransparent)
    return;
  FOutsideIsTransparent = value;
  Changed();
}

TfsBitmapResource &TfsBitmapMask::Image() {
  // The resource is pointed at the current shape's document before every access.
  FollowDocument();
  return *FImage;
}

void TfsBitmapMask::LoadImage(const std::string &fileName) {
  FollowDocument();
  FImage->LoadFromFile(fileName);
  Changed();
}

void TfsBitmapMask::FollowDocument() const {
  TfsEffectShape *shape = Shape();
  // With no shape, the resource gets no document.
  FImage->SetDocument(shape ? shape->Document() : nullptr);
}

void TfsBitmapMask::SetOwner(TfsMaskEffect *owner) {
  TfsPositionMask::SetOwner(owner);
  FollowDocument();
}

const TBitmap32 *TfsBitmapMask::Picture() {
  FollowDocument();
  try {
    // Bitmap may throw EfsError; a blank picture counts as no picture.
    const TBitmap32 *image = FImage->Bitmap();
    return image && !image->IsBlank() ? image : nullptr;
  } catch (const EfsError &) {
    // A picture that cannot be read masks nothing.
    return nullptr;
  }
}

bool TfsBitmapMask::CanRender() {
  // The lock is held only while the picture is looked up.
  TfsResourceLock lock(*FImage);
  return Picture() != nullptr;
}

void TfsBitmapMask::Render(TByteMap &target, const TByteMap &current, const TRect &rect) {
  // Copied under the lock, so rotating and stretching work on a private picture without holding
  // the resource.
  TBitmap32 picture;
  {
    TfsResourceLock lock(*FImage);
    if (const TBitmap32 *image = Picture())
      picture.Assign(*image);
  }
  if (!picture.IsBlank() && !target.IsBlank()) {
    // Rotation 1 turns the picture left, 2 turns it half-way and 3 turns it right; any other value
    // leaves it as it is.
    switch (FRotation) {
    case 1:
      Rotate90Left(picture);
      break;
    case 2:
      Rotate180(picture);
      break;
    case 3:
      Rotate90Right(picture);
      break;
    default:
      break;
    }
    TBitmap32 frame;
    frame.SetSize(target.Width(), target.Height());
    // Outside the placed picture, the frame is white (255 in the map) when OutsideIsTransparent is
    // set, and black (0) otherwise.
    frame.FillAll(FOutsideIsTransparent ? 0xFFFFFFFF : 0xFF000000);
    const float w = BoxWidth(rect), h = BoxHeight(rect);
    // Left and Top give the start, and Width and Height the far edge, each as a fraction of the
    // box. With a box 200 wide at x 10, Left 0.25 and Width 0.75 place the picture from x 60 to
    // 160.
    const TRect placed = Rect(Pixels(w * FLeft + static_cast<float>(rect.Left)),
                              Pixels(h * FTop + static_cast<float>(rect.Top)),
                              Pixels(w * FWidth + static_cast<float>(rect.Left)),
                              Pixels(h * FHeight + static_cast<float>(rect.Top)));
    // The whole picture is stretched linearly and opaquely into the placed rectangle.
    TransferStretched(frame, placed, frame.BoundsRect(), picture, picture.BoundsRect(), sfLinear,
                      dmOpaque, {});
    // Black hides, white keeps; the picture's own alpha plays no part.
    target.ByteMapFromBitmap(frame, ckAverage);
  }
  TfsPositionMask::Render(target, current, rect);
}

void TfsBitmapMask::GetResourceNames(std::vector<std::string> &names) const {
  // Adds the image's archive names to names.
  FImage->CollectArchiveNames(names);
}

void TfsBitmapMask::LoadFromXml(const TXmlNode &node) {
  TfsPositionMask::LoadFromXml(node);
  FOutsideIsTransparent = node.LoadBool("OutsideIsTransparent", false);
  // The document is set before reading, so the resource is read with the shape's current document.
  FollowDocument();
  // Without an Image child the resource is emptied, so a reload keeps no earlier picture.
  if (TXmlNode *image = node.FindChild("Image"))
    FImage->ReadFromXml(*image);
  else
    FImage->Clear();
}

void TfsBitmapMask::SaveToXml(TXmlNode &node) {
  TfsPositionMask::SaveToXml(node);
  node.StoreBool("OutsideIsTransparent", FOutsideIsTransparent, false);
  FollowDocument();
  // An Image child is always added, whatever the resource holds.
  FImage->WriteToXml(*node.NewChild("Image"));
}

// ---- TfsPolygonMask --------------------------------------------------------------------

TfsPolygonMask::TfsPolygonMask() = default;

void TfsPolygonMask::SetShape(int32_t value) {
  if (value == FShape)
    return;
  FShape = value;
  // Shape and style change the built outline, so it is rebuilt on next use; the glyph settings do
  // not mark it stale.
  FContoursDirty = true;
  Changed();
}

void TfsPolygonMask::SetStyle(int32_t value) {
  if (value == FStyle)
    return;
  FStyle = value;
  FContoursDirty = true;
  Changed();
}

void TfsPolygonMask::SetGlyphFontName(const std::string &value) {
  if (value == FGlyphFontName)
    return;
  FGlyphFontName = value;
  Changed();
}

void TfsPolygonMask::SetGlyphFontStyle(uint8_t value) {
  if (value == FGlyphFontStyle)
    return;
  FGlyphFontStyle = value;
  Changed();
}

void TfsPolygonMask::SetGlyphText(const std::u16string &value) {
  if (value == FGlyphText)
    return;
  FGlyphText = value;
  Changed();
}

void TfsPolygonMask::ClearContours() {
  FContours.clear();
}

void TfsPolygonMask::NewContour() {
  FContours.emplace_back();
}

void TfsPolygonMask::AddPoint(float x, float y) {
  // A point added while no contour is open starts a new contour.
  if (FContours.empty())
    NewContour();
  FContours.back().push_back(FloatPoint(x, y));
}

void TfsPolygonMask::BuildContours() {
  // Style 0 keeps the contours made through AddPoint. Every other style drops them, and only style
  // 3 builds a named shape.
  if (FStyle == 0)
    return;
  ClearContours();
  if (FStyle != 3)
    return;
  // The quarter arc a shape 100 units long gets: 16 steps.
  const int n = QuarterArcSteps(100);
  const std::vector<TFloatPoint> q = QuarterUnitPoints(n);
  auto at = [&q](int i) { return q[static_cast<size_t>(i)]; };
  switch (FShape) {
  // Four mirrored copies of the quarter arc around (0.5, 0.5), with radius 0.5 and n points each,
  // trace an ellipse filling the unit square.
  case psEllipse: {
    NewContour();
    for (int i = 0; i < n; ++i)
      AddPoint(0.5f + at(i).X / 2, 0.5f + at(i).Y / 2);
    for (int i = n; i >= 1; --i)
      AddPoint(0.5f - at(i).X / 2, 0.5f + at(i).Y / 2);
    for (int i = 0; i < n; ++i)
      AddPoint(0.5f - at(i).X / 2, 0.5f - at(i).Y / 2);
    for (int i = n; i >= 1; --i)
      AddPoint(0.5f + at(i).X / 2, 0.5f - at(i).Y / 2);
    break;
  }
  case psRoundRect: {
    NewContour();
    // Corners of radius 0.2 of the unit square, n + 1 points each, walked from the corner near (0,
    // 0), then (1, 0), (1, 1) and (0, 1).
    auto a = [&](int i) { return (1 - at(i).X) * 0.2f; };
    auto b = [&](int i) { return (1 - at(i).Y) * 0.2f; };
    for (int i = 0; i <= n; ++i)
      AddPoint(a(i), b(i));
    for (int i = n; i >= 0; --i)
      AddPoint(1 - a(i), b(i));
    for (int i = 0; i <= n; ++i)
      AddPoint(1 - a(i), 1 - b(i));
    for (int i = n; i >= 0; --i)
      AddPoint(a(i), 1 - b(i));
    break;
  }
  case psStar: {
    NewContour();
    const float pi = std::numbers::pi_v<float>;
    // Ten points alternate between radius 1 and 0.39, starting at (0, -1) and stepping 36 degrees
    // each time.
    for (int k = 0; k < 5; ++k) {
      const float angle = static_cast<float>(k) * 2 * pi / 5 - pi / 2;
      AddPoint(std::cos(angle), std::sin(angle));
      AddPoint(0.39f * std::cos(angle + pi / 5), 0.39f * std::sin(angle + pi / 5));
    }
    // Afterwards the points are scaled into the unit square by their bounding box; a zero span
    // divides by 1 instead.
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool first = true;
    for (const TContour &c : FContours)
      for (const TFloatPoint &p : c) {
        x0 = first ? p.X : std::min(x0, p.X);
        x1 = first ? p.X : std::max(x1, p.X);
        y0 = first ? p.Y : std::min(y0, p.Y);
        y1 = first ? p.Y : std::max(y1, p.Y);
        first = false;
      }
    const float dx = x1 - x0 == 0 ? 1 : x1 - x0, dy = y1 - y0 == 0 ? 1 : y1 - y0;
    for (TContour &c : FContours)
      for (TFloatPoint &p : c)
        p = FloatPoint((p.X - x0) / dx, (p.Y - y0) / dy);
    break;
  }
  default: // a shape without a name has no outline
    break;
  }
}

void TfsPolygonMask::EnsureContours() {
  // Built lazily; only SetShape, SetStyle and LoadFromXml mark the contours stale.
  if (!FContoursDirty)
    return;
  BuildContours();
  FContoursDirty = false;
}

bool TfsPolygonMask::CanRender() {
  EnsureContours();
  // Renderable only when some contour has at least three points; styles other than 0 and 3, and
  // unnamed shapes, leave none.
  return std::any_of(FContours.begin(), FContours.end(),
                     [](const TContour &c) { return c.size() >= 3; });
}

void TfsPolygonMask::Render(TByteMap &target, const TByteMap &current, const TRect &rect) {
  EnsureContours();
  if (!target.IsBlank()) {
    const float w = BoxWidth(rect), h = BoxHeight(rect);
    // Here Width and Height scale the unit outline while Left and Top offset it. With a box 200
    // wide at x 10, Left 0.25 and Width 0.5 span x 60 to 160.
    const float sx = w * FWidth, ox = w * FLeft + static_cast<float>(rect.Left);
    const float sy = h * FHeight, oy = h * FTop + static_cast<float>(rect.Top);
    TPolygon32 polygon;
    polygon.SetSmoothed(true);
    // With the alternate rule, where two contours overlap, the overlap is left uncovered.
    polygon.SetFillRule(pfAlternate);
    polygon.SetClosedPath(true);
    for (const TContour &c : FContours) {
      for (const TFloatPoint &p : c)
        polygon.AppendPoint(FixedPoint(Fixed(p.X * sx + ox), Fixed(p.Y * sy + oy)));
      // Closes each contour so that the next one starts separately.
      polygon.StartContour();
    }
    // The coverage goes straight into the map, row by row; the map's bounds
    // are all the filler needs.
    polygon.FillContours(
        Rect(0, 0, target.Width(), target.Height()),
        [&target](void *, TColor32 *, int32_t x, const uint8_t *alpha, int32_t count, int32_t y) {
          // Up to the first pixel outside the map.
          if (y < 0 || y >= target.Height() || x < 0 || x >= target.Width())
            return;
          const int32_t n = std::min(count, target.Width() - x);
          if (n <= 0)
            return;
          uint8_t *row = target.ScanLine(y) + x;
          // Spans overwrite the map, and a span without alpha values counts as fully covered.
          if (alpha)
            std::memcpy(row, alpha, static_cast<size_t>(n));
          else
            std::memset(row, 255, static_cast<size_t>(n));
        },
        nullptr);
  }
  TfsPositionMask::Render(target, current, rect);
}

void TfsPolygonMask::LoadFromXml(const TXmlNode &node) {
  TfsPositionMask::LoadFromXml(node);
  FGlyphFontName = node.LoadString("GlyphFontName", "");
  FShape = node.LoadInteger("Shape", 0);
  FStyle = node.LoadInteger("Style", 0);
  // Style bits are Bold 1, Italic 2, Underline 4 and Strikeout 8, each read from its own key in a
  // GlyphFontStyle child.
  FGlyphFontStyle = 0;
  if (const TXmlNode *style = node.FindChild("GlyphFontStyle")) {
    const char *names[] = {"Bold", "Italic", "Underline", "Strikeout"};
    for (int i = 0; i < 4; ++i)
      if (style->LoadBool(names[i], false))
        FGlyphFontStyle = static_cast<uint8_t>(FGlyphFontStyle | (1 << i));
  }
  FGlyphText = node.LoadWideString("GlyphText", u"");
  // After a load, the outline is rebuilt from Shape and Style on next use.
  ClearContours();
  FContoursDirty = true;
}

void TfsPolygonMask::SaveToXml(TXmlNode &node) {
  TfsPositionMask::SaveToXml(node);
  node.StoreString("GlyphFontName", FGlyphFontName, "");
  node.StoreInteger("Shape", FShape, 0);
  node.StoreInteger("Style", FStyle, 0);
  // No child is written at all when no style bit is set.
  if (FGlyphFontStyle != 0) {
    TXmlNode *style = node.NewChild("GlyphFontStyle");
    const char *names[] = {"Bold", "Italic", "Underline", "Strikeout"};
    for (int i = 0; i < 4; ++i)
      style->StoreBool(names[i], (FGlyphFontStyle >> i) & 1, false);
  }
  node.StoreWideString("GlyphText", FGlyphText, u"");
}

// ---- TfsMaskEffect ---------------------------------------------------------------------

TfsMaskEffect::TfsMaskEffect() = default;

TfsMaskEffect::~TfsMaskEffect() = default;

TfsMask *TfsMaskEffect::Masks(int index) const {
  if (index < 0 || index >= MaskCount())
    return nullptr;
  return FMasks[static_cast<size_t>(index)].get();
}

int TfsMaskEffect::AddMask(std::unique_ptr<TfsMask> mask) {
  // A null mask is refused with -1; otherwise the new mask's index is returned.
  if (!mask)
    return -1;
  BeforeChange();
  // The reference is taken before the move empties mask.
  TfsMask &m = *mask;
  FMasks.push_back(std::move(mask));
  m.SetOwner(this);
  PropertyChanged();
  return MaskCount() - 1;
}

void TfsMaskEffect::DeleteMask(int index) {
  if (index < 0 || index >= MaskCount())
    return;
  BeforeChange();
  FMasks.erase(FMasks.begin() + index);
  PropertyChanged();
}

void TfsMaskEffect::SetOwner(TfsEffectShape *owner) {
  TfsEffect::SetOwner(owner);
  // Resources follow the shape's document.
  for (auto &m : FMasks)
    m->SetOwner(this);
}

void TfsMaskEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  TfsEffectShape *shape = Owner();
  if (!shape || bitmap.IsBlank())
    return;
  // The shape's box, from its local origin to (DocWidth, DocHeight) in device pixels, becomes the
  // rect the masks place themselves in.
  const TFloatPoint p0 = shape->LocalToDevice(FloatPoint(0, 0));
  const TFloatPoint p1 = shape->LocalToDevice(FloatPoint(shape->DocWidth(), shape->DocHeight()));
  TByteMap a;
  // Only the alpha channel is masked; the colours are left as they are.
  a.ByteMapFromBitmap(bitmap, ckAlpha);
  ApplyMasks(a, Rect(Pixels(p0.X), Pixels(p0.Y), Pixels(p1.X), Pixels(p1.Y)));
  a.ByteMapToBitmap(bitmap, ckAlpha);
  bitmap.Changed();
}

void TfsMaskEffect::ApplyMasks(TByteMap &A, const TRect &rect) {
  TByteMap m;
  m.SetSize(A.Width(), A.Height());
  for (auto &mask : FMasks) {
    if (!mask->Enabled() || !mask->CanRender())
      continue;
    // Each mask starts from an all-zero scratch map and sees the alpha as combined so far, so the
    // order of the list matters.
    m.Clear(0);
    mask->Render(m, A, rect);
    CombineMaps(&A, &m, &A, mask->Operation());
  }
}

void TfsMaskEffect::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  // Each mask adds to the margins in turn.
  for (auto &m : FMasks)
    m->ExtendMargins(left, top, right, bottom);
}

void TfsMaskEffect::GetResourceNames(std::vector<std::string> &names) const {
  for (const auto &m : FMasks)
    m->GetResourceNames(names);
}

void TfsMaskEffect::LoadFromXml(const TXmlNode &node) {
  TfsEffect::LoadFromXml(node);
  // Masks already held are dropped, and the file's Mask children replace them in order.
  FMasks.clear();
  TXmlNodeList list;
  node.FindChildren("Mask", list);
  for (const TXmlNode *element : list) {
    std::unique_ptr<TfsMask> mask = CreateMask(element->LoadString("ClassName", ""));
    TfsMask &m = *mask;
    FMasks.push_back(std::move(mask));
    // The owner is set before loading, so a bitmap mask reads its image with the shape's document.
    m.SetOwner(this);
    m.LoadFromXml(*element);
  }
}

void TfsMaskEffect::SaveToXml(TXmlNode &node) {
  TfsEffect::SaveToXml(node);
  // Writing into a node that holds an earlier save leaves no mask twice.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), "Mask"))
      node.DeleteChild(i);
  for (int i = 0; i < MaskCount(); ++i) {
    TXmlNode *element = node.NewChild("Mask");
    // Index is 1-based.
    element->AddAttr("Index", i + 1);
    FMasks[static_cast<size_t>(i)]->SaveToXml(*element);
  }
}
