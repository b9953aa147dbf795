#include "designer/TL_main.h"

#include "base/fsAtomicFile.h"
#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/KeyringFile.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsBitmapResource.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsBitmapShape.h"

TFTLMain::~TFTLMain() = default;

void TFTLMain::Create() {
  TFMain::Create();
  FAskPaperType = true;
  SetSideTab(0);
  FSideA = std::make_unique<TMemoryStream>();
  FSideB = std::make_unique<TMemoryStream>();
  FCombined = std::make_unique<TMemoryStream>();
  FWindow.SetSideTabsVisible(false);
  FWindow.SetPreviewTabsVisible(FSpecialMode);
  FWindow.SetControlVisible(TControlId::BCopyToMultiPrint, FSpecialMode);
  // Template authors get the generator; nobody else sees the Template tab.
  FWindow.SetControlVisible(TControlId::BAutoGenTemplates, FExtraMode);
  CreateRecovery();
}

void TFTLMain::SetSideTab(int index) {
  FSideIndex = index;
  FWindow.SetSideTab(index);
}

void TFTLMain::BindTemplate(bool resetPrint) {
  TFMain::BindTemplate(resetPrint);
  {
    FBound = false;
    // A template without a mid margin cannot be laid out: the conversion
    // error ends the binding.
    FMidMargin = StrToFloat(FPageParams.Value("mid margin"));
    FWindow.SetControlValue(TControlId::SEMidMargin, FMidMargin);
    FLayoutPattern = FPageParams.Value("layout pattern");
    FWindow.SetControlText(TControlId::ELayoutPattern, FLayoutPattern);
    const bool sides = !FLayoutPattern.empty();
    FWindow.SetSideTabsVisible(sides);
    FWindow.SetControlVisible(TControlId::BCopyAToB, FSpecialMode && sides);
    if (FFlipSide)
      FlipSideChanged(false);
    FWindow.SetControlChecked(TControlId::CBFlipTemplate, false);
    FBound = true;
  }
}

void TFTLMain::RecoverFromFailedOpen() {
  TFMain::RecoverFromFailedOpen();
  FMidMargin = 0;
  FLayoutPattern.clear();
  FWindow.SetSideTabsVisible(false);
  FWindow.SetControlVisible(TControlId::BCopyAToB, false);
  SetSideTab(0);
  FSideA->Clear();
  FSideB->Clear();
}

void TFTLMain::FillPageParams(TParamList &params) {
  TFMain::FillPageParams(params);
  params.SetValue("mid margin", FloatToStr(FMidMargin));
  params.SetValue("layout pattern", FLayoutPattern);
}

void TFTLMain::MidMarginChanged(double margin) {
  FMidMargin = margin;
  SetPreviewStale(true);
}

void TFTLMain::LayoutPatternChanged(const std::string &pattern) {
  FLayoutPattern = pattern;
}

void TFTLMain::FlipSideChanged(bool ticked) {
  FFlipSide = ticked;
  for (TfsShape *s : {olImage, olMask})
    if (s)
      s->SetMirrored(ticked);
}

void TFTLMain::OpenSide(const std::string &fileName, int side) {
  OpenBracket(fileName);
  BindOrRecover([&] {
    if (side == 1) {
      FDocument->New();
      FSideIndex = 1;
      SetSideTab(1);
      LoadSide(*FSideB, "sideB.tmp");
    }
    BindTemplate(true);
  });
}

void TFTLMain::EnableDesign(bool enabled) {
  TFMain::EnableDesign(enabled);
  EnableControls(TControlId::GBTemplate, enabled);
}

void TFTLMain::LoadSide(TMemoryStream &side, const char *tempName) {
  const std::filesystem::path temp = FSideFolder.File(tempName);
  SaveFileAtomically(temp, side.Bytes());
  FDocument->LoadFromFile(temp.string());
}

namespace {

// A picture kept as a link to a file that is gone loads as an empty
// picture without a word from the engine; printing must not pass it by.
void CheckLinkedPictures(TfsShape &shape, const char *side) {
  if (auto *bitmap = dynamic_cast<TfsBitmapShape *>(&shape)) {
    TfsBitmapResource &image = bitmap->Image();
    if (image.Storage() == smExternal && !image.FileName().empty() && image.DataSize() == 0)
      throw EfsError(std::string("The picture \"") + image.FileName() + "\" of side " + side +
                     " cannot be found");
  }
  for (int i = 0; i < shape.ShapeCount(); ++i)
    CheckLinkedPictures(*shape.GetShape(i), side);
}

} // namespace

