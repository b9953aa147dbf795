/*
 * Hosts a TfsDocument in a scroll area and acts as its window. The document paints into FCanvas, a
 * bitmap in device pixels that FImage wraps without copying, and each paint event hands the
 * document the dirty rectangle and then draws that part of the image. Mouse, wheel, key and drop
 * events are turned into device-pixel points, engine shift states and key codes and passed to the
 * document, and the On... hooks get a look at some of them. In the other direction the document
 * calls back to repaint or scroll areas, set the scroll bars and cursor, run timers and show
 * hints, menus, file dialogs and messages. The view either owns its document or borrows one and
 * only sets itself as its host.
 */
#include "app/TfsDocumentView.h"

#include "app/TfsRulerWidget.h"
#include "designer/uMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TfsDocumentView::TfsDocumentView(QWidget *parent, const TDocumentFactory &factory)
    : QAbstractScrollArea(parent) {
  // A factory receives the view, so it can make the document with this view as host; without a
  // factory the view makes a plain TfsDocument. In both constructors FDocument points at the
  // document, owned or not.
  FOwnDocument = factory ? factory(*this) : std::make_unique<TfsDocument>(this);
  FDocument = FOwnDocument.get();
  Attach();
}

TfsDocumentView::TfsDocumentView(QWidget *parent, TfsDocument &document)
    : QAbstractScrollArea(parent), FDocument(&document) {
  document.SetHost(this);
  Attach();
}

void TfsDocumentView::Attach() {
  // Each paint fills its whole rectangle from the canvas, so Qt need not clear the background
  // first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // actionTriggered reports only the user's actions on a bar, and BarAction turns them into the
  // document's scroll messages.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { BarAction(true, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { BarAction(false, action); });
  // The document learns its client size at once, before the first show.
  FDocument->SetHandleAllocated(true);
  UpdateClientSize();
}

TfsDocumentView::~TfsDocumentView() {
  // The document may still ask its host while it goes.
  FDocument->SetRulerTop(nullptr);
  FDocument->SetRulerLeft(nullptr);
  FDocument->SetRulerCorner(nullptr);
  // A borrowed document outlives the view and must not keep it as host; an owned one is destroyed
  // here, explicitly.
  if (!FOwnDocument)
    FDocument->SetHost(nullptr);
  FOwnDocument.reset();
}

double TfsDocumentView::PixelRatio() const {
  return viewport()->devicePixelRatioF();
}

void TfsDocumentView::SetRulersVisible(bool visible) {
  if (visible == FRulersVisible)
    return;
  FRulersVisible = visible;
  if (visible) {
    FRulerTop = new TfsRulerWidget(TfsRulerWidget::rkTop, this);
    FRulerLeft = new TfsRulerWidget(TfsRulerWidget::rkLeft, this);
    FRulerCorner = new TfsRulerWidget(TfsRulerWidget::rkCorner, this);
    FRulerCorner->OnCycleUnits = [this] {
      // Steps through the four units in turn, wrapping from 3 back to 0.
      FDocument->SetRulerUnits(static_cast<TRulerUnit>((FDocument->RulerUnits() + 1) % 4));
    };
    // The margins leave a Thickness-wide strip to the left of and above the viewport, where
    // PlaceRulers puts the rulers.
    setViewportMargins(TfsRulerWidget::Thickness, TfsRulerWidget::Thickness, 0, 0);
    PlaceRulers();
    for (TfsRulerWidget *r : {FRulerTop, FRulerLeft, FRulerCorner})
      r->show();
    FDocument->SetRulerTop(FRulerTop);
    FDocument->SetRulerLeft(FRulerLeft);
    FDocument->SetRulerCorner(FRulerCorner);
  } else {
    // The rulers are unhooked from the document before deletion, so it never holds a deleted
    // ruler.
    FDocument->SetRulerTop(nullptr);
    FDocument->SetRulerLeft(nullptr);
    FDocument->SetRulerCorner(nullptr);
    delete FRulerTop;
    delete FRulerLeft;
    delete FRulerCorner;
    FRulerTop = FRulerLeft = FRulerCorner = nullptr;
    setViewportMargins(0, 0, 0, 0);
  }
}

