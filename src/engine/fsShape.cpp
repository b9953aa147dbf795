/*
 * Implements the base shape of a page: a tree of shapes, each placed in its parent's frame by
 * left/top (mm), a size and a turn angle, with conversions between local, parent, page, screen and
 * device coordinates. Geometry setters all end in SetGeometry. It files the old values as undo
 * commands inside one document undo group, lays out grouped children by their anchors and notifies
 * listeners. Rendering draws a shape straight into the target, or, for turned, translucent,
 * mirrored or forced shapes, renders a cache bitmap at a resolution and resamples or copies it;
 * changes mark caches stale up the parent chain. Persistence uses one static property table for
 * XML, snapshots (blobs) for copies and removals, and ExecuteCommand, which replays filed commands
 * by shape ID; a registry creates shapes by class name.
 */
#include "engine/fsShape.h"

#include "base/fsConvert.h"
#include "engine/fsPage.h"
#include "engine/fsProperties.h"
#include "engine/fsSnapshot.h"
#include "persist/fsPlainXml.h"
#include "persist/nvStorage.h"
#include "raster/fsSampler.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>

namespace {

// Passed to FUpdate.End by EndUpdate for an unpaired call.
constexpr const char *UnpairedEndUpdate = "EndUpdate called more often than BeginUpdate";
// The smallest box ConstrainSize lets through, mm.
constexpr float MinShapeSize = 0.1f;
// Caches are never laid out wider or higher than this many pixels a side;
// a larger size fails when the bitmap is made.
constexpr double MaxCacheSide = double(1 << 29);

// The document's undo group around a change made of several recorded steps,
// so that one undo takes back all of them. Closed on every path; an error
// from closing never hides the one already on its way.
class TUndoGroup {
public:
  // Records how many exceptions are already in flight, so the destructor can tell a normal exit
  // from unwinding that started inside the group. With a null document the group does nothing at
  // all.
  explicit TUndoGroup(TfsShapeDocument *document)
      : FDocument(document), FErrors(std::uncaught_exceptions()) {
    if (FDocument)
      FDocument->BeginUndoGroup();
  }
  // Declared noexcept(false) so that, on the normal path, an error from EndUndoGroup can leave the
  // destructor; a default noexcept destructor would terminate instead.
  ~TUndoGroup() noexcept(false) {
    if (!FDocument)
      return;
    // No new exception since construction: a failure while closing the group propagates to the
    // caller.
    if (std::uncaught_exceptions() <= FErrors) {
      FDocument->EndUndoGroup();
      return;
    }
    // Unwinding from an error raised inside the group: the group is still closed, but a second
    // error is swallowed, since throwing during unwinding would call std::terminate.
    try {
      FDocument->EndUndoGroup();
    } catch (...) {
    }
  }
  // A copy would close the same group twice.
  TUndoGroup(const TUndoGroup &) = delete;
  TUndoGroup &operator=(const TUndoGroup &) = delete;

private:
  TfsShapeDocument *FDocument;
  int FErrors;
};

// One anchor flag and the attribute name it is stored under inside the "Anchors" element.
struct TAnchorKey {
  TfsAnchor Flag;
  const char *Key;
};
// The table order is the order the attributes are written; loading looks each one up by name.
constexpr TAnchorKey AnchorKeys[] = {
    {akDefault, "default"},     {akPosXProp, "PosXProp"},   {akPosYProp, "PosYProp"},
    {akSizeXProp, "SizeXProp"}, {akSizeYProp, "SizeYProp"}, {akLeftLock, "LeftLock"},
    {akTopLock, "TopLock"},     {akRightLock, "RightLock"}, {akBottomLock, "BottomLock"},
};

// Appends (x, y) -> (x c + y s, -x s + y c), the turn of LocalToParent, to
// the steps of m.
void AppendTurn(TfsAffineTransform &m, double c, double s) {
  // Maps one row (x, y) of the matrix through the turn. It is applied to both axis rows and the
  // translation row, so the turn comes after whatever m already does. Example: c = 0, s = 1 turns
  // (1, 0) into (0, -1), the offset LocalToParent gives for the local point (1, 0).
  auto step = [c, s](double &x, double &y) {
    const double nx = x * c + y * s;
    y = -x * s + y * c;
    x = nx;
  };
  step(m.m11, m.m12);
  step(m.m21, m.m22);
  step(m.m31, m.m32);
}

// Nearest integer, halves to even, kept inside the 32-bit range.
int32_t RoundToInt(double v) {
  // NaN is the only value unequal to itself; it becomes 0.
  if (!(v == v))
    return 0;
  // Clamped before the cast so it cannot overflow; nearbyint in the default rounding mode sends
  // 2.5 to 2 and 3.5 to 4.
  v = std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                 double(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(std::nearbyint(v));
}

// Pixels of a cache side: ceil(mm * dpm), bounded.
int32_t CachePixels(float mm, float dpm) {
  // The product is formed in single precision, then rounded up: 10.2 mm at 5.9 dpm is 60.18,
  // giving 61 pixels.
  const double v = std::ceil(static_cast<double>(mm * dpm));
  // Infinite or NaN sizes give no pixels.
  if (!std::isfinite(v))
    return 0;
  // The clamp keeps an absurd size absurd (so it fails when the bitmap is sized) instead of
  // wrapping in the int32 cast.
  return static_cast<int32_t>(std::clamp(v, -MaxCacheSide, MaxCacheSide));
}

// Pixels one shape's cache may take at resolution d: twice the page's
// bitmap, at least 4 Mpx, never more than 100 Mpx (400 MB).
double PageCachePixels(double pageW, double pageH, double d) {
  // Negative page sides count as 0 and a non-finite area as no page. Example: an A4 root, 210 x
  // 297 mm at 5.9 dpm, is 1239 x 1752.3, about 2.17 Mpx, so the budget is about 4.34 Mpx.
  const double page = std::isfinite(pageW * pageH) ? std::max(0.0, pageW * d) * std::max(0.0, pageH * d) : 0;
  // A zero or tiny page still gets 4 Mpx; a huge one stops at 100 Mpx.
  return std::clamp(2 * page, 4.0e6, 1.0e8);
}

// Strict comparisons: rectangles that only touch along an edge, or an empty rectangle, never
// overlap.
bool Overlap(const TFloatRect &a, const TFloatRect &b) {
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
         std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

} // namespace

// ---- life ---------------------------------------------------------------

TfsShape::TfsShape() = default;

// Children are held by the unique_ptrs in FShapes and are destroyed with the shape.
TfsShape::~TfsShape() = default;

// ---- geometry -------------------------------------------------------------

void TfsShape::SetDocLeft(float value) {
  // These four setters are the table's setters for DocLeft, DocTop, DocWidth and DocHeight, so
  // undo and SetPropertyByName go through the full geometry path. An unchanged value records
  // nothing and sends no notification.
  if (value != FDocLeft)
    SetBounds(value, FDocTop, FDocWidth, FDocHeight);
}

void TfsShape::SetDocTop(float value) {
  if (value != FDocTop)
    SetBounds(FDocLeft, value, FDocWidth, FDocHeight);
}

void TfsShape::SetDocWidth(float value) {
  if (value != FDocWidth)
    SetBounds(FDocLeft, FDocTop, value, FDocHeight);
}

void TfsShape::SetDocHeight(float value) {
  if (value != FDocHeight)
    SetBounds(FDocLeft, FDocTop, FDocWidth, value);
}

// SetBounds, RotateAboutCentre and the single-field setters all end here. When all five values are
// exactly equal it returns with no repaint, no undo step and no notification.
void TfsShape::SetGeometry(float left, float top, float width, float height, float angle) {
  if (left == FDocLeft && top == FDocTop && width == FDocWidth && height == FDocHeight &&
      angle == FDocAngle)
    return;
  // Repaints the old area before anything moves; the Invalidate after the change repaints the new
  // one.
  Invalidate();
  const bool sizeChanged = width != FDocWidth || height != FDocHeight;
  // Children are laid out against the old size still held in FDocWidth and FDocHeight, so this has
  // to come before SetDocSize.
  if (FGrouped && sizeChanged)
    LayoutChildren(FDocWidth, FDocHeight, width, height);
  {
    // Position, size and angle are filed as separate undo steps; the group makes one undo take
    // back all of them.
    TUndoGroup group(FDocument);
    if (left != FDocLeft || top != FDocTop)
      SetDocPosition(left, top);
    if (sizeChanged)
      SetDocSize(width, height);
    if (angle != FDocAngle)
      SetDocAngle(angle);
  }
  Invalidate();
  // Changed and OnGeometryChange run after the group has closed, so listeners see the whole
  // change.
  Changed();
  if (OnGeometryChange)
    OnGeometryChange(*this);
}

// Places each child of a group for a new group size, one axis at a time, by the child's anchors.
void TfsShape::LayoutChildren(float oldWidth, float oldHeight, float newWidth, float newHeight) {
  struct TRule {
    bool Prop, Size, NearLock, FarLock;
  };
  // One axis: old parent size s, new size s2, the child's position p and
  // size w along it.
  auto place = [](const TRule &rule, float s, float s2, float p, float w, float &p2, float &w2) {
    // A parent of zero size gives no ratio: proportional or near-locked children go to 0, sized or
    // far-locked children take the whole new size, and the rest keep their values.
    if (s == 0) {
      p2 = rule.Prop || rule.NearLock ? 0 : p;
      w2 = rule.Size || rule.FarLock ? s2 : w;
      return;
    }
    // Worked case: s = 100, s2 = 200, a child at p = 10 with w = 20. Sized: w2 = 40. Proportional:
    // the centre 20 becomes 40, so p2 = 20. Near-locked: p2 = 10. Otherwise the far edge stays at
    // 30, so p2 = -10.
    const float r = s2 / s;
    w2 = rule.Size ? w * r : w;
    // Proportional placement wins over the near lock, which wins over far placement; the far lock
    // flag itself only counts in the zero-size case.
    if (rule.Prop)
      p2 = (p + w / 2) * r - w2 / 2;
    else if (rule.NearLock)
      p2 = p;
    else
      p2 = p + w - w2; // the far edge keeps its coordinate
  };
  for (size_t i = 0; i < FShapes.size(); ++i) {
    TfsShape &child = *FShapes[i];
    const TfsAnchors a = child.Anchors();
    // akDefault overrides every other flag: proportional position, and size following this group's
    // FAllowResize.
    auto rule = [&](TfsAnchors prop, TfsAnchors size, TfsAnchors nearLock, TfsAnchors farLock) {
      if (a & akDefault)
        return TRule{true, FAllowResize, false, false};
      return TRule{(a & prop) != 0, (a & size) != 0, (a & nearLock) != 0, (a & farLock) != 0};
    };
    float x, y, w, h;
    place(rule(akPosXProp, akSizeXProp, akLeftLock, akRightLock), oldWidth, newWidth,
          child.DocLeft(), child.DocWidth(), x, w);
    place(rule(akPosYProp, akSizeYProp, akTopLock, akBottomLock), oldHeight, newHeight,
          child.DocTop(), child.DocHeight(), y, h);
    // Only std::exception is caught here; anything else still leaves the resize.
    try {
      child.SetBounds(x, y, w, h);
    } catch (const std::exception &) {
      // A child that cannot follow keeps its place; the group still resizes.
    }
  }
}

// Keeps the current angle.
void TfsShape::SetBounds(float left, float top, float width, float height) {
  SetGeometry(left, top, width, height, FDocAngle);
}

void TfsShape::SetBoundsConstrained(float left, float top, float width, float height) {
  // Size comes first: ConstrainPosition compares the constrained size with the current one to tell
  // a move from a resize.
  ConstrainSize(width, height);
  ConstrainPosition(left, top, width, height);
  SetBounds(left, top, width, height);
}

void TfsShape::SetBoundsFromRect(const TFloatRect &rect) {
  // Accepts a rectangle drawn in any direction: Left 30 and Right 10 give left 10 and width 20.
  SetBoundsConstrained(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                       std::fabs(rect.Right - rect.Left), std::fabs(rect.Bottom - rect.Top));
}

// Re-applies the size rules to the current size, for example after constraints or the aspect lock
// changed; the position stays.
void TfsShape::ApplyConstraints() {
  float w = FDocWidth, h = FDocHeight;
  ConstrainSize(w, h);
  SetBounds(FDocLeft, FDocTop, w, h);
}

// Grows each side by dx and dy about the centre; negative values shrink. It goes through
// SetBounds, so no constraints apply.
void TfsShape::Inflate(float dx, float dy) {
  SetBounds(FDocLeft - dx, FDocTop - dy, FDocWidth + 2 * dx, FDocHeight + 2 * dy);
}

// Also the table's setter for DocAngle, so undo replays the old value filed here back through this
// method.
void TfsShape::SetDocAngle(float angle) {
  // Compared before normalising: 360 on a shape at 0 is still a change.
  if (angle == FDocAngle)
    return;
  // Filed under the table key with the old value, so that undo reaches this setter by name.
  RecordFloat(ckProperty, "DocAngle", FDocAngle);
  Invalidate();
  const double a = static_cast<double>(angle);
  // Reduced to [0, 360) in double precision: -90 becomes -90 - (-1) * 360 = 270, and 450 becomes
  // 90.
  float stored = static_cast<float>(a - std::floor(a / 360.0) * 360.0);
  // A tiny negative angle lands on 360 in single precision; it is 0.
  if (!(stored >= 0 && stored < 360))
    stored = 0;
  StoreAngle(stored);
  // Only ancestors go stale: this shape's cache holds the unturned picture and is turned when
  // drawn (CachedDraw), while the parents' caches hold the old turned one.
  MarkAncestorsStale();
  Invalidate();
  Changed();
}

// Keeps FCos and FSin in step with the angle; every frame conversion reads them, so the angle
// field must be set through here.
void TfsShape::StoreAngle(float angle) {
  FDocAngle = angle;
  double c, s;
  CosSinDegrees(angle, c, s);
  FCos = static_cast<float>(c);
  FSin = static_cast<float>(s);
}

// Called from SetGeometry inside its group; only the coordinates that change are filed. A move
// leaves the shape's own cache valid, since the cache is in local coordinates.
void TfsShape::SetDocPosition(float left, float top) {
  TUndoGroup group(FDocument);
  if (left != FDocLeft)
    RecordFloat(ckProperty, "DocLeft", FDocLeft);
  if (top != FDocTop)
    RecordFloat(ckProperty, "DocTop", FDocTop);
  FDocLeft = left;
  FDocTop = top;
}

// A new size changes what the cache holds, so this cache and the ancestors' caches go stale; an
// unchanged size leaves them.
void TfsShape::SetDocSize(float width, float height) {
  TUndoGroup group(FDocument);
  if (width != FDocWidth)
    RecordFloat(ckProperty, "DocWidth", FDocWidth);
  if (height != FDocHeight)
    RecordFloat(ckProperty, "DocHeight", FDocHeight);
  if (width != FDocWidth || height != FDocHeight) {
    FDocWidth = width;
    FDocHeight = height;
    MarkStale();
  }
}

// Returns false, with the current size put back, when the shape may not be resized.
bool TfsShape::ConstrainSize(float &width, float &height) {
  if (!FAllowResize) {
    width = FDocWidth;
    height = FDocHeight;
    return false;
  }
  const TFloatSizeConstraint &c = FConstraints;
  // A limit of 0 or less means no limit. Maximums are applied after minimums, so a maximum below
  // the minimum wins.
  if (c.MinWidth > 0)
    width = std::max(c.MinWidth, width);
  if (c.MaxWidth > 0)
    width = std::min(c.MaxWidth, width);
  if (c.MinHeight > 0)
    height = std::max(c.MinHeight, height);
  if (c.MaxHeight > 0)
    height = std::min(c.MaxHeight, height);
  // No side goes below MinShapeSize, so the ratio division below never divides by zero.
  width = std::max(MinShapeSize, width);
  height = std::max(MinShapeSize, height);
  // A ratio of 0 (never locked, or locked on a shape without height) keeps
  // nothing.
  if (FPreserveAspect && FAspectRatio > 0) {
    // Shortens whichever side is too long for the ratio. Example: ratio 2 and 50 x 40 give 50 / 40
    // = 1.25, not above 2, so the height becomes 25.
    if (width / height > FAspectRatio)
      width = height * FAspectRatio;
    else
      height = width / FAspectRatio;
    // When the ratio pushes a side below its minimum, that side is raised back and the other side
    // follows the ratio.
    if (width < c.MinWidth) {
      width = c.MinWidth;
      height = c.MinWidth / FAspectRatio;
    }
    if (height < c.MinHeight) {
      height = c.MinHeight;
      width = c.MinHeight * FAspectRatio;
    }
  }
  return true;
}

// Returns whether the shape may move at all.
bool TfsShape::ConstrainPosition(float &left, float &top, float width, float height) {
  // A resize that moves an edge still moves an immovable shape.
  if (!FAllowMove && width == FDocWidth && height == FDocHeight) {
    left = FDocLeft;
    top = FDocTop;
  }
  return FAllowMove;
}

// Turns the shape about its centre with one SetGeometry call that sets the angle and a shifted
// left/top.
void TfsShape::RotateAboutCentre(float angle) {
  if (angle == FDocAngle)
    return;
  const double w = FDocWidth / 2.0, h = FDocHeight / 2.0;
  const double c0 = FCos, s0 = FSin;
  double c1, s1;
  CosSinDegrees(angle, c1, s1);
  // The centre in parent coordinates is left/top plus the turned half size (w c + h s, -w s + h
  // c); the new left/top keep that point fixed. Example: 100 x 40 turned from 0 to 90 degrees: the
  // offsets are (50, 20) and (20, -50), so left grows by 30 and top by 70.
  const double left = FDocLeft + (w * c0 + h * s0) - (w * c1 + h * s1);
  const double top = FDocTop + (-w * s0 + h * c0) - (-w * s1 + h * c1);
  SetGeometry(static_cast<float>(left), static_cast<float>(top), FDocWidth, FDocHeight, angle);
}

void TfsShape::CenterAt(float x, float y) {
  // Uses the turned shape's bounding box without extents, in parent coordinates; only the shift
  // from its centre to (x, y) is applied.
  const TFloatRect b = GetParentBounds(false);
  SetBounds(FDocLeft + (x - (b.Left + b.Right) / 2), FDocTop + (y - (b.Top + b.Bottom) / 2),
            FDocWidth, FDocHeight);
}

void TfsShape::MoveBoundsLeftTo(float x) {
  // Each MoveBounds method lines up one edge of that box with the given parent coordinate, moving
  // the shape without resizing it.
  SetBounds(FDocLeft + (x - GetParentBounds(false).Left), FDocTop, FDocWidth, FDocHeight);
}

void TfsShape::MoveBoundsTopTo(float y) {
  SetBounds(FDocLeft, FDocTop + (y - GetParentBounds(false).Top), FDocWidth, FDocHeight);
}

void TfsShape::MoveBoundsRightTo(float x) {
  SetBounds(FDocLeft + (x - GetParentBounds(false).Right), FDocTop, FDocWidth, FDocHeight);
}

void TfsShape::MoveBoundsBottomTo(float y) {
  SetBounds(FDocLeft, FDocTop + (y - GetParentBounds(false).Bottom), FDocWidth, FDocHeight);
}

// Neither this flag nor Mirrored is filed for undo.
void TfsShape::SetFlipped(bool value) {
  if (value == FFlipped)
    return;
  FFlipped = value;
  // Upside down, the turn becomes its mirror image about the centre.
  RotateAboutCentre(-FDocAngle);
  // Refresh rebuilds every cache below, since PostProcess mirrors cache pixels, and updates the
  // extents that ExtendMargins makes symmetric.
  Refresh();
  Changed();
}

void TfsShape::SetMirrored(bool value) {
  if (value == FMirrored)
    return;
  FMirrored = value;
  RotateAboutCentre(-FDocAngle);
  Refresh();
  Changed();
}

// Margins in mm around the box that the drawing may cover; they widen the extents, and with them
// the cache and the screen area.
void TfsShape::SetCurb(float left, float top, float right, float bottom) {
  if (left == FCurb[0] && top == FCurb[1] && right == FCurb[2] && bottom == FCurb[3])
    return;
  FCurb = {left, top, right, bottom};
  UpdateExtents();
  // Only this shape's own cache is marked for rebuild; the change is not filed for undo.
  FCacheDpm = 0;
}

void TfsShape::SetCurbAll(float value) {
  SetCurb(value, value, value, value);
}

// Extents are the curb margins, made symmetric by mirroring or flipping. A group takes, on all
// four sides, the largest margin its children's ExtendMargins report when started from zero: curb
// (1, 0, 0, 0) with a child reporting 3 gives (3, 3, 3, 3).
void TfsShape::UpdateExtents() {
  float l = FCurb[0], t = FCurb[1], r = FCurb[2], b = FCurb[3];
  ExtendMargins(l, t, r, b);
  if (FGrouped) {
    float cl = 0, ct = 0, cr = 0, cb = 0;
    for (const auto &child : FShapes)
      child->ExtendMargins(cl, ct, cr, cb);
    const float m = std::max({cl, ct, cr, cb});
    l = std::max(l, m);
    t = std::max(t, m);
    r = std::max(r, m);
    b = std::max(b, m);
  }
  FExtent = {l, t, r, b};
}

// Example: mirrored with left 2 and right 5 gives 5 on both sides.
void TfsShape::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  // A mirrored drawing keeps its margins on the side they moved to.
  if (FMirrored)
    left = right = std::max(left, right);
  if (FFlipped)
    top = bottom = std::max(top, bottom);
}

// Turning the lock on takes the ratio of the current size.
void TfsShape::SetPreserveAspect(bool value) {
  if (value)
    LockAspect();
  else
    FPreserveAspect = false;
}

void TfsShape::LockAspect() {
  FPreserveAspect = true;
  // A shape without height stores 0, which ConstrainSize treats as unlocked.
  FAspectRatio = FDocHeight != 0 ? FDocWidth / FDocHeight : 0;
}

// Makes the group's box fit its children. Example: an unturned group at (0, 0) whose children span
// (30, 40)-(80, 100): the children shift by (-30, -40) and the group becomes left 30, top 40, 50 x
// 60, so on the page they stay where they were.
void TfsShape::FitToChildren() {
  if (FShapes.empty())
    return;
  const float gx = FDocLeft, gy = FDocTop;
  TFloatRect b;
  GetChildrenBounds(b);
  // Each child shifts by (gx - b.Left, gy - b.Top), which puts the union's corner at the group's
  // old left/top.
  for (int i = 0; i < ShapeCount(); ++i) {
    TfsShape &child = *FShapes[static_cast<size_t>(i)];
    child.SetBounds(child.DocLeft() + gx - b.Left, child.DocTop() + gy - b.Top, child.DocWidth(),
                    child.DocHeight());
  }
  {
    // The children already sit where they belong: the box must not move
    // them again by their anchors.
    struct TGroupedAfterwards {
      TfsShape &Shape;
      // Runs on leaving the block, also when SetBoundsConstrained throws, so the group flag always
      // comes back.
      ~TGroupedAfterwards() { Shape.FGrouped = true; }
    } restore{*this};
    FGrouped = false;
    SetBoundsConstrained(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
  }
  // The extents now take in the children's margins.
  UpdateExtents();
  // One child with a locked aspect locks the group at its new ratio.
  for (const auto &child : FShapes)
    if (child->PreserveAspect()) {
      LockAspect();
      break;
    }
  // The children become parts of the group: deselected and no longer selectable on their own, so
  // selection and handles belong to the group.
  for (int i = 0; i < ShapeCount(); ++i) {
    FShapes[static_cast<size_t>(i)]->SetSelected(false);
    FShapes[static_cast<size_t>(i)]->SetAllowSelect(false);
  }
}

// Union of the children's turned boxes in this shape's frame, without extents; no children gives
// the all-zero rectangle.
void TfsShape::GetChildrenBounds(TFloatRect &rect) const {
  rect = {};
  bool first = true;
  for (const auto &child : FShapes) {
    const TFloatRect b = child->GetParentBounds(false);
    if (first) {
      rect = b;
      first = false;
      continue;
    }
    rect.Left = std::min(rect.Left, b.Left);
    rect.Top = std::min(rect.Top, b.Top);
    rect.Right = std::max(rect.Right, b.Right);
    rect.Bottom = std::max(rect.Bottom, b.Bottom);
  }
}

// Axis-aligned box in the parent frame around the four turned corners, including the extents when
// asked.
TFloatRect TfsShape::GetParentBounds(bool withExtents) const {
  const float l = withExtents ? -FExtent[0] : 0;
  const float t = withExtents ? -FExtent[1] : 0;
  const float r = FDocWidth + (withExtents ? FExtent[2] : 0);
  const float b = FDocHeight + (withExtents ? FExtent[3] : 0);
  const TFloatPoint corners[4] = {LocalToParent({l, t}), LocalToParent({l, b}),
                                  LocalToParent({r, b}), LocalToParent({r, t})};
  TFloatRect out{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TFloatPoint &p : corners) {
    out.Left = std::min(out.Left, p.X);
    out.Top = std::min(out.Top, p.Y);
    out.Right = std::max(out.Right, p.X);
    out.Bottom = std::max(out.Bottom, p.Y);
  }
  return out;
}

// ---- frames ---------------------------------------------------------------

TFloatPoint TfsShape::LocalToParent(const TFloatPoint &p) const {
  // Turns by the stored cosine and sine in double precision, then adds left/top; ParentToLocal is
  // its exact inverse.
  const double x = p.X, y = p.Y, c = FCos, s = FSin;
  return {static_cast<float>(FDocLeft + x * c + y * s),
          static_cast<float>(FDocTop - x * s + y * c)};
}

TFloatPoint TfsShape::ParentToLocal(const TFloatPoint &p) const {
  // Subtracts left/top, then applies the transposed turn: x c - y s, x s + y c.
  const double x = double(p.X) - FDocLeft, y = double(p.Y) - FDocTop, c = FCos, s = FSin;
  return {static_cast<float>(x * c - y * s), static_cast<float>(x * s + y * c)};
}

TFloatPoint TfsShape::LocalToPage(const TFloatPoint &p) const {
  // Goes up through each parent to the root, whose parent frame is the page.
  const TFloatPoint q = LocalToParent(p);
  return FParent ? FParent->LocalToPage(q) : q;
}

TFloatPoint TfsShape::PageToLocal(const TFloatPoint &p) const {
  // The reverse path: the root converts first, then each level down to this shape.
  return ParentToLocal(FParent ? FParent->PageToLocal(p) : p);
}

TFloatPoint TfsShape::LocalToScreen(const TFloatPoint &p) const {
  // Page mm relative to the view window's top-left, times the scale; without a document a
  // default-constructed mapping is used.
  const TfsViewMapping m = FDocument ? FDocument->ViewMapping() : TfsViewMapping{};
  const TFloatPoint q = LocalToPage(p);
  return {(q.X - m.WindowLeft) * m.Scale, (q.Y - m.WindowTop) * m.Scale};
}

TFloatPoint TfsShape::ScreenToLocal(const TFloatPoint &p) const {
  const TfsViewMapping m = FDocument ? FDocument->ViewMapping() : TfsViewMapping{};
  return PageToLocal({p.X / m.Scale + m.WindowLeft, p.Y / m.Scale + m.WindowTop});
}

TFloatPoint TfsShape::LocalToDevice(const TFloatPoint &p) const {
  TFloatPoint out;
  // FDeviceMatrix is the matrix DirectDraw set for the drawing in progress.
  FDeviceMatrix.TransformPoint(p, out);
  return out;
}

int32_t TfsShape::DeviceX(float x) const {
  // Uses only the scale and translation, which is all DirectDraw's matrix holds. Example: a local
  // rect from 10 to 70 mm drawn onto 600 pixels gives m11 = 10 and m31 = -100, so x = 15 mm lands
  // on pixel 50.
  return RoundToInt(FDeviceMatrix.m11 * x + FDeviceMatrix.m31);
}

int32_t TfsShape::DeviceY(float y) const {
  return RoundToInt(FDeviceMatrix.m22 * y + FDeviceMatrix.m32);
}

void TfsShape::SetDeviceMatrix(const TfsAffineTransform &matrix) {
  FDeviceMatrix.Assign(matrix);
}

void TfsShape::SnapPoint(TFloatPoint &point) {
  // The root leaves the point unchanged; every other level converts into its parent's frame, lets
  // the parent snap it, and converts back.
  if (!FParent)
    return;
  TFloatPoint q = LocalToParent(point);
  FParent->SnapPoint(q);
  point = ParentToLocal(q);
}

// ---- screen geometry and hit testing ----------------------------------------

TRect TfsShape::GetScreenRect() const {
  // The full area with extents, corner by corner, in screen pixels.
  const float l = -FExtent[0], t = -FExtent[1];
  const float r = FDocWidth + FExtent[2], b = FDocHeight + FExtent[3];
  const TFloatPoint corners[4] = {LocalToScreen({l, t}), LocalToScreen({l, b}),
                                  LocalToScreen({r, b}), LocalToScreen({r, t})};
  double minX = corners[0].X, maxX = minX, minY = corners[0].Y, maxY = minY;
  for (const TFloatPoint &p : corners) {
    minX = std::min<double>(minX, p.X);
    maxX = std::max<double>(maxX, p.X);
    minY = std::min<double>(minY, p.Y);
    maxY = std::max<double>(maxY, p.Y);
  }
  // Half a pixel is added on the outside before rounding: minX 10.2 gives 10 and maxX 20.6 gives
  // 21.
  return {RoundToInt(minX - 0.5), RoundToInt(minY - 0.5), RoundToInt(maxX + 0.5),
          RoundToInt(maxY + 0.5)};
}

TfsShape::TScreenRegion TfsShape::GetScreenRegion() const {
  const float l = -FExtent[0], t = -FExtent[1];
  const float r = FDocWidth + FExtent[2], b = FDocHeight + FExtent[3];
  // Screen corners in ring order (top-left, bottom-left, bottom-right, top-right of the local
  // box), so RegionContains can walk them as a polygon.
  return {LocalToScreen({l, t}), LocalToScreen({l, b}), LocalToScreen({r, b}),
          LocalToScreen({r, t})};
}

TfsShape::TScreenRegion TfsShape::GetOutlineRegion() const {
  // The same ring without extents: the shape's own box.
  return {LocalToScreen({0, 0}), LocalToScreen({0, FDocHeight}),
          LocalToScreen({FDocWidth, FDocHeight}), LocalToScreen({FDocWidth, 0})};
}

// The screen rectangle to repaint for this shape: its area plus, whenever it can be selected,
// every non-empty handle rectangle, whether or not it is selected.
TRect TfsShape::GetInvalidRect() {
  TRect r = GetScreenRect();
  if (!FAllowSelect)
    return r;
  for (const TRect &h : HandleScreenRects()) {
    if (IsRectEmpty(h))
      continue;
    r.Left = std::min(r.Left, h.Left);
    r.Top = std::min(r.Top, h.Top);
    r.Right = std::max(r.Right, h.Right);
    r.Bottom = std::max(r.Bottom, h.Bottom);
  }
  return r;
}

bool TfsShape::RegionContains(const TScreenRegion &region, const TFloatPoint &point) {
  const double px = point.X, py = point.Y;
  bool inside = false;
  // j trails i, so the edge from the last corner back to the first is tested too.
  for (size_t i = 0, j = region.size() - 1; i < region.size(); j = i++) {
    const double ax = region[j].X, ay = region[j].Y, bx = region[i].X, by = region[i].Y;
    // On the edge counts as inside.
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // Nearest point on the edge; a zero-length edge measures from its start.
    const double u = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
    const double ex = ax + u * dx - px, ey = ay + u * dy - py;
    // Within 1e-4 pixels (squared 1e-8) counts as on the edge.
    if (ex * ex + ey * ey <= 1e-8)
      return true;
    // Even-odd rule: every edge that crosses the horizontal ray to the right of the point flips
    // the state. dy is not zero here, since the edge's ends lie on opposite sides of py.
    if ((ay > py) != (by > py) && px < ax + (py - ay) * dx / dy)
      inside = !inside;
  }
  return inside;
}

// The area with extents is tested first; with a cache its pixels decide, otherwise the outline is
// tried at each of the document's hit offsets.
bool TfsShape::HitTest(const TPoint &screenPoint) {
  const TFloatPoint p{float(screenPoint.X), float(screenPoint.Y)};
  if (!FVisible || !RegionContains(GetScreenRegion(), p))
    return false;
  if (FCache)
    return PixelHitTest(screenPoint);
  // Without a document there are no offsets, so there is no hit.
  if (!FDocument)
    return false;
  const TScreenRegion outline = GetOutlineRegion();
  // A thin shape is still hit a few pixels beside its outline.
  for (const TPoint &o : FDocument->HitOffsets())
    if (RegionContains(outline, {p.X + float(o.X), p.Y + float(o.Y)}))
      return true;
  return false;
}

bool TfsShape::PixelHitTest(const TPoint &screenPoint) {
  // With no usable pixels, or a point outside the cache, the region test that already passed
  // counts as a hit.
  if (!FCache || FCache->IsBlank())
    return true;
  const TFloatPoint q = ScreenToLocal({float(screenPoint.X), float(screenPoint.Y)});
  // Local mm times the cache resolution plus the origin gives the cache pixel; FCacheOrigin holds
  // the pixels left of and above local 0.
  const double x = FCacheOrigin.X + double(q.X) * FCacheDpm;
  const double y = FCacheOrigin.Y + double(q.Y) * FCacheDpm;
  if (!(x >= 0 && y >= 0 && x < FCache->Width() && y < FCache->Height()))
    return true;
  // A pixel counts when its alpha exceeds about a fifth of the master alpha: 255 gives 50 and 128
  // gives 25.
  const uint32_t threshold = static_cast<uint32_t>(std::clamp(FMasterAlpha, 0, 255)) * 50 / 255;
  static const std::vector<TPoint> origin{{0, 0}};
  // Without a document only the pixel itself is tried.
  const std::vector<TPoint> &offsets = FDocument ? FDocument->HitOffsets() : origin;
  const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
  for (const TPoint &o : offsets) {
    const int32_t cx = px + o.X, cy = py + o.Y;
    if (cx < 0 || cy < 0 || cx >= FCache->Width() || cy >= FCache->Height())
      continue;
    if ((FCache->GetPixel(cx, cy) >> 24) > threshold)
      return true;
  }
  return false;
}

// Returns the deepest visible shape under the point, or null.
TfsShape *TfsShape::ShapeAtPoint(const TPoint &screenPoint) {
  if (!FVisible || !RegionContains(GetScreenRegion(), {float(screenPoint.X), float(screenPoint.Y)}))
    return nullptr;
  bool asked = false;
  // Children are tried from the last (drawn on top) down; the first hit wins.
  for (int i = ShapeCount() - 1; i >= 0; --i) {
    TfsShape &child = *FShapes[static_cast<size_t>(i)];
    if (!child.Visible())
      continue;
    asked = true;
    if (TfsShape *found = child.ShapeAtPoint(screenPoint))
      return found;
  }
  // Inside a group but on none of its children is on nothing.
  if (asked)
    return nullptr;
  // A leaf with a cache has to be hit on a non-transparent pixel; without one the region test
  // alone decides.
  if (FCache && !PixelHitTest(screenPoint))
    return nullptr;
  return this;
}

// ---- children ---------------------------------------------------------------

TfsShape *TfsShape::GetShape(int index) const {
  // An index out of range gives null.
  if (index < 0 || index >= ShapeCount())
    return nullptr;
  return FShapes[static_cast<size_t>(index)].get();
}

int TfsShape::IndexOfShape(const TfsShape *shape) const {
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i].get() == shape)
      return static_cast<int>(i);
  return -1;
}

