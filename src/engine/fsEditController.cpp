/*
 * Turns mouse, key and timer input on a document view into editing: selecting, moving, resizing
 * and rotating shapes, rubber-band selection, placing new shapes and in-place editing of one
 * shape. One drag state (idle, dragging, rubber band, insert armed or dragging, editing) decides
 * where each event goes. ChangeDragState repaints away what the old state showed and discards an
 * insertion that was never placed. While dragging, DragGeometry works out a proposed geometry and
 * a preview matrix for each selected shape, ShowOutline repaints the outline in on/off pairs, and
 * EndDrag applies the result as one undo step. Deletes that shapes request during their own edit
 * calls wait in FPendingDeletes until RunPendingDeletes, which runs after each call into an
 * editing shape; hints and hot-zone scrolling run on host timers that come back through TimerTick.
 */
#include "engine/fsEditController.h"

#include "engine/fsDocument.h"

#include "engine/fsDocumentScopes.h"

#include "engine/fsHandles.h"
#include "engine/fsShape.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// The resize handles form one contiguous range of kinds, from hkTopLeft to hkTop.
bool IsResize(uint8_t kind) {
  return kind >= hkTopLeft && kind <= hkTop;
}

// An empty rectangle counts as nothing, so the union with it is the other one and a zeroed TRect
// can start an accumulation.
TRect UnionRect(const TRect &a, const TRect &b) {
  if (a.Right <= a.Left || a.Bottom <= a.Top)
    return b;
  if (b.Right <= b.Left || b.Bottom <= b.Top)
    return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// Drag rectangles run backward when the pointer moves up or left; this orders each pair of edges.
TRect Normalised(const TRect &r) {
  return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
          std::max(r.Top, r.Bottom)};
}

// Monotonic milliseconds for hot-zone timing, unaffected by changes to the wall clock.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

TfsEditController::TfsEditController(TfsDocument &document) : FDocument(document) {
  // Fills FHitOffsets for the default sensitivity.
  SetHitSensitivity(1);
}

TfsEditController::~TfsEditController() = default;

// ---- settings -------------------------------------------------------------------

void TfsEditController::SetHitSensitivity(float value) {
  FHitSensitivity = value;
  // The probe radius b is 4 pixels per unit of sensitivity, at least 2; e.g. 1 gives b 4 and k
  // lrint(2.84) = 3. Diagonal points at (k,k) lie about b from the centre, as 0.71·√2 ≈ 1.
  const long b = std::max(std::lrint(4.0 * double(value)), 2L);
  const int32_t k = static_cast<int32_t>(std::lrint(0.71 * double(b)));
  FHitOffsets.clear();
  // The centre, then four axis points per radius from b down to 1, then four diagonals: 4b + 5
  // offsets in all, e.g. 21 for b 4.
  FHitOffsets.push_back({0, 0});
  for (int32_t r = static_cast<int32_t>(b); r >= 1; --r) {
    FHitOffsets.push_back({r, 0});
    FHitOffsets.push_back({-r, 0});
    FHitOffsets.push_back({0, r});
    FHitOffsets.push_back({0, -r});
  }
  FHitOffsets.push_back({k, k});
  FHitOffsets.push_back({-k, k});
  FHitOffsets.push_back({k, -k});
  FHitOffsets.push_back({-k, -k});
}

std::unique_ptr<TfsHandlePainter> TfsEditController::CreateHandlePainter(TfsShape &shape) {
  // hpStippleHandle, and a custom event that leaves the pointer empty, fall back to the plain
  // TfsHandlePainter, so a painter is always returned.
  std::unique_ptr<TfsHandlePainter> painter;
  switch (FHandlePainterType) {
  case hpStippleHandle:
    break;
  case hpW2K3Handle:
    painter = std::make_unique<TfsW2K3HandlePainter>(&shape);
    break;
  case hpCustomHandle:
    if (FDocument.OnCreateHandlePainter)
      FDocument.OnCreateHandlePainter(FDocument, shape, painter);
    break;
  }
  if (!painter)
    painter = std::make_unique<TfsHandlePainter>(&shape);
  return painter;
}

// ---- points and hits ------------------------------------------------------------

TFloatPoint TfsEditController::ClientToPagePoint(const TPoint &point, bool snap) {
  const TfsViewMapping m = FDocument.ViewMapping();
  // Client pixels to page units: pixel / scale plus the window origin; e.g. pixel 300 at scale 2
  // with WindowLeft 20 gives 170.
  TFloatPoint p{float(point.X) / m.Scale + m.WindowLeft, float(point.Y) / m.Scale + m.WindowTop};
  if (snap) {
    if (TfsPage *page = FDocument.CurrentPage()) {
      // Snapping happens in the page's local frame and the result is converted back.
      TFloatPoint local = page->PageToLocal(p);
      page->SnapPoint(local);
      p = page->LocalToPage(local);
    }
  }
  return p;
}

TfsShape *TfsEditController::HitAtPoint(const TPoint &point, uint8_t &kind) {
  // Reset first so every miss, including read-only mode, reports hkNone.
  kind = hkNone;
  if (FDocument.FReadOnly)
    return nullptr;
  // Handles of selected shapes win over bodies, and both passes run from the last shape down, so
  // the topmost shape is found first.
  for (int i = FDocument.ShapeCount() - 1; i >= 0; --i) {
    TfsShape *s = FDocument.GetShape(i);
    if (!s->Selected())
      continue;
    if (const uint8_t k = s->HandleAtPoint(point); k != hkNone) {
      kind = k;
      return s;
    }
  }
  for (int i = FDocument.ShapeCount() - 1; i >= 0; --i) {
    TfsShape *s = FDocument.GetShape(i);
    // A body hit only counts for shapes that allow selection, and it always reports hkMove.
    if (s->AllowSelect() && s->HitTest(point)) {
      kind = hkMove;
      return s;
    }
  }
  return nullptr;
}

TfsShape *TfsEditController::ShapeAtPoint(const TPoint &point) {
  // Unlike HitAtPoint it ignores read-only mode, selection and handles; the first top-level shape,
  // topmost first, to report a shape decides.
  for (int i = FDocument.ShapeCount() - 1; i >= 0; --i)
    if (TfsShape *found = FDocument.GetShape(i)->ShapeAtPoint(point))
      return found;
  return nullptr;
}

