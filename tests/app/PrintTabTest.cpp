/*
 * Drives the Print tab of the main window for a design opened on the command line, with its
 * dialogs answered by fields of TAnsweringWindow. Precut false answers the paper question with
 * uncut paper, Printers lists the printers, and Pdf names the file the print dialog writes. SaveAs
 * answers save dialogs, and Log records each dialog in the order it came up. The tests check the
 * layout grid, skipping a cell, when Refresh is needed, crop marks and the Calibrate dialog. They
 * also check that every PDF written has one page of the paper's size.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The window with the paper question answered and the print dialog
// choosing a PDF file.
using TPrintWindow = TAnsweringWindow;

// Reads the whole file as bytes and returns one (width, height) pair in points for each page
// found.
std::vector<std::pair<double, double>> PdfSizes(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), {});
  return testsupport::PdfPageSizes(pdf);
}

class PrintTabTest : public ::testing::Test {
protected:
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
  }
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  // A missing widget is reported by name as a non-fatal failure, and the null pointer is still
  // returned to the caller.
  template <class T> T *Find(const char *name) const {
    T *w = Window->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TPrintWindow> Window;
};

TEST_F(PrintTabTest, LayoutSkipACellAndPrintToPdf) {
  const fs::path file = Dir / "home" / "templates" / "tag.fbt";
  fs::create_directories(file.parent_path());
  // An empty spec writes the helper's default template.
  testsupport::WriteKeyringTemplate(file, {}, Dir / "scratch");
  Window = std::make_unique<TPrintWindow>(std::vector<std::string>{file.string()},
                                          Options->ProgramFolder());
  TPrintWindow &w = *Window;
  w.Precut = false;
  w.Printers = {"Test Printer"};
  w.Pdf = (Dir / "sheet.pdf").string();
  ASSERT_TRUE(ShowAndWaitForStartup(w));
  TFTLMain &d = w.Designer();
  ASSERT_TRUE(d.Bound());

  // The first visit asks for the paper; the sheet is laid out.
  QTabWidget *left = Find<QTabWidget>("PageControl1");
  // Clicks the tab's rectangle rather than setting the index, so the change goes through the tab
  // bar and raises the paper question.
  QTest::mouseClick(left->tabBar(), Qt::LeftButton, {}, left->tabBar()->tabRect(ltPrint).center());
  // Gives the answered question and the layout time to finish before the checks.
  QTest::qWait(50);
  EXPECT_EQ(w.Log, std::vector<std::string>{"PaperType"});
  EXPECT_TRUE(Find<QCheckBox>("CBUncut")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("CBPrecut")->isChecked());
  EXPECT_EQ(Find<QStackedWidget>("PageControl2")->currentWidget()->objectName(), "TabSheet4");
  QTableWidget *grid = Find<QTableWidget>("SGPrintLayout");
  // A 5 by 5 layout; the cell at row 0, column 2 is numbered 3, so cells are numbered across the
  // rows from 1.
  ASSERT_EQ(grid->rowCount(), 5);
  ASSERT_EQ(grid->columnCount(), 5);
  EXPECT_EQ(grid->item(0, 2)->text(), "3");
  // One shape on the sheet for each of the 25 cells.
  EXPECT_EQ(d.PrintPreview().CurrentPage()->ShapeCount(), 25);
  // Refresh stays disabled while the sheet matches the controls.
  EXPECT_FALSE(Find<QPushButton>("BRefresh")->isEnabled());

  // A margin changed: the sheet is stale until Refresh.
  QDoubleSpinBox *outer = Find<QDoubleSpinBox>("SEOuterMarginX");
  outer->setFocus();
  QTest::keyClick(outer, Qt::Key_Up);
  EXPECT_DOUBLE_EQ(d.PrintControls().OuterX, 7.5);
  // Any control change marks the sheet stale, which enables Refresh.
  EXPECT_TRUE(Find<QPushButton>("BRefresh")->isEnabled());
  // Cell 3 clicked: skipped.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(0, 2)).center());
  // A skipped cell is marked "*" in the print grid.
  EXPECT_EQ(d.PrintGrid()[0][2], "*");
  QTest::mouseClick(Find<QPushButton>("BRefresh"), Qt::LeftButton);
  EXPECT_FALSE(Find<QPushButton>("BRefresh")->isEnabled());
  TfsPage &sheet = *d.PrintPreview().CurrentPage();
  // After Refresh, the skipped cell leaves 24 shapes.
  ASSERT_EQ(sheet.ShapeCount(), 24);
  EXPECT_NEAR(sheet.GetShape(0)->DocLeft(), 6.5, 1e-4);

  QTest::mouseClick(Find<QPushButton>("BPrint"), Qt::LeftButton);
  EXPECT_EQ(w.Log.back(), "PrintDialog");
  // Printing switches the left pages back to the design tab.
  EXPECT_EQ(left->currentIndex(), ltDesign);
  std::ifstream in(w.Pdf, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), {});
  // One page, the paper's size.
  const auto sizes = testsupport::PdfPageSizes(pdf);
  ASSERT_EQ(sizes.size(), 1u);
  // A4 in points: 210 / 25.4 × 72 ≈ 595.28 wide and 297 / 25.4 × 72 ≈ 841.89 high.
  EXPECT_NEAR(sizes[0].first, 210 / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, 297 / 25.4 * 72, 0.01);
}

// The controls beyond the Part: crop marks, the Calibrate dialog (its
// sheet printed, measurements worked out and kept for the printer) and
// File > Export Sheet as PDF.
TEST_F(PrintTabTest, CropMarksCalibrateAndExportSheetAsPdf) {
  const fs::path file = Dir / "home" / "templates" / "tag.fbt";
  fs::create_directories(file.parent_path());
  testsupport::WriteKeyringTemplate(file, {}, Dir / "scratch");
  Window = std::make_unique<TPrintWindow>(std::vector<std::string>{file.string()},
                                          Options->ProgramFolder());
  TPrintWindow &w = *Window;
  w.Precut = false;
  w.Printers = {"Test Printer"};
  w.Pdf = (Dir / "calibration.pdf").string();
  ASSERT_TRUE(ShowAndWaitForStartup(w));
  TFTLMain &d = w.Designer();
  ASSERT_TRUE(d.Bound());
  // Sets the index directly; the answering window still answers the paper question with uncut
  // paper.
  Find<QTabWidget>("PageControl1")->setCurrentIndex(ltPrint);
  QTest::qWait(50);
  TfsPage &sheet = *d.PrintPreview().CurrentPage();
  ASSERT_EQ(sheet.ShapeCount(), 25);

  // Crop marks: off by default; ticked, Refresh adds them (uncut paper).
  QCheckBox *marks = Find<QCheckBox>("CBCropMarks");
  EXPECT_FALSE(marks->isChecked());
  // Clicks near the left edge, where the box is drawn, rather than at the widget's centre.
  QTest::mouseClick(marks, Qt::LeftButton, {}, QPoint(8, marks->height() / 2));
  EXPECT_TRUE(d.PrintControls().CropMarks);
  EXPECT_TRUE(Find<QPushButton>("BRefresh")->isEnabled());
  QTest::mouseClick(Find<QPushButton>("BRefresh"), Qt::LeftButton);
  // Refresh adds 40 crop-mark shapes to the 25 cells.
  EXPECT_EQ(sheet.ShapeCount(), 25 + 40);

  // Calibrate: print the sheet, type what was measured, work it out, OK.
  bool seen = false;
  // Queued before the Calibrate click and fired inside the dialog's modal loop, which blocks that
  // click. An ASSERT failing in here only leaves this lambda, and "seen" stays false.
  QTimer::singleShot(100, [&] {
    QWidget *dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), "FCalibrate");
    seen = true;
    EXPECT_EQ(dialog->findChild<QComboBox *>("CBCalibratePrinter")->currentText(), "Test Printer");
    // Printing the calibration sheet goes through the answered print dialog into the file named by
    // w.Pdf.
    QTest::mouseClick(dialog->findChild<QPushButton *>("BPrintCalibrationSheet"), Qt::LeftButton);
    auto set = [&](const char *name, double v) {
      dialog->findChild<QDoubleSpinBox *>(name)->setValue(v);
    };
    // 1.5 mm too far right, 1 % too tall from the top edge.
    set("SEMeasured1X", 31.5);
    set("SEMeasured1Y", 30.3);
    set("SEMeasured2X", 181.5);
    set("SEMeasured2Y", 269.67);
    QTest::mouseClick(dialog->findChild<QPushButton *>("BWorkOut"), Qt::LeftButton);
    EXPECT_NEAR(dialog->findChild<QDoubleSpinBox *>("SEOffsetX")->value(), -1.5, 1e-6);
    EXPECT_NEAR(dialog->findChild<QDoubleSpinBox *>("SEScaleY")->value(), 100 / 1.01, 1e-3);
    QTest::mouseClick(dialog->findChild<QPushButton *>("BCalibrateOK"), Qt::LeftButton);
  });
  QTest::mouseClick(Find<QPushButton>("BCalibrate"), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.Log.back(), "PrintDialog");
  // The calibration sheet: one page of the paper's size.
  auto sizes = PdfSizes(w.Pdf);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, 210 / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, 297 / 25.4 * 72, 0.01);
  // OK stores the result in the options under the chosen printer's name.
  const TPrinterCalibration kept = Options->PrinterCalibration("Test Printer");
  EXPECT_NEAR(kept.OffsetX, -1.5, 1e-3);
  EXPECT_NEAR(kept.ScaleY, 100 / 1.01, 1e-3);
  EXPECT_EQ(Options->LastPrinter(), "Test Printer");

  // File > Export Sheet as PDF: one page of the paper's size.
  w.SaveAs = (Dir / "export.pdf").string();
  QAction *exportPdf = Find<QAction>("miExportSheetPdf");
  ASSERT_NE(exportPdf, nullptr);
  EXPECT_TRUE(exportPdf->isEnabled());
  exportPdf->trigger();
  // The log entry is the save dialog's title, prefixed with "Save".
  EXPECT_EQ(w.Log.back(), "Save Export Sheet as PDF");
  sizes = PdfSizes(*w.SaveAs);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, 210 / 25.4 * 72, 0.01);
  EXPECT_NEAR(sizes[0].second, 297 / 25.4 * 72, 0.01);
}

} // namespace
