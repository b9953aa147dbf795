/*
 * Implements the "print" command. It opens a design in a headless designer, applies print settings
 * from the command line over those stored in the file, and builds the print preview. It then
 * either reports the cell layout as text or JSON, or writes the sheet to a PDF or PNG file. With
 * --calibration-sheet it skips the designer and writes a calibration page instead. Parse does all
 * validation up front, so RunPrint only applies the options in a fixed order: settings, preview,
 * skipped cells, preview again, output.
 */
#include "cli/CliPrint.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "cli/CliDesigner.h"
#include "cli/CliJson.h"
#include "cli/CliRender.h"
#include "designer/PrintCalibration.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "qtprint/fsQtPrinter.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TPrintOptions {
  std::string File;
  // An unset optional leaves the file's own setting unchanged.
  std::optional<std::pair<double, double>> Paper, Outer, Inner;
  std::optional<bool> Portrait, Precut;
  std::optional<double> Mid;
  std::optional<std::string> Pattern;
  std::vector<int> Skip;
  bool Layout = false;
  bool Json = false;
  std::string Out;
  std::optional<double> Dpi;
  bool Marks = false;
  bool CalibrationSheet = false;
  // The printer correction from --offset and --scale, passed to the writers for designs and
  // calibration sheets alike.
  TPrinterCalibration Calibration;
};

// Text that is not a number, or lies outside lo..hi (both ends included), is a usage error rather
// than a conversion error.
double ArgNumber(const std::string &text, double lo, double hi) {
  double v = 0;
  if (!TryStrToFloat(text, v) || v < lo || v > hi)
    throw ECliUsage{PrintUsage};
  return v;
}

// Reads comma-separated 1-based cell numbers: "1,3,4" gives 1, 3 and 4. An empty part as in
// "1,,3", a "$" hexadecimal part, or a number below 1 is a usage error.
std::vector<int> CellNumbers(const std::string &text) {
  std::vector<int> out;
  size_t at = 0;
  // The <= lets a trailing comma produce one more empty part, which is then refused.
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string part =
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    int32_t n = 0;
    if (part.empty() || part[0] == '$' || !TryStrToInt(part, n) || n < 1)
      throw ECliUsage{PrintUsage};
    out.push_back(n);
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  return out;
}

TPrintOptions Parse(const TCliArgs &args) {
  if (args.empty())
    throw ECliUsage{PrintUsage};
  TPrintOptions o;
  // A calibration sheet needs no file.
  o.CalibrationSheet = args[0] == "--calibration-sheet";
  if (!o.CalibrationSheet)
    o.File = args[0];
  // need(i, n) requires n values after the flag at index i.
  auto need = [&](size_t i, size_t n) {
    if (i + n >= args.size())
      throw ECliUsage{PrintUsage};
  };
  // Options start after args[0], which holds the file or the calibration flag.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--paper") {
      need(i, 2);
      o.Paper = {{ArgNumber(args[i + 1], 1, 5000), ArgNumber(args[i + 2], 1, 5000)}};
      i += 2;
    } else if (a == "--outer" || a == "--inner") {
      need(i, 2);
      auto v = std::pair<double, double>(ArgNumber(args[i + 1], 0, 1000),
                                         ArgNumber(args[i + 2], 0, 1000));
      (a == "--outer" ? o.Outer : o.Inner) = v;
      i += 2;
    } else if (a == "--landscape" || a == "--portrait") {
      // The last of --landscape and --portrait wins, and the same holds for --uncut and --precut.
      o.Portrait = a == "--portrait";
    } else if (a == "--uncut" || a == "--precut") {
      o.Precut = a == "--precut";
    } else if (a == "--mid") {
      need(i, 1);
      o.Mid = ArgNumber(args[++i], 0, 1000);
    } else if (a == "--pattern") {
      need(i, 1);
      o.Pattern = args[++i];
      for (char c : *o.Pattern)
        if (c != 'A' && c != 'B')
          throw ECliUsage{PrintUsage};
    } else if (a == "--skip") {
      need(i, 1);
      // Several --skip flags add up, and duplicates are kept.
      for (int n : CellNumbers(args[++i]))
        o.Skip.push_back(n);
    } else if (a == "--marks") {
      o.Marks = true;
    } else if (a == "--offset") {
      need(i, 2);
      const double m = TPrinterCalibration::MaxOffset;
      o.Calibration.OffsetX = ArgNumber(args[i + 1], -m, m);
      o.Calibration.OffsetY = ArgNumber(args[i + 2], -m, m);
      i += 2;
    } else if (a == "--scale") {
      need(i, 2);
      const double lo = TPrinterCalibration::MinScale, hi = TPrinterCalibration::MaxScale;
      o.Calibration.ScaleX = ArgNumber(args[i + 1], lo, hi);
      o.Calibration.ScaleY = ArgNumber(args[i + 2], lo, hi);
      i += 2;
    } else if (a == "--layout") {
      o.Layout = true;
    } else if (a == "--json") {
      o.Json = true;
    } else if (a == "-o") {
      need(i, 1);
      o.Out = args[++i];
    } else if (a == "--dpi") {
      need(i, 1);
      int32_t n = 0;
      if (!TryStrToInt(args[++i], n) || n < 1 || n > 2400)
        throw ECliUsage{PrintUsage};
      o.Dpi = n;
    } else {
      throw ECliUsage{PrintUsage};
    }
  }
  // Either the layout or a file, not both.
  if (o.Layout == !o.Out.empty() || (o.Json && !o.Layout))
    throw ECliUsage{PrintUsage};
  // The calibration sheet takes the paper and the correction only.
  if (o.CalibrationSheet && (o.Layout || o.Outer || o.Inner || o.Portrait || o.Precut || o.Mid ||
                             o.Pattern || !o.Skip.empty() || o.Marks))
    throw ECliUsage{PrintUsage};
  // The output format comes from the extension in any case, so "SHEET.PDF" counts as PDF.
  if (!o.Out.empty()) {
    std::string ext = fs::path(o.Out).extension().string();
    for (char &c : ext)
      c = LowerAscii(c);
    if (ext != ".pdf" && ext != ".png")
      throw ECliUsage{PrintUsage};
  }
  return o;
}