// ---- drag geometry ----------------------------------------------------------------

void TfsEditController::DragGeometry(TfsShape &shape, const TFloatPoint &delta, uint8_t kind,
                                     bool alt) {
  // The page vector in the shape's own axes, turned through every ancestor
  // from the outermost in.
  std::vector<const TfsShape *> chain;
  // The chain runs from the shape out to its outermost ancestor, so walking it backward applies
  // the outermost angle first.
  for (const TfsShape *s = &shape; s; s = s->Parent())
    chain.push_back(s);
  double dx = delta.X, dy = delta.Y;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    double c, s;
    CosSinDegrees((*it)->DocAngle(), c, s);
    // One rotation per ancestor angle; e.g. delta (10,0) under a single 90° shape becomes (0,10).
    const double nx = dx * c - dy * s;
    dy = dx * s + dy * c;
    dx = nx;
  }
  const TFloatPoint d{float(dx), float(dy)};
  shape.PrepareHandles();
  const float w = shape.DocWidth(), h = shape.DocHeight(), a = shape.DocAngle();
  // p and q shift the shape's origin in its own frame, rx and ry scale it, delta_angle turns it in
  // degrees; the defaults mean no change.
  float p = 0, q = 0, rx = 1, ry = 1, delta_angle = 0;
  TfsHandlePainter &painter = shape.HandlePainter();
  for (TfsHandle &hd : painter.Handles()) {
    // Every handle starts the pass at rest; later branches or the final loop move the ones that
    // change.
    hd.DragX = hd.X;
    hd.DragY = hd.Y;
  }
  if (kind == hkMove) {
    p = d.X;
    q = d.Y;
  } else if (IsResize(kind)) {
    // Dragging a left-side handle right by d shrinks the width: e.g. w 100 and d.X 20 give rx 0.8,
    // while a right-side handle gives 1.2; a zero size keeps its factor at 1.
    if (w != 0) {
      if (kind == hkTopLeft || kind == hkLeft || kind == hkBottomLeft)
        rx = (w - d.X) / w;
      else if (kind == hkBottomRight || kind == hkRight || kind == hkTopRight)
        rx = (w + d.X) / w;
    }
    if (h != 0) {
      if (kind == hkTopLeft || kind == hkTopRight || kind == hkTop)
        ry = (h - d.Y) / h;
      else if (kind == hkBottomLeft || kind == hkBottom || kind == hkBottomRight)
        ry = (h + d.Y) / h;
    }
    // With the aspect kept, an edge handle copies its factor to the other axis; corner handles
    // keep both factors.
    if (shape.PreserveAspect()) {
      if (kind == hkLeft || kind == hkRight)
        ry = rx;
      else if (kind == hkBottom || kind == hkTop)
        rx = ry;
    }
    // Sizes stay at least 1 and pass the shape's own limits, then the factors are recomputed from
    // what was allowed.
    float nw = std::max(1.0f, rx * w), nh = std::max(1.0f, ry * h);
    shape.ConstrainSize(nw, nh);
    rx = w != 0 ? nw / w : 1;
    ry = h != 0 ? nh / h : 1;
    // Left and top handles shift the origin by the size lost: e.g. width 100 shrinking to 80 from
    // the left gives p 20, so the right edge stays put.
    if (kind == hkTopLeft || kind == hkLeft || kind == hkBottomLeft)
      p = w - nw;
    if (kind == hkTopLeft || kind == hkTopRight || kind == hkTop)
      q = h - nh;
    if (shape.PreserveAspect()) {
      // The shape grows about its centre line.
      if (kind == hkLeft || kind == hkRight)
        q = (h - nh) / 2;
      else if (kind == hkBottom || kind == hkTop)
        p = (w - nw) / 2;
    }
  } else if (kind == hkRotate) {
    const int32_t index = shape.DragHandle();
    if (index >= 0 && index < int32_t(painter.Handles().size())) {
      const TfsHandle &hd = painter.Handles()[size_t(index)];
      // Angles of the handle from the shape's centre before and after the drag; their difference,
      // turned from radians into degrees, is the rotation.
      const double t0 = std::atan2(double(hd.Y) - h / 2.0, double(hd.X) - w / 2.0);
      const double t1 = std::atan2(double(hd.Y) + d.Y - h / 2.0, double(hd.X) + d.X - w / 2.0);
      delta_angle = static_cast<float>((t0 - t1) * 57.29577951);
      // Snapping runs when a step angle is set or Alt is held, but not both: with FStepAngle 15
      // and a total of 52°, 52/15 rounds to 3, so delta_angle becomes 45 − a; with no step set,
      // Alt snaps to 5°.
      if ((FDocument.FStepAngle > 0) != alt) {
        const float step = FDocument.FStepAngle > 0 ? FDocument.FStepAngle : 5;
        delta_angle = static_cast<float>(std::nearbyint((a + delta_angle) / step) * step - a);
      }
    }
  } else if (kind == hkPoint) {
    const int32_t index = shape.DragHandle();
    if (index >= 0 && index < int32_t(painter.Handles().size())) {
      TfsHandle &hd = painter.Handles()[size_t(index)];
      // Only the dragged point handle moves; the others keep their rest positions.
      hd.DragX = hd.X + d.X;
      hd.DragY = hd.Y + d.Y;
    }
  } else {
    // Other kinds are left to the shape, which may set any of the offsets, the angle and the
    // factors; the factors are passed as ry then rx.
    shape.DragCustomHandle(p, q, kind, d, delta_angle, ry, rx);
  }
  // The local origin shift is turned into the parent's frame before the proposed geometry is
  // stored.
  const TFloatPoint origin = shape.LocalToParent({p, q});
  shape.SetEditGeometry(origin.X, origin.Y, rx * w, ry * h, a + delta_angle);

  // The preview: scale, turn about the new centre, shift.
  TfsAffineTransform m;
  // The preview matrix starts as a pure scale.
  m.m11 = rx;
  m.m22 = ry;
  if (delta_angle != 0) {
    double c, s;
    CosSinDegrees(delta_angle, c, s);
    const double cx = shape.EditWidth() / 2.0, cy = shape.EditHeight() / 2.0;
    // turn rotates one row of the matrix by delta_angle; the translation row rotates about the
    // centre of the edited size, the two linear rows about 0.
    auto turn = [&](double &x, double &y, bool point) {
      const double ox = point ? cx : 0, oy = point ? cy : 0;
      const double ux = x - ox, uy = y - oy;
      x = ox + ux * c + uy * s;
      y = oy - ux * s + uy * c;
    };
    turn(m.m11, m.m12, false);
    turn(m.m21, m.m22, false);
    turn(m.m31, m.m32, true);
  }
  // The origin shift comes last, after the scale and the turn.
  m.m31 += p;
  m.m32 += q;
  // Only kinds from hkMove to hkRotate lay every handle out through the matrix; point and custom
  // kinds keep the positions set above.
  if (kind >= hkMove && kind <= hkRotate) {
    for (TfsHandle &hd : painter.Handles()) {
      double x, y;
      m.Transform(hd.X, hd.Y, x, y);
      hd.DragX = float(x);
      hd.DragY = float(y);
    }
  }
  shape.SetDragMatrix(m);
}

