// A user's whole road through the real window: a starter template from the
// browser, a photograph, a curved text, effects, side B, save, a new start
// with the design on the command line, and a printed sheet checked pixel by
// pixel where the layout puts each cell.
//
// With TALLISYN_TOUR_DIR set, every step also leaves a numbered picture of
// the screen there and the printed sheet as sheet.pdf (scripts/tour.sh runs
// it so under Xvfb).

#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/EffectPageDriver.h"
#include "app/MainWindow.h"
#include "app/TColourPickerButton.h"
#include "app/TfrmOpenTemplate.h"
#include "app/TfsDocumentView.h"
#include "designer/uOptions.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsTextShape.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The photograph: a red left half and a blue right half, so that a probe
// also tells a mirrored or turned print from a right one.
const QColor PhotoLeft(0xD0, 0x20, 0x20), PhotoRight(0x20, 0x40, 0xD0);
// Palette swatches (TColourPickerButton::PaletteColours): dark green for
// the curved text, light yellow for side B's background.
constexpr int GreenSwatch = 19, YellowSwatch = 26;
const QColor CurvedGreen(0x00, 0x80, 0x00), SideBYellow(0xFF, 0xFF, 0x80);
const char *const RoadTemplate = "Two-sided_Rectangle_35x45.fbt";
const char *const RoadFont = "DejaVu Serif";

// The window with its dialogs answered by the test, but for the browser and
// the paper-type question, which the road drives as a user would.
using TRoadWindow = TAnsweringWindow;

// The road's step pictures, only when a tour folder is given.
class TTour {
public:
  TTour() {
    if (const char *dir = std::getenv("TALLISYN_TOUR_DIR"); dir && *dir) {
      FDir = dir;
      fs::create_directories(FDir);
    }
  }
  bool On() const { return !FDir.empty(); }
  const fs::path &Dir() const { return FDir; }
  // On a real display the screen, dialogs over the window included; on
  // the offscreen platform the widget's own painting.
  void Shot(const char *name, QWidget *widget) {
    if (!On() || !widget)
      return;
    QImage picture;
    if (QGuiApplication::platformName() == "xcb") {
      // Painted now, so the grab (on the same connection, after the
      // painting's requests) finds it on the screen.
      widget->window()->repaint();
      if (QWidget *modal = QApplication::activeModalWidget())
        modal->repaint();
      QApplication::processEvents();
      picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    } else {
      picture = widget->grab().toImage();
    }
    const fs::path file = FDir / name;
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
  }

private:
  fs::path FDir;
};

// Answers the modal window of that name, once ready says it may, while
// action runs; any other modal window is a failure and is closed. True
// when the window came up and was answered.
bool AnswerModal(const char *name, const std::function<bool(QWidget &)> &ready,
                 const std::function<void(QWidget &)> &answer,
                 const std::function<void()> &action) {
  bool answered = false;
  int ticks = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || answered)
      return;
    if (modal->objectName() != name) {
      ADD_FAILURE() << "unexpected modal window " << modal->objectName().toStdString() << " "
                    << modal->windowTitle().toStdString();
      modal->close();
      return;
    }
    if (!ready(*modal)) {
      // Twenty seconds without getting ready: closed, so the test ends.
      if (++ticks > 1000) {
        ADD_FAILURE() << name << " never got ready";
        modal->close();
      }
      return;
    }
    answered = true;
    poll.stop();
    const QPointer<QWidget> dialog(modal);
    answer(*modal);
    // An answer that failed half-way must not leave the test waiting.
    if (dialog && dialog->isVisible()) {
      ADD_FAILURE() << name << " was left open";
      dialog->close();
    }
  });
  poll.start();
  action();
  poll.stop();
  return answered;
}

