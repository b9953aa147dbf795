// The print sheet: the grid of inserts on the paper, the cells left
// unprinted, the print settings and the multi-print page.

#include "designer/FMain.h"

#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsDocumentScopes.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace {

// Counted as the layout has always counted: in single precision, the
// quotient truncated, at least one.
int CellCount(float span, float pitch) {
  // A zero, negative or NaN pitch gives one cell instead of a division; the negated test also
  // catches NaN.
  if (!(pitch > 0))
    return 1;
  // E.g. span 285, pitch 102: 285 / 102 = 2.79, truncated to 2 cells.
  const float n = std::trunc(span / pitch);
  if (!(n >= 1))
    return 1;
  // Capped at 10000 so the cast to int cannot overflow.
  return n > 10000 ? 10000 : static_cast<int>(n);
}

// Crop marks, mm: their width, their distance from the bleed, their longest
// length and the shortest worth printing.
constexpr float MarkWidth = 0.25f, MarkGap = 1, MarkLength = 4, MarkShortest = 1;

// Each mark is a black filled rectangle with no outline, added directly onto the sheet page.
void AddMark(TfsPage &sheet, float left, float top, float width, float height) {
  auto mark = std::make_unique<TfsRectangleShape>();
  mark->SetUseOutline(false);
  mark->SetUseFill(true);
  mark->SetFillColor(0x000000);
  mark->SetBounds(left, top, width, height);
  sheet.AddShape(std::move(mark));
}

// The template areas (sheet mm) of the printed cells.
struct TArea {
  float Left, Top, Right, Bottom;
};

// For each column edge a mark in the top and the bottom margin, for each
// row edge one in the left and the right margin, clear of the bleed.
void AddCropMarks(TfsPage &sheet, const std::vector<TArea> &areas, float bleed) {
  if (areas.empty())
    return;
  // The sets merge edges shared by neighbouring cells, so a shared edge gets one mark rather than
  // two; the loop also finds the outer bounds of all areas.
  std::set<float> xs, ys;
  float top = areas[0].Top, bottom = areas[0].Bottom, left = areas[0].Left, right = areas[0].Right;
  for (const TArea &a : areas) {
    xs.insert(a.Left);
    xs.insert(a.Right);
    ys.insert(a.Top);
    ys.insert(a.Bottom);
    top = std::min(top, a.Top);
    bottom = std::max(bottom, a.Bottom);
    left = std::min(left, a.Left);
    right = std::max(right, a.Right);
  }
  const float w = sheet.DocWidth(), h = sheet.DocHeight(), half = MarkWidth / 2;
  // [from, to) along an axis between the paper's edge and the bleed.
  auto span = [](float from, float to) { return std::pair(std::max(from, to - MarkLength), to); };
  const auto [t0, t1] = span(0, top - bleed - MarkGap);
  // The bottom and right spans start beyond the bleed and gap, and are clipped at the paper's
  // height or width.
  const float b0 = bottom + bleed + MarkGap, b1 = std::min(h, b0 + MarkLength);
  const auto [l0, l1] = span(0, left - bleed - MarkGap);
  const float r0 = right + bleed + MarkGap, r1 = std::min(w, r0 + MarkLength);
  for (const float x : xs) {
    // A span shorter than MarkShortest prints no mark on that side, as when the margin is too
    // narrow.
    if (t1 - t0 >= MarkShortest)
      AddMark(sheet, x - half, t0, MarkWidth, t1 - t0);
    if (b1 - b0 >= MarkShortest)
      AddMark(sheet, x - half, b0, MarkWidth, b1 - b0);
  }
  for (const float y : ys) {
    if (l1 - l0 >= MarkShortest)
      AddMark(sheet, l0, y - half, l1 - l0, MarkWidth);
    if (r1 - r0 >= MarkShortest)
      AddMark(sheet, r0, y - half, r1 - r0, MarkWidth);
  }
}

} // namespace