void TfsDocumentView::PlaceRulers() {
  if (!FRulersVisible)
    return;
  const QRect v = viewport()->geometry();
  const int t = TfsRulerWidget::Thickness;
  // Placed from the viewport's geometry: the top ruler just above it, the left ruler just left of
  // it, and the corner where the two strips meet.
  FRulerTop->setGeometry(v.left(), v.top() - t, v.width(), t);
  FRulerLeft->setGeometry(v.left() - t, v.top(), t, v.height());
  FRulerCorner->setGeometry(v.left() - t, v.top() - t, t, t);
}

void TfsDocumentView::UpdateClientSize() {
  const double dpr = PixelRatio();
  // The canvas is in device pixels, so a 400 by 300 viewport at ratio 1.5 gives 600 by 450.
  const int32_t w = static_cast<int32_t>(std::lrint(viewport()->width() * dpr));
  const int32_t h = static_cast<int32_t>(std::lrint(viewport()->height() * dpr));
  if (FCanvas.Width() != w || FCanvas.Height() != h) {
    FCanvas.SetSize(w, h);
    FCanvas.Clear(ToColor32(FDocument->Color()));
    // FImage wraps the canvas memory at 4 bytes a pixel, so it is rebuilt after each SetSize,
    // which may move that memory; a zero size leaves a null image.
    FImage = w > 0 && h > 0 ? QImage(reinterpret_cast<uchar *>(FCanvas.Bits()), w, h, w * 4,
                                     QImage::Format_RGB32)
                            : QImage();
    // The ratio lets drawImage map device pixels back to logical ones.
    FImage.setDevicePixelRatio(dpr);
  } else if (FImage.devicePixelRatio() != dpr) {
    FImage.setDevicePixelRatio(dpr);
  }
  // The document is told its size on every call, even when nothing changed.
  FDocument->SetClientSize(w, h);
}

// ---- painting ---------------------------------------------------------------