// Changed also runs on this parent.
void TfsShape::Attach(TfsShape &child) {
  // The parent first, so that the repaint the document asks for on
  // attaching is where the child will be shown.
  child.SetParent(this);
  // SetDocument gives the child, and each of its descendants, a new ID, and invalidates under the
  // new parent.
  child.SetDocument(FDocument);
  child.Invalidate();
  Changed();
}

// Appends the child and returns its index, or returns -1 for null without filing anything.
int TfsShape::AddShape(std::unique_ptr<TfsShape> shape) {
  if (!shape)
    return -1;
  const int index = ShapeCount();
  // Filed before the insert: undoing ckChildInserted deletes the child at this index.
  RecordInteger(ckChildInserted, "", index);
  TfsShape &child = *shape;
  FShapes.push_back(std::move(shape));
  Attach(child);
  return index;
}

void TfsShape::InsertShape(int index, std::unique_ptr<TfsShape> shape) {
  if (!shape)
    return;
  // Out-of-range indexes clamp: 7 with three children appends at 3.
  index = std::clamp(index, 0, ShapeCount());
  RecordInteger(ckChildInserted, "", index);
  TfsShape &child = *shape;
  FShapes.insert(FShapes.begin() + index, std::move(shape));
  Attach(child);
}

// Deletes from the document's storage the streams of the child's resources whose names mark them
// temporary; without storage nothing happens.
void TfsShape::DeleteTemporaryEntries(const TfsShape &child) {
  TnvStorage *archive = FDocument ? FDocument->Storage() : nullptr;
  if (!archive)
    return;
  std::vector<std::string> names;
  child.GetResourceNames(names);
  for (const std::string &name : names)
    if (TnvStorage::IsTempStreamName(name))
      archive->DeleteStream(name);
}