void TfsEditController::ComputeDragGeometry() {
  // Every selected shape uses the same delta, kind and Alt state, held by the controller.
  for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n)
    DragGeometry(*s, FDragDelta, FDragKind, FOutlineAlt);
}

TRect TfsEditController::OutlineRect() const {
  TRect r{};
  for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n)
    r = UnionRect(r, s->HandlePainter().DragOutlineBounds());
  return r;
}

TRect TfsEditController::InsertFrameRect() const {
  const TfsViewMapping m = FDocument.ViewMapping();
  // Page units back to client pixels, the reverse of ClientToPagePoint.
  auto dev = [&](float x, float y) {
    return TPoint{static_cast<int32_t>(std::lrint((x - m.WindowLeft) * m.Scale)),
                  static_cast<int32_t>(std::lrint((y - m.WindowTop) * m.Scale))};
  };
  const TPoint a = dev(FDragStart.X, FDragStart.Y);
  const TPoint b = dev(FDragStart.X + FDragDelta.X, FDragStart.Y + FDragDelta.Y);
  // The frame runs from the drag start to the pointer and may be backward.
  TRect r{a.X, a.Y, b.X, b.Y};
  if (FInsertShape && FInsertShape->PreserveAspect() && FInsertShape->DocWidth() != 0 &&
      FInsertShape->DocHeight() != 0) {
    const double width = double(r.Right) - r.Left, height = double(r.Bottom) - r.Top;
    // With the aspect kept, the frame takes the shape's proportions at the smaller fitting factor
    // and keeps the drag's direction: e.g. a 100×50 shape dragged 80×80 gives f 0.8 and an 80×40
    // frame.
    const double f = std::min(std::fabs(height / FInsertShape->DocHeight()),
                              std::fabs(width / FInsertShape->DocWidth()));
    if (std::isfinite(f)) {
      r.Right = r.Left + static_cast<int32_t>((width < 0 ? -1 : 1) *
                                              std::lrint(f * FInsertShape->DocWidth()));
      r.Bottom = r.Top + static_cast<int32_t>((height < 0 ? -1 : 1) *
                                              std::lrint(f * FInsertShape->DocHeight()));
    }
  }
  return r;
}

void TfsEditController::InvalidateOverlay(const TRect &rect) {
  const TRect r = Normalised(rect);
  // The repaint area is the normalised rectangle widened by 1 pixel left and top and 2 right and
  // bottom; an empty rectangle repaints nothing.
  if (FDocument.FHost && r.Right > r.Left && r.Bottom > r.Top)
    FDocument.FHost->Repaint({r.Left - 1, r.Top - 1, r.Right + 2, r.Bottom + 2});
}

void TfsEditController::ShowOutline(bool on) {
  // The outline toggles like an XOR figure: every "on" has its "off".
  if (on == FOutlineShown)
    return;
  FOutlineShown = on;
  if (on) {
    // Alt is sampled when the outline appears, so the geometry matches what is then drawn.
    FOutlineAlt = (FLastShift & ssAlt) != 0;
    const TRect before = FShownOutline;
    ComputeDragGeometry();
    FShownOutline = OutlineRect();
    // The old and new outline areas are repainted together as one rectangle.
    InvalidateOverlay(UnionRect(before, FShownOutline));
  } else {
    InvalidateOverlay(FShownOutline);
  }
}

// ---- the state machine ------------------------------------------------------------

void TfsEditController::ChangeDragState(TfsDragState state) {
  CancelHint();
  // The overlay of the state being left is repainted away before the state changes.
  switch (FDragState) {
  case dsDragging:
    ShowOutline(false);
    FShownOutline = {};
    break;
  case dsRubberBand:
  case dsInsertDragging:
    InvalidateOverlay(InsertFrameRect());
    break;
  default:
    break;
  }
  const TfsDragState old = FDragState;
  FDragState = state;
  // Only leaving both insert states discards the shape; going from armed to dragging keeps it.
  if ((old == dsInsertArmed || old == dsInsertDragging) && state != dsInsertArmed &&
      state != dsInsertDragging && FInsertShape) {
    // Leaving an insertion without placing it: the shape goes.
    TfsShape *shape = FInsertShape;
    FInsertShape = nullptr;
    if (FDocument.OnShapeInsertClosed)
      FDocument.OnShapeInsertClosed(FDocument, nullptr);
    if (FDocument.OnShapeDestroy)
      FDocument.OnShapeDestroy(FDocument, shape);
    // Both events see the shape before FInsertOwned destroys it.
    FInsertOwned.reset();
  }
}

void TfsEditController::LeaveEditingStates() {
  // Editing is dropped without EndEdit, so neither OnShapeEditClosed nor the shape's own EndEdit
  // runs here.
  if (FDragState == dsEditing) {
    FDragState = dsIdle;
    FEditShape = nullptr;
  }
  ChangeDragState(dsIdle);
  FDragKind = hkNone;
  FDragShape = nullptr;
}

void TfsEditController::CancelDragState() {
  // Unlike LeaveEditingStates, an edit in progress is left untouched.
  if (FDragState == dsEditing)
    return;
  ChangeDragState(dsIdle);
  FDragKind = hkNone;
  FDragShape = nullptr;
}