void PrintLayoutJson(const TFTLMain &d, std::ostream &out) {
  const TFMain::TPrintControls &p = d.PrintControls();
  // The paper size is cast to float so it prints through the same shortest-form writer as the cell
  // positions.
  out << "{\"paper\": [" << JsonNumber(float(p.PaperWidth)) << ", "
      << JsonNumber(float(p.PaperHeight)) << "], \"rows\": " << d.PrintRows()
      << ", \"cols\": " << d.PrintCols() << ", \"cells\": [";
  bool first = true;
  for (const TFMain::TPrintCell &c : d.PrintCells()) {
    out << (first ? "" : ", ") << "{\"number\": " << c.Number << ", \"col\": " << c.Col
        << ", \"row\": " << c.Row << ", \"side\": " << JsonString(c.Side)
        << ", \"printed\": " << (c.Printed ? "true" : "false")
        << ", \"left\": " << JsonNumber(c.Left) << ", \"top\": " << JsonNumber(c.Top)
        << ", \"angle\": " << JsonNumber(c.Angle) << "}";
    first = false;
  }
  out << "]}\n";
}

void PrintLayoutText(const TFTLMain &d, std::ostream &out) {
  const TFMain::TPrintControls &p = d.PrintControls();
  out << "paper " << Number(float(p.PaperWidth)) << " x " << Number(float(p.PaperHeight)) << " mm, "
      << (p.Portrait ? "portrait" : "landscape") << ", " << (p.Precut ? "pre-cut" : "uncut")
      << '\n';
  out << "grid " << d.PrintRows() << " rows x " << d.PrintCols() << " columns\n";
  // A cell that is not printed is marked "skipped", and a cell with any non-zero angle is reported
  // as turned 90.
  for (const TFMain::TPrintCell &c : d.PrintCells())
    out << "cell " << c.Number << " side " << c.Side << (c.Printed ? "" : " skipped") << " at "
        << Number(c.Left) << ", " << Number(c.Top) << " mm" << (c.Angle != 0 ? ", turned 90" : "")
        << '\n';
}