// Removes and destroys the child; an invalid index does nothing.
void TfsShape::DeleteShape(int index) {
  if (index < 0 || index >= ShapeCount())
    return;
  TfsShape *child = FShapes[static_cast<size_t>(index)].get();
  // Filed first, while the child still has its parent, document and resources, which the snapshot
  // needs.
  RecordRemoval(ckChildRemoved, child);
  // Repaints its area while it is still attached to the document.
  child->Invalidate();
  // Entries made for this shape alone go with it; those named after files
  // may be shared and stay.
  DeleteTemporaryEntries(*child);
  child->SetSelected(false);
  // The document hears of it before the child loses parent and document.
  if (FDocument)
    FDocument->ShapeDestroying(*child);
  child->SetParent(nullptr);
  child->SetDocument(nullptr);
  // The child is found by pointer again instead of reusing index; erasing releases its unique_ptr,
  // which destroys it.
  FShapes.erase(FShapes.begin() + IndexOfShape(child));
  Changed();
}

// Like DeleteShape, but keeps the resources, skips ShapeDestroying and hands the detached shape
// (no parent, no document) to the caller; a shape that is not a child gives null.
std::unique_ptr<TfsShape> TfsShape::ExtractShape(TfsShape *shape) {
  if (IndexOfShape(shape) < 0)
    return nullptr;
  RecordRemoval(ckChildRemoved, shape);
  shape->Invalidate();
  shape->SetSelected(false);
  shape->SetParent(nullptr);
  shape->SetDocument(nullptr);
  // Looked up again after the calls above.
  const int index = IndexOfShape(shape);
  std::unique_ptr<TfsShape> out = std::move(FShapes[static_cast<size_t>(index)]);
  FShapes.erase(FShapes.begin() + index);
  Changed();
  return out;
}

