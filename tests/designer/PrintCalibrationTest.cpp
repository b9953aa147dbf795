// Printer calibration: the correction worked out from measured crosses, its
// text in the options store, one per printer, and the calibration sheet.

#include "designer/PrintCalibration.h"
#include "base/fsError.h"
#include "designer/MemorySettingsStore.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PrintCalibrationTest, WorkedOutFromTwoMeasuredCrosses) {
  struct Case {
    const char *Label;
    TFloatPoint M1, M2;
    TPrinterCalibration Want;
  } cases[] = {
      {"exact printer", {30, 30}, {180, 267}, {0, 0, 100, 100}},
      // Everything 1.5 mm right and 0.5 mm up: drawn 1.5 left, 0.5 down.
      {"shifted", {31.5f, 29.5f}, {181.5f, 266.5f}, {-1.5, 0.5, 100, 100}},
      // 1 % too wide from the left edge: drawn 1/1.01 as wide.
      {"stretched", {30.3f, 30}, {181.8f, 267}, {0, 0, 100 / 1.01, 100}},
      {"both", {32.1f, 28}, {185.1f, 265}, {-1.470588, 2, 98.039216, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    const TPrinterCalibration got = CalibrationFromMeasurements({30, 30}, c.M1, {180, 267}, c.M2);
    EXPECT_NEAR(got.OffsetX, c.Want.OffsetX, 1e-3);
    EXPECT_NEAR(got.OffsetY, c.Want.OffsetY, 1e-3);
    EXPECT_NEAR(got.ScaleX, c.Want.ScaleX, 1e-3);
    EXPECT_NEAR(got.ScaleY, c.Want.ScaleY, 1e-3);
    // The correction undoes the printer: the printer's map after it is the
    // identity at both crosses.
    const double s = (c.M2.X - c.M1.X) / 150.0, o = c.M1.X - 30 * s;
    for (double p : {30.0, 180.0})
      EXPECT_NEAR((p * got.ScaleX / 100 + got.OffsetX) * s + o, p, 1e-3);
  }
}

TEST(PrintCalibrationTest, BadMeasurementsAreRefused) {
  // Crosses on one column, and a printer 50 % off.
  EXPECT_THROW(CalibrationFromMeasurements({30, 30}, {30, 30}, {30.2f, 200}, {30.2f, 200}),
               EfsError);
  EXPECT_THROW(CalibrationFromMeasurements({30, 30}, {30, 30}, {180, 267}, {255, 267}), EfsError);
}

TEST(PrintCalibrationTest, TextRoundTripAndRanges) {
  const TPrinterCalibration c{1.25, -0.5, 99.5, 100.25};
  EXPECT_EQ(TPrinterCalibration::FromText(c.ToText()), c);
  for (const char *bad : {"", "1 2 3", "x y z w", "1,5 0 100 100"})
    EXPECT_TRUE(TPrinterCalibration::FromText(bad).IsIdentity()) << bad;
  const TPrinterCalibration wild{99, -99, 10, 1000};
  EXPECT_EQ(wild.Clamped(), (TPrinterCalibration{30, -30, 80, 120}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE((TPrinterCalibration{nan, 0, nan, 100}).Clamped().IsIdentity());
  const TfsCalibration e = c.Engine();
  EXPECT_FLOAT_EQ(e.ScaleX, 0.995f);
  EXPECT_FLOAT_EQ(e.OffsetY, -0.5f);
}

class PrinterCalibrationStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetSettingsStore(&Store);
    std::filesystem::create_directories(Dir / "prog");
    CreateOptions({Dir.path().string() + "/prog/", Dir.path().string() + "/local"});
  }
  void TearDown() override {
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
};

TEST_F(PrinterCalibrationStoreTest, OnePerPrinterKeptInTheStore) {
  EXPECT_TRUE(Options->PrinterCalibration("Office").IsIdentity());
  Options->SetPrinterCalibration("Office", {1, 2, 99, 101});
  Options->SetPrinterCalibration("lab/photo", {-1, 0, 100, 100});
  Options->SetLastPrinter("Office");
  // Read back by a new store, as at the next start.
  FreeOptions();
  CreateOptions({Dir.path().string() + "/prog/", Dir.path().string() + "/local"});
  EXPECT_EQ(Options->PrinterCalibration("Office"), (TPrinterCalibration{1, 2, 99, 101}));
  EXPECT_EQ(Options->PrinterCalibration("lab/photo"), (TPrinterCalibration{-1, 0, 100, 100}));
  EXPECT_TRUE(Options->PrinterCalibration("Other").IsIdentity());
  EXPECT_EQ(Options->LastPrinter(), "Office");
  // The store's path separators stay out of the value's name.
  EXPECT_TRUE(Store.ReadValue("Software\\Tallisyn2", "PrinterCalibration lab_photo").has_value());
}

TEST(CalibrationSheetTest, RulersAndCrossesOnThePaper) {
  RegisterStandardShapes();
  TfsDocument doc;
  if (doc.PageCount() == 0)
    doc.AddPage();
  TfsPage &page = *doc.CurrentPage();
  BuildCalibrationSheet(page, 210, 297);
  EXPECT_EQ(page.DocWidth(), 210);
  EXPECT_EQ(page.DocHeight(), 297);
  // A tick for every millimetre of both edges, two bars per cross, labels.
  EXPECT_GT(page.ShapeCount(), 209 + 296 + 10);
  const std::vector<TFloatPoint> crosses = CalibrationCrosses(210, 297);
  ASSERT_EQ(crosses.size(), 5u);
  EXPECT_EQ(crosses[0].X, 30);
  EXPECT_EQ(crosses[1].X, 180);
  EXPECT_EQ(crosses[1].Y, 267);
  for (int i = 0; i < page.ShapeCount(); ++i) {
    const TfsShape &s = *page.GetShape(i);
    EXPECT_GE(s.DocLeft(), -0.2f);
    EXPECT_LE(s.DocLeft() + s.DocWidth(), 210.2f);
    EXPECT_LE(s.DocTop() + s.DocHeight(), 297.2f);
  }
}

} // namespace