// The sheet's current page to OUT as the printer would get it: one code
// path with the window's export (WriteDocumentPdf) for PDF.
void WriteSheet(TfsDocument &sheet, const TPrintOptions &o, std::ostream &out) {
  std::string ext = fs::path(o.Out).extension().string();
  for (char &c : ext)
    c = LowerAscii(c);
  // The same calibration goes to the PDF writer and the PNG renderer.
  const TfsCalibration calibration = o.Calibration.Engine();
  if (ext == ".pdf") {
    // As a photo printer gets it: the sheet in one picture at its
    // resolution, stored without loss.
    WriteDocumentPdf(sheet, {sheet.CurrentPageIndex()}, o.Out, o.Dpi.value_or(600), "tallisyn-cli",
                     calibration);
    out << o.Out << " 1 page\n";
  } else {
    // PNG defaults to 300 dpi, against 600 for PDF.
    RenderPagePng(*sheet.CurrentPage(), o.Out, o.Dpi.value_or(300), out, calibration);
  }
}

void RunCalibrationSheet(const TPrintOptions &o, std::ostream &out) {
  TfsDocument doc;
  // A sheet is drawn only on an existing page, so one is added when the document has none.
  if (doc.PageCount() == 0)
    doc.AddPage();
  // Without --paper the sheet is drawn for 210 x 297 mm.
  BuildCalibrationSheet(*doc.CurrentPage(), o.Paper ? float(o.Paper->first) : 210.f,
                        o.Paper ? float(o.Paper->second) : 297.f);
  WriteSheet(doc, o, out);
}

} // namespace

void RunPrint(const TCliArgs &args, std::ostream &out) {
  const TPrintOptions o = Parse(args);
  if (o.CalibrationSheet) {
    RunCalibrationSheet(o, out);
    return;
  }
  std::error_code ec;
  // Checked here so that a missing file gets a plain message before the headless designer and its
  // scratch folder are created.
  if (!fs::is_regular_file(o.File, ec))
    throw EfsError("Cannot find file \"" + o.File + "\"");
  // false: the designer starts without the "extra" argument.
  THeadlessDesigner h(false);
  TFTLMain &d = h.Designer;
  d.OpenSide(o.File, 0);
  // The file's print settings, then what the command line says.
  if (o.Paper) {
    d.PrintSettingChanged(TFMain::psPaperWidth, o.Paper->first);
    d.PrintSettingChanged(TFMain::psPaperHeight, o.Paper->second);
  }
  if (o.Outer) {
    d.PrintSettingChanged(TFMain::psOuterX, o.Outer->first);
    d.PrintSettingChanged(TFMain::psOuterY, o.Outer->second);
  }
  if (o.Inner) {
    d.PrintSettingChanged(TFMain::psInnerX, o.Inner->first);
    d.PrintSettingChanged(TFMain::psInnerY, o.Inner->second);
  }
  if (o.Portrait)
    d.PortraitChanged(*o.Portrait);
  if (o.Precut)
    d.PrecutChanged(*o.Precut);
  if (o.Mid)
    d.MidMarginChanged(*o.Mid);
  if (o.Pattern)
    d.LayoutPatternChanged(*o.Pattern);
  if (o.Marks)
    d.CropMarksChanged(true);
  // The preview must be built before skipping, because the cells and their numbers come from it.
  d.BuildPreview();
  for (int n : o.Skip) {
    const TFMain::TPrintCell *cell = nullptr;
    for (const TFMain::TPrintCell &c : d.PrintCells())
      if (c.Number == n)
        cell = &c;
    if (!cell)
      throw EfsError("The sheet has no cell " + std::to_string(n) + " (it has " +
                     std::to_string(d.PrintCells().size()) + ")");
    // Cells are found by the number the layout shows and clicked by grid row and column. Only
    // printed cells are clicked, so a cell named twice is skipped once, not turned back on.
    if (cell->Printed)
      d.PrintCellClicked(cell->GridRow, cell->Col);
  }
  // Rebuilt so that the layout report and the written sheet reflect the skipped cells.
  if (!o.Skip.empty())
    d.BuildPreview();

  if (o.Layout) {
    if (o.Json)
      PrintLayoutJson(d, out);
    else
      PrintLayoutText(d, out);
    return;
  }
  // The preview document is the sheet that gets written.
  WriteSheet(d.PrintPreview(), o, out);
}

static TCliRegistrar PrintRegistrar({"print", PrintUsage, RunPrint});