int TfsShape::RemoveShape(TfsShape *shape) {
  // A shape that is not a child gives -1, which DeleteShape ignores.
  const int index = IndexOfShape(shape);
  DeleteShape(index);
  return index;
}

void TfsShape::ClearShapes() {
  // Deletes every child, internal parts included, unlike Clear.
  while (ShapeCount() > 0)
    DeleteShape(0);
}

// Deletes children from the top down to the first internal one; it and everything below it stay.
// Example: [internal, internal, a, b] loses b, then a.
void TfsShape::Clear() {
  TUpdateScope<TfsShape> bracket(*this);
  // Internal children at the bottom (placeholder parts) belong to the shape.
  for (int i = ShapeCount() - 1; i >= 0; --i) {
    if (FShapes[static_cast<size_t>(i)]->IsInternal())
      break;
    DeleteShape(i);
  }
}

void TfsShape::ExchangeShapes(int i, int j) {
  if (i == j || !GetShape(i) || !GetShape(j))
    return;
  // Trace for i = 2, j = 5 on [0, 1, L, 3, 4, U, 6]: U is taken out and put at 2, giving [0, 1, U,
  // L, 3, 4, 6]; then L is taken from 3 and put at 5, giving [0, 1, U, 3, 4, L, 6]. Each moved
  // shape detaches and reattaches, so it gets a new ID.
  if (FDocument && FDocument->IsRecordingUndo()) {
    // Filed as moves, so that Undo can take it back (a reorder Undo did
    // not know of would make it restore shapes at the wrong places).
    // Neighbours: only the selected one moves (the upper one when that
    // does not tell), so the other stays the object it was.
    const int lo = std::min(i, j), hi = std::max(i, j);
    TfsShape *upper = GetShape(hi), *lower = GetShape(lo);
    const bool upperSelected = upper->Selected(), lowerSelected = lower->Selected();
    if (hi == lo + 1 && lowerSelected && !upperSelected) {
      InsertShape(hi, ExtractShape(lower));
    } else {
      InsertShape(lo, ExtractShape(upper));
      if (hi != lo + 1)
        InsertShape(hi, ExtractShape(lower));
    }
    // Extracting deselects; both old selections are put back.
    upper->SetSelected(upperSelected);
    lower->SetSelected(lowerSelected);
    return;
  }
  // Without undo recording this is a plain swap, which keeps both IDs.
  std::swap(FShapes[static_cast<size_t>(i)], FShapes[static_cast<size_t>(j)]);
  FShapes[static_cast<size_t>(i)]->Invalidate();
  FShapes[static_cast<size_t>(j)]->Invalidate();
  Changed();
}

void TfsShape::SetParent(TfsShape *parent) {
  // The repaint and the cache staling in Invalidate follow the new parent chain.
  if (parent == FParent)
    return;
  FParent = parent;
  Invalidate();
}

// ---- document -----------------------------------------------------------------

void TfsShape::SetDocument(TfsShapeDocument *document) {
  // Detaching (null) keeps the ID; each attachment assigns a new one.
  if (document == FDocument)
    return;
  FDocument = document;
  // Every attachment takes a new number, so that commands filed for an
  // earlier life of the shape cannot reach it by mistake.
  if (document)
    FID = document->NewShapeID();
  Invalidate();
  // The children follow, each with its own new number.
  for (const auto &child : FShapes)
    child->SetDocument(document);
}