void TFTLMain::BuildPrintSource(TXmlNode &) {
  // Printing drives the document hard; the design is safe on the disk first.
  Autosave();
  FPatternRest.clear();
  // The controls' values go into the page first, as before a side switch:
  // binding the reloaded side reads the mid margin and the pattern back
  // from it.
  StoreTemplateParams();
  TMemoryStream &editing = FSideIndex == 0 ? *FSideA : *FSideB;
  editing.Clear();
  FDocument->SaveToStream(editing);

  struct TSide {
    TMemoryStream &Stream;
    const char *Temp;
    std::unique_ptr<TXmlNode> &Node;
  };
  // A side that cannot be read whole (a damaged archive, a picture that
  // is gone) stops the print with the engine's message: a sheet with a
  // shape missing must not reach the printer.
  std::string loadError;
  TfsDocument::TfsLoadErrorEvent reported = FDocument->OnLoadError;
  FDocument->OnLoadError = [&loadError](TfsDocument &, TfsShape *, const std::string &message) {
    if (loadError.empty())
      loadError = message;
  };
  const char *editingTemp = FSideIndex == 0 ? "sideA.tmp" : "sideB.tmp";
  try {
    for (TSide side :
         {TSide{*FSideA, "sideA.tmp", FSideANode}, TSide{*FSideB, "sideB.tmp", FSideBNode}}) {
      side.Node.reset();
      // A side never written (a template being made that was not saved
      // yet) prints as side A.
      if (side.Stream.Size() == 0)
        continue;
      FDocument->New();
      LoadSide(side.Stream, side.Temp);
      if (!loadError.empty())
        throw EfsError(loadError);
      if (TfsPage *page = FDocument->CurrentPage())
        CheckLinkedPictures(*page, side.Temp[4] == 'A' ? "A" : "B");
      BindTemplate(false);
      side.Node = std::make_unique<TXmlNode>(nullptr, "Page");
      // The outline objects print by paper type; they are set on the loaded
      // copy only, which is reloaded below.
      if (FPrint.Precut) {
        if (olImage)
          olImage->SetVisible(false);
        if (olMask)
          olMask->SetVisible(true);
        for (TfsShape *s : {olBorder, olOutline})
          if (s)
            s->SetMasterAlpha(0);
      } else {
        for (TfsShape *s : {olImage, olBorder, olOutline})
          if (s)
            s->SetMasterAlpha(255);
      }
      if (TfsPage *page = FDocument->CurrentPage())
        page->SaveToXml(*side.Node);
    }
  } catch (...) {
    FDocument->OnLoadError = reported;
    FSideANode.reset();
    FSideBNode.reset();
    // The side being edited comes back as it was saved above, so the tabs
    // stay usable.
    FDocument->New();
    LoadSide(editing, editingTemp);
    BindTemplate(false);
    throw;
  }
  FDocument->OnLoadError = reported;

  FDocument->New();
  LoadSide(editing, editingTemp);
  BindTemplate(false);
}

void TFTLMain::LoadPrintCell(TXmlNode &node, TfsPage &cellPage) {
  TXmlNode *source = FCellSide == "B" && FSideBNode ? FSideBNode.get() : FSideANode.get();
  cellPage.LoadFromXml(source ? source : &node);
}

void TFTLMain::ApplyTemplateAlphas() {
  if (olImage)
    olImage->SetMasterAlpha(127);
  if (olMask)
    olMask->SetMasterAlpha(255);
  if (olBorder)
    olBorder->SetMasterAlpha(137);
  if (olOutline)
    olOutline->SetMasterAlpha(137);
}

bool TFTLMain::ChoosePicture(TfsShape &bitmapShape) {
  // The generator loads its pictures itself.
  if (FAutoGenerating)
    return true;
  return TFMain::ChoosePicture(bitmapShape);
}

void TFTLMain::OpenDocumentFile(const std::string &fileName) {
  TFMain::OpenDocumentFile(fileName);
  ForgetRecovery();
  SetSideTab(0);
  FCombined->Clear();
  FCombined->LoadFromFile(fileName);
  TKeyringSides sides = SplitSides(FCombined->Bytes());
  FSideA->Clear();
  FSideB->Clear();
  FSideA->Bytes() = std::move(sides.SideA);
  FSideB->Bytes() = std::move(sides.SideB);
  FDocument->New();
  LoadSide(*FSideA, "sideA.tmp");
}

