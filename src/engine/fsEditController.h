#pragma once

#include "base/fsGeometry.h"
#include "engine/fsHost.h"
#include "engine/fsInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap32;
class TfsDocument;
class TfsHandlePainter;
class TfsShape;

enum TfsHandlePainterType : uint8_t { hpStippleHandle, hpW2K3Handle, hpCustomHandle };
enum TMultiSelectMethodType : uint8_t { msmCtrl, msmSimple };

// What the pointer and the keys do in a document's view: the drag state
// machine (moving, resizing and turning the selection by its handles, the
// rubber band, placing a new shape by a click or a drag), editing a shape in
// place, every key (nudging, the undo keys, the clipboard keys, scrolling
// and zooming), hints and hot-zone scrolling, and the furniture drawn over
// a painted view (handles, drag outlines, frames). It works on its
// document's current page and selection; the document forwards to it.
class TfsEditController {
public:
  enum TfsDragState : uint8_t {
    dsIdle,
    dsDragging,
    dsRubberBand,
    dsInsertArmed,
    dsInsertDragging,
    dsEditing
  };

  explicit TfsEditController(TfsDocument &document);
  ~TfsEditController();
  TfsEditController(const TfsEditController &) = delete;
  TfsEditController &operator=(const TfsEditController &) = delete;

  TfsDragState DragState() const { return FDragState; }
  uint8_t DragKind() const { return FDragKind; }
  TfsShape *DragShape() const { return FDragShape; }
  TFloatPoint DragStart() const { return FDragStart; }
  TFloatPoint DragDelta() const { return FDragDelta; }
  TfsShape *EditingShape() const { return FEditShape; }
  TfsShape *InsertingShape() const { return FInsertShape; }
  bool OutlineShown() const { return FOutlineShown; }

  // ---- settings ------------------------------------------------------------
  float HitSensitivity() const { return FHitSensitivity; }
  void SetHitSensitivity(float value);
  const std::vector<TPoint> &HitOffsets() const { return FHitOffsets; }
  TfsHandlePainterType HandlePainterType() const { return FHandlePainterType; }
  void SetHandlePainterType(TfsHandlePainterType value) { FHandlePainterType = value; }
  std::unique_ptr<TfsHandlePainter> CreateHandlePainter(TfsShape &shape);
  TMultiSelectMethodType MultiSelectMethod() const { return FMultiSelectMethod; }
  void SetMultiSelectMethod(TMultiSelectMethodType value) { FMultiSelectMethod = value; }
  bool AllowKeyInput() const { return FAllowKeyInput; }
  void SetAllowKeyInput(bool value) { FAllowKeyInput = value; }
  int32_t HintPause() const { return FHintPause; }
  void SetHintPause(int32_t value) { FHintPause = value; }
  int32_t HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int32_t value) { FHintShortPause = value; }
  int32_t HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int32_t value) { FHintHidePause = value; }

  // ---- the pointer (client pixels; the shift state carries the buttons) ----
  void MouseDown(TMouseButton button, TShiftState shift, const TPoint &point);
  void MouseMove(TShiftState shift, const TPoint &point);
  void MouseUp(TMouseButton button, TShiftState shift, const TPoint &point);
  void DblClick(TShiftState shift, const TPoint &point);
  TfsShape *HitAtPoint(const TPoint &point, uint8_t &kind);
  TfsShape *ShapeAtPoint(const TPoint &point);
  TFloatPoint ClientToPagePoint(const TPoint &point, bool snap);

  // ---- keys ----------------------------------------------------------------
  bool ViewKeyDown(uint16_t key, TShiftState shift, char16_t ch);
  void ViewKeyUp(uint16_t key, TShiftState shift);
  bool KeyDown(uint16_t &key, TShiftState shift);
  bool KeyPress(char16_t &key);
  void KeyUp(uint16_t &key, TShiftState shift);
  float NudgeStep(bool fine) const;
  void NudgeSelection(float dx, float dy);

  // ---- placing and editing shapes -------------------------------------------
  void StartInsert(std::unique_ptr<TfsShape> shape);
  void StartInsertDrag(std::unique_ptr<TfsShape> shape);
  void CommitInsert(bool accept);
  void EditShape(TfsShape &shape);
  void EndEdit(bool accept);
  void FinishEdit(TfsShape &shape, bool accepted);
  void RequestDelete(TfsShape &shape);
  void CancelDragState();
  // A mode change ends any state; in-place editing just stops.
  void LeaveEditingStates();
  void ComputeDragGeometry();
  void PaintEditing(TBitmap32 &canvas);

  // ---- what the document tells it ------------------------------------------
  // The hint, hot-zone and edit timers.
  void TimerTick(TfsTimer timer);
  // A shape (and with it its children) goes: references into it go too.
  void ShapeDestroying(const TfsShape &shape);
  // A shape is taken off the page.
  void ShapeRemoved(const TfsShape *shape) {
    if (FDragShape == shape)
      FDragShape = nullptr;
  }
  void ForgetDragShape() { FDragShape = nullptr; }
  // The document is going: no shape is referenced any more.
  void ForgetShapes() { FEditShape = FDragShape = FInsertShape = nullptr; }

private:
  void ChangeDragState(TfsDragState state);
  void ShowOutline(bool on);
  TRect OutlineRect() const;
  TRect InsertFrameRect() const;
  void InvalidateOverlay(const TRect &rect);
  void DragGeometry(TfsShape &shape, const TFloatPoint &delta, uint8_t kind, bool alt);
  void StartDrag();
  void EndDrag(bool accept);
  void StartHint(const TPoint &point, TfsShape &shape, int32_t delay);
  void CancelHint();
  void HotzoneStep(const TPoint &point);
  void RunPendingDeletes();
  void SetCursorFor(uint8_t kind, TfsShape *shape);

  TfsDocument &FDocument;
  TfsShape *FEditShape = nullptr;
  TfsShape *FDragShape = nullptr;
  TfsShape *FInsertShape = nullptr;
  std::unique_ptr<TfsShape> FInsertOwned;
  TfsDragState FDragState = dsIdle;
  uint8_t FDragKind = 0;
  TFloatPoint FDragStart{};
  TFloatPoint FDragDelta{};
  bool FOutlineShown = false;
  bool FOutlineAlt = false;
  TShiftState FLastShift = 0;
  bool FInsertDragMode = false;
  bool FDoubleClicked = false;
  bool FLeftDown = false;
  TRect FShownOutline{};
  float FHitSensitivity = 1;
  std::vector<TPoint> FHitOffsets;
  TfsHandlePainterType FHandlePainterType = hpW2K3Handle;
  TMultiSelectMethodType FMultiSelectMethod = msmSimple;
  bool FAllowKeyInput = true;
  int32_t FHintPause = 500;
  int32_t FHintShortPause = 50;
  int32_t FHintHidePause = 2500;
  TfsShape *FHintShape = nullptr;
  bool FHintShown = false;
  std::string FHintText;
  TPoint FHintPoint{};
  std::vector<TfsShape *> FPendingDeletes;
  // Hot-zone scrolling.
  bool FHotzoneRunning = false;
  double FHotzoneTime = 0;
  int64_t FLastHotzoneTick = 0;
  TPoint FLastPointer{};
  TPoint FPointer{};
};
