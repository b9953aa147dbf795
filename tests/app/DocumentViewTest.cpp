/*
 * Tests a scrollable Qt view over a TfsDocument that holds one red box at 0..10 mm of the page,
 * with the control colour set to grey. The tests send key, wheel, scroll-bar and mouse events,
 * then check the document's scroll, zoom and scroll-bar state against the grabbed viewport pixels.
 * Every event goes through QApplication::sendEvent, so it is handled before the next assertion
 * runs. The view is also the document's host for messages, and it owns the rulers, which follow
 * the document's offset, scale, pointer and units.
 */
#include "app/TfsDocumentView.h"
#include "app/TfsRulerWidget.h"
#include "designer/uMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A red box in page millimetres.
class TRedBox : public TfsShape {
public:
  // The corners go through DeviceX/DeviceY, so the drawn rectangle moves with the scroll and grows
  // with the zoom; the opaque red is what the pixel checks compare with qRgb(255, 0, 0).
  void Paint(TBitmap32 &bitmap, const TDeviceContext &) override {
    bitmap.FillRect(DeviceX(0), DeviceY(0), DeviceX(DocWidth()), DeviceY(DocHeight()), 0xFFFF0000);
  }
};

// A shown view of 640 x 480 with a box at 0..10 mm of the page.
class DocumentViewTest : public testing::Test {
protected:
  // The view is resized before it is shown, so the first layout already has the final viewport
  // size; processEvents lets the show and the first paint finish before any test grabs pixels or
  // reads ClientWidth.
  DocumentViewTest() {
    View.resize(640, 480);
    View.Document().SetColor(0x808080);
    auto box = std::make_unique<TRedBox>();
    box->SetBounds(0, 0, 10, 10);
    View.Document().AddShape(std::move(box));
    View.show();
    QApplication::processEvents();
  }
  QImage Grab() { return View.viewport()->grab().toImage(); }
  // One notch is an angle of 120, and a positive angle scrolls up; the event goes to the viewport,
  // because Qt delivers wheel events to a scroll area's viewport.
  void Wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(at, View.viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &e);
  }
  // Navigation keys go to the view widget itself, not to its viewport.
  void Key(int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&View, &e);
  }
  TfsDocumentView View;
};

// The document's messages and questions take the program's one path for
// message boxes, the message service.
TEST_F(DocumentViewTest, MessagesGoThroughTheProgramsMessageService) {
  // Records every call in order; Confirm always answers yes, so the test can check that the answer
  // comes back to the caller.
  struct TRecording : TMessageService {
    bool Confirm(const std::string &text) override {
      Log.push_back("Confirm " + text);
      return true;
    }
    void Inform(const std::string &text) override { Log.push_back("Inform " + text); }
    void Warn(const std::string &text) override { Log.push_back("Warn " + text); }
    std::vector<std::string> Log;
  } messages;
  // The service is global, so it is removed straight after the two calls, before the local
  // recorder goes out of scope.
  SetMessageService(&messages);
  // The calls go through the TfsDocumentHost interface that the document uses; ShowMessage arrives
  // at the service as Inform.
  TfsDocumentHost &host = View;
  host.ShowMessage("Unable to execute Undo");
  const bool yes = host.Confirm("Replace it?");
  SetMessageService(nullptr);
  EXPECT_TRUE(yes);
  EXPECT_EQ(messages.Log,
            (std::vector<std::string>{"Inform Unable to execute Undo", "Confirm Replace it?"}));
}

TEST_F(DocumentViewTest, PaintsThePageAndItsShapes) {
  TfsDocument &d = View.Document();
  ASSERT_EQ(d.ClientWidth(), View.viewport()->width());
  const float s = d.ViewScale();
  // The test takes the page to start 10 pixels in from the viewport's corner; adding 5 mm times
  // the scale lands in the middle of the box. At s = 4 px/mm, for example, in = 30.
  const int in = static_cast<int>(10 + 5 * s);
  const QImage image = Grab();
  EXPECT_EQ(image.pixel(3, 3), qRgb(128, 128, 128)) << "the control colour around the page";
  EXPECT_EQ(image.pixel(in, in), qRgb(255, 0, 0)) << "the box";
  // This point is 15 mm into the page, past the box's right edge at 10 mm, so it shows white
  // paper.
  EXPECT_EQ(image.pixel(in + static_cast<int>(10 * s), in), qRgb(255, 255, 255)) << "paper";
}

