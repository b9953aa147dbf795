// Templates in bulk from a table: each line is built with the Template
// tab's own operations and written as a two-side template file.

#include "designer/TL_main.h"

#include "base/fsAtomicFile.h"
#include "base/fsConvert.h"
#include "base/fsUtf.h"
#include "designer/KeyringFile.h"
#include "designer/TFlagHold.h"
#include "designer/TTemplateTable.h"
#include "designer/uFileUtils.h"
#include "engine/fsDocument.h"
#include "shapes/fsMemoShape.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Relative to the table's folder: a shaped line uses "<picture>.GIF" and "<picture>mask.GIF", an
// unshaped one "BLANK.GIF".
const char *const PictureFolder = "images\\GIF\\";

} // namespace

// The stream is cleared first, so it holds this save only. Both outline objects are mirrored when
// present, and the message reaches the text only when usrText is a memo shape.
void TFTLMain::SaveGeneratedSide(TMemoryStream &side, bool mirrored, const std::string &message) {
  side.Clear();
  for (TfsShape *s : {olImage, olMask})
    if (s)
      s->SetMirrored(mirrored);
  if (!message.empty())
    if (auto *memo = dynamic_cast<TfsMemoShape *>(usrText))
      memo->SetText(Utf8ToUtf16(message));
  FDocument->SaveToStream(side);
}

void TFTLMain::GenerateTemplate(const TTemplateRow &row, const fs::path &tableFolder,
                                const fs::path &outFolder) {
  const bool shaped = row.Yes(tcShaped);
  const std::string picture = row.Field(tcPictureName);
  // Without a name the file would be a hidden ".fbt" nobody finds.
  if (row.Field(tcOutputName).empty())
    throw EfsError("The line names no template file (column 1 is empty)");

  // Each line starts from an empty design. Active image 0 is the outline picture, which takes the
  // table's picture (or BLANK) before any size is set.
  ClearTemplateDesign();
  ShowItem(TControlId::CBActiveImage, 0);
  ActiveImageChanged(0);
  LoadPictureFile(*olImage,
                  TemplateTablePath(tableFolder, std::string(PictureFolder) +
                                                     (shaped ? picture : "BLANK") + ".GIF")
                      .string());
  LoadActiveImage();

  {
    // The flag stays true for the width, height and margin calls and is put back even if one
    // throws; the margin is always 1.
    TFlagHold updating(FUpdatingControls);
    TemplateWidthChanged(row.WholeNumber(tcWidth));
    TemplateHeightChanged(row.WholeNumber(tcHeight));
    TemplateMarginChanged(1);
    ShowTemplateControls();
  }
  // Only an unshaped template gets a border.
  BorderChanged(!shaped);
  PreviewTemplate();

  // A shaped template also loads its mask into active image 1.
  if (shaped) {
    ShowItem(TControlId::CBActiveImage, 1);
    ActiveImageChanged(1);
    LoadPictureFile(
        *olMask,
        TemplateTablePath(tableFolder, std::string(PictureFolder) + picture + "mask.GIF").string());
    LoadActiveImage();
  }

  PrintSettingChanged(psOuterX, row.Decimal(tcOuterMarginX));
  PrintSettingChanged(psInnerX, row.Decimal(tcInnerMarginX));
  PrintSettingChanged(psOuterY, row.Decimal(tcOuterMarginY));
  PrintSettingChanged(psInnerY, row.Decimal(tcInnerMarginY));
  MidMarginChanged(row.Decimal(tcMidMargin));
  LayoutPatternChanged(row.Field(tcLayoutPattern));
  PortraitChanged(!row.Yes(tcLandscape));
  ShowPrintControls();
  // The handlers changed the model only, so the mid margin and pattern are pushed to their
  // controls here.
  FWindow.SetControlValue(TControlId::SEMidMargin, FMidMargin);
  FWindow.SetControlText(TControlId::ELayoutPattern, FLayoutPattern);

  if (!row.Field(tcFontSize).empty())
    if (auto *memo = dynamic_cast<TfsMemoShape *>(usrText))
      memo->SetFontHeightPoints(static_cast<float>(row.Decimal(tcFontSize)));

  // The file's name is the template's; the browser and the caption show it.
  const fs::path output =
      TemplateTablePath(outFolder, row.Field(tcOutputName) + ".fbt").lexically_normal();
  SetTemplateName(TemplateNameOfFile(output.filename().string()));
  StoreTemplateParams();

  // With a layout pattern both sides get placeholder messages; without one, the memo keeps its
  // text.
  const bool sides = !FLayoutPattern.empty();
  // Side B is always mirrored the opposite way: "yes" mirrors A and not B, anything else mirrors B
  // only.
  const bool mirrorA = row.Yes(tcMirrorSideA);
  SaveGeneratedSide(*FSideA, mirrorA, sides ? "your message goes here (side A)" : "");
  SaveGeneratedSide(*FSideB, !mirrorA, sides ? "your message goes here (side B)" : "");

  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  // An unwritable folder is reported by the write itself, with the name.
  SaveFileAtomically(output, JoinSides(FSideA->Bytes(), FSideB->Bytes()));
  // Called only after the file is written, with the table line that produced it.
  if (OnTemplateGenerated)
    OnTemplateGenerated(*this, row.Line, output.string());
}

