#pragma once

#include "base/fsStream.h"
#include "designer/FMain.h"
#include "designer/uRecovery.h"
#include "designer/uSideFolder.h"
#include "persist/fsPlainXml.h"

#include <filesystem>
#include <functional>
#include <memory>

struct TTemplateRow;

// The keyring designer: two sides held as two document archives, the
// side tabs, a mid margin and a layout pattern on the print sheet.
class TFTLMain : public TFMain {
public:
  using TFMain::TFMain;
  ~TFTLMain() override;

  void Create() override;

  void BindTemplate(bool resetPrint) override;
  void EnableDesign(bool enabled) override;
  void BuildPrintSource(TXmlNode &node) override;
  void LoadPrintCell(TXmlNode &node, TfsPage &cellPage) override;
  void ApplyTemplateAlphas() override;
  bool ChoosePicture(TfsShape &bitmapShape) override;
  void OpenDocumentFile(const std::string &fileName) override;
  void SaveDocumentFile(const std::string &fileName) override;
  void BeginPrintGrid(int rows, int cols) override;
  void BeginPrintCell(int col, int row) override;
  float CellMidMargin() override;
  std::string CellSide() const override { return FCellSide == "B" ? "B" : "A"; }

  void LeftTabChanged(TLeftTab tab) override;
  // The Template tab's keyring controls.
  void MidMarginChanged(double margin);
  void LayoutPatternChanged(const std::string &pattern);
  void FlipSideChanged(bool ticked);
  // Opens a file with the given side (0 for A, 1 for B) in the design
  // document and binds it with the file's print settings.
  void OpenSide(const std::string &fileName, int side);
  // The recovery offer comes before the other start-up steps; a recovered
  // design takes the place of the file named on the command line.
  void Shown() override;
  void TimerFired(TDesignerTimer timer) override;
  // The side tabs changed to this side (0 for A, 1 for B): the shown side
  // goes back into its stream and the other one is loaded.
  void SwitchSide(int index);
  // "Copy A to B": the shown side becomes side B as it stands; side A keeps
  // what it had at its last save, and the design counts as changed.
  void CopySideAToB();
  // The paper type question before the first visit to the Print tab.
  void AskPaperType(TLeftTab tab);

  // ---- autosave and recovery (TL_recovery.cpp) --------------------------------
  // Changes that are in no file: the shown side is modified, or a side
  // switched away from was.
  bool HasUnsavedChanges() const override;
  // Writes the design, both sides, to this program's recovery file when it
  // has unsaved changes the file does not hold yet. Never raises: a failure
  // is shown in the status bar. The design itself is left as it was,
  // modified flag and undo steps included.
  void Autosave();
  // Offers, newest first, the recovery files of programs that did not end
  // normally; true when one was recovered (the others wait for the next
  // start). One that fails to open is reported with its error and kept.
  bool OfferRecovery();
  // Opens the entry's design as an unsaved design under its original file
  // name; its recovery file becomes this program's.
  void Recover(TRecoveryEntry &entry);
  const TRecoveryStore &Recovery() const { return *FRecovery; }

  // ---- templates from a table (TL_autogen.cpp) ---------------------------------
  // A template file was written for the table's line.
  std::function<void(TFTLMain &sender, int line, const std::string &fileName)>
      OnTemplateGenerated;
  // A template for every line of folder/templates.csv, written into
  // outFolder (folder/templates when empty), replacing files of the same
  // name; the number written. A failing line ends the run with its line
  // number in the message; the templates written before it stay. Either
  // way the design is left empty, showing the start-up panel.
  int AutoGenerateTemplates(const std::string &folder, const std::string &outFolder);
  // "Auto-generate Templates": asks for the table's folder and writes its
  // templates into the templates folder.
  void AutoGenTemplatesClicked();

  bool AskPaperTypePending() const { return FAskPaperType; }
  bool Precut() const { return FPrint.Precut; }
  bool FlipSide() const { return FFlipSide; }
  int SideIndex() const { return FSideIndex; }
  const std::string &LayoutPattern() const { return FLayoutPattern; }
  double MidMargin() const { return FMidMargin; }
  const TMemoryStream &SideA() const { return *FSideA; }
  const TMemoryStream &SideB() const { return *FSideB; }
  bool AutoGenerating() const { return FAutoGenerating; }
  // Where "sideA.tmp" and "sideB.tmp" are, private to this program.
  const TSideTempFolder &SideFolder() const { return FSideFolder; }

protected:
  void FillPageParams(TParamList &params) override;
  void RecoverFromFailedOpen() override;

private:
  void SetSideTab(int index);
  void CreateRecovery();
  // The design is saved or gone: so is its recovery file.
  void ForgetRecovery();
  // The whole file image of the design as it stands.
  std::string DesignImage();
  void LoadSide(TMemoryStream &side, const char *tempName);
  void GenerateTemplate(const TTemplateRow &row, const std::filesystem::path &tableFolder,
                        const std::filesystem::path &outFolder);
  // One side of a generated template: its outline mirrored or not, and the
  // message, when one is given, in place of the one it had.
  void SaveGeneratedSide(TMemoryStream &side, bool mirrored, const std::string &message);

  bool FAskPaperType = false;
  bool FAutoGenerating = false;
  std::unique_ptr<TMemoryStream> FSideA, FSideB, FCombined;
  TSideTempFolder FSideFolder;
  std::unique_ptr<TRecoveryStore> FRecovery;
  int FAutosaveTicks = 0;
  bool FUnsavedSides = false;
  // A hash of the image last autosaved, to skip writing it again.
  std::optional<size_t> FAutosaved;
  std::unique_ptr<TXmlNode> FSideANode, FSideBNode;
  std::string FPatternRest, FCellSide;
  int FMidCount = 0;
  int FCellRow = 0;
  int FSideIndex = 0;
  double FMidMargin = 0;
  bool FFlipSide = false;
  std::string FLayoutPattern;
};