// Builds the single-print sheet: a paper-sized page on FPrintPreview that holds one copy of the
// design per printed cell. It does nothing until a template is loaded.
void TFMain::BuildPreview() {
  if (!FTemplateLoaded)
    return;
  TfsDocument &preview = *FPrintPreview;
  if (preview.PageCount() == 0)
    preview.AddPage();
  TfsPage &sheet = *preview.CurrentPage();
  sheet.ClearShapes();
  sheet.SetDocWidth(static_cast<float>(FPrint.PaperWidth));
  sheet.SetDocHeight(static_cast<float>(FPrint.PaperHeight));
  preview.FitPage();

  // With FOLShapesFront set, MoveOLToFront moves the outline objects even when the design-mode
  // option is off. It records the moves on a fresh undo list that RestoreOLOrder can undo.
  FOLShapesFront = true;
  MoveOLToFront(false);

  // Until the sheet is whole it is empty and stale: a failure below leaves
  // nothing half-built that Print could send.
  FPrintCells.clear();
  SetPreviewStale(true);
  TXmlNode node(nullptr, "Page");
  // Building the print source may touch the design, so the modified flag is restored on both paths
  // and a preview does not count as a change.
  const bool modified = FDocument->Modified();
  try {
    BuildPrintSource(node);
  } catch (...) {
    FDocument->SetModified(modified);
    sheet.Refresh();
    throw;
  }
  FDocument->SetModified(modified);
  try {
    LayOutCells(node);
  } catch (...) {
    // A failed layout leaves an empty sheet and no cells, and the preview stays stale.
    sheet.ClearShapes();
    FPrintCells.clear();
    sheet.Refresh();
    throw;
  }
  sheet.Refresh();
  SetPreviewStale(false);
}

void TFMain::LayOutCells(TXmlNode &node) {
  TfsPage &sheet = *FPrintPreview->CurrentPage();

  const float pw = FDocument->PageWidth(), ph = FDocument->PageHeight();
  const float b = static_cast<float>(FTemplate.Margin);
  const bool portrait = FPrint.Portrait;
  // The cell is the page with its bleed trimmed from both sides; in landscape the page's width and
  // height trade places.
  const float cw = portrait ? pw - 2 * b : ph - 2 * b;
  const float ch = portrait ? ph - 2 * b : pw - 2 * b;
  const float ox = static_cast<float>(FPrint.OuterX), oy = static_cast<float>(FPrint.OuterY);
  const float ix = static_cast<float>(FPrint.InnerX), iy = static_cast<float>(FPrint.InnerY);
  const float sw = static_cast<float>(FPrint.PaperWidth);
  const float sh = static_cast<float>(FPrint.PaperHeight);
  sheet.SetMarginLeft(ox);
  sheet.SetMarginRight(ox);
  sheet.SetMarginTop(oy);
  sheet.SetMarginBottom(oy);

  BeginPrintGrid(INT_MAX, INT_MAX);
  const float pitchX = cw + ix, pitchY = ch + iy;
  const float mx = portrait ? CellMidMargin() : 0;
  const float my = portrait ? 0 : CellMidMargin();
  // One inner gap is added back because the last cell needs none, and 2b because the outer bleeds
  // may run into the outer margin. E.g. paper 297, outer 10, inner 2, bleed 3, cw 100, mx 0: span
  // = 297 - 20 + 2 + 6 = 285, pitch 102, giving 2 columns.
  const int countX = CellCount(sw - 2 * ox + ix + 2 * b - mx, pitchX);
  const int countY = CellCount(sh - 2 * oy + iy + 2 * b - my, pitchY);
  BeginPrintGrid(countY, countX);
  SetPrintGrid(countY, countX);

  FPrintCells.clear();
  // Cells of one side are copies of one page: they share one cache, so
  // each side renders once at the printer's resolution.
  TfsPage *first[2] = {nullptr, nullptr};
  std::vector<TArea> areas;
  for (int r = 0; r < countY; ++r)
    for (int c = 0; c < countX; ++c) {
      BeginPrintCell(c, r);
      TPrintCell cell;
      cell.Col = c;
      cell.Row = r;
      // In landscape, grid rows count from the bottom, so GridRow indexes FPrintGrid in reverse
      // and Number follows the grid's order.
      cell.GridRow = portrait ? r : countY - 1 - r;
      cell.Number = c + cell.GridRow * countX + 1;
      cell.Side = CellSide();
      // "*" in the grid marks a cell left unprinted. The cell still gets a TPrintCell, so
      // FPrintCells covers the whole grid.
      cell.Printed = FPrintGrid[size_t(cell.GridRow)][size_t(c)] != "*";
      cell.Left = ox + float(c) * pitchX - b;
      const float t = CellMidMargin();
      if (portrait) {
        cell.Top = oy + float(r) * pitchY - t - b;
      } else {
        // E.g. countY 2, r 1, pitchY 102, iy 2, oy 10, b 3, t 0: 10 + 1 * 102 - 2 + 6 + 0 - 3 =
        // 113.
        cell.Top = oy + float(countY - r) * pitchY - iy + 2 * b + t - b;
        cell.Angle = 90;
      }
      FPrintCells.push_back(cell);
      if (!cell.Printed)
        continue;
      auto page = std::make_unique<TfsPage>();
      page->SetForceCache(true);
      LoadPrintCell(node, *page);
      page->SetDocLeft(cell.Left);
      page->SetDocTop(cell.Top);
      if (!portrait)
        page->SetDocAngle(90);
      TfsPage *added = page.get();
      sheet.AddShape(std::move(page));
      added->SetMarginLeft(0);
      added->SetMarginTop(0);
      added->SetMarginRight(0);
      added->SetMarginBottom(0);
      // first[1] holds the first page of side "B" and first[0] the first page of any other side;
      // each later page of that side shares its cache.
      TfsPage *&same = first[cell.Side == "B" ? 1 : 0];
      if (same)
        added->ShareCacheWith(*same);
      else
        same = added;
      // The areas are the trimmed cells in sheet mm, used for the crop marks. In landscape the
      // turned page reaches upward from Top, so its area runs from Top - pw + b to Top - b.
      if (portrait)
        areas.push_back({cell.Left + b, cell.Top + b, cell.Left + b + cw, cell.Top + b + ch});
      else
        areas.push_back({cell.Left + b, cell.Top - pw + b, cell.Left + b + cw, cell.Top - b});
    }
  FPrintRows = countY;
  FPrintCols = countX;
  if (FPrint.CropMarks && !FPrint.Precut)
    AddCropMarks(sheet, areas, b);
}