// Pixels of the rendered sheet and the layout in millimetres.
class TSheetImage {
public:
  TSheetImage(QImage image, double dpi) : FImage(std::move(image)), FDpi(dpi) {}
  const QImage &Image() const { return FImage; }
  QPoint At(double xMm, double yMm) const {
    return {int(std::lround(xMm / 25.4 * FDpi)), int(std::lround(yMm / 25.4 * FDpi))};
  }
  // The mean colour of the 3 x 3 pixels about the point.
  QColor Mean(double xMm, double yMm) const {
    const QPoint p = At(xMm, yMm);
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = p.y() - 1; y <= p.y() + 1; ++y)
      for (int x = p.x() - 1; x <= p.x() + 1; ++x)
        if (FImage.valid(x, y)) {
          const QRgb c = FImage.pixel(x, y);
          r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
        }
    return n ? QColor(r / n, g / n, b / n) : QColor();
  }
  // Pixels of the rectangle (mm) within tolerance of the colour.
  int Count(double left, double top, double right, double bottom, const QColor &colour,
            int tolerance) const {
    const QPoint a = At(left, top), b = At(right, bottom);
    int n = 0;
    for (int y = std::max(a.y(), 0); y < std::min(b.y(), FImage.height()); ++y)
      for (int x = std::max(a.x(), 0); x < std::min(b.x(), FImage.width()); ++x)
        n += Close(QColor(FImage.pixel(x, y)), colour, tolerance);
    return n;
  }
  static bool Close(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  }

private:
  QImage FImage;
  double FDpi;
};

std::string Describe(const QColor &c) {
  return c.name().toStdString();
}

class RoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    Options->CurrentTemplateFolder.clear();
    Options->CurrentDesignFolder.clear();
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  // The program as main.cpp starts it: the window over the command-line
  // words, shown.
  void Start(std::vector<std::string> args) {
    Window = std::make_unique<TRoadWindow>(std::move(args), Options->ProgramFolder());
    Window->Real = {"Browser", "PaperType"};
    Window->resize(1180, 800);
    Window->move(0, 0);
    ASSERT_TRUE(ShowAndWaitForStartup(*Window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }
  TFTLMain &D() const { return Window->Designer(); }
  TfsDocument &Doc() const { return D().Document(); }
  template <class T> T *Find(const char *name) const {
    T *w = Window->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  TfsDocumentView &View() const { return *Window->DocumentView(drDesign); }
  QWidget *Port() const { return View().viewport(); }
  // The page point (mm from the page's corner) under a viewport point.
  TFloatPoint PagePoint(const QPoint &at) const {
    const TFloatPoint p = Doc().ClientToPagePoint(View().DevicePoint(QPointF(at)), false);
    return {p.X - Doc().CurrentPage()->DocLeft(), p.Y - Doc().CurrentPage()->DocTop()};
  }
  // The viewport point over a page point.
  QPoint ViewPoint(float x, float y) const {
    const TFloatPoint a = PagePoint({0, 0}), b = PagePoint({100, 100});
    const float sx = 100 / (b.X - a.X), sy = 100 / (b.Y - a.Y);
    return {int(std::lround((x - a.X) * sx)), int(std::lround((y - a.Y) * sy))};
  }
  void Drag(const QPoint &from, const QPoint &to) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    for (const QPoint &p : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), Port()->mapToGlobal(QPointF(p)), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(Port(), &move);
    }
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
  }
  // The widget of that name on a property page ("tsShape").
  template <class T> T *OnPage(const char *page, const char *name) const {
    auto *scroll = Window->findChild<QScrollArea *>(page);
    T *w = scroll && scroll->widget() ? scroll->widget()->findChild<T *>(name) : nullptr;
    EXPECT_NE(w, nullptr) << name << " on " << page;
    return w;
  }
  void ClickTab(QTabBar *bar, int index) {
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  // The picker's palette runs its own event loop: the swatch is clicked
  // from a poll once the palette is up.
  void PickSwatch(TColourPickerButton *picker, int swatch) {
    ASSERT_NE(picker, nullptr);
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!picker->Palette()->isVisible())
        return;
      poll.stop();
      auto *button = picker->Palette()->findChild<QToolButton *>(QString("swatch%1").arg(swatch));
      if (!button) {
        picker->Palette()->close();
        return;
      }
      picked = true;
      QTest::mouseClick(button, Qt::LeftButton);
    });
    poll.start();
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked; }, 3000)) << "swatch " << swatch;
    EXPECT_EQ(picker->Colour(), TColourPickerButton::PaletteColours()[swatch]);
  }
  // The user's shapes of the current side (no template object name).
  std::vector<TfsShape *> UserShapes() const {
    std::vector<TfsShape *> out;
    for (int i = 0; i < Doc().ShapeCount(); ++i)
      if (Doc().GetShape(i)->Name().empty())
        out.push_back(Doc().GetShape(i));
    return out;
  }
  template <class T> T *UserShape() const {
    for (TfsShape *s : UserShapes())
      if (auto *t = dynamic_cast<T *>(s))
        return t;
    return nullptr;
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TRoadWindow> Window;
  TTour Tour;
};

