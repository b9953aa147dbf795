// The print sheet: the grid of inserts on the paper, the cells left
// unprinted, the print settings and the multi-print page.

#include "designer/FMain.h"

#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsDocumentScopes.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsPlainXml.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Counted as the layout has always counted: in single precision, the
// quotient truncated, at least one.
int CellCount(float span, float pitch) {
  if (!(pitch > 0))
    return 1;
  const float n = std::trunc(span / pitch);
  if (!(n >= 1))
    return 1;
  return n > 10000 ? 10000 : static_cast<int>(n);
}

} // namespace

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

  FOLShapesFront = true;
  MoveOLToFront(false);

  TXmlNode node(nullptr, "Page");
  const bool modified = FDocument->Modified();
  BuildPrintSource(node);
  FDocument->SetModified(modified);

  const float pw = FDocument->PageWidth(), ph = FDocument->PageHeight();
  const float b = static_cast<float>(FTemplate.Margin);
  const bool portrait = FPrint.Portrait;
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
  const int countX = CellCount(sw - 2 * ox + ix + 2 * b - mx, pitchX);
  const int countY = CellCount(sh - 2 * oy + iy + 2 * b - my, pitchY);
  BeginPrintGrid(countY, countX);
  SetPrintGrid(countY, countX);

  FPrintCells.clear();
  for (int r = 0; r < countY; ++r)
    for (int c = 0; c < countX; ++c) {
      BeginPrintCell(c, r);
      TPrintCell cell;
      cell.Col = c;
      cell.Row = r;
      cell.GridRow = portrait ? r : countY - 1 - r;
      cell.Number = c + cell.GridRow * countX + 1;
      cell.Side = CellSide();
      cell.Printed = FPrintGrid[size_t(cell.GridRow)][size_t(c)] != "*";
      cell.Left = ox + float(c) * pitchX - b;
      const float t = CellMidMargin();
      if (portrait) {
        cell.Top = oy + float(r) * pitchY - t - b;
      } else {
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
    }
  FPrintRows = countY;
  FPrintCols = countX;
  sheet.Refresh();
  SetPreviewStale(false);
}

void TFMain::SetPreviewStale(bool stale) {
  FPreviewStale = stale;
  FWindow.SetControlEnabled("BRefresh", stale);
}

void TFMain::PrintCellClicked(int gridRow, int col) {
  if (gridRow < 0 || col < 0 || size_t(gridRow) >= FPrintGrid.size() ||
      size_t(col) >= FPrintGrid[size_t(gridRow)].size())
    return;
  std::string &cell = FPrintGrid[size_t(gridRow)][size_t(col)];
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
  if (!FUpdatingControls)
    SetPreviewStale(true);
}

void TFMain::RestoreOLOrder() {
  if (FOLShapesFront && Options && !Options->MoveOLShapesToFrontInDesignMode()) {
    TUpdateBracket update(*FDocument);
    while (FDocument->UndoCount() > 0)
      FDocument->Undo();
  }
  FOLShapesFront = false;
}

void TFMain::CopyPageSetup() {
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
  FWindow.SetControlEnabled("BCopyToMultiPrint", false);
  if (FPreviewStale)
    BuildPreview();
  CopyPageSetup();
  TfsPage &sheet = *FPrintPreview->CurrentPage();
  int copied = 0;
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
  if (FWindow.AskYesNoCancel("Do you want to undo the previous copy?") == maNo)
    return;
  FWindow.SetControlEnabled("BCopyToMultiPrint", false);
  for (int i = 0; i < FMultiPrintCopies.back(); ++i)
    FMultiprintPreview->Undo();
  FMultiPrintCopies.pop_back();
  FWindow.SetControlEnabled("BCopyToMultiPrint", !FMultiPrintCopies.empty());
}

void TFMain::PreviewPageChanged(TPreviewPage page) {
  if (!FTemplateLoaded)
    return;
  FShownPreview = page;
  if (page == ppSinglePrint) {
    EnableControls("PPrintLayout", true);
    FMultiPrintCaption = "copy to multi print page";
    FWindow.SetControlEnabled("BCopyToMultiPrint", true);
  } else {
    EnableControls("PPrintLayout", false);
    FWindow.SetControlEnabled("BPrint", true);
    FWindow.SetControlEnabled("BShowPrintingTips", true);
    FMultiPrintCaption = "undo copy";
    FWindow.SetControlEnabled("BCopyToMultiPrint", !FMultiPrintCopies.empty());
  }
  FWindow.SetControlText("BCopyToMultiPrint", FMultiPrintCaption);
}

void TFMain::MultiPrintButtonClicked() {
  if (FMultiPrintCaption.find("undo") != std::string::npos)
    UndoMultiPrintCopy();
  else
    CopyToMultiPrint();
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