void TfsEditController::StartInsert(std::unique_ptr<TfsShape> shape) {
  FDocument.CheckNotWorking();
  // A running edit is accepted and a pending insertion discarded before the new one starts; a null
  // shape only does this cleanup.
  if (FDragState == dsEditing)
    EndEdit(true);
  if (FDragState == dsInsertArmed || FDragState == dsInsertDragging)
    CommitInsert(false);
  if (!shape)
    return;
  // The controller owns the shape until it is placed; FInsertShape is the raw pointer the other
  // methods use.
  FInsertOwned = std::move(shape);
  FInsertShape = FInsertOwned.get();
  FDocument.ClearSelection();
  ChangeDragState(dsInsertArmed);
  FInsertDragMode = false;
  FDragKind = hkBottomRight;
}

void TfsEditController::StartInsertDrag(std::unique_ptr<TfsShape> shape) {
  StartInsert(std::move(shape));
  // In drag mode the first click opens a frame rather than dropping the shape at its own size.
  FInsertDragMode = FInsertShape != nullptr;
}

void TfsEditController::CommitInsert(bool accept) {
  if (FDragState == dsInsertDragging)
    InvalidateOverlay(InsertFrameRect());
  // State and references are cleared first so the callbacks below see the controller idle;
  // ownership moves to a local.
  FDragState = dsIdle;
  std::unique_ptr<TfsShape> owned = std::move(FInsertOwned);
  TfsShape *shape = owned.get();
  FInsertShape = nullptr;
  FDragShape = nullptr;
  if (!shape)
    return;
  if (!accept || !FDocument.CurrentPage()) {
    if (FDocument.OnShapeInsertClosed)
      FDocument.OnShapeInsertClosed(FDocument, nullptr);
    if (FDocument.OnShapeDestroy)
      FDocument.OnShapeDestroy(FDocument, shape);
    return;
  }
  TfsPage &page = *FDocument.CurrentPage();
  // Position relative to the page, and a click without movement uses the shape's own size: e.g. a
  // click at 50,40 on a page at 10,10 with a 100×60 shape gives 40,30 to 140,90.
  const float x = FDragStart.X - page.DocLeft(), y = FDragStart.Y - page.DocTop();
  const bool moved = FDragDelta.X != 0 || FDragDelta.Y != 0;
  const float dx = moved ? FDragDelta.X : shape->DocWidth();
  const float dy = moved ? FDragDelta.Y : shape->DocHeight();
  shape->SetBoundsFromRect(FloatRect(x, y, x + dx, y + dy));
  FDocument.AddShape(std::move(owned));
  if (FDocument.OnShapeInsertClosed)
    FDocument.OnShapeInsertClosed(FDocument, shape);
  shape->Refresh();
  shape->SetSelected(true);
  // A freehand stroke is drawn right away.
  if (shape->ClassName() == "TfsFreehandShape")
    EditShape(*shape);
}

void TfsEditController::EditShape(TfsShape &shape) {
  // Switching to another shape accepts the current edit first.
  if (FDragState == dsEditing && FEditShape && FEditShape != &shape)
    EndEdit(true);
  ChangeDragState(dsEditing);
  FEditShape = &shape;
  shape.Edit();
  // Deletes requested while the shape entered editing run now.
  RunPendingDeletes();
}

void TfsEditController::EndEdit(bool accept) {
  // FEditShape is cleared before the callbacks, so an EndEdit reached from them finds nothing left
  // to end.
  if (FDragState == dsEditing)
    FDragState = dsIdle;
  TfsShape *shape = FEditShape;
  if (!shape)
    return;
  FEditShape = nullptr;
  if (FDocument.OnShapeEditClosed)
    FDocument.OnShapeEditClosed(FDocument, shape);
  shape->EndEdit(accept);
  RunPendingDeletes();
}

void TfsEditController::FinishEdit(TfsShape &shape, bool accepted) {
  // Only the shape being edited can end the edit this way.
  if (FEditShape == &shape)
    EndEdit(accepted);
}

void TfsEditController::RequestDelete(TfsShape &shape) {
  // Each shape is queued at most once.
  if (std::find(FPendingDeletes.begin(), FPendingDeletes.end(), &shape) == FPendingDeletes.end())
    FPendingDeletes.push_back(&shape);
}

void TfsEditController::RunPendingDeletes() {
  std::vector<TfsShape *> pending;
  // Swapped out, so deletes requested while these run wait for the next call instead of changing
  // the list being walked.
  pending.swap(FPendingDeletes);
  for (TfsShape *shape : pending) {
    // A shape being edited has its edit cancelled before it goes.
    if (shape == FEditShape)
      EndEdit(false);
    // The shape may have gone meanwhile; only one still on a page is
    // deleted.
    for (int i = 0; i < FDocument.PageCount(); ++i) {
      TfsPage *page = FDocument.GetPage(i);
      // Searches each page's tree depth-first, deletes the first match and stops.
      std::function<bool(TfsShape &)> remove = [&](TfsShape &parent) {
        for (int k = 0; k < parent.ShapeCount(); ++k) {
          if (parent.GetShape(k) == shape) {
            parent.DeleteShape(k);
            return true;
          }
          if (remove(*parent.GetShape(k)))
            return true;
        }
        return false;
      };
      if (page && remove(*page))
        break;
    }
  }
}

void TfsEditController::StartDrag() {
  // A handle drag focuses its shape; a move needs every selected shape to allow moving, or the
  // drag is called off.
  if (FDragKind != hkMove) {
    FDocument.SetFocusShape(FDragShape);
  } else {
    for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n) {
      if (!s->AllowMove()) {
        FDragKind = hkNone;
        return;
      }
    }
  }
  if (!FDocument.HasSelection()) {
    FDragKind = hkNone;
    return;
  }
  FDragState = dsDragging;
  ShowOutline(true);
}

void TfsEditController::EndDrag(bool accept) {
  // Outside a drag this only clears the drag target.
  if (FDragState != dsDragging) {
    FDragKind = hkNone;
    FDragShape = nullptr;
    return;
  }
  ShowOutline(false);
  // Zeroed so the next ShowOutline(true) repaints no stale area.
  FShownOutline = {};
  FDragState = dsIdle;
  if (accept) {
    // One drag is one undo step, and one change notice.
    TUndoGroupScope group(FDocument);
    TUpdateBracket update(FDocument);
    for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n)
      s->ApplyEditGeometry();
  }
  FDragKind = hkNone;
  FDragShape = nullptr;
}

