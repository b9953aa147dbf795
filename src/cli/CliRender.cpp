/*
 * Implements the render command, which turns one page of a design or template into a PNG, or some
 * or all pages into a PDF. ParseOptions checks the arguments and picks the format from OUT's
 * extension. RunRender loads the document through LoadCliDocument with the chosen side, then hands
 * it to RenderPng or RenderPdf, which turn the 1-based page number into a page index.
 * RenderPagePng is declared in the header and also takes an optional calibration.
 */
#include "cli/CliRender.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "cli/CliDoc.h"
#include "engine/fsBitmapPrinter.h"
#include "engine/fsDocument.h"
#include "engine/fsPrinting.h"
#include "persist/fsImageFormats.h"
#include "qtprint/fsQtPrinter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct TRenderOptions {
  std::string File;
  std::string Out;
  // 'A' or 'B' from --side, or 0 when no side was given.
  char Side = 0;
  int Page = 0; // 0: every page (PDF) or the first (PNG)
  double Dpi = 300;
  bool Pdf = false;
};

// ASCII-only lowercasing, so '.PDF' and '.Png' pass the extension checks below whatever the
// locale.
std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

TRenderOptions ParseOptions(const TCliArgs &args) {
  if (args.empty())
    throw ECliUsage{RenderUsage};
  TRenderOptions o;
  o.File = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &a = args[i];
    // An option in last place has no value and falls through to the usage error.
    const bool hasValue = i + 1 < args.size();
    if (a == "--side" && hasValue && (args[i + 1] == "A" || args[i + 1] == "B")) {
      o.Side = args[++i][0];
    } else if (a == "--page" && hasValue) {
      int32_t n = 0;
      if (!TryStrToInt(args[++i], n) || n < 1)
        throw ECliUsage{RenderUsage};
      o.Page = n;
    } else if (a == "--dpi" && hasValue) {
      int32_t n = 0;
      // Up to 2400 dpi: an A4 page is then 20000 x 28000 pixels.
      if (!TryStrToInt(args[++i], n) || n < 1 || n > 2400)
        throw ECliUsage{RenderUsage};
      o.Dpi = n;
    } else if (a == "-o" && hasValue) {
      o.Out = args[++i];
    } else {
      throw ECliUsage{RenderUsage};
    }
  }
  // An empty OUT has no extension, so -o is in effect required.
  const std::string ext = Lower(std::filesystem::path(o.Out).extension().string());
  if (ext != ".png" && ext != ".pdf")
    throw ECliUsage{RenderUsage};
  o.Pdf = ext == ".pdf";
  return o;
}

void RenderPng(TfsDocument &doc, const TRenderOptions &o, std::ostream &out) {
  // Page 0 means the first page: max(0, 1) - 1 gives index 0, and --page 3 gives index 2.
  TfsPage *page = doc.GetPage(std::max(o.Page, 1) - 1);
  if (!page)
    throw EfsError("The document has no page " + std::to_string(std::max(o.Page, 1)));
  RenderPagePng(*page, o.Out, o.Dpi, out);
}

void RenderPdf(TfsDocument &doc, const TRenderOptions &o, std::ostream &out) {
  std::vector<int> pages;
  if (o.Page > 0) {
    if (!doc.GetPage(o.Page - 1))
      throw EfsError("The document has no page " + std::to_string(o.Page));
    pages.push_back(o.Page - 1);
  } else {
    for (int i = 0; i < doc.PageCount(); ++i)
      pages.push_back(i);
  }
  // Only reached with a document of no pages, since a requested page was checked above.
  if (pages.empty())
    throw EfsError("The document has no page");
  WriteDocumentPdf(doc, pages, o.Out, o.Dpi, "tallisyn-cli");
  out << o.Out << ' ' << pages.size() << (pages.size() == 1 ? " page" : " pages") << '\n';
}

} // namespace

void RenderPagePng(TfsPage &pageRef, const std::string &file, double dpi, std::ostream &out,
                   const TfsCalibration &calibration) {
  TfsPage *page = &pageRef;
  page->EnsureLoaded();
  // Pixels per millimetre: 300 dpi gives 11.81, so a 210 x 297 mm page becomes lrint(2480.3) x
  // lrint(3507.9) = 2480 x 3508 pixels.
  const double dpm = dpi / 25.4;
  const int32_t w = static_cast<int32_t>(std::lrint(dpm * page->DocWidth()));
  const int32_t h = static_cast<int32_t>(std::lrint(dpm * page->DocHeight()));
  // A page of zero or negative size, or one that rounds below half a pixel, is refused before any
  // bitmap is made.
  if (w <= 0 || h <= 0)
    throw EfsError("The page has no size");
  TfsBitmapPrinter printer(w, h, static_cast<float>(dpm), ToColor32(page->PageColor()));
  // At the device's own density the bands are copied 1:1.
  TfsCalibratedPrinter calibrated(printer, calibration);
  PrintPage(*page, calibrated, Rect(0, 0, w, h), false, false, 0, 0);
  // Saved beside OUT and renamed over it.
  SaveBitmapToFile(file, printer.Sheet);
  out << file << ' ' << w << 'x' << h << '\n';
}

void RunRender(const TCliArgs &args, std::ostream &out) {
  const TRenderOptions o = ParseOptions(args);
  TfsDocument doc;
  LoadCliDocument(doc, o.File, o.Side);
  if (o.Pdf)
    RenderPdf(doc, o, out);
  else
    RenderPng(doc, o, out);
}

static TCliRegistrar RenderRegistrar({"render", RenderUsage, RunRender});