// ---- flags and names ------------------------------------------------------------

void TfsShape::SetAllowSelect(bool value) {
  if (value == FAllowSelect)
    return;
  // Repaints both before and after, because the handles belong to the invalid rect only while the
  // shape is selectable.
  InvalidateScreen();
  FAllowSelect = value;
  InvalidateScreen(); // with or without handles
}

void TfsShape::SetAnchors(TfsAnchors value) {
  if (value == FAnchors)
    return;
  // Not filed for undo; it takes effect at the next resize of the parent group.
  FAnchors = value;
  Changed();
}

void TfsShape::SetGrouped(bool value) {
  if (value == FGrouped)
    return;
  FGrouped = value;
  // Grouping changes the drawing and the extents, since UpdateExtents merges the children's
  // margins only for groups.
  MarkStale();
  UpdateExtents();
  Invalidate();
}

void TfsShape::SetName(const std::string &value) {
  if (value == FName)
    return;
  FName = value;
  Changed();
}

void TfsShape::SetVisible(bool value) {
  if (value == FVisible)
    return;
  // A hidden shape cannot stay selected.
  if (!value)
    SetSelected(false);
  FVisible = value;
  Invalidate();
  Changed();
}

void TfsShape::SetSelected(bool value) {
  // Selecting needs FAllowSelect; deselecting always works.
  if ((value && !FAllowSelect) || value == FSelected)
    return;
  FSelected = value;
  if (FDocument)
    FDocument->SelectionChanged(*this);
  // Screen only: selection is not drawn into any cache.
  InvalidateScreen();
}

void TfsShape::SetMasterAlpha(int32_t value) {
  // Out-of-range values clamp: 300 gives 255 and -5 gives 0.
  value = std::clamp(value, 0, 255);
  if (value == FMasterAlpha)
    return;
  // Filed under the table key whose setter is this method, so undo restores through here.
  RecordFloat(ckProperty, "MasterAlpha", static_cast<float>(FMasterAlpha));
  FMasterAlpha = value;
  // The cache is kept, because master alpha is applied when the cache is drawn, not rendered into
  // it; NeedsCache does change when the value reaches or leaves 255.
  Invalidate();
  Changed();
}

void TfsShape::SetShowHint(bool value) {
  if (value == FShowHint)
    return;
  // Setting the value directly stops following the document's setting.
  FShowHint = value;
  FParentShowHint = false;
}

bool TfsShape::EffectiveShowHint() const {
  // Reads as (FParentShowHint && FDocument) ? the document's setting : the own flag, so without a
  // document the own flag counts.
  return FParentShowHint && FDocument ? FDocument->ShowHints() : FShowHint;
}

std::string TfsShape::EffectiveHint() const {
  return FHint.empty() ? GetDisplayName() : FHint;
}

// ---- change notification ------------------------------------------------------

void TfsShape::BeginUpdate() {
  FUpdate.Begin();
}

void TfsShape::EndUpdate() {
  // FUpdate.End gets the message for an unpaired call; Changed runs only when it returns true.
  if (FUpdate.End(UnpairedEndUpdate))
    Changed();
}

void TfsShape::Changed() {
  // While the document loads nothing is marked or notified.
  if (FDocument && FDocument->IsLoading())
    return;
  SetModified(true);
  // Inside an update bracket the shape is marked modified, but OnChange and the document wait.
  if (FUpdate.Hold())
    return;
  if (OnChange)
    OnChange(*this);
  if (FDocument)
    FDocument->ShapeChanged(*this);
}

void TfsShape::SetModified(bool value) {
  // Clearing goes down to every child; setting goes up to every parent and the document on each
  // call, even when the flag was already set.
  if (value != FModified) {
    FModified = value;
    if (!value)
      for (const auto &child : FShapes)
        child->SetModified(false);
  }
  if (value) {
    if (FParent)
      FParent->SetModified(true);
    if (FDocument)
      FDocument->SetDocumentModified();
  }
}

void TfsShape::Invalidate() {
  // Repaints the current screen area; calling it before and after a change covers both the old and
  // the new place.
  if (FDocument)
    FDocument->InvalidateScreen(GetInvalidRect());
  // Their caches hold this shape's old look.
  MarkAncestorsStale();
}

void TfsShape::InvalidateScreen() {
  // Screen only, for changes such as selection and handles that leave every cache valid.
  if (FDocument)
    FDocument->InvalidateScreen(GetInvalidRect());
}

// Marks this shape and every descendant stale, recomputing extents from the leaves up.
void TfsShape::Refresh() {
  MarkStale();
  for (int i = 0; i < ShapeCount(); ++i)
    FShapes[static_cast<size_t>(i)]->Refresh();
  UpdateExtents();
  Invalidate();
}

void TfsShape::MarkStale() {
  // A zero resolution means no valid cache, because CachedDraw's check needs dpm > 0; the shared
  // cache goes stale for every shape using it.
  FCacheDpm = 0;
  if (FSharedCache)
    FSharedCache->Dpm = 0;
  MarkAncestorsStale();
}

void TfsShape::MarkAncestorsStale() {
  // Walks to the root, since each ancestor's cache holds this shape's pixels.
  for (TfsShape *p = FParent; p; p = p->FParent) {
    p->FCacheDpm = 0;
    if (p->FSharedCache)
      p->FSharedCache->Dpm = 0;
  }
}

const TfsShape &TfsShape::RootShape() const {
  const TfsShape *s = this;
  while (s->FParent)
    s = s->FParent;
  return *s;
}

double TfsShape::CachePixelBudget(float d) const {
  // The budget applies to each shape but is sized by the root shape, the page.
  const TfsShape &root = RootShape();
  return PageCachePixels(root.FDocWidth, root.FDocHeight, d);
}

// The part of the local box (with extents) that lies over the root's area, as an axis-aligned box
// in local coordinates.
TFloatRect TfsShape::VisibleLocalBox() const {
  const TFloatRect box{-FExtent[0], -FExtent[1], FDocWidth + FExtent[2], FDocHeight + FExtent[3]};
  const TfsShape &root = RootShape();
  // The root always shows itself whole.
  if (&root == this)
    return box;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const TFloatPoint corner : {TFloatPoint{0, 0}, TFloatPoint{root.FDocWidth, 0},
                                   TFloatPoint{0, root.FDocHeight},
                                   TFloatPoint{root.FDocWidth, root.FDocHeight}}) {
    // Each root corner goes to the page frame and then into this shape's frame; their bounding box
    // is intersected with box.
    const TFloatPoint q = PageToLocal(root.LocalToParent(corner));
    x0 = std::min(x0, q.X);
    y0 = std::min(y0, q.Y);
    x1 = std::max(x1, q.X);
    y1 = std::max(y1, q.Y);
  }
  // Non-finite corners fail these comparisons and give the empty rectangle.
  if (!(x0 <= x1) || !(y0 <= y1))
    return {0, 0, 0, 0};
  // The result is empty (Right below Left) when the shape lies off the page, which CachedDraw
  // checks.
  return {std::max(box.Left, x0), std::max(box.Top, y0), std::min(box.Right, x1),
          std::min(box.Bottom, y1)};
}

// Also empties the shared bitmap, for every shape sharing it.
void TfsShape::ClearCache() {
  FCache.reset();
  FCacheDpm = 0;
  if (FSharedCache) {
    FSharedCache->Bitmap.reset();
    FSharedCache->Dpm = 0;
  }
}

// Joins other's shared cache, creating one on other when it has none, and drops this shape's own
// bitmap; shapes sharing one draw the same bitmap, built by whichever draws first.
void TfsShape::ShareCacheWith(TfsShape &other) {
  if (&other == this)
    return;
  if (!other.FSharedCache)
    other.FSharedCache = std::make_shared<TSharedCache>();
  FSharedCache = other.FSharedCache;
  FCache.reset();
  FCacheDpm = 0;
}

void TfsShape::ClearCacheAll() {
  ClearCache();
  for (const auto &child : FShapes)
    child->ClearCacheAll();
}

// ---- rendering ------------------------------------------------------------------

bool TfsShape::NeedsCache() const {
  // Unturned, fully opaque, unmirrored shapes draw straight into the target; all others go through
  // a cache.
  return FForceCache || FDocAngle != 0 || FMasterAlpha != 255 || NeedsPostProcess();
}

bool TfsShape::NeedsPostProcess() const {
  return FMirrored || FFlipped;
}

void TfsShape::Paint(TBitmap32 &, const TDeviceContext &) {}

void TfsShape::PostProcess(TBitmap32 &bitmap, const TDeviceContext &) {
  // Mirrors the whole cache including the extents; ExtendMargins makes them symmetric, so the
  // mirrored picture stays inside.
  if (FMirrored)
    MirrorHorizontal(bitmap);
  if (FFlipped)
    MirrorVertical(bitmap);
}

void TfsShape::PaintOverlay(TBitmap32 &, const TDeviceContext &) {}

void TfsShape::AfterPaint(TBitmap32 &, const TFloatRect &) {}

// Fully transparent pixels take the colour at full alpha, all others the colour as given; a blank
// bitmap is left alone.
void TfsShape::FillSilhouette(TBitmap32 &bitmap, TColor32 color) {
  if (bitmap.IsBlank())
    return;
  TColor32 *p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i)
    p[i] = (p[i] >> 24) == 0 ? (color | 0xFF000000u) : color;
  bitmap.Changed();
}

// rect is the target's area in the shape's parent frame, or in its local frame when isLocal.
void TfsShape::RenderShape(TfsShape &shape, TBitmap32 &target, const TFloatRect &rect,
                           const TDeviceContext &context, bool isLocal) {
  // An empty area shows nothing (and would give no scale).
  if (target.IsBlank() || !(rect.Right > rect.Left) || !(rect.Bottom > rect.Top))
    return;
  const TFloatRect box =
      isLocal ? TFloatRect{-shape.FExtent[0], -shape.FExtent[1], shape.FDocWidth + shape.FExtent[2],
                           shape.FDocHeight + shape.FExtent[3]}
              : shape.GetParentBounds(true);
  // A shape wholly outside the drawn area costs nothing.
  if (!Overlap(box, rect))
    return;
  if (shape.NeedsCache()) {
    shape.CachedDraw(target, rect, context, isLocal);
    return;
  }
  // A shape that no longer needs a cache releases any it had.
  shape.ClearCache();
  TFloatRect local = rect;
  if (!isLocal) {
    // Unturned here, so this is a translation.
    const TFloatPoint a = shape.ParentToLocal({rect.Left, rect.Top});
    const TFloatPoint b = shape.ParentToLocal({rect.Right, rect.Bottom});
    local = {a.X, a.Y, b.X, b.Y};
  }
  shape.DirectDraw(target, local, context);
  // AfterPaint runs only on screen, never into prints.
  if (context.DeviceType == dtScreen)
    shape.AfterPaint(target, local);
}