void TfsDocumentView::paintEvent(QPaintEvent *event) {
  const double dpr = PixelRatio();
  // A null image, or a ratio change since the last resize, is caught here before painting.
  if (FImage.isNull() || FImage.devicePixelRatio() != dpr)
    UpdateClientSize();
  if (FImage.isNull())
    return;
  // The clip in device pixels, grown to whole pixels.
  const QRect r = event->rect();
  // For example, a rect from 10 to 19 (right() is inclusive, hence the +1) at ratio 1.5 becomes 15
  // to 30, then is clamped to the canvas.
  const int32_t left = static_cast<int32_t>(std::floor(r.left() * dpr));
  const int32_t top = static_cast<int32_t>(std::floor(r.top() * dpr));
  const int32_t right = static_cast<int32_t>(std::ceil((r.right() + 1) * dpr));
  const int32_t bottom = static_cast<int32_t>(std::ceil((r.bottom() + 1) * dpr));
  const TRect clip = Rect(std::max(left, 0), std::max(top, 0), std::min(right, FCanvas.Width()),
                          std::min(bottom, FCanvas.Height()));
  if (clip.Right <= clip.Left || clip.Bottom <= clip.Top)
    return;
  // The document repaints only the clip into the canvas, and only that part of the image is drawn,
  // at its logical position.
  FDocument->Paint(FCanvas, clip);
  QPainter p(viewport());
  p.drawImage(QPointF(clip.Left / dpr, clip.Top / dpr), FImage,
              QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
}

void TfsDocumentView::Repaint(const TRect &screenRect) {
  const double dpr = PixelRatio();
  // The reverse of paintEvent: a device rect becomes a logical one, rounded outward, so 15 to 31
  // at ratio 1.5 becomes 10 to 21; an empty result is dropped.
  const int left = static_cast<int>(std::floor(screenRect.Left / dpr));
  const int top = static_cast<int>(std::floor(screenRect.Top / dpr));
  const int right = static_cast<int>(std::ceil(screenRect.Right / dpr));
  const int bottom = static_cast<int>(std::ceil(screenRect.Bottom / dpr));
  if (right > left && bottom > top)
    viewport()->update(left, top, right - left, bottom - top);
}

void TfsDocumentView::RepaintAll() {
  viewport()->update();
}

void TfsDocumentView::ScrollView(int32_t dx, int32_t dy) {
  // Moving pixels only works by whole logical pixels.
  const double dpr = PixelRatio();
  // At ratio 2, 4 device pixels scroll by 2 logical pixels, but 3 would be 1.5, so the whole
  // viewport is repainted instead.
  const double lx = dx / dpr, ly = dy / dpr;
  if (lx == std::trunc(lx) && ly == std::trunc(ly))
    viewport()->scroll(static_cast<int>(lx), static_cast<int>(ly));
  else
    viewport()->update();
}

// ---- scrolling ----------------------------------------------------------------

void TfsDocumentView::ScrollBarsChanged() {
  FSettingBars = true;
  const auto set = [](QScrollBar *bar, const TScrollBarInfo &info) {
    // Qt's value is the start of the visible page, so its maximum is Max minus Page: 1000 and 200
    // give 0 to 800. A page larger than Max gives 0 to 0, and a page step below 1 is raised to 1.
    bar->setRange(0, std::max(0, info.Max - info.Page));
    bar->setPageStep(std::max(1, info.Page));
    bar->setSingleStep(1);
    bar->setValue(info.Pos);
  };
  set(horizontalScrollBar(), FDocument->HorzScrollBar());
  set(verticalScrollBar(), FDocument->VertScrollBar());
  FSettingBars = false;
}

void TfsDocumentView::BarAction(bool horizontal, int action) {
  QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  // Each bar action becomes the matching engine scroll code for that bar; a drag passes the
  // slider's position as the track position.
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd:
    FDocument->ScrollMessage(horizontal, scLineDown);
    break;
  case QAbstractSlider::SliderSingleStepSub:
    FDocument->ScrollMessage(horizontal, scLineUp);
    break;
  case QAbstractSlider::SliderPageStepAdd:
    FDocument->ScrollMessage(horizontal, scPageDown);
    break;
  case QAbstractSlider::SliderPageStepSub:
    FDocument->ScrollMessage(horizontal, scPageUp);
    break;
  case QAbstractSlider::SliderToMinimum:
    FDocument->ScrollMessage(horizontal, scTop);
    break;
  case QAbstractSlider::SliderToMaximum:
    FDocument->ScrollMessage(horizontal, scBottom);
    break;
  case QAbstractSlider::SliderMove:
    FDocument->ScrollMessage(horizontal, scTrack, bar->sliderPosition());
    break;
  default:
    // Any other action leaves both the bar and the document untouched.
    return;
  }
  // The document decides the position; the bar's own step is overruled.
  const TScrollBarInfo &info = horizontal ? FDocument->HorzScrollBar() : FDocument->VertScrollBar();
  FSettingBars = true;
  bar->setSliderPosition(info.Pos);
  FSettingBars = false;
}

void TfsDocumentView::scrollContentsBy(int, int) {
  // The document moves the content itself (ScrollView).
}

void TfsDocumentView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateClientSize();
  PlaceRulers();
}

void TfsDocumentView::showEvent(QShowEvent *event) {
  QAbstractScrollArea::showEvent(event);
  UpdateClientSize();
  // WindowAttached runs on the first show only; FAttached stops later hide and show cycles from
  // repeating it.
  if (!FAttached) {
    FAttached = true;
    FDocument->WindowAttached();
  }
}

bool TfsDocumentView::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::Leave && FRulersVisible) {
    // -1, a position outside any ruler, is passed to both rulers when the pointer leaves the
    // viewport.
    FRulerTop->SetHairLine(-1);
    FRulerLeft->SetHairLine(-1);
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TfsDocumentView::mouseMoveEvent(QMouseEvent *event) {
  if (FRulersVisible) {
    // The rulers lie along the viewport in logical pixels, so they get the unscaled position,
    // while the document gets device pixels.
    const QPoint p = event->position().toPoint();
    FRulerTop->SetHairLine(p.x());
    FRulerLeft->SetHairLine(p.y());
  }
  const TPoint p = DevicePoint(event->position());
  FDocument->MouseMove(ShiftState(event->modifiers(), event->buttons()), p);
  // The hook sees the same device point, after the document has handled it.
  if (OnMouseMove)
    OnMouseMove(p);
  event->accept();
}

TPoint TfsDocumentView::DevicePoint(const QPointF &logical) const {
  // Floor rather than truncation keeps points left of or above the viewport negative: -0.4 at
  // ratio 1 gives -1, not 0. For example, (10.4, 7) at ratio 1.5 gives (15, 10).
  const QPointF d = logical * PixelRatio();
  return {static_cast<int32_t>(std::floor(d.x())), static_cast<int32_t>(std::floor(d.y()))};
}

TShiftState TfsDocumentView::ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier)
    s |= ssShift;
  if (modifiers & Qt::ControlModifier)
    s |= ssCtrl;
  if (modifiers & Qt::AltModifier)
    s |= ssAlt;
  if (buttons & Qt::LeftButton)
    s |= ssLeft;
  if (buttons & Qt::RightButton)
    s |= ssRight;
  if (buttons & Qt::MiddleButton)
    s |= ssMiddle;
  return s;
}