// The Refresh button is enabled exactly while the preview is stale.
void TFMain::SetPreviewStale(bool stale) {
  FPreviewStale = stale;
  FWindow.SetControlEnabled(TControlId::BRefresh, stale);
}

void TFMain::PrintCellClicked(int gridRow, int col) {
  if (gridRow < 0 || col < 0 || size_t(gridRow) >= FPrintGrid.size() ||
      size_t(col) >= FPrintGrid[size_t(gridRow)].size())
    return;
  std::string &cell = FPrintGrid[size_t(gridRow)][size_t(col)];
  // Toggles between printed (empty) and unprinted ("*").
  cell = cell == "*" ? "" : "*";
  FWindow.ShowPrintGrid(FPrintGrid);
  SetPreviewStale(true);
}

void TFMain::SelectAllCells(bool printed) {
  for (auto &row : FPrintGrid)
    for (auto &cell : row)
      cell = printed ? "" : "*";
  FWindow.ShowPrintGrid(FPrintGrid);
  SetPreviewStale(true);
}

void TFMain::PrintSettingChanged(TPrintSetting setting, double value) {
  switch (setting) {
  case psPaperWidth:
    FPrint.PaperWidth = value;
    break;
  case psPaperHeight:
    FPrint.PaperHeight = value;
    break;
  case psOuterX:
    FPrint.OuterX = value;
    break;
  case psOuterY:
    FPrint.OuterY = value;
    break;
  case psInnerX:
    FPrint.InnerX = value;
    break;
  case psInnerY:
    FPrint.InnerY = value;
    break;
  }
  // Values that the code itself pushes into the controls do not make the preview stale.
  if (!FUpdatingControls)
    SetPreviewStale(true);
}

void TFMain::RestoreOLOrder() {
  // Undoes every step on the undo list, which MoveOLToFront cleared and began when FOLShapesFront
  // was set. The option keeping outline shapes in front skips this.
  if (FOLShapesFront && Options && !Options->MoveOLShapesToFrontInDesignMode()) {
    TUpdateBracket update(*FDocument);
    while (FDocument->UndoCount() > 0)
      FDocument->Undo();
  }
  FOLShapesFront = false;
}

void TFMain::CopyPageSetup() {
  // Makes the multi-print page match the single sheet's size and margins, adding a page first if
  // there is none.
  TfsPage *from = FPrintPreview->CurrentPage();
  if (FMultiprintPreview->PageCount() == 0)
    FMultiprintPreview->AddPage();
  TfsPage *to = FMultiprintPreview->CurrentPage();
  if (!from || !to)
    return;
  to->SetDocWidth(from->DocWidth());
  to->SetDocHeight(from->DocHeight());
  to->SetMarginLeft(from->MarginLeft());
  to->SetMarginTop(from->MarginTop());
  to->SetMarginRight(from->MarginRight());
  to->SetMarginBottom(from->MarginBottom());
}