TEST_F(DocumentViewTest, ScrollsByKeysWheelAndBars) {
  TfsDocument &d = View.Document();
  QScrollBar *bar = View.verticalScrollBar();
  // Without a scroll range, every scroll below would be clamped to zero and the test would prove
  // nothing.
  ASSERT_GT(bar->maximum(), 0) << "an A4 page is higher than the view";
  Key(Qt::Key_Down);
  // From the top, one Down key scrolls exactly LineStep pixels.
  EXPECT_EQ(d.ScrollY(), static_cast<float>(d.LineStep()));
  // After each scroll, the Qt bar and the document's own scroll-bar model must agree.
  EXPECT_EQ(bar->value(), d.VertScrollBar().Pos);
  Wheel(QPoint(100, 100), -120, Qt::NoModifier);
  const float afterWheel = d.ScrollY();
  // One notch down moves the view further than the single line it had already scrolled.
  EXPECT_GT(afterWheel, static_cast<float>(d.LineStep()));
  // This scroll starts from the Qt bar, so the change has to travel from the bar to the document.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page further, or as far as the page goes.
  EXPECT_EQ(d.ScrollY(), std::min(afterWheel + static_cast<float>(d.ClientHeight()),
                                  d.VirtualHeight() - static_cast<float>(d.ClientHeight())));
  EXPECT_EQ(bar->value(), d.VertScrollBar().Pos);
  Key(Qt::Key_End);
  // End scrolls to the last position, where the bottom of the page meets the bottom of the view.
  EXPECT_EQ(d.ScrollY(), d.VirtualHeight() - static_cast<float>(d.ClientHeight()));
  Key(Qt::Key_Home);
  EXPECT_EQ(d.ScrollY(), 0);
  // The box moved with the page: scrolled by a line it is a line higher.
  Key(Qt::Key_Down);
  const float s = d.ViewScale();
  const int in = static_cast<int>(10 + 5 * s);
  const QImage image = Grab();
  // After one line down, the middle of the box sits exactly LineStep pixels higher.
  EXPECT_EQ(image.pixel(in, in - d.LineStep()), qRgb(255, 0, 0));
  // Two pixels below the box's scrolled bottom edge there is paper again; the 2-pixel margin
  // absorbs rounding at that edge.
  EXPECT_EQ(image.pixel(in, static_cast<int>(10 + 10 * s) - d.LineStep() + 2), qRgb(255, 255, 255));
}

TEST_F(DocumentViewTest, CtrlWheelZoomsAboutThePointer) {
  TfsDocument &d = View.Document();
  const QPoint at(200, 150);
  // Each case starts from the zoom the previous case left, so the factors compound: 1.1, then
  // 1.21, then back to 1.1.
  const struct {
    int Angle;
    float Factor;
  } cases[] = {{120, 1.1f}, {120, 1.1f}, {-120, 1 / 1.1f}};
  for (const auto &c : cases) {
    const float zoom = d.ZoomPercent(), scale = d.ViewScale();
    // The virtual-area point under the pointer, in view-scale-free units.
    const float vx = (d.ScrollX() + at.x()) / scale, vy = (d.ScrollY() + at.y()) / scale;
    Wheel(at, c.Angle, Qt::ControlModifier);
    EXPECT_NEAR(d.ZoomPercent(), zoom * c.Factor, 0.01f);
    EXPECT_NEAR(d.ViewScale(), scale * c.Factor, 1e-4f);
    // The document point under the pointer must stay put, within one screen pixel expressed in
    // scale-free units.
    EXPECT_NEAR((d.ScrollX() + at.x()) / d.ViewScale(), vx, 1 / d.ViewScale());
    EXPECT_NEAR((d.ScrollY() + at.y()) / d.ViewScale(), vy, 1 / d.ViewScale());
    EXPECT_EQ(View.horizontalScrollBar()->value(), d.HorzScrollBar().Pos);
  }
  // The box grew with the zoom and is drawn where the document says.
  const QImage image = Grab();
  const float s = d.ViewScale();
  // 9 mm lies just inside the box's far corner; it is scaled, shifted by the scroll and moved 10
  // pixels for the page offset. At s = 4.84 with no scroll, x = 44 + 10 = 54.
  const int x = static_cast<int>(std::lrint(9 * s - d.ScrollX())) + 10;
  const int y = static_cast<int>(std::lrint(9 * s - d.ScrollY())) + 10;
  // If the point were off the left or top edge, image.pixel would read outside the image.
  ASSERT_GT(x, 0);
  ASSERT_GT(y, 0);
  EXPECT_EQ(image.pixel(x, y), qRgb(255, 0, 0));
}