// ---- mouse ---------------------------------------------------------------------

void TfsEditController::SetCursorFor(uint8_t kind, TfsShape *shape) {
  // Resize cursors follow the shape's angle; kinds without a cursor of their own show the
  // document's cursor.
  if (kind == hkMove)
    FDocument.ShowCursor(crHandPoint);
  else if (IsResize(kind))
    FDocument.ShowCursor(ResizeCursor(kind, shape ? shape->DocAngle() : 0));
  else if (kind == hkRotate)
    FDocument.ShowCursor(crRotation);
  else if (kind == hkPoint)
    FDocument.ShowCursor(crSizeAll);
  else
    FDocument.ShowCursor(FDocument.Cursor());
}

void TfsEditController::MouseDown(TMouseButton button, TShiftState shift, const TPoint &point) {
  // Only Shift and Ctrl are passed on to the events, with the button's own flag added; right and
  // middle buttons do nothing else.
  const TShiftState keys = shift & (ssShift | ssCtrl);
  if (button != mbLeft) {
    if (FDocument.OnMouseDown)
      FDocument.OnMouseDown(FDocument, button,
                            TShiftState((button == mbRight ? ssRight : ssMiddle) | keys), point);
    return;
  }
  FDoubleClicked = false;
  FLeftDown = true;
  FLastShift = shift;
  if (FDocument.OnMouseDown)
    FDocument.OnMouseDown(FDocument, button, TShiftState(ssLeft | keys), point);
  // A click while an insert frame is being dragged changes nothing further.
  if (FDragState == dsInsertDragging)
    return;
  FDragDelta = {0, 0};
  const bool alt = (shift & ssAlt) != 0;
  // Snapping follows the grid setting, inverted while Alt is held.
  FDragStart = ClientToPagePoint(point, FDocument.FSnapToGrid != alt);
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditMouseDown(button, shift, point);
    RunPendingDeletes();
    return;
  }
  if (FDragState == dsInsertArmed) {
    if (!FInsertDragMode) {
      // Without drag mode a click drops the shape at once at its own size.
      CommitInsert(true);
    } else {
      FDragState = dsInsertDragging;
      InvalidateOverlay(InsertFrameRect());
    }
    return;
  }
  if (FDocument.FMode != vmEdit)
    return;
  // Ctrl with the Ctrl method always starts a rubber band from an unsnapped point.
  if ((shift & ssCtrl) && FMultiSelectMethod == msmCtrl) {
    FDragState = dsRubberBand;
    FDragStart = ClientToPagePoint(point, false);
    return;
  }
  uint8_t kind = hkNone;
  TfsShape *shape = HitAtPoint(point, kind);
  FDragKind = kind;
  FDragShape = shape;
  if (shape) {
    // Shift toggles the hit shape; a handle or an unselected body makes it the only selection; the
    // body of a selected shape keeps the selection, so all of it can be moved.
    if (shift & ssShift) {
      FDocument.ToggleSelection(*shape);
    } else if (kind != hkMove || !shape->Selected()) {
      // One change notice for the whole reselection.
      TUpdateBracket update(FDocument);
      FDocument.ClearSelection();
      FDocument.SetFocusShape(shape);
      shape->SetSelected(true);
    }
  }
  if (kind == hkMove) {
    FDocument.ShowCursor(FDocument.Cursor());
  } else if (IsResize(kind)) {
    FDocument.ShowCursor(ResizeCursor(kind, shape->DocAngle()));
  } else if (kind == hkRotate) {
    // Rotation measures from the exact pointer, never a snapped point.
    FDragStart = ClientToPagePoint(point, false);
    FDocument.ShowCursor(crRotation);
  } else if (kind == hkPoint) {
    FDocument.ShowCursor(crSizeAll);
  } else {
    // A click on empty space starts a rubber band in simple mode and clears the selection
    // otherwise.
    if (FMultiSelectMethod == msmSimple) {
      FDragState = dsRubberBand;
      FDragStart = ClientToPagePoint(point, false);
    } else {
      FDocument.ClearSelection();
    }
    FDocument.SetFocusShape(nullptr);
    FDocument.ShowCursor(FDocument.Cursor());
  }
}