namespace {

bool EngineButton(Qt::MouseButton qt, TMouseButton &button) {
  switch (qt) {
  case Qt::LeftButton:
    button = mbLeft;
    return true;
  case Qt::RightButton:
    button = mbRight;
    return true;
  case Qt::MiddleButton:
    button = mbMiddle;
    return true;
  default:
    return false;
  }
}

} // namespace

void TfsDocumentView::mousePressEvent(QMouseEvent *event) {
  TMouseButton button;
  // Buttons other than left, right and middle go to the base class unhandled.
  if (!EngineButton(event->button(), button))
    return QAbstractScrollArea::mousePressEvent(event);
  // A click gives the view focus, so later keys reach the document.
  setFocus(Qt::MouseFocusReason);
  // The pressed button counts as held, as the engine expects.
  FDocument->MouseDown(button, ShiftState(event->modifiers(), event->buttons() | event->button()),
                       DevicePoint(event->position()));
  event->accept();
}

void TfsDocumentView::mouseReleaseEvent(QMouseEvent *event) {
  TMouseButton button;
  if (!EngineButton(event->button(), button))
    return QAbstractScrollArea::mouseReleaseEvent(event);
  // Qt leaves the released button out of buttons() here, so it is added back and the engine sees
  // it as still held during MouseUp.
  FDocument->MouseUp(button, ShiftState(event->modifiers(), event->buttons() | event->button()),
                     DevicePoint(event->position()));
  event->accept();
}

void TfsDocumentView::mouseDoubleClickEvent(QMouseEvent *event) {
  // Only a left double click reaches the document, and then the OnDoubleClick hook.
  if (event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mouseDoubleClickEvent(event);
  FDocument->DblClick(ShiftState(event->modifiers(), event->buttons()),
                      DevicePoint(event->position()));
  if (OnDoubleClick)
    OnDoubleClick();
  event->accept();
}

bool TfsDocumentView::event(QEvent *event) {
  // Events can come while the view is made or goes, without a document.
  const bool editing = FDocument && FDocument->DragState() == TfsDocument::dsEditing;
  // Tab and Backtab belong to the text being edited, or step through the
  // shapes; not to the focus chain.
  if (event->type() == QEvent::KeyPress && (editing || OnKeyDown)) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // The key is delivered straight to keyPressEvent and true is returned, so QWidget's own Tab
      // handling never moves focus.
      keyPressEvent(key);
      return true;
    }
  }
  // The window's shortcuts (Delete, the clipboard) must not take keys from
  // a shape being edited in place.
  if (event->type() == QEvent::ShortcutOverride && editing) {
    // Accepting the override makes Qt send the key to this widget as a normal key press instead of
    // firing the shortcut.
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData *data) {
  std::vector<std::string> files;
  // Null data, or data without URLs, gives an empty list; URLs that are not local files are
  // skipped.
  if (!data || !data->hasUrls())
    return files;
  for (const QUrl &url : data->urls())
    if (url.isLocalFile())
      files.push_back(url.toLocalFile().toStdString());
  return files;
}

} // namespace