TEST_F(DocumentViewTest, RulersFollowScrollZoomAndPointer) {
  View.SetRulersVisible(true);
  QApplication::processEvents();
  TfsDocument &d = View.Document();
  TfsRulerWidget *top = View.RulerTop(), *left = View.RulerLeft(), *corner = View.RulerCorner();
  ASSERT_TRUE(top && left && corner);
  EXPECT_EQ(top->width(), View.viewport()->width());
  EXPECT_EQ(left->height(), View.viewport()->height());
  // ClientWidth still equals the viewport width with the rulers on, so the rulers take their room
  // outside the viewport.
  EXPECT_EQ(d.ClientWidth(), View.viewport()->width()) << "the rulers take their room";
  const float y0 = left->Offset();
  EXPECT_EQ(top->Scale(), d.ViewScale());
  Key(Qt::Key_Down);
  // The ruler's offset is in scale-free units, so one line of LineStep pixels moves it by LineStep
  // / ViewScale.
  EXPECT_NEAR(left->Offset() - y0, d.LineStep() / d.ViewScale(), 1e-4f);
  Wheel(QPoint(50, 50), 120, Qt::ControlModifier);
  EXPECT_EQ(top->Scale(), d.ViewScale());
  EXPECT_EQ(left->Scale(), d.ViewScale());

  // A move with no button held still reaches the view, and its viewport coordinates become the two
  // rulers' hair lines unchanged.
  QMouseEvent move(QEvent::MouseMove, QPointF(37, 41),
                   View.viewport()->mapToGlobal(QPointF(37, 41)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(View.viewport(), &move);
  EXPECT_EQ(top->HairLine(), 37);
  EXPECT_EQ(left->HairLine(), 41);

  // Each left press on the corner steps to the next unit; after every press, the document and all
  // three ruler widgets must show the same unit.
  const TRulerUnit expected[] = {ruCenti, ruInch, ruPixel, ruMilli};
  for (const TRulerUnit u : expected) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), corner->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(corner, &press);
    EXPECT_EQ(d.RulerUnits(), u);
    EXPECT_EQ(top->Units(), u);
    EXPECT_EQ(left->Units(), u);
    EXPECT_EQ(corner->Units(), u);
  }
  View.SetRulersVisible(false);
  // Hiding the rulers also clears the document's reference to the top ruler.
  EXPECT_EQ(d.RulerTop(), nullptr);
}

// CursorShape is static, so it is checked without a view or a fixture.
TEST(DocumentViewCursor, EngineCursorsMapToQtShapes) {
  EXPECT_EQ(TfsDocumentView::CursorShape(crDefault), Qt::ArrowCursor);
  EXPECT_EQ(TfsDocumentView::CursorShape(crHourGlass), Qt::WaitCursor);
  EXPECT_EQ(TfsDocumentView::CursorShape(crAppStart), Qt::BusyCursor);
  EXPECT_EQ(TfsDocumentView::CursorShape(crSizeNS), Qt::SizeVerCursor);
  EXPECT_EQ(TfsDocumentView::CursorShape(crHandPoint), Qt::PointingHandCursor);
}

} // namespace