void TfsEditController::MouseMove(TShiftState shift, const TPoint &point) {
  FPointer = point;
  FLastShift = shift;
  // Mouse-driven hot-zone steps are skipped while the timer drives them.
  if (FDocument.FHotzoneScrolling != hzsNoScroll && !FHotzoneRunning)
    HotzoneStep(point);
  if (FDocument.RulerTop() || FDocument.RulerLeft())
    FDocument.UpdateRulers();
  const bool left = (shift & ssLeft) != 0;
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditMouseMove(shift, point);
    RunPendingDeletes();
    return;
  }
  if (FDragState == dsInsertArmed && !left) {
    if (FInsertShape)
      FDocument.ShowCursor(FInsertShape->InsertCursor());
    return;
  }
  // Snapping applies to move, resize and point handles, and only with the left button down.
  const bool snapKind = (FDragKind >= hkMove && FDragKind <= hkTop) || FDragKind == hkPoint;
  const bool alt = (shift & ssAlt) != 0;
  const TFloatPoint p =
      ClientToPagePoint(point, left && snapKind && (FDocument.FSnapToGrid != alt));
  TFloatPoint delta{p.X - FDragStart.X, p.Y - FDragStart.Y};
  if ((shift & ssShift) && FDragKind == hkMove) {
    // Along the axis of the larger movement only.
    if (std::fabs(delta.X) < std::fabs(delta.Y))
      delta.X = 0;
    else
      delta.Y = 0;
  }
  // changed decides whether an overlay needs repainting; the frame for the old delta is kept for
  // the union.
  const bool changed = delta.X != FDragDelta.X || delta.Y != FDragDelta.Y;
  const TRect before =
      FDragState == dsInsertDragging || FDragState == dsRubberBand ? InsertFrameRect() : TRect{};
  FDragDelta = delta;

  if (FDragState == dsInsertDragging) {
    if (changed)
      InvalidateOverlay(UnionRect(Normalised(before), Normalised(InsertFrameRect())));
    if (FInsertShape)
      FDocument.ShowCursor(FInsertShape->InsertCursor());
    return;
  }
  // Hovering: the cursor follows what is under the pointer, and a newly entered shape starts a
  // hint, with the short pause while an earlier hint shape is still set.
  if (!left) {
    FDragShape = nullptr;
    if (shift & ssRight)
      return;
    uint8_t kind = hkNone;
    TfsShape *shape = HitAtPoint(point, kind);
    SetCursorFor(kind, shape);
    if (kind == hkMove && shape) {
      if (shape != FHintShape)
        StartHint(point, *shape, FHintShape ? FHintShortPause : FHintPause);
    } else {
      FHintShape = nullptr;
      CancelHint();
    }
    return;
  }
  if (FDragState == dsRubberBand) {
    FDocument.ShowCursor(FDocument.Cursor());
    if (changed)
      InvalidateOverlay(UnionRect(Normalised(before), Normalised(InsertFrameRect())));
    return;
  }
  if (FDragState == dsIdle) {
    const double sx = double(delta.X) * FDocument.ViewScale(),
                 sy = double(delta.Y) * FDocument.ViewScale();
    // A drag starts only once the pointer has moved more than √10 ≈ 3.2 screen pixels: 3 across
    // and 1 down gives exactly 10, not enough.
    if (FDragKind != hkNone && sx * sx + sy * sy > 10) {
      StartDrag();
      if (FDragKind == hkMove)
        FDocument.ShowCursor(crSizeAll);
    }
    return;
  }
  if (FDragState == dsDragging) {
    if (FDragKind == hkMove && FDocument.FHost) {
      const TSize size = FDocument.FHost->ClientSize();
      // Leaving the client area turns a move into drag-and-drop: the internal drag is cancelled
      // and the host starts its own.
      if (size.cx > 0 && (point.X < 0 || point.X > size.cx || point.Y < 0 || point.Y > size.cy)) {
        EndDrag(false);
        FDocument.FHost->BeginDragDrop();
        if (FDocument.OnStartDrag)
          FDocument.OnStartDrag(FDocument);
        return;
      }
    }
    // Ctrl shows the copy cursor, because releasing with Ctrl copies instead of moving.
    if (FDragKind == hkMove)
      FDocument.ShowCursor((shift & ssCtrl) ? crSizeCopy : crSizeAll);
    if (changed) {
      // Off then on recomputes the geometry and repaints both the old and new areas.
      ShowOutline(false);
      ShowOutline(true);
    }
  }
}

void TfsEditController::MouseUp(TMouseButton button, TShiftState shift, const TPoint &point) {
  const TShiftState keys = shift & (ssShift | ssCtrl);
  if (button != mbLeft) {
    if (FDocument.OnMouseUp)
      FDocument.OnMouseUp(FDocument, button,
                          TShiftState((button == mbRight ? ssRight : ssMiddle) | keys), point);
    return;
  }
  FLeftDown = false;
  // The release after a double click cancels any drag instead of applying it.
  if (FDoubleClicked) {
    FDoubleClicked = false;
    EndDrag(false);
    return;
  }
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditMouseUp(button, shift, point);
    RunPendingDeletes();
  } else if (FDragState == dsRubberBand) {
    const TRect band = Normalised(InsertFrameRect());
    FDocument.ClearSelection();
    InvalidateOverlay(band);
    FDragState = dsIdle;
    // A band with zero width or height selects nothing, though the old selection is cleared either
    // way.
    if (FDragDelta.X * FDragDelta.Y != 0)
      FDocument.SelectInRect(band);
  } else if (FDragState == dsDragging) {
    // A Ctrl drop copies: the shapes go through clipboard text, the pasted copies move by the drag
    // delta, all as one undo step, and the originals stay put.
    if (FDragKind == hkMove && (shift & ssCtrl)) {
      const TFloatPoint delta = FDragDelta;
      EndDrag(false);
      TUndoGroupScope group(FDocument);
      std::string text;
      FDocument.CopyToText(text);
      FDocument.ClearSelection();
      FDocument.PasteFromText(text);
      for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n) {
        const TFloatRect b = s->GetParentBounds(false);
        s->MoveBoundsLeftTo(b.Left + delta.X);
        s->MoveBoundsTopTo(b.Top + delta.Y);
      }
    } else {
      EndDrag(true);
    }
    if (FDocument.FFocusShape && FDocument.OnShapeChanged)
      FDocument.OnShapeChanged(FDocument, FDocument.FFocusShape);
  } else if (FDragState == dsInsertDragging) {
    // A frame never dragged open commits nothing and stays in the insert-dragging state.
    if (FDragDelta.X != 0 || FDragDelta.Y != 0)
      CommitInsert(true);
  }
  // The drag target is cleared only if the release ended idle.
  if (FDragState == dsIdle) {
    FDragKind = hkNone;
    FDragShape = nullptr;
  }
  if (FDocument.OnMouseUp)
    FDocument.OnMouseUp(FDocument, button, TShiftState(ssLeft | keys), point);
}

void TfsEditController::DblClick(TShiftState, const TPoint &point) {
  FDoubleClicked = true;
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditDblClick(point);
    RunPendingDeletes();
    return;
  }
  TfsShape *shape = ShapeAtPoint(point);
  if (!shape)
    return;
  // In read-only mode, or for shapes that cannot be edited in place, the shape's DoEdit runs
  // instead.
  if (FDocument.FReadOnly || !shape->AllowEdit()) {
    shape->DoEdit();
    FDragShape = nullptr;
    return;
  }
  EditShape(*shape);
}

// ---- keys ------------------------------------------------------------------------