void TfsDocumentView::dragEnterEvent(QDragEnterEvent *event) {
  // Accepts only when a drop hook is set and the drag carries at least one local file;
  // dragMoveEvent repeats the same test.
  if (OnFilesDropped && !LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TfsDocumentView::dragMoveEvent(QDragMoveEvent *event) {
  if (OnFilesDropped && !LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TfsDocumentView::dropEvent(QDropEvent *event) {
  const std::vector<std::string> files = LocalFiles(event->mimeData());
  if (!OnFilesDropped || files.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The hook gets every local file and the drop point in device pixels.
  OnFilesDropped(files, DevicePoint(event->position()));
}

void TfsDocumentView::ZoomAbout(int steps, const QPointF &at) {
  const double dpr = PixelRatio();
  // The zoom is centred on the point, converted to device pixels.
  FDocument->ZoomAt(steps, static_cast<float>(at.x() * dpr), static_cast<float>(at.y() * dpr));
}

void TfsDocumentView::wheelEvent(QWheelEvent *event) {
  const QPoint angle = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // Angle deltas add up until a whole 120-unit notch is reached: touchpad steps of 40, 40 and 50
    // give one step with 10 carried over. Integer division rounds toward zero, so -130 gives one
    // step back with -10 kept.
    FWheelZoom += angle.y();
    const int steps = FWheelZoom / 120;
    FWheelZoom -= steps * 120;
    if (steps != 0)
      ZoomAbout(steps, event->position());
    event->accept();
    return;
  }
  const double dpr = PixelRatio();
  QPointF move;
  // A pixel delta, as touchpads send, is used as it is; otherwise one 120-unit notch scrolls
  // wheelScrollLines times 20 logical pixels, so 3 lines give 60, which is 120 device pixels at
  // ratio 2.
  if (!event->pixelDelta().isNull())
    move = QPointF(event->pixelDelta()) * dpr;
  else
    move = QPointF(angle) / 120.0 * QApplication::wheelScrollLines() * 20 * dpr;
  // With Shift held, a purely vertical movement becomes horizontal.
  if (event->modifiers() & Qt::ShiftModifier && move.x() == 0)
    move = QPointF(move.y(), 0);
  // The deltas are negated before they are passed to ScrollBy.
  float dx = static_cast<float>(-move.x()), dy = static_cast<float>(-move.y());
  FDocument->ScrollBy(dx, dy);
  event->accept();
}

uint16_t TfsDocumentView::KeyCode(int qtKey) {
  // Keys the engine handles become its virtual-key codes; letters keep their Qt codes, which for A
  // to Z equal the ASCII capitals; anything else, Backtab included, gives 0.
  switch (qtKey) {
  case Qt::Key_Backspace:
    return vkBack;
  case Qt::Key_Tab:
    return vkTab;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return vkReturn;
  case Qt::Key_Escape:
    return vkEscape;
  case Qt::Key_Space:
    return vkSpace;
  case Qt::Key_PageUp:
    return vkPrior;
  case Qt::Key_PageDown:
    return vkNext;
  case Qt::Key_End:
    return vkEnd;
  case Qt::Key_Home:
    return vkHome;
  case Qt::Key_Left:
    return vkLeft;
  case Qt::Key_Up:
    return vkUp;
  case Qt::Key_Right:
    return vkRight;
  case Qt::Key_Down:
    return vkDown;
  case Qt::Key_Delete:
    return vkDelete;
  case Qt::Key_Plus:
    return vkAdd;
  case Qt::Key_Equal:
    return vkOemPlus;
  case Qt::Key_Minus:
    return vkOemMinus;
  case Qt::Key_F2:
    return vkF2;
  case Qt::Key_F5:
    return vkF5;
  default:
    return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z ? static_cast<uint16_t>(qtKey) : 0;
  }
}

void TfsDocumentView::keyPressEvent(QKeyEvent *event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const TShiftState shift = ShiftState(event->modifiers(), Qt::NoButton);
  const uint16_t code = KeyCode(event->key());
  // The OnKeyDown hook sees the key first, with Backtab reported as Tab plus Shift; a true answer
  // ends the handling.
  if (OnKeyDown) {
    const bool backtab = event->key() == Qt::Key_Backtab;
    const uint16_t hooked = backtab ? uint16_t(vkTab) : code;
    if (hooked != 0 && OnKeyDown(hooked, backtab ? TShiftState(shift | ssShift) : shift)) {
      event->accept();
      return;
    }
  }
  // The character is the first UTF-16 unit of the text, or 0 when Ctrl is held or there is no
  // text; a key with code 0, such as a digit, can still reach the document through this character.
  const char16_t ch = ctrl || event->text().isEmpty() ? 0 : event->text().front().unicode();
  if (FDocument->ViewKeyDown(code, shift, ch)) {
    event->accept();
    return;
  }
  // Keys that neither the hook nor the document claims go to the base class.
  QAbstractScrollArea::keyPressEvent(event);
}

void TfsDocumentView::keyReleaseEvent(QKeyEvent *event) {
  // A release passes only the code and the modifiers, without a character.
  FDocument->ViewKeyUp(KeyCode(event->key()), ShiftState(event->modifiers(), Qt::NoButton));
  QAbstractScrollArea::keyReleaseEvent(event);
}

// ---- what only a window can do --------------------------------------------------

Qt::CursorShape TfsDocumentView::CursorShape(int16_t cursor) {
  // Engine cursor ids map to the nearest Qt shape; every crFs cross variant becomes the plain
  // cross, and anything not listed, crRotation included, becomes the arrow.
  switch (cursor) {
  case crNone:
    return Qt::BlankCursor;
  case crCross:
    return Qt::CrossCursor;
  case crIBeam:
    return Qt::IBeamCursor;
  case crSizeNESW:
    return Qt::SizeBDiagCursor;
  case crSizeNS:
    return Qt::SizeVerCursor;
  case crSizeNWSE:
    return Qt::SizeFDiagCursor;
  case crSizeWE:
    return Qt::SizeHorCursor;
  case crUpArrow:
    return Qt::UpArrowCursor;
  case crHourGlass:
  case crSQLWait:
    return Qt::WaitCursor;
  case crDrag:
  case crMultiDrag:
    return Qt::DragMoveCursor;
  case crNoDrop:
  case crNo:
    return Qt::ForbiddenCursor;
  case crHSplit:
    return Qt::SplitHCursor;
  case crVSplit:
    return Qt::SplitVCursor;
  case crAppStart:
    return Qt::BusyCursor;
  case crHelp:
    return Qt::WhatsThisCursor;
  case crHandPoint:
    return Qt::PointingHandCursor;
  case crSizeAll:
    return Qt::SizeAllCursor;
  case crSizeCopy:
    return Qt::DragCopyCursor;
  case crFsCross:
  case crFsCrossLine:
  case crFsCrossArrow:
  case crFsCrossRectangle:
  case crFsCrossEllipse:
  case crFsCrossText:
  case crFsCrossImage:
    return Qt::CrossCursor;
  default:
    return Qt::ArrowCursor;
  }
}

namespace {

// A turning arrow: the platform has no rotation cursor.
QCursor RotationCursor() {
  // Drawn once into a function-level static: a 270-degree arc starting at 30 degrees (Qt angles
  // are in sixteenths of a degree) with an arrowhead, first in wide white, then in thin black on
  // top, so it shows on dark and light backgrounds. The hotspot is at the centre.
  static const QCursor cursor = [] {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    for (int pass = 0; pass < 2; ++pass) {
      p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 4 : 2));
      p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 270 * 16);
      const QPolygonF head({QPointF(19, 4), QPointF(21, 11), QPointF(14, 9)});
      p.setBrush(pass == 0 ? Qt::white : Qt::black);
      p.drawPolygon(head);
    }
    return QCursor(pixmap, 12, 12);
  }();
  return cursor;
}

} // namespace

void TfsDocumentView::SetCursor(int16_t cursor) {
  // crRotation is handled here because CursorShape has no Qt shape for it.
  if (cursor == crRotation)
    viewport()->setCursor(RotationCursor());
  else
    viewport()->setCursor(CursorShape(cursor));
}

void TfsDocumentView::BeginDragDrop() {
  // The selection travels as its clipboard text.
  std::string text;
  FDocument->CopyToText(text);
  // The QDrag is parented to the view and takes ownership of the mime data; exec blocks until the
  // drop ends and offers only a copy.
  auto *drag = new QDrag(this);
  auto *data = new QMimeData;
  data->setData("application/x-tallisyn-selection", QByteArray::fromStdString(text));
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

void TfsDocumentView::ShowHint(const std::string &text, const TPoint &clientPoint) {
  const double dpr = PixelRatio();
  // The client point is in device pixels, so it is divided by the ratio before being mapped to the
  // screen.
  const QPoint at =
      viewport()->mapToGlobal(QPoint(int(clientPoint.X / dpr), int(clientPoint.Y / dpr)));
  QToolTip::showText(at, QString::fromStdString(text), viewport());
}

void TfsDocumentView::HideHint() {
  QToolTip::hideText();
}

QString TfsDocumentView::QtNameFilters(const std::string &filter) {
  // Turns 'description|patterns' pairs into Qt filters: 'Pictures (*.png)|*.png;*.jpg|All|*.*'
  // becomes 'Pictures (*.png *.jpg);;All (*.*)'. A trailing part without a pair is dropped.
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString description = parts[i];
    // A description that lists its patterns already keeps them once.
    const int open = description.indexOf('(');
    // The test is open > 0, so a description that starts with '(' is kept whole.
    if (open > 0)
      description = description.left(open).trimmed();
    filters << QString("%1 (%2)").arg(description, patterns);
  }
  return filters.join(";;");
}

bool TfsDocumentView::ChoosePictureFile(const std::string &title, const std::string &filter,
                                        std::string &fileName) {
  const QString start = QString::fromStdString(fileName);
  // The dialog opens in the folder of the current file name, or in Qt's default when the name is
  // empty; on cancel fileName is left unchanged.
  const QString chosen = QFileDialog::getOpenFileName(
      this, QString::fromStdString(title), start.isEmpty() ? QString() : QFileInfo(start).path(),
      QtNameFilters(filter));
  if (chosen.isEmpty())
    return false;
  fileName = chosen.toStdString();
  return true;
}

TSize TfsDocumentView::ClientSize() const {
  // Rounded as in UpdateClientSize, so this size matches the canvas.
  const double dpr = viewport()->devicePixelRatioF();
  return {int32_t(std::lrint(viewport()->width() * dpr)),
          int32_t(std::lrint(viewport()->height() * dpr))};
}

void TfsDocumentView::StartTimer(TfsTimer timer, int32_t intervalMs) {
  // There is one QTimer per timer id, made on its first start and then kept; starting it again
  // restarts it with the new interval, and a negative interval is taken as 0.
  QTimer *&t = FTimers[timer];
  if (!t) {
    t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, timer] { FDocument->TimerTick(timer); });
  }
  t->start(std::max(intervalMs, 0));
}