// The focused photograph's effects, given on the "Effects" page as a user
// gives them: a feathered oval mask, then a drop shadow, so that the shadow
// falls from the oval.
void GiveShadowAndSoftOval(QWidget &window) {
  TEffectPageDriver page(window);
  page.Show();
  page.ClickItem("lbAvailable", "Mask");
  page.Press("btnAddEffect");
  page.Choose("cbbMaskKind", "Oval");
  page.Press("btnAddMask");
  page.Choose("cbbMaskKind", "Feather");
  page.Press("btnAddMask");
  page.Slide("trbFeather", 80); // 8 % of the larger side
  page.ClickItem("lbAvailable", "Shadow");
  page.Press("btnAddEffect");
  page.Type("edDeltaX", "1.5");
  page.Type("edDeltaY", "1.5");
  page.Slide("trbBlur", 67); // 1 mm
}

// What side A must hold after the road, in the window or read back.
void ExpectSideA(TfsDocument &doc) {
  const TfsBitmapShape *photo = nullptr;
  const TfsCurvedText *curved = nullptr;
  for (int i = 0; i < doc.ShapeCount(); ++i) {
    TfsShape *s = doc.GetShape(i);
    if (!s->Name().empty())
      continue;
    if (auto *p = dynamic_cast<TfsBitmapShape *>(s))
      photo = p;
    if (auto *c = dynamic_cast<TfsCurvedText *>(s))
      curved = c;
  }
  ASSERT_NE(photo, nullptr) << "side A's photograph";
  ASSERT_NE(curved, nullptr) << "side A's curved text";
  ASSERT_EQ(photo->EffectCount(), 2);
  const auto *mask = dynamic_cast<const TfsMaskEffect *>(photo->Effects(0));
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->MaskCount(), 2);
  const auto *oval = dynamic_cast<const TfsPolygonMask *>(mask->Masks(0));
  ASSERT_NE(oval, nullptr);
  EXPECT_EQ(oval->Shape(), TfsPolygonMask::psEllipse);
  const auto *feather = dynamic_cast<const TfsFeatherMask *>(mask->Masks(1));
  ASSERT_NE(feather, nullptr);
  EXPECT_FLOAT_EQ(feather->Feather(), 0.08f);
  const auto *shadow = dynamic_cast<const TfsShadowEffect *>(photo->Effects(1));
  ASSERT_NE(shadow, nullptr);
  EXPECT_FLOAT_EQ(shadow->DeltaX(), 1.5f);
  EXPECT_FLOAT_EQ(shadow->DeltaY(), 1.5f);
  EXPECT_EQ(curved->GetFontName(), RoadFont);
  EXPECT_EQ(curved->GetFontColor(), TColourPickerButton::PaletteColours()[GreenSwatch]);
  EXPECT_EQ(curved->EffectCount(), 0);
}