bool TfsEditController::ViewKeyDown(uint16_t key, TShiftState shift, char16_t ch) {
  const bool ctrl = shift & ssCtrl;
  // The shape being edited gets every key, and the characters they make.
  if (FDragState == dsEditing) {
    // Non-character keys go to KeyDown; with Ctrl, A, C, V and X become the control characters the
    // edit takes and every other key becomes 0.
    if (key != 0 && !IsCharacterKey(key)) {
      uint16_t k = key;
      KeyDown(k, shift);
    }
    if (ctrl)
      ch = key == 'A' ? CtrlA : key == 'C' ? CtrlC : key == 'V' ? CtrlV : key == 'X' ? CtrlX : 0;
    // Carriage return, backspace, DEL and ESC are never passed on as characters.
    if (ch != 0 && ch != u'\r' && ch != u'\b' && ch != 0x7F && ch != 0x1B)
      KeyPress(ch);
    return true;
  }
  const bool arrow = key == vkLeft || key == vkRight || key == vkUp || key == vkDown;
  if (arrow && !ctrl && FDocument.HasSelection() && !FDocument.FReadOnly &&
      FDocument.FMode == vmEdit) {
    // Alt nudges by 0.1, otherwise by the page grid or 1.
    const float step = NudgeStep(shift & ssAlt);
    NudgeSelection(key == vkLeft    ? -step
                   : key == vkRight ? step
                                    : 0,
                   key == vkUp     ? -step
                   : key == vkDown ? step
                                   : 0);
    return true;
  }
  if (ctrl && (key == 'Z' || key == 'Y')) {
    // Ctrl+Y and Ctrl+Shift+Z redo; Ctrl+Z alone undoes.
    if (key == 'Y' || (shift & ssShift))
      FDocument.Redo();
    else
      FDocument.Undo();
    return true;
  }
  switch (key) {
  case vkEscape:
  case vkDelete:
  case vkF2:
  case vkF5: {
    uint16_t k = key;
    // A key KeyDown declines falls through to the scrolling switch, which returns false for these.
    if (KeyDown(k, shift))
      return true;
    break;
  }
  case 'C':
  case 'V':
  case 'X':
    if (ctrl) {
      char16_t c = key == 'C' ? CtrlC : key == 'V' ? CtrlV : CtrlX;
      if (KeyPress(c))
        return true;
    }
    break;
  default:
    break;
  }
  // Keys not taken above scroll the view; the first argument picks the horizontal bar, so Ctrl
  // turns paging and Home/End sideways.
  switch (key) {
  case vkUp:
  case vkDown:
    FDocument.ScrollMessage(false, key == vkUp ? scLineUp : scLineDown);
    return true;
  case vkLeft:
  case vkRight:
    FDocument.ScrollMessage(true, key == vkLeft ? scLineUp : scLineDown);
    return true;
  case vkPrior:
  case vkNext:
    FDocument.ScrollMessage(ctrl, key == vkPrior ? scPageUp : scPageDown);
    return true;
  case vkHome:
  case vkEnd:
    FDocument.ScrollMessage(ctrl, key == vkHome ? scTop : scBottom);
    return true;
  case vkAdd:
  case vkOemPlus: // Ctrl+= is Ctrl++ without Shift on most layouts
  case vkOemMinus:
    if (!ctrl)
      return false;
    // Each zoom step keeps the centre of the client area in place.
    FDocument.ZoomAt(key == vkAdd || key == vkOemPlus ? 1 : -1, FDocument.ClientWidth() / 2.0f,
                     FDocument.ClientHeight() / 2.0f);
    return true;
  default:
    return false;
  }
}

void TfsEditController::ViewKeyUp(uint16_t key, TShiftState shift) {
  if (key != 0 && !IsCharacterKey(key))
    KeyUp(key, shift);
}

float TfsEditController::NudgeStep(bool fine) const {
  if (fine)
    return 0.1f;
  TfsPage *page = FDocument.CurrentPage();
  const float grid = page ? page->GridSize() : 0;
  // A grid size of 0 or less gives a step of 1.
  return grid > 0 ? grid : 1;
}

bool TfsEditController::KeyDown(uint16_t &key, TShiftState shift) {
  // With key input off no key is handled.
  if (!FAllowKeyInput)
    return false;
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditKeyDown(key, shift);
    RunPendingDeletes();
    return true;
  }
  switch (key) {
  case vkEscape:
    // Escape cancels any drag, band or insertion; an edit never gets here, since the branch above
    // takes it.
    ChangeDragState(dsIdle);
    FDragKind = hkNone;
    FDragShape = nullptr;
    return true;
  case vkDelete:
    FDocument.DeleteSelection();
    return true;
  case vkF2:
    if (TfsShape *s = FDocument.GetSelected(0))
      EditShape(*s);
    return true;
  case vkF5:
    if (TfsPage *page = FDocument.CurrentPage())
      page->Refresh();
    return true;
  default:
    return false;
  }
}

bool TfsEditController::KeyPress(char16_t &key) {
  if (!FAllowKeyInput)
    return false;
  if (FDragState == dsEditing && FEditShape) {
    FEditShape->EditKeyPress(key);
    RunPendingDeletes();
    return true;
  }
  switch (key) {
  case CtrlC:
    FDocument.CopySelection();
    break;
  case CtrlV:
    FDocument.PasteSelection();
    break;
  case CtrlX:
    FDocument.CutSelection();
    break;
  default:
    return false;
  }
  // The handled character is cleared.
  key = 0;
  return true;
}

void TfsEditController::KeyUp(uint16_t &key, TShiftState shift) {
  if (FAllowKeyInput && FDragState == dsEditing && FEditShape) {
    FEditShape->EditKeyUp(key, shift);
    RunPendingDeletes();
  }
}

void TfsEditController::NudgeSelection(float dx, float dy) {
  FDocument.CheckNotWorking();
  if (FDocument.FReadOnly || !FDocument.HasSelection())
    return;
  // All nudged shapes make one undo step and one change notice; shapes that forbid moving are
  // skipped.
  TUndoGroupScope group(FDocument);
  TUpdateBracket update(FDocument);
  for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n) {
    if (!s->AllowMove())
      continue;
    // Where it was and where it goes both need painting again.
    s->Invalidate();
    s->SetDocPosition(s->DocLeft() + dx, s->DocTop() + dy);
    s->Invalidate();
  }
}

// ---- hints and hot zones --------------------------------------------------------------

void TfsEditController::StartHint(const TPoint &point, TfsShape &shape, int32_t delay) {
  CancelHint();
  // Any running hint is cancelled first, and shapes with hints off or empty start none.
  if (!shape.EffectiveShowHint() || shape.EffectiveHint().empty())
    return;
  FHintShape = &shape;
  FHintPoint = point;
  FHintText = shape.EffectiveHint();
  if (FDocument.FHost)
    FDocument.FHost->StartTimer(tmHint, std::max(delay, 1));
}