void TFMain::CopyToMultiPrint() {
  if (!FTemplateLoaded)
    return;
  FWindow.SetControlEnabled(TControlId::BCopyToMultiPrint, false);
  if (FPreviewStale)
    BuildPreview();
  CopyPageSetup();
  TfsPage &sheet = *FPrintPreview->CurrentPage();
  int copied = 0;
  // Each shape is copied through XML. The count is pushed so that UndoMultiPrintCopy calls Undo
  // once per added shape.
  for (int i = 0; i < sheet.ShapeCount(); ++i) {
    TXmlNode node(nullptr, "Shape");
    sheet.GetShape(i)->SaveToXml(node);
    auto shape = std::make_unique<TfsShape>();
    shape->LoadFromXml(&node);
    FMultiprintPreview->AddShape(std::move(shape));
    ++copied;
  }
  FMultiPrintCopies.push_back(copied);
  FWindow.ShowPreviewPage(ppMultiPrint);
  PreviewPageChanged(ppMultiPrint);
}

void TFMain::UndoMultiPrintCopy() {
  if (FMultiPrintCopies.empty())
    return;
  // Only maNo keeps the copy; any other answer goes on to undo.
  if (FWindow.AskYesNoCancel("Do you want to undo the previous copy?") == maNo)
    return;
  FWindow.SetControlEnabled(TControlId::BCopyToMultiPrint, false);
  for (int i = 0; i < FMultiPrintCopies.back(); ++i)
    FMultiprintPreview->Undo();
  FMultiPrintCopies.pop_back();
  // The button stays enabled only while another copy is left to undo.
  FWindow.SetControlEnabled(TControlId::BCopyToMultiPrint, !FMultiPrintCopies.empty());
}

void TFMain::PreviewPageChanged(TPreviewPage page) {
  if (!FTemplateLoaded)
    return;
  FShownPreview = page;
  if (page == ppSinglePrint) {
    EnableControls(TControlId::PPrintLayout, true);
    FMultiPrintCaption = "copy to multi print page";
    FWindow.SetControlEnabled(TControlId::BCopyToMultiPrint, true);
  } else {
    EnableControls(TControlId::PPrintLayout, false);
    FWindow.SetControlEnabled(TControlId::BPrint, true);
    FWindow.SetControlEnabled(TControlId::BShowPrintingTips, true);
    FMultiPrintCaption = "undo copy";
    FWindow.SetControlEnabled(TControlId::BCopyToMultiPrint, !FMultiPrintCopies.empty());
  }
  FWindow.SetControlText(TControlId::BCopyToMultiPrint, FMultiPrintCaption);
}

void TFMain::MultiPrintButtonClicked() {
  // The button's role is read from its caption, which PreviewPageChanged sets.
  if (FMultiPrintCaption.find("undo") != std::string::npos)
    UndoMultiPrintCopy();
  else
    CopyToMultiPrint();
}

void TFMain::CropMarksChanged(bool on) {
  FPrint.CropMarks = on;
  if (!FUpdatingControls)
    SetPreviewStale(true);
}

bool TFMain::ExportSheetPdf() {
  if (!FTemplateLoaded)
    return false;
  // A stale or never-built sheet is rebuilt first, and the multi-print page setup is copied again
  // with it.
  if (FPreviewStale || FPrintCells.empty()) {
    BuildPreview();
    CopyPageSetup();
  }
  TFileDialogSpec spec;
  spec.Title = "Export Sheet as PDF";
  spec.Filter = "PDF files (*.pdf)|*.pdf";
  spec.DefaultExt = "pdf";
  spec.InitialDir = Options ? Options->SaveDesignFolder() : FAppFolder;
  spec.FileName = "sheet.pdf";
  spec.OverwritePrompt = true;
  const std::optional<std::string> name = FWindow.SaveFileDialog(spec);
  if (!name)
    return false;
  const TPrinterCalibration calibration =
      Options ? Options->PrinterCalibration(Options->LastPrinter()) : TPrinterCalibration{};
  // Exports whichever preview page is shown.
  TfsDocument &source = FShownPreview == ppSinglePrint ? *FPrintPreview : *FMultiprintPreview;
  FWindow.WriteSheetPdf(source, *name, calibration);
  ShowStatusMessage("Sheet exported to " + *name);
  return true;
}

bool TFMain::PrintSheet() {
  if (!FTemplateLoaded)
    return false;
  if (FPreviewStale || FPrintCells.empty()) {
    BuildPreview();
    CopyPageSetup();
  }
  TfsDocument &source = FShownPreview == ppSinglePrint ? *FPrintPreview : *FMultiprintPreview;
  if (!FWindow.PrintDocument(source))
    return false;
  FWindow.ShowLeftTab(ltDesign);
  FWindow.ShowRightPage(rpDesignView);
  return true;
}