TEST_F(RoadTest, FromTheBrowserToAPrintedSheet) {
  // ---- a fresh program folder: the starter templates are copied in --------
  const fs::path templates = fs::path(Options->ProgramFolder()) / "templates";
  ASSERT_FALSE(fs::exists(templates));
  Start({});
  ASSERT_TRUE(fs::is_regular_file(templates / RoadTemplate)) << "starter templates copied";
  EXPECT_FALSE(D().Bound());
  Tour.Shot("01-start.png", Window.get());

  // ---- "Open Template": the browser, the two-sided rectangle chosen ------
  bool previewShown = false;
  const bool browsed = AnswerModal(
      "frmOpenTemplate",
      [](QWidget &w) {
        auto &form = static_cast<TfrmOpenTemplate &>(w);
        return !form.Model().Listing() && !form.Model().Items().empty();
      },
      [&](QWidget &w) {
        auto &form = static_cast<TfrmOpenTemplate &>(w);
        const TOpenTemplate &model = form.Model();
        int index = -1;
        for (size_t i = 0; i < model.Items().size(); ++i)
          if (fs::path(model.Items()[i]->FileName).filename() == RoadTemplate)
            index = int(i);
        ASSERT_GE(index, 0) << RoadTemplate << " listed";
        auto *grid = form.findChild<QAbstractScrollArea *>("DrawGrid1");
        ASSERT_NE(grid, nullptr);
        const int col = index % model.Columns(), row = index / model.Columns();
        // Scrolled to its row as the wheel would, then clicked.
        grid->verticalScrollBar()->setValue(row * TOpenTemplate::CellHeight);
        const QPoint cell(col * TOpenTemplate::CellWidth + TOpenTemplate::CellWidth / 2,
                          row * TOpenTemplate::CellHeight - grid->verticalScrollBar()->value() +
                              TOpenTemplate::CellHeight / 2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        EXPECT_EQ(fs::path(model.SelectedFile()).filename(), RoadTemplate);
        // Both sides in the preview once it is fetched.
        previewShown =
            QTest::qWaitFor([&] { return model.ShownFile() == model.SelectedFile(); }, 10000);
        EXPECT_TRUE(previewShown);
        Tour.Shot("02-browser.png", &form);
        QTest::mouseClick(form.findChild<QPushButton *>("BOpen"), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(Find<QPushButton>("BOpenTemplate"), Qt::LeftButton); });
  ASSERT_TRUE(browsed);
  ASSERT_TRUE(D().Bound());
  ASSERT_EQ(D().TemplateFileName(), RoadTemplate);
  EXPECT_EQ(Window->windowTitle().toStdString(), "Tallisyn 2 - Two-sided Rectangle 35x45");
  ASSERT_TRUE(Find<QTabBar>("TabControl")->isVisible()) << "side tabs of a two-sided template";
  EXPECT_EQ(Find<QTabBar>("TabControl")->currentIndex(), 0);
  // The picker shows the template's own background.
  EXPECT_EQ(Find<TColourPickerButton>("CPBbgColour")->Colour(),
            static_cast<TfsPolygonShape *>(D().TemplateObject("bgColour"))->FillColor());
  const float pageW = Doc().PageWidth(), pageH = Doc().PageHeight();
  const float bleed = float(D().TemplateControls().Margin);
  EXPECT_FLOAT_EQ(pageW - 2 * bleed, 35);
  EXPECT_FLOAT_EQ(pageH - 2 * bleed, 45);
  Tour.Shot("03-template.png", Window.get());

  // ---- "Add Pic": the photograph, fitted over the whole insert by a drag --
  const fs::path photoFile = Dir / "photo.png";
  {
    // The page's proportions, so the kept aspect still covers it.
    QImage photo(370, 470, QImage::Format_RGB32);
    QPainter p(&photo);
    p.fillRect(0, 0, 185, 470, PhotoLeft);
    p.fillRect(185, 0, 185, 470, PhotoRight);
    p.end();
    ASSERT_TRUE(photo.save(QString::fromStdString(photoFile.string())));
  }
  Window->Files.push_back(photoFile.string());
  QTest::mouseClick(Find<QToolButton>("tbAddPic"), Qt::LeftButton);
  EXPECT_EQ(Window->Log.at(Window->Log.size() - 2), "Open Add a picture");
  // The whole page in view ("Fit Page"), then a drag from corner to corner.
  Find<QAction>("acZoomPage")->trigger();
  ASSERT_TRUE(Port()->rect().contains(ViewPoint(pageW, pageH)));
  // (QTest reads the point (0, 0) as the widget's centre: the drag starts
  // a hair inside the corner.)
  Drag(ViewPoint(0.1f, 0.1f), ViewPoint(pageW, pageH));
  auto *photo = dynamic_cast<TfsBitmapShape *>(Doc().FocusShape());
  ASSERT_NE(photo, nullptr) << "the photograph is placed and focused";
  EXPECT_NEAR(photo->DocLeft(), 0, 0.6);
  EXPECT_NEAR(photo->DocTop(), 0, 0.6);
  EXPECT_NEAR(photo->DocWidth(), pageW, 0.6);
  EXPECT_NEAR(photo->DocHeight(), pageH, 0.6);
  Tour.Shot("04-photo.png", Window.get());

  // ---- a curved text near the bottom; font and colour from its panel ------
  QAction *addCurved = Find<QAction>("miShapeAddCurvedText");
  ASSERT_TRUE(addCurved->isEnabled());
  addCurved->trigger();
  QTest::mouseClick(Port(), Qt::LeftButton, {}, ViewPoint(4, pageH - 13));
  auto *curved = dynamic_cast<TfsCurvedText *>(Doc().FocusShape());
  ASSERT_NE(curved, nullptr) << "the curved text is placed and focused";
  ASSERT_TRUE(QTest::qWaitFor([&] { return D().ShapePanel() != nullptr; }, 3000));
  auto *fontBox = OnPage<QComboBox>("tsShape", "cbbFontName");
  ASSERT_NE(fontBox, nullptr);
  const int fontIndex = fontBox->findText(RoadFont);
  ASSERT_GE(fontIndex, 0) << RoadFont << " installed (fonts-dejavu-core)";
  // Chosen from the drop-down list as a user does.
  fontBox->showPopup();
  QAbstractItemView *list = fontBox->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 3000));
  list->scrollTo(list->model()->index(fontIndex, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(fontIndex, 0)).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return curved->GetFontName() == RoadFont; }, 3000))
      << curved->GetFontName();
  PickSwatch(OnPage<TColourPickerButton>("tsShape", "cpbFontColor"), GreenSwatch);
  EXPECT_EQ(curved->GetFontColor(), TColourPickerButton::PaletteColours()[GreenSwatch]);
  Tour.Shot("05-curved-text.png", Window.get());

  // ---- the photograph's shadow and soft oval --------------------------------
  Doc().ClearSelection();
  photo->SetSelected(true);
  Doc().SetFocusShape(photo);
  GiveShadowAndSoftOval(*Window);
  ExpectSideA(Doc());
  QApplication::processEvents();
  Tour.Shot("06-effects.png", Window.get());

  // ---- side B: a yellow background and a text -------------------------------
  const float zoomA = Doc().ViewScale(), virtualWidthA = Doc().VirtualWidth();
  ClickTab(Find<QTabBar>("TabControl"), 1);
  ASSERT_EQ(Find<QTabBar>("TabControl")->currentIndex(), 1);
  EXPECT_FLOAT_EQ(Doc().ViewScale(), zoomA) << "side B fitted as side A was";
  EXPECT_FLOAT_EQ(Doc().VirtualWidth(), virtualWidthA) << "and its scroll range";
  EXPECT_TRUE(UserShapes().empty()) << "side B starts empty";
  PickSwatch(Find<TColourPickerButton>("CPBbgColour"), YellowSwatch);
  QTest::mouseClick(Find<QToolButton>("tbAddText"), Qt::LeftButton);
  QTest::mouseClick(Port(), Qt::LeftButton, {}, ViewPoint(6, 6));
  auto *text = dynamic_cast<TfsTextShape *>(Doc().FocusShape());
  ASSERT_NE(text, nullptr) << "side B's text is placed and focused";
  EXPECT_NEAR(text->DocLeft(), 6, 0.6);
  const float textBottom = text->DocTop() + text->DocHeight();
  Tour.Shot("07-side-b.png", Window.get());

  // ---- saved through "Save Design" ------------------------------------------
  const fs::path design = Dir / "road.fbd";
  Window->SaveAs = design.string();
  QTest::mouseClick(Find<QPushButton>("BSaveDesign"), Qt::LeftButton);
  ASSERT_TRUE(fs::is_regular_file(design));
  EXPECT_FALSE(D().HasUnsavedChanges());
  Tour.Shot("08-saved.png", Window.get());

  // ---- closed; a new start with the design on the command line --------------
  EXPECT_TRUE(Window->close()) << "nothing unsaved to ask about";
  Window.reset();
  Startup.reset();
  Startup = StartInScratchHome(Dir);
  Start({design.string()});
  ASSERT_TRUE(D().Bound());
  EXPECT_EQ(fs::path(D().DesignFileName()).filename(), design.filename());
  EXPECT_EQ(Find<QTabBar>("TabControl")->currentIndex(), 0);
  ExpectSideA(Doc());
  Tour.Shot("09-reopened-a.png", Window.get());
  ClickTab(Find<QTabBar>("TabControl"), 1);
  {
    const std::vector<TfsShape *> sideB = UserShapes();
    ASSERT_EQ(sideB.size(), 1u);
    auto *back = dynamic_cast<TfsTextShape *>(sideB[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text(), u"Type text here");
    EXPECT_NEAR(back->DocLeft(), 6, 0.6);
    auto *bg = dynamic_cast<TfsPolygonShape *>(D().TemplateObject("bgColour"));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->FillColor(), TColourPickerButton::PaletteColours()[YellowSwatch]);
    EXPECT_EQ(Find<TColourPickerButton>("CPBbgColour")->Colour(), bg->FillColor());
  }
  // Cached shapes (the text) drawn at the view's scale, so they are sharp.
  EXPECT_FLOAT_EQ(Doc().RenderResolution(), Doc().ViewScale());
  Tour.Shot("10-reopened-b.png", Window.get());
  ClickTab(Find<QTabBar>("TabControl"), 0);
  ExpectSideA(Doc());

  // ---- the Print tab: uncut paper, cell 2 skipped -----------------------------
  QTabWidget *left = Find<QTabWidget>("PageControl1");
  const bool asked = AnswerModal(
      "FPaperType", [](QWidget &) { return true; },
      [&](QWidget &dialog) {
        Tour.Shot("11-paper-type.png", &dialog);
        auto *uncut = dialog.findChild<QPushButton *>("B1");
        ASSERT_NE(uncut, nullptr);
        EXPECT_EQ(uncut->text(), "Uncut Paper");
        QTest::mouseClick(uncut, Qt::LeftButton);
      },
      [&] { ClickTab(left->tabBar(), ltPrint); });
  ASSERT_TRUE(asked);
  ASSERT_EQ(left->currentIndex(), ltPrint);
  EXPECT_FALSE(D().PrintControls().Precut);
  QTableWidget *grid = Find<QTableWidget>("SGPrintLayout");
  ASSERT_GE(grid->columnCount(), 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(0, 1)).center());
  EXPECT_EQ(D().PrintGrid()[0][1], "*");
  QTest::mouseClick(Find<QPushButton>("BRefresh"), Qt::LeftButton);
  EXPECT_FALSE(D().PreviewStale());
  Tour.Shot("12-print-tab.png", Window.get());

  const std::vector<TFMain::TPrintCell> cells = D().PrintCells();
  const double paperW = D().PrintControls().PaperWidth, paperH = D().PrintControls().PaperHeight;
  Window->Pdf = (Dir / "sheet.pdf").string();
  QTest::mouseClick(Find<QPushButton>("BPrint"), Qt::LeftButton);
  ASSERT_EQ(Window->Log.back(), "PrintDialog");
  EXPECT_EQ(left->currentIndex(), ltDesign);
  Tour.Shot("13-printed.png", Window.get());

  // ---- the sheet: one page of the paper's size ---------------------------------
  const std::string pdf = testsupport::ReadFileBytes(Window->Pdf);
  const auto sizes = testsupport::PdfPageSizes(pdf);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, paperW / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, paperH / 25.4 * 72, 0.01);
  if (Tour.On())
    fs::copy_file(Window->Pdf, Tour.Dir() / "sheet.pdf", fs::copy_options::overwrite_existing);

  // ---- rendered, and probed where the layout puts each cell --------------------
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm is not installed (poppler-utils, scripts/install-deps.sh)";
  constexpr double dpi = 100;
  const fs::path png = Dir / "sheet";
  ASSERT_EQ(
      std::system(("pdftoppm -r 100 -png -singlefile '" + Window->Pdf + "' '" + png.string() + "'")
                      .c_str()),
      0);
  const TSheetImage sheet(QImage(QString::fromStdString(png.string() + ".png")), dpi);
  ASSERT_FALSE(sheet.Image().isNull());
  EXPECT_NEAR(sheet.Image().width(), paperW / 25.4 * dpi, 1.5);
  EXPECT_NEAR(sheet.Image().height(), paperH / 25.4 * dpi, 1.5);
  if (Tour.On())
    sheet.Image().save(QString::fromStdString((Tour.Dir() / "14-sheet.png").string()));

  // Cells of a portrait sheet: the page (with its bleed) at Left, Top.
  ASSERT_GE(cells.size(), 4u);
  int sideA = 0, sideB = 0, skipped = 0;
  const float areaW = pageW - 2 * bleed, areaH = pageH - 2 * bleed;
  for (const TFMain::TPrintCell &cell : cells) {
    SCOPED_TRACE("cell " + std::to_string(cell.Number) + " side " + cell.Side);
    ASSERT_FLOAT_EQ(cell.Angle, 0);
    const double x0 = cell.Left + bleed, y0 = cell.Top + bleed; // template area
    const double cx = x0 + areaW / 2, cy = y0 + areaH / 2;
    if (!cell.Printed) {
      ++skipped;
      EXPECT_EQ(cell.Number, 2);
      for (const auto &[dx, dy] :
           {std::pair{0.0, 0.0}, {-areaW / 3.0, -areaH / 3.0}, {areaW / 3.0, areaH / 3.0}})
        EXPECT_TRUE(TSheetImage::Close(sheet.Mean(cx + dx, cy + dy), Qt::white, 3))
            << "paper left white";
      continue;
    }
    // Left and right of the middle, above the curved text near the bottom.
    const QColor l = sheet.Mean(cx - areaW / 5, cy - areaH / 6);
    const QColor r = sheet.Mean(cx + areaW / 5, cy - areaH / 6);
    const QColor corner = sheet.Mean(x0 + 1, y0 + 1);
    if (cell.Side == "A") {
      ++sideA;
      EXPECT_TRUE(TSheetImage::Close(l, PhotoLeft, 24)) << Describe(l);
      EXPECT_TRUE(TSheetImage::Close(r, PhotoRight, 24)) << Describe(r);
      // The soft oval took the photograph's corners away.
      EXPECT_FALSE(TSheetImage::Close(corner, PhotoLeft, 60)) << Describe(corner);
      // The curved text's green in the lower part of the insert.
      EXPECT_GT(sheet.Count(x0, y0 + areaH / 2, x0 + areaW, y0 + areaH, CurvedGreen, 50), 15);
    } else {
      ++sideB;
      ASSERT_EQ(cell.Side, "B");
      // Below the text, the yellow background; no photograph anywhere.
      const QColor below = sheet.Mean(cx, std::max(cy, y0 + textBottom + 2));
      EXPECT_TRUE(TSheetImage::Close(below, SideBYellow, 16)) << Describe(below);
      EXPECT_TRUE(TSheetImage::Close(corner, SideBYellow, 16)) << Describe(corner);
      EXPECT_EQ(sheet.Count(x0, y0, x0 + areaW, y0 + areaH, PhotoLeft, 40), 0);
      EXPECT_EQ(sheet.Count(x0, y0, x0 + areaW, y0 + areaH, PhotoRight, 40), 0);
      // The text's black near the top.
      EXPECT_GT(sheet.Count(x0, y0, x0 + areaW, y0 + textBottom + 1, Qt::black, 60), 15);
    }
  }
  EXPECT_EQ(skipped, 1);
  // "AB" alternates the sides cell by cell.
  EXPECT_GE(sideA, 2);
  EXPECT_GE(sideB, 2);
  EXPECT_EQ(cells[0].Side, "A");
  EXPECT_EQ(cells[1].Side, "B");
  EXPECT_EQ(cells[2].Side, "A");
}

} // namespace