void TfsEditController::CancelHint() {
  if (FDocument.FHost) {
    FDocument.FHost->StopTimer(tmHint);
    if (FHintShown)
      FDocument.FHost->HideHint();
  }
  FHintShown = false;
}

void TfsEditController::HotzoneStep(const TPoint &point) {
  if (FDragState == dsInsertDragging || FDragState == dsEditing || !FDocument.FHost)
    return;
  const int64_t now = NowMs();
  // Time since the last step, clamped to 1–200 ms so long pauses and bursts of events give usable
  // speeds.
  const double dt = std::clamp(double(now - FLastHotzoneTick), 1.0, 200.0);
  FLastHotzoneTick = now;
  const double mx = double(point.X) - FLastPointer.X, my = double(point.Y) - FLastPointer.Y;
  FLastPointer = point;
  // Pointer speed in pixels a second; scrolling only starts once the pointer slows to 30 or less,
  // so merely passing the edge starts nothing.
  const double speed = std::sqrt(mx * mx + my * my) / dt * 1000;
  if (!FHotzoneRunning && speed > 30)
    return;
  const TSize client = FDocument.FHost->ClientSize();
  const double cw = client.cx, ch = client.cy;
  double vx = 0, vy = 0;
  if (cw > 0 && ch > 0 && point.X >= 0 && point.Y >= 0 && point.X < cw && point.Y < ch) {
    // The zones are the outer 7% of each side; depth runs from −1 at the left or top edge to 0 at
    // the zone's inner border, and 0 to 1 on the right or bottom: e.g. width 1000 and x 35 give
    // −0.5.
    const double zx = 0.07 * cw, zy = 0.07 * ch;
    if (point.X < zx)
      vx = point.X / zx - 1;
    else if (cw - point.X < zx)
      vx = 1 - (cw - point.X) / zx;
    if (point.Y < zy)
      vy = point.Y / zy - 1;
    else if (ch - point.Y < zy)
      vy = 1 - (ch - point.Y) / zy;
  }
  if (vx == 0 && vy == 0) {
    FHotzoneRunning = false;
    FDocument.FHost->StopTimer(tmHotZone);
    return;
  }
  // Time in the zone grows while running and restarts at 10 otherwise.
  FHotzoneTime = FHotzoneRunning ? FHotzoneTime + dt : 10;
  // Speed is the squared depth, capped by time in zone / 700, so scrolling ramps up: after 350 ms
  // the cap is 0.5.
  auto shape = [this](double v) { return (v < 0 ? -1 : 1) * std::min(FHotzoneTime / 700, v * v); };
  vx = shape(vx);
  vy = shape(vy);
  // Pixels this step: e.g. dt 50 with speed 0.25 gives 25.
  float stepX = float(std::nearbyint(dt * vx * 2)), stepY = float(std::nearbyint(dt * vy * 2));
  // During a drag the outline is hidden across the scroll and redrawn at the new position.
  if (FDragState == dsDragging && FOutlineShown) {
    ShowOutline(false);
    FDocument.ScrollBy(stepX, stepY);
    ShowOutline(true);
  } else if (FDocument.FHotzoneScrolling == hzsAlways) {
    FDocument.ScrollBy(stepX, stepY);
  } else {
    FHotzoneRunning = false;
    return;
  }
  // The timer starts once, then feeds the last pointer back to HotzoneStep through TimerTick.
  if (!FHotzoneRunning)
    FDocument.FHost->StartTimer(tmHotZone, 50);
  FHotzoneRunning = true;
}

// ---- painting ----------------------------------------------------------------------

void TfsEditController::PaintEditing(TBitmap32 &canvas) {
  if (!FDocument.FReadOnly) {
    // Handles for each selected shape, and for the edited shape even when unselected; none in
    // read-only mode.
    for (int i = 0; i < FDocument.ShapeCount(); ++i) {
      TfsShape *s = FDocument.GetShape(i);
      if (s->Selected() && s->AllowSelect())
        s->DrawHandles(canvas);
    }
    if (FEditShape && !FEditShape->Selected())
      FEditShape->DrawHandles(canvas);
  }
  if (FDragState == dsDragging && FOutlineShown) {
    // Laying the handles out for drawing put them back at rest.
    ComputeDragGeometry();
    for (int n = 0; TfsShape *s = FDocument.GetSelected(n); ++n)
      s->DrawDragOutline(canvas);
  } else if (FDragState == dsRubberBand) {
    // The rubber band is a dotted XOR rectangle; the insert frame is drawn by the shape being
    // inserted.
    XorDottedRect(canvas, InsertFrameRect(), FDocument.FHandleColor);
  } else if (FDragState == dsInsertDragging && FInsertShape) {
    FInsertShape->DrawInsertFrame(canvas, InsertFrameRect(), FDocument.FHandleColor);
  }
}

// ---- what the document tells it -----------------------------------------------------

void TfsEditController::TimerTick(TfsTimer timer) {
  TfsDocumentHost *host = FDocument.FHost;
  switch (timer) {
  case tmHint:
    if (!host)
      break;
    // One timer serves both steps: a tick shows the hint and rearms it, the next hides it.
    if (FHintShown) {
      CancelHint();
    } else if (FHintShape) {
      // Shown below the pointer, then hidden again after a while.
      host->ShowHint(FHintText, {FHintPoint.X, FHintPoint.Y + 24});
      FHintShown = true;
      host->StartTimer(tmHint, std::max(FHintHidePause, 1));
    }
    break;
  case tmHotZone:
    if (FHotzoneRunning)
      HotzoneStep(FPointer);
    break;
  case tmEdit:
    if (FEditShape)
      FEditShape->EditTimerTick();
    else if (host)
      host->StopTimer(tmEdit);
    break;
  default:
    break;
  }
}

void TfsEditController::ShapeDestroying(const TfsShape &shape) {
  // Each controller pointer that IsReferenced matches against the dying shape is cleared, so later
  // events do not reach it; an edit involved drops to idle without EndEdit.
  if (FDragState == dsEditing && FDocument.IsReferenced(FEditShape, shape))
    FDragState = dsIdle;
  for (TfsShape **reference : {&FEditShape, &FDragShape, &FInsertShape})
    if (FDocument.IsReferenced(*reference, shape))
      *reference = nullptr;
}