int TFTLMain::AutoGenerateTemplates(const std::string &folder, const std::string &outFolder) {
  // An empty folder means the current directory.
  const fs::path tableFolder = folder.empty() ? fs::path(".") : fs::path(folder);
  const fs::path table = tableFolder / "templates.csv";
  std::error_code ec;
  if (!fs::is_regular_file(table, ec))
    throw EfsError("File does not exist: " + table.string());
  const std::vector<TTemplateRow> rows = ReadTemplateTable(ReadWholeFile(table));
  // The default output folder is "templates" inside the table's folder.
  const fs::path out =
      outFolder.empty() ? TemplateTablePath(tableFolder, "templates") : fs::path(outFolder);

  int written = 0;
  try {
    // While this is true, ChoosePicture returns true without asking, so loading pictures opens no
    // dialog.
    TFlagHold generating(FAutoGenerating);
    {
      TFlagHold updating(FUpdatingControls);
      // Keep-aspect and view-mask are turned off once, in model and checkbox, before the first
      // line.
      KeepAspectChanged(false);
      ShowChecked(TControlId::CBKeepAspect, false);
    }
    ViewMaskChanged(false);
    ShowChecked(TControlId::CBViewmask, false);
    for (const TTemplateRow &row : rows) {
      try {
        // Any std::exception from a line is raised again with that line's number; the lines after
        // it are not built.
        GenerateTemplate(row, tableFolder, out);
      } catch (const std::exception &e) {
        throw ETemplateTableError(row.Line, e.what());
      }
      // Counts only lines whose file was written.
      ++written;
    }
  } catch (...) {
    // What the last line left half built is nothing to save or print.
    RecoverFromFailedOpen();
    throw;
  }
  // A successful run also clears the design, as after a failed one.
  RecoverFromFailedOpen();
  return written;
}

void TFTLMain::AutoGenTemplatesClicked() {
  // The current design is replaced by generation, so unsaved changes are confirmed first; a
  // refusal or a cancelled folder choice does nothing.
  if (!ConfirmDiscard())
    return;
  const std::optional<std::string> folder =
      FWindow.ChooseFolder("Folder of templates.csv", FAppFolder);
  if (!folder)
    return;
  // Errors from the run are not caught here; they reach the caller.
  const int written = AutoGenerateTemplates(*folder, FTemplateFolder);
  // Writing templates can only set the flag, never clear it.
  FHasTemplates = FHasTemplates || written > 0;
  // For example 1 gives "1 template", 3 gives "3 templates".
  FWindow.ShowMessage(std::to_string(written) + (written == 1 ? " template" : " templates") +
                      " written to " + FTemplateFolder);
}
