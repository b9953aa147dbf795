// Autosave and recovery of the keyring designer.

#include "designer/TL_main.h"

#include "designer/KeyringFile.h"
#include "designer/uOptions.h"
#include "engine/fsDocument.h"

#include <ctime>
#include <exception>
#include <functional>

void TFTLMain::CreateRecovery() {
  const std::string folder = Options ? Options->RecoveryFolder() : FAppFolder + "recovery";
  FRecovery = std::make_unique<TRecoveryStore>(folder);
  FAutosaveTicks = 0;
  FWindow.StartTimer(dtAutosave);
}

void TFTLMain::ForgetRecovery() {
  FRecovery->Remove();
  FAutosaved.reset();
  FUnsavedSides = false;
}

bool TFTLMain::HasUnsavedChanges() const {
  return FDocument->Modified() || FUnsavedSides;
}

std::string TFTLMain::DesignImage() {
  StoreTemplateParams();
  // Saving into a stream marks the document saved and drops its undo
  // steps; neither is true of a copy kept for recovery.
  const bool modified = FDocument->Modified();
  const bool undoPastSave = FDocument->UndoPastSave();
  FDocument->SetUndoPastSave(true);
  TMemoryStream shown;
  try {
    FDocument->SaveToStream(shown);
  } catch (...) {
    FDocument->SetUndoPastSave(undoPastSave);
    FDocument->SetModified(modified);
    throw;
  }
  FDocument->SetUndoPastSave(undoPastSave);
  FDocument->SetModified(modified);
  return FSideIndex == 0 ? JoinSides(shown.Bytes(), FSideB->Bytes())
                         : JoinSides(FSideA->Bytes(), shown.Bytes());
}

void TFTLMain::Autosave() {
  if (!FTemplateLoaded || !HasUnsavedChanges())
    return;
  try {
    const std::string image = DesignImage();
    const size_t hash = std::hash<std::string>{}(image);
    if (FAutosaved == hash && FRecovery->Exists())
      return;
    TRecoveryInfo info;
    info.DesignFileName = FDesignFileName;
    info.TemplateName = FCurrentTemplate;
    info.TemplateFileName = FTemplateFileName;
    info.EditingTemplate = FEditingTemplate;
    info.SavedAt = static_cast<int64_t>(std::time(nullptr));
    FRecovery->Write(image, info);
    FAutosaved = hash;
  } catch (const std::exception &e) {
    // A full disk must not interrupt the user every few minutes; the next
    // tick tries again.
    FAutosaved.reset();
    ShowStatusMessage(std::string("Autosave failed: ") + e.what());
  }
}

void TFTLMain::TimerFired(TDesignerTimer timer) {
  if (timer != dtAutosave) {
    TFMain::TimerFired(timer);
    return;
  }
  // The minutes count from the first change not yet kept.
  const int minutes = Options ? Options->AutosaveMinutes() : 2;
  if (minutes <= 0 || !FTemplateLoaded || !HasUnsavedChanges()) {
    FAutosaveTicks = 0;
    return;
  }
  if (++FAutosaveTicks < minutes)
    return;
  // Not in the middle of a drag, an in-place edit or a change: the next
  // minute tries again.
  const TfsDocument::TfsDragState drag = FDocument->DragState();
  if (FDocument->UpdateCount() > 0 ||
      (drag != TfsDocument::dsIdle && drag != TfsDocument::dsInsertArmed))
    return;
  FAutosaveTicks = 0;
  Autosave();
}

void TFTLMain::Shown() {
  if (OfferRecovery())
    FStartFile.clear();
  TFMain::Shown();
}

bool TFTLMain::OfferRecovery() {
  std::vector<TRecoveryEntry> entries = TRecoveryStore::Orphans(FRecovery->Folder());
  for (TRecoveryEntry &entry : entries) {
    switch (FWindow.AskRecovery(entry.Info)) {
    case raRecover:
      try {
        Recover(entry);
        return true;
      } catch (const std::exception &e) {
        // Kept for the next start; the start goes on as if it were
        // declined.
        FWindow.ShowMessage(e.what());
      }
      break;
    case raDiscard:
      TRecoveryStore::Discard(entry);
      break;
    case raLater:
      break;
    }
  }
  return false;
}

void TFTLMain::Recover(TRecoveryEntry &entry) {
  OpenBracket(entry.Design.string());
  FTemplateFileName = entry.Info.TemplateFileName;
  FDesignFileName = entry.Info.DesignFileName;
  BindTemplate(true);
  SetCurrentTemplate(entry.Info.TemplateName);
  FEditingTemplate = entry.Info.EditingTemplate;
  UpdateCaption();
  UpdateShapeStatus();
  // Neither side is in the user's file: the design is unsaved as a whole.
  FDocument->SetModified(true);
  FUnsavedSides = true;
  // The copy becomes this program's before the old one goes, so that a
  // second crash still finds one.
  Autosave();
  if (FRecovery->Exists())
    TRecoveryStore::Discard(entry);
}