void TfsDocumentView::StopTimer(TfsTimer timer) {
  const auto it = FTimers.find(timer);
  // Stopping a timer that was never started does nothing.
  if (it != FTimers.end() && it->second)
    it->second->stop();
}

// The document's messages take the program's one path for message boxes.
void TfsDocumentView::ShowMessage(const std::string &text) {
  Inform(text);
}

bool TfsDocumentView::Confirm(const std::string &text) {
  // The :: reaches the global Confirm, not this member.
  return ::Confirm(text);
}

int TfsDocumentView::PopupMenu(const TPoint &screenPoint, const std::vector<std::string> &items) {
  QMenu menu(this);
  std::vector<QAction *> actions;
  // A '-' becomes a separator but still takes a slot, so the returned index matches items:
  // choosing Paste in {Cut, -, Paste} gives 2.
  for (const std::string &item : items)
    actions.push_back(item == "-" ? menu.addSeparator()
                                  : menu.addAction(QString::fromStdString(item)));
  // The point is in the view's device pixels.
  const double dpr = PixelRatio();
  const QPoint at =
      viewport()->mapToGlobal(QPointF(screenPoint.X / dpr, screenPoint.Y / dpr)).toPoint();
  QAction *chosen = menu.exec(at);
  const auto it = std::find(actions.begin(), actions.end(), chosen);
  // -1 when the menu is dismissed without a choice.
  return chosen && it != actions.end() ? static_cast<int>(it - actions.begin()) : -1;
}

std::string TfsDocumentView::ClipboardText() {
  return QGuiApplication::clipboard()->text().toStdString();
}

void TfsDocumentView::SetClipboardText(const std::string &text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void TfsDocumentView::ProcessMessages() {
  // Runs all pending events, user input included, unlike the please-wait window, which only
  // repaints.
  QCoreApplication::processEvents();
}