void TFTLMain::SaveDocumentFile(const std::string &fileName) {
  StoreTemplateParams();
  TMemoryStream &editing = FSideIndex == 0 ? *FSideA : *FSideB;
  // Until the file is on the disk the design is not saved: a failed save
  // keeps it modified and keeps its undo steps.
  const bool undoPastSave = FDocument->UndoPastSave();
  FDocument->SetUndoPastSave(true);
  try {
    editing.Clear();
    FDocument->SaveToStream(editing);
    FDocument->SetUndoPastSave(undoPastSave);
    // A template made here has never had a second side: it starts as a
    // copy of the first, so that the file holds two documents that both
    // open.
    TMemoryStream &other = FSideIndex == 0 ? *FSideB : *FSideA;
    if (other.Bytes().empty())
      other.Bytes() = editing.Bytes();
    FCombined->Clear();
    FCombined->Bytes() = JoinSides(FSideA->Bytes(), FSideB->Bytes());
    SaveFileAtomically(fileName, FCombined->Bytes());
  } catch (...) {
    FDocument->SetUndoPastSave(undoPastSave);
    FDocument->SetModified(true);
    throw;
  }
  if (!undoPastSave)
    FDocument->ClearUndo();
  ForgetRecovery();
}

void TFTLMain::BeginPrintGrid(int rows, int cols) {
  FMidCount = FPrint.Portrait ? cols : rows;
}

void TFTLMain::BeginPrintCell(int, int row) {
  FCellRow = row + 1;
  if (FPatternRest.empty())
    FPatternRest = FLayoutPattern;
  FCellSide = FPatternRest.substr(0, 1);
  if (!FPatternRest.empty())
    FPatternRest.erase(0, 1);
}

float TFTLMain::CellMidMargin() {
  if (FMidCount / 2 < FCellRow)
    return 0;
  return static_cast<float>(FMidMargin);
}

void TFTLMain::AskPaperType(TLeftTab tab) {
  if (!(FAskPaperType && FTemplateLoaded))
    return;
  FAskPaperType = false;
  if (tab != ltPrint)
    return;
  PrecutChanged(FWindow.ShowPaperTypeDialog());
  FWindow.SetControlVisible(TControlId::BShowPrintingTips, FPrint.Precut);
  if (FPrint.Precut)
    FWindow.ShowPrintingTipsDialog();
}

void TFTLMain::LeftTabChanged(TLeftTab tab) {
  AskPaperType(tab);
  TFMain::LeftTabChanged(tab);
}

void TFTLMain::SwitchSide(int index) {
  if (index == FSideIndex)
    return;
  // Writing the parameters back is no change of the user's.
  const bool modified = FDocument->Modified();
  StoreTemplateParams();
  FUnsavedSides = FUnsavedSides || modified;
  const int leavingIndex = FSideIndex;
  TMemoryStream &leaving = leavingIndex == 0 ? *FSideA : *FSideB;
  leaving.Clear();
  FDocument->SaveToStream(leaving);
  // A side that does not load or bind must not cost the user the side
  // they were working on: it is loaded again and the error shown.
  try {
    FDocument->New();
    FSideIndex = index;
    LoadSide(index == 0 ? *FSideA : *FSideB, index == 0 ? "sideA.tmp" : "sideB.tmp");
    FWindow.ShowRightPage(rpDesignView);
    BindTemplate(false);
    // Emptying the document reset its view: the side is fitted as an
    // opened file is, scroll range and rulers with it.
    FDocument->FitPage();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    FSideIndex = leavingIndex;
    SetSideTab(leavingIndex);
    BindOrRecover([&] {
      FDocument->New();
      LoadSide(leaving, leavingIndex == 0 ? "sideA.tmp" : "sideB.tmp");
      BindTemplate(false);
    });
    std::rethrow_exception(error);
  }
}

void TFTLMain::CopySideAToB() {
  StoreTemplateParams();
  FSideB->Clear();
  FDocument->SaveToStream(*FSideB);
  // Only the label changes: the document already shows what side B now is.
  SetSideTab(1);
  FDocument->SetModified(true);
}