// Maps the local rect onto the whole target and draws this shape, then its visible children in its
// frame, then the overlay above them.
void TfsShape::DirectDraw(TBitmap32 &target, const TFloatRect &rect,
                          const TDeviceContext &context) {
  if (target.IsBlank() || !(rect.Right > rect.Left) || !(rect.Bottom > rect.Top))
    return;
  target.SetCombineMode(cmMerge);
  target.SetDrawMode(dmBlend);
  target.SetStretchFilter(context.StretchFilter);
  TfsAffineTransform m;
  m.Translate(-rect.Left, -rect.Top);
  // Pixels per mm of the rect, for each axis on its own, so a rect of another aspect stretches the
  // drawing.
  m.Scale(target.Width() / (double(rect.Right) - rect.Left),
          target.Height() / (double(rect.Bottom) - rect.Top));
  // Paint and PaintOverlay of this shape draw with this matrix; each child sets its own.
  SetDeviceMatrix(m);
  Paint(target, context);
  for (int i = 0; i < ShapeCount(); ++i) {
    TfsShape &child = *FShapes[static_cast<size_t>(i)];
    if (child.Visible())
      RenderShape(child, target, rect, context, false);
  }
  PaintOverlay(target, context);
}

namespace {

// The AND of all alphas is 255 only when every pixel is fully opaque; an empty bitmap counts as
// opaque.
bool IsOpaque(const TBitmap32 &b) {
  const TColor32 *p = b.Bits();
  const size_t n = b.PixelCount();
  TColor32 all = 0xFF000000;
  for (size_t i = 0; i < n; ++i)
    all &= p[i];
  return (all & 0xFF000000) == 0xFF000000;
}

// A cache drawn at its own resolution, turned by a whole number of quarter
// turns, whose corner lies within snap pixels of a whole target pixel, is
// copied pixel for pixel (CopyTurned) instead of resampled. m maps cache
// pixels to target pixels.
bool CopyWholePixels(const TBitmap32 &cache, TBitmap32 &target, const TfsAffineTransform &m,
                     double snap, bool blend) {
  const double w = cache.Width(), h = cache.Height();
  // The far corner may stray a twentieth of a pixel at most.
  const double eps = 0.05 / std::max(w, h);
  auto is = [eps](double v, double want) { return std::abs(v - want) <= eps; };
  // Each pattern is a scale-1 quarter-turn matrix: 0 the identity, 2 the half turn, 1 and 3 the
  // two quarter turns.
  int turns;
  if (is(m.m11, 1) && is(m.m22, 1) && is(m.m12, 0) && is(m.m21, 0))
    turns = 0;
  else if (is(m.m11, 0) && is(m.m22, 0) && is(m.m12, -1) && is(m.m21, 1))
    turns = 1;
  else if (is(m.m11, -1) && is(m.m22, -1) && is(m.m12, 0) && is(m.m21, 0))
    turns = 2;
  else if (is(m.m11, 0) && is(m.m22, 0) && is(m.m12, 1) && is(m.m21, -1))
    turns = 3;
  else
    return false;
  double left = 1e300, top = 1e300;
  // The copy is placed by the top-left of the turned cache, the smallest coordinates over its four
  // corners.
  for (const auto &[x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
    double tx = 0, ty = 0;
    m.Transform(x, y, tx, ty);
    left = std::min(left, tx);
    top = std::min(top, ty);
  }
  // Example: a left of 12.3 with snap 0.5 rounds to 12, within snap, so the copy goes to column
  // 12; with snap 1e-3 the cache is resampled instead.
  const double l = std::nearbyint(left), t = std::nearbyint(top);
  // The 1e9 bound keeps the int32 casts in range.
  if (!(std::abs(l - left) <= snap) || !(std::abs(t - top) <= snap) || std::abs(l) > 1e9 ||
      std::abs(t) > 1e9)
    return false;
  CopyTurned(cache, target, turns, static_cast<int32_t>(l), static_cast<int32_t>(t), blend);
  return true;
}

} // namespace

// Draws this shape through its cache into target, rebuilding the cache when none is current at the
// requested resolution.
void TfsShape::CachedDraw(TBitmap32 &target, const TFloatRect &rect, const TDeviceContext &context,
                          bool isLocal) {
  // A cache serves when it exists, has a resolution and is at least as fine as requested; with
  // ExactDpm a finer one does not. Example: a cache at 11.8 dpm serves a request at 5.9 unless
  // ExactDpm is set.
  auto current = [&](const TBitmap32 *cache, float dpm) {
    return cache && dpm > 0 && context.CacheDpm <= dpm &&
           !(context.ExactDpm && context.CacheDpm < dpm);
  };
  TBitmap32 *source = nullptr;
  float dpm = 0;
  bool opaque = false;
  TPoint origin{};
  // The shared cache is tried first.
  if (FSharedCache && current(FSharedCache->Bitmap.get(), FSharedCache->Dpm)) {
    source = FSharedCache->Bitmap.get();
    dpm = FSharedCache->Dpm;
    opaque = FSharedCache->Opaque;
    origin = FSharedCache->Origin;
  } else if (current(FCache.get(), FCacheDpm)) {
    source = FCache.get();
    dpm = FCacheDpm;
    opaque = FCacheOpaque;
    origin = FCacheOrigin;
  } else {
    // Without a requested resolution nothing is drawn.
    if (!(context.CacheDpm > 0))
      return;
    if (FDocument)
      FDocument->ShowBusy();
    float d = context.CacheDpm;
    // l and t are the pixels left of and above local 0 (the extents); r and b reach the far edges.
    // Example: 1 mm extents, 50 mm wide at 4 dpm: l = 4 and r = 204, so 208 pixels.
    int32_t l = CachePixels(FExtent[0], d), t = CachePixels(FExtent[1], d);
    int32_t r = CachePixels(FDocWidth + FExtent[2], d);
    int32_t b = CachePixels(FDocHeight + FExtent[3], d);
    if (double(l + r) * double(t + b) > CachePixelBudget(d)) {
      // Only a damaged or absurd shape gets here: cache what the page can
      // show of it, and coarser if even that is too much.
      const TFloatRect visible = VisibleLocalBox();
      if (!(visible.Right > visible.Left) || !(visible.Bottom > visible.Top)) {
        ClearCache();
        return;
      }
      const double area = (double(visible.Right) - visible.Left) * (double(visible.Bottom) - visible.Top);
      const double budget = CachePixelBudget(d);
      // Coarsens so the visible area fits the budget: 1000 x 1000 mm visible with a 4 Mpx budget
      // gives d = 2.
      if (area * d * d > budget)
        d = static_cast<float>(std::sqrt(budget / area));
      // Pixels count from local 0, so a visible box starting at -3.2 mm at d = 2 gives l = 7.
      l = -static_cast<int32_t>(std::floor(double(visible.Left) * d));
      t = -static_cast<int32_t>(std::floor(double(visible.Top) * d));
      r = static_cast<int32_t>(std::ceil(double(visible.Right) * d));
      b = static_cast<int32_t>(std::ceil(double(visible.Bottom) * d));
      if (l + r <= 0 || t + b <= 0) {
        ClearCache();
        return;
      }
    }
    FCacheDpm = d;
    FCacheOrigin = {l, t};
    // The cache's area in local mm, so DirectDraw maps it onto the bitmap at d pixels per mm.
    const TFloatRect c{-l / d, -t / d, r / d, b / d};
    if (!FCache)
      FCache = std::make_unique<TBitmap32>();
    FCache->SetSize(l + r, t + b);
    FCache->Clear(context.BackColor);
    FCache->SetOuterColor(context.BackColor);
    FCache->SetCombineMode(cmMerge);
    FCache->SetDrawMode(dmBlend);
    FCache->SetStretchFilter(context.StretchFilter);
    TDeviceContext copy = context;
    // Children render at the cache's own resolution.
    copy.DestDpm = d;
    DirectDraw(*FCache, c, copy);
    // Mirroring works on the finished pixels.
    PostProcess(*FCache, copy);
    if (context.DeviceType == dtScreen)
      AfterPaint(*FCache, c);
    // Remembered so CopyWholePixels knows whether to copy or to merge.
    FCacheOpaque = IsOpaque(*FCache);
    source = FCache.get();
    dpm = FCacheDpm;
    opaque = FCacheOpaque;
    origin = FCacheOrigin;
    // A shared cache takes the bitmap over; zeroing FCacheDpm keeps the now empty own slot from
    // counting as current.
    if (FSharedCache) {
      FSharedCache->Bitmap = std::move(FCache);
      FSharedCache->Dpm = dpm;
      FSharedCache->Opaque = opaque;
      FSharedCache->Origin = origin;
      FCacheDpm = 0;
    }
  }
  // Master alpha is applied at each draw, on the source bitmap.
  source->SetMasterAlpha(static_cast<uint32_t>(std::clamp(FMasterAlpha, 0, 255)));
  // Cache pixels to local mm (minus the origin, divided by the resolution), then into the parent
  // frame unless isLocal, then relative to rect and scaled to target pixels.
  TfsAffineTransform m;
  m.Translate(-origin.X, -origin.Y);
  m.Scale(1.0 / dpm, 1.0 / dpm);
  if (!isLocal) {
    AppendTurn(m, FCos, FSin);
    m.Translate(FDocLeft, FDocTop);
  }
  m.Translate(-rect.Left, -rect.Top);
  m.Scale(target.Width() / (double(rect.Right) - rect.Left),
          target.Height() / (double(rect.Bottom) - rect.Top));
  // Print cells at 300 dpi or more may move by up to half a device pixel
  // (0.042 mm) to land on whole pixels; on screen only where they land
  // there already.
  const double snap = context.DeviceType == dtPrinter && context.DestDpm >= 11.8 ? 0.5 : 1e-3;
  // Only print cells take the copy (an opaque cache copied, any other
  // merged pixel by pixel as the sampler merges): every other shape keeps
  // the sampler's look.
  if (!(FSharedCache && FMasterAlpha >= 255 &&
        CopyWholePixels(*source, target, m, snap, !opaque))) {
    // Any other cache, or a copy that does not fit the pixel grid, is resampled through the
    // matrix.
    TfsMapSampler sampler;
    sampler.SetSource(source);
    sampler.SetDestination(&target);
    sampler.SetTransform(&m);
    sampler.Draw(FloatRect(0, 0, float(source->Width()), float(source->Height())));
  }
  // DropCache frees the cache, and the shared bitmap, after this draw.
  if (context.DropCache)
    ClearCache();
}

// ---- persistence ------------------------------------------------------------------

const TfsPropertyTable<TfsShape> &TfsShape::PropertyTable() {
  // Built once, on first use; the entry order is the order of the keys in the XML.
  static const TfsPropertyTable<TfsShape> table = [] {
    using T = TfsShape;
    TfsPropertyTable<T> t;
    // ClassName is only written; loading reads it on its own, and the class is chosen before the
    // table runs.
    t.Custom("ClassName", [](T &s, TXmlNode &n) { n.StoreString("ClassName", s.ClassName(), ""); },
             {})
        .Boolean("AllowResize", &T::FAllowResize, true)
        .Boolean("AllowMove", &T::FAllowMove, true)
        .Boolean("AllowRotate", &T::FAllowRotate, true)
        .Boolean("AllowSelect", &T::FAllowSelect, true)
        .Boolean("AllowDelete", &T::FAllowDelete, true)
        .Boolean("AllowEdit", &T::FAllowEdit, true)
        .Custom(
            "Anchors",
            [](T &s, TXmlNode &n) {
              // Each flag is a boolean attribute of one child element, created when missing.
              TXmlNode *e = n.FindOrAddChild("Anchors");
              for (const TAnchorKey &k : AnchorKeys)
                e->StoreBool(k.Key, (s.FAnchors & k.Flag) != 0, false);
            },
            // Without the element the flags stay as they are.
            [](T &s, const TXmlNode &n) {
              const TXmlNode *e = n.FindChild("Anchors");
              if (!e)
                return;
              // A present element replaces all flags; absent attributes read as false.
              s.FAnchors = 0;
              for (const TAnchorKey &k : AnchorKeys)
                if (e->LoadBool(k.Key, false))
                  s.FAnchors |= k.Flag;
            })
        .Float("AspectRatio", &T::FAspectRatio, 0)
        .Float(
            "CurbLeft", [](T &s) -> float & { return s.FCurb[0]; }, 0)
        .Float(
            "CurbTop", [](T &s) -> float & { return s.FCurb[1]; }, 0)
        .Float(
            "CurbRight", [](T &s) -> float & { return s.FCurb[2]; }, 0)
        .Float(
            "CurbBottom", [](T &s) -> float & { return s.FCurb[3]; }, 0)
        .Float(
            "ConstraintMinHeight", [](T &s) -> float & { return s.FConstraints.MinHeight; }, 0)
        .Float(
            "ConstraintMinWidth", [](T &s) -> float & { return s.FConstraints.MinWidth; }, 0)
        .Float(
            "ConstraintMaxHeight", [](T &s) -> float & { return s.FConstraints.MaxHeight; }, 0)
        .Float(
            "ConstraintMaxWidth", [](T &s) -> float & { return s.FConstraints.MaxWidth; }, 0)
        .Float("DocAngle", &T::FDocAngle, 0, &T::SetDocAngle)
        .Float("DocLeft", &T::FDocLeft, 0, &T::SetDocLeft)
        .Float("DocTop", &T::FDocTop, 0, &T::SetDocTop)
        .Float("DocHeight", &T::FDocHeight, 0, &T::SetDocHeight)
        .Float("DocWidth", &T::FDocWidth, 0, &T::SetDocWidth)
        .Boolean("Flipped", &T::FFlipped, false)
        .Boolean("Grouped", &T::FGrouped, false)
        .Boolean("Mirrored", &T::FMirrored, false)
        .String("Name", &T::FName, "")
        .Boolean("PreserveAspect", &T::FPreserveAspect, false)
        .Integer("Tag", &T::FTag, 0)
        .Boolean("Visible", &T::FVisible, true)
        .Hex("MasterAlpha", &T::FMasterAlpha, 255, 2, &T::SetMasterAlpha);
    // Only the angle, position, size and MasterAlpha entries carry setters, so only they can be
    // set by name or undone through ExecuteCommand.
    return t;
  }();
  return table;
}

// The shape or any ancestor inside LoadFromXml stops undo recording.
bool TfsShape::InsideXmlLoad() const {
  for (const TfsShape *s = this; s; s = s->FParent)
    if (s->FXmlLoads > 0)
      return true;
  return false;
}

void TfsShape::SaveToXml(TXmlNode &node) {
  // Table keys first, then the children.
  PropertyTable().Save(*this, node);
  // Writing into a node that holds an earlier save leaves no child twice.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), "Shape"))
      node.DeleteChild(i);
  for (int i = 0; i < ShapeCount(); ++i) {
    TXmlNode *element = node.NewChild("Shape");
    // The Index attribute counts from 1.
    element->AddAttr("Index", i + 1);
    FShapes[static_cast<size_t>(i)]->SaveToXml(*element);
  }
  // The content LoadFromXml kept is handed back to the node, with a test naming the table's own
  // keys and with "Shape" excluded.
  FForeignXml.Restore(
      node,
      [](std::string_view key) {
        for (const auto &entry : PropertyTable().Entries())
          if (SameText(entry.Key, key))
            return true;
        return false;
      },
      {"Shape"});
  // true: the node has just been written.
  if (FDocument)
    FDocument->ShapeFiled(*this, node, true);
}

void TfsShape::LoadFromXml(const TXmlNode *node) {
  // Clear runs before the null check, so even a null node removes the non-internal children.
  Clear();
  if (!node)
    throw EXmlError("XML Node is not assigned");
  // Counts nested loads for InsideXmlLoad; the destructor takes the count back also when loading
  // throws.
  struct TLoadScope {
    int &Count;
    explicit TLoadScope(int &count) : Count(count) { ++Count; }
    ~TLoadScope() { --Count; }
  } scope(FXmlLoads);
  // Fields are assigned directly, bypassing the setters: no undo, no notifications and no derived
  // state until the steps below.
  PropertyTable().Load(*this, *node);
  const std::string named = node->LoadString("ClassName", "");
  // Keeps what the table does not read; the flag is true when the file names a class the registry
  // does not know.
  FForeignXml.Keep(*node, !named.empty() && !ShapeClasses().Find(named));
  if (!FForeignXml.Empty()) {
    // A save of the freshly loaded fields serves as the baseline for the kept content.
    auto baseline = std::make_unique<TXmlNode>();
    PropertyTable().Save(*this, *baseline);
    FForeignXml.SetBaseline(std::move(baseline));
  }
  // File values outside 0..255 are clamped.
  FMasterAlpha = std::clamp(FMasterAlpha, 0, 255);
  // Not normalised: a file's 400 stays 400 until the next SetDocAngle.
  StoreAngle(FDocAngle);
  TXmlNodeList elements;
  node->FindChildren("Shape", elements);
  for (size_t i = 0; i < elements.size(); ++i) {
    const TXmlNode &element = *elements[i];
    TfsShape *child = nullptr;
    bool made = false;
    try {
      // The children Clear kept (internal parts) take the first elements,
      // whatever class the file names.
      if (static_cast<int>(i) < ShapeCount()) {
        // The kept part is reused by its position.
        child = GetShape(static_cast<int>(i));
      } else {
        std::unique_ptr<TfsShape> fresh = CreateChild(element.LoadString("ClassName", ""));
        child = fresh.get();
        // AddShape files nothing here, since this shape is inside a load.
        AddShape(std::move(fresh));
        made = true;
      }
      child->LoadFromXml(&element);
      child->Loaded();
    } catch (const std::exception &error) {
      // Each failed child is reported, and loading goes on with the next element.
      LoadError(error.what());
      // A part the shape made itself stays; a half-read new child goes.
      if (made)
        DeleteShape(IndexOfShape(child));
    }
  }
  // Extents and cache have to follow the loaded children and margins.
  UpdateExtents();
  FCacheDpm = 0;
  // false: the node has just been read.
  if (FDocument)
    FDocument->ShapeFiled(*this, const_cast<TXmlNode &>(*node), false);
}

std::unique_ptr<TfsShape> TfsShape::CreateFromXml(const TXmlNode *node) {
  if (!node)
    throw EXmlError("XML Node is not assigned");
  // The class comes from the node's own ClassName.
  std::unique_ptr<TfsShape> shape = CreateShape(node->LoadString("ClassName", ""));
  shape->LoadFromXml(node);
  return shape;
}

// Hook for making children by class name; the base uses the registry.
std::unique_ptr<TfsShape> TfsShape::CreateChild(const std::string &className) {
  return CreateShape(className);
}

std::string TfsShape::SaveToBlob() {
  TnvStorage *archive = FDocument ? FDocument->Storage() : nullptr;
  std::vector<std::string> names;
  // Resources are bundled only when there is storage to take them from.
  if (archive)
    GetResourceNames(names);
  TPlainXml xml("shape");
  SaveToXml(*xml.Root());
  // The snapshot carries the XML text together with the named resources.
  return WriteSnapshot(archive, names, xml.WriteToString());
}

void TfsShape::LoadFromBlob(std::string_view bytes) {
  // An empty blob leaves the shape as it is.
  if (bytes.empty())
    return;
  TPlainXml xml;
  xml.ReadFromString(ReadSnapshot(FDocument ? FDocument->Storage() : nullptr, bytes));
  LoadFromXml(xml.Root());
  // Loaded runs once the whole tree has been read.
  Loaded();
}

void TfsShape::Assign(const TfsShape &source) {
  // Snapshot first, so that assigning a shape to itself keeps its children.
  const std::string blob = const_cast<TfsShape &>(source).SaveToBlob();
  Clear();
  LoadFromBlob(blob);
  AssignEvents(source);
}

void TfsShape::AssignEvents(const TfsShape &source) {
  // Handlers go to children paired by position, only where both have the same class.
  const int n = std::min(ShapeCount(), source.ShapeCount());
  for (int i = 0; i < n; ++i) {
    TfsShape *mine = GetShape(i);
    const TfsShape *theirs = source.GetShape(i);
    if (mine->ClassName() == theirs->ClassName())
      mine->AssignEvents(*theirs);
  }
  OnChange = source.OnChange;
  OnGeometryChange = source.OnGeometryChange;
  OnEdit = source.OnEdit;
}

// The base shape has no resources of its own; it reports its children's.
void TfsShape::GetResourceNames(std::vector<std::string> &names) const {
  for (const auto &child : FShapes)
    child->GetResourceNames(names);
}

void TfsShape::LoadError(const std::string &message) {
  if (FDocument)
    FDocument->ShapeLoadError(*this, message);
}

// ---- undo ---------------------------------------------------------------------------

void TfsShape::RecordChange(uint8_t kind, const std::string &propName, const std::string &value) {
  // Nothing is filed without a document, while the shape or an ancestor loads, or while the
  // document is not recording.
  if (!FDocument || InsideXmlLoad() || !FDocument->IsRecordingUndo())
    return;
  // The command names the shape by FID, which ExecuteCommand matches.
  FDocument->FileCommand(std::make_unique<TfsCommand>(kind, FID, propName, value));
}

void TfsShape::RecordFloat(uint8_t kind, const std::string &propName, float value) {
  RecordChange(kind, propName, FloatToText(value));
}

void TfsShape::RecordInteger(uint8_t kind, const std::string &propName, int32_t value) {
  RecordChange(kind, propName, std::to_string(value));
}

// ToBool reads both back by their first letter.
void TfsShape::RecordBoolean(uint8_t kind, const std::string &propName, bool value) {
  RecordChange(kind, propName, value ? "True" : "False");
}

void TfsShape::RecordFontStyle(uint8_t kind, const std::string &propName, TfsFontStyles value) {
  RecordChange(kind, propName, FontStyleToText(value));
}

void TfsShape::RecordRemoval(uint8_t kind, TfsShape *child) {
  if (kind != ckChildRemoved || !child || !FDocument || InsideXmlLoad() ||
      !FDocument->IsRecordingUndo())
    return;
  // Layout: int32 index in the parent, int32 ID, then the counted snapshot; the class name goes in
  // the command's value.
  auto stream = std::make_unique<TMemoryStream>();
  WriteInt32LE(*stream, child->Parent() ? child->Parent()->IndexOfShape(child) : -1);
  WriteInt32LE(*stream, child->ID());
  WriteCounted(*stream, child->SaveToBlob());
  // The snapshot holds those bytes now.
  DeleteTemporaryEntries(*child);
  FDocument->FileCommand(
      std::make_unique<TfsCommand>(kind, FID, "ClassName", child->ClassName(), std::move(stream)));
}

// Depth-first search for the shape whose ID the command names; true once some shape has taken it.
bool TfsShape::ExecuteCommand(const TfsCommand &command) {
  if (command.ShapeID != FID) {
    for (int i = 0; i < ShapeCount(); ++i)
      if (FShapes[static_cast<size_t>(i)]->ExecuteCommand(command))
        return true;
    return false;
  }
  switch (command.Kind) {
  case ckProperty:
    SetPropertyByName(command.PropName, command.Value);
    break;
  case ckChildInserted:
    // Undoes an insertion at the index filed by AddShape or InsertShape.
    DeleteShape(StrToInt(command.Value));
    break;
  case ckChildRemoved: {
    if (!command.Stream())
      break;
    TReadOnlyMemoryStream in(command.Stream()->Bytes());
    const int32_t index = ReadInt32LE(in);
    const int32_t id = ReadInt32LE(in);
    const std::string blob = ReadCounted(in);
    // Recreated from the filed class name and inserted before loading, so it loads while attached
    // to the document and its storage.
    std::unique_ptr<TfsShape> shape = CreateShape(command.Value);
    TfsShape *restored = shape.get();
    InsertShape(index, std::move(shape));
    restored->LoadFromBlob(blob);
    // Older commands address the shape by the number it had.
    restored->SetID(id);
    break;
  }
  default:
    break;
  }
  // Kinds without a case still count as handled.
  return true;
}

void TfsShape::SetPropertyByName(const std::string &propName, const std::string &value) {
  // Names that no entry takes are ignored.
  PropertyTable().SetByName(*this, propName, value);
}

std::string TfsShape::FloatToText(float value) {
  return fsPropertyText::FloatText(value);
}

float TfsShape::TextToFloat(const std::string &text) {
  return fsPropertyText::ToFloat(text);
}

bool TfsShape::TextToBool(const std::string &text) {
  return fsPropertyText::ToBool(text);
}

std::string TfsShape::FontStyleToText(TfsFontStyles styles) {
  // Example: bold and underline give "BU".
  std::string out;
  if (styles & fsBold)
    out += 'B';
  if (styles & fsItalic)
    out += 'I';
  if (styles & fsUnderline)
    out += 'U';
  if (styles & fsStrikeOut)
    out += 'S';
  return out;
}

TfsFontStyles TfsShape::TextToFontStyle(const std::string &text) {
  // Letters in any order, upper case only: "UB" reads back as bold and underline; other characters
  // are ignored.
  TfsFontStyles out = 0;
  if (text.find('B') != std::string::npos)
    out |= fsBold;
  if (text.find('I') != std::string::npos)
    out |= fsItalic;
  if (text.find('U') != std::string::npos)
    out |= fsUnderline;
  if (text.find('S') != std::string::npos)
    out |= fsStrikeOut;
  return out;
}

// ---- editing hooks ----------------------------------------------------------------------

void TfsShape::Edit() {
  // The document hears CloseEdit after the edit handler returns.
  DoEdit();
  if (FDocument)
    FDocument->CloseEdit(*this);
}

void TfsShape::DoEdit() {
  if (OnEdit)
    OnEdit(*this);
}

void TfsShape::EndEdit(bool) {}

// ---- handles and drags --------------------------------------------------------------

TfsHandlePainter &TfsShape::HandlePainter() {
  // Made on first use: the document may supply a painter, otherwise the default one is made.
  if (!FHandlePainter) {
    if (FDocument)
      FHandlePainter = FDocument->CreateHandlePainter(*this);
    if (!FHandlePainter)
      FHandlePainter = std::make_unique<TfsHandlePainter>(this);
  }
  return *FHandlePainter;
}

void TfsShape::PrepareHandles() {
  HandlePainter().LayoutHandles();
}

std::vector<TRect> TfsShape::HandleScreenRects() {
  // Laid out again on every call, so the rectangles follow the current geometry.
  PrepareHandles();
  TfsHandlePainter &painter = HandlePainter();
  std::vector<TRect> rects;
  for (int i = 0; i < int(painter.Handles().size()); ++i)
    rects.push_back(painter.HandleRect(i));
  return rects;
}

void TfsShape::DrawHandles(TBitmap32 &canvas) {
  PrepareHandles();
  HandlePainter().Draw(canvas);
}

void TfsShape::DrawDragOutline(TBitmap32 &canvas) {
  HandlePainter().DrawDragOutline(canvas);
}

void TfsShape::DrawInsertFrame(TBitmap32 &canvas, const TRect &rect, TColor color) {
  XorDottedRect(canvas, rect, color);
}

namespace {

// Distance from p to the nearest point of segment a-b; a zero-length segment measures to a.
double SegmentDistance(const TFloatPoint &p, const TFloatPoint &a, const TFloatPoint &b) {
  const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
  const double len2 = dx * dx + dy * dy;
  const double u =
      len2 > 0 ? std::clamp(((double(p.X) - a.X) * dx + (double(p.Y) - a.Y) * dy) / len2, 0.0, 1.0)
               : 0;
  const double ex = a.X + u * dx - p.X, ey = a.Y + u * dy - p.Y;
  return std::sqrt(ex * ex + ey * ey);
}

bool IsResizeKind(uint8_t kind) {
  return (kind >= hkTopLeft && kind <= hkTop) || kind == hkPoint;
}

} // namespace

// Returns the kind of handle or drag line under the point and stores the handle index in
// FDragHandle, -1 when a line or nothing is hit.
uint8_t TfsShape::HandleAtPoint(const TPoint &screenPoint) {
  if (!FSelected)
    return hkNone;
  // The invalid rect covers every handle, so points outside it are rejected at once; its edges are
  // half-open.
  const TRect invalid = GetInvalidRect();
  if (!(screenPoint.X >= invalid.Left && screenPoint.X < invalid.Right &&
        screenPoint.Y >= invalid.Top && screenPoint.Y < invalid.Bottom))
    return hkNone;
  FDragHandle = -1;
  TfsHandlePainter &painter = HandlePainter();
  // Resize kinds count as nothing on a shape that may not be resized, so the search goes on to the
  // next handle.
  auto allowed = [this](uint8_t kind) {
    return IsResizeKind(kind) && !FAllowResize ? uint8_t(hkNone) : kind;
  };
  uint8_t kind = hkNone;
  for (int i = 0; i < int(painter.Handles().size()); ++i) {
    const TRect r = painter.HandleRect(i);
    if (screenPoint.X >= r.Left && screenPoint.X < r.Right && screenPoint.Y >= r.Top &&
        screenPoint.Y < r.Bottom) {
      kind = allowed(painter.Handles()[size_t(i)].Kind);
      if (kind != hkNone) {
        FDragHandle = i;
        break;
      }
    }
  }
  if (kind == hkNone) {
    const TFloatPoint p{float(screenPoint.X), float(screenPoint.Y)};
    const auto &handles = painter.Handles();
    // Lines with out-of-range handle indexes are skipped; within 10 screen pixels of a line counts
    // as on it.
    for (const TfsDragLine &l : painter.Lines()) {
      if (l.FromHandle < 0 || l.ToHandle < 0 || l.FromHandle >= int32_t(handles.size()) ||
          l.ToHandle >= int32_t(handles.size()))
        continue;
      const TfsHandle &a = handles[size_t(l.FromHandle)], &b = handles[size_t(l.ToHandle)];
      if (SegmentDistance(p, LocalToScreen({a.X, a.Y}), LocalToScreen({b.X, b.Y})) < 10) {
        kind = allowed(l.HitKind);
        if (kind != hkNone)
          break;
      }
    }
  }
  // A rotate handle on a shape that may not turn counts as nothing.
  if (kind == hkRotate && !FAllowRotate) {
    FDragHandle = -1;
    return hkNone;
  }
  return kind;
}

// The base shape has no custom handles.
void TfsShape::DragCustomHandle(float &, float &, uint8_t, const TFloatPoint &, float &, float &,
                                float &) {}

// Stores a pending geometry without changing the shape.
void TfsShape::SetEditGeometry(float left, float top, float width, float height, float angle) {
  FEditLeft = left;
  FEditTop = top;
  FEditWidth = width;
  FEditHeight = height;
  FEditAngle = angle;
}

void TfsShape::ApplyEditGeometry() {
  // Size and position are constrained first, then the turn happens about the new box's centre: up
  // to two SetGeometry calls, each with its own notifications.
  SetBoundsConstrained(FEditLeft, FEditTop, FEditWidth, FEditHeight);
  RotateAboutCentre(FEditAngle);
}

// ---- the registry ----------------------------------------------------------------------

TClassFactory<TfsShape> &ShapeClasses() {
  // Built once, on first use, with the two classes this file knows.
  static TClassFactory<TfsShape> registry([] {
    using TRecord = TClassFactory<TfsShape>::TRecord;
    return std::vector<TRecord>{
        {"TfsShape", [] { return std::make_unique<TfsShape>(); }},
        {"TfsPage", [] { return std::make_unique<TfsPage>(); }},
    };
  });
  return registry;
}

std::unique_ptr<TfsShape> CreateShape(const std::string &className) {
  // Creates a shape by name through the registry.
  return ShapeClasses().Create(className);
}
