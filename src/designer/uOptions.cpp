/*
 * Holds the program's per-user settings in one TOptions object, reached through the global Options
 * and stored through the settings functions of uRegistry. CreateOptions builds the object, and
 * Load reads every value under the "Tallisyn2" key, applying defaults and creating the default
 * design and image folders. The object is published only after Load succeeds. Setters change the
 * field and write it back at once. Each setter first selects the key again, because the current
 * key is global in uRegistry and other code also sets it. The current folders and folder lists are
 * written only by SaveFolders, which the destructor calls once Load has finished.
 */
#include "designer/uOptions.h"

#include "designer/uRegistry.h"

#include <algorithm>
#include <filesystem>

std::unique_ptr<TOptions> Options;

namespace {

// The settings key every option lives under.
constexpr char OptionsKey[] = "Tallisyn2";

// Cap on entries read per folder list: ReadFolderList stops after "<prefix>100" even when more
// values are stored.
constexpr int MaxListedFolders = 100;

// Creates the folder with any missing parents and reports whether a directory exists afterward.
// Errors go into ec instead of throwing, so an already existing folder also counts as success.
bool ForceFolder(const std::string &folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

} // namespace

TOptions::TOptions(TAppFolders folders) : FFolders(std::move(folders)) {}

TOptions::~TOptions() {
  // A failing write at program end must not throw out of a destructor; the
  // store skips failed writes by itself.
  // A store that never finished loading would overwrite the user's folders
  // with what it did not read.
  if (!FLoaded)
    return;
  try {
    SaveFolders();
  } catch (...) {
  }
}

// The key is set first because every Read function reads under the current global key. A value of
// the wrong type raises from ReadBool, ReadString or ReadInteger and leaves FLoaded false, so the
// destructor then writes nothing back.
void TOptions::Load() {
  SetRegistryKey(OptionsKey);
  FShowAddClickHelpDialog = ReadBool("ShowAddClickHelpDialog", true);
  FShowAddDragHelpDialog = ReadBool("ShowAddDragHelpDialog", true);
  FShowAddFreehandHelpDialog = ReadBool("ShowAddFreehandHelpDialog", true);
  // Deliberately not read: the outline shapes go to the front at every start.
  FMoveOLShapesToFrontInDesignMode = true;
  FAcceptTermsAndConditions = ReadBool("AcceptTermsAndConditions", false);
  FShowTemplateDesignThumbnails = ReadBool("ShowTemplateDesignThumbnails", true);
  FThumbnailPreview = ReadBool("ThumbnailPreview", true);
  FThumbnailPreviewThreaded = ReadBool("ThumbnailPreviewThreaded", true);
  CurrentTemplateFolder = ReadString("CurrentTemplateFolder", "");
  CurrentDesignFolder = ReadString("CurrentDesignFolder", "");
  ReadFolderList("TemplateFolder", FTemplateFolders);
  ReadFolderList("DesignFolder", FDesignFolders);

  // ProgramFolder is joined by plain concatenation, so it must end in a separator: "/opt/t/" gives
  // "/opt/t/designs". The folder is created only when the stored value equals this default, so a
  // user-chosen folder that has gone missing is not made here.
  const std::string designs = FFolders.ProgramFolder + "designs";
  FSaveDesignFolder = ReadString("SaveDesignFolder", designs);
  if (FSaveDesignFolder == designs)
    ForceFolder(designs);
  const std::string images = FFolders.ProgramFolder + "images";
  FImageFolder = ReadString("ImageFolder", images);
  if (FImageFolder == images)
    ForceFolder(images);

  // Out-of-range stored values are clamped, not rejected: -5 reads as 0 (autosave off) and 500 as
  // 120. The clamped value is not written back here.
  FAutosaveMinutes = std::clamp(ReadInteger("AutosaveMinutes", 2), 0, MaxAutosaveMinutes);
  FAppDataFolder = AppDataFolderOf(FFolders);
  FFreehandEnabled = true;
  FLoaded = true;
}

// Reads "<prefix>1", "<prefix>2", and so on, and stops at the first missing or empty value, so a
// gap ends the list: with TemplateFolder1 and TemplateFolder3 stored, only the first is loaded.
void TOptions::ReadFolderList(const std::string &prefix, TFolderList &list) {
  list.Clear();
  for (int i = 1; i <= MaxListedFolders; ++i) {
    std::string folder = ReadString(prefix + std::to_string(i), "");
    if (folder.empty())
      break;
    list.Add(folder);
  }
}

// Numbering is 1-based to match ReadFolderList.
void TOptions::WriteFolderList(const std::string &prefix, const TFolderList &list) {
  for (size_t i = 0; i < list.Count(); ++i)
    WriteString(prefix + std::to_string(i + 1), list[i]);
}

void TOptions::SaveFolders() {
  SetRegistryKey(OptionsKey);
  WriteString("CurrentTemplateFolder", CurrentTemplateFolder);
  WriteString("CurrentDesignFolder", CurrentDesignFolder);
  WriteFolderList("TemplateFolder", FTemplateFolders);
  WriteFolderList("DesignFolder", FDesignFolders);
}

void TOptions::EnableHelpDialogs() {
  SetShowAddClickHelpDialog(true);
  SetShowAddDragHelpDialog(true);
  SetShowAddFreehandHelpDialog(true);
}

// The value is written under the setting's own name (#Name), which matches the name Load reads,
// except MoveOLShapesToFrontInDesignMode, which Load never reads.
#define TALLISYN_BOOL_SETTER(Name)                                                                 \
  void TOptions::Set##Name(bool value) {                                                           \
    F##Name = value;                                                                               \
    SetRegistryKey(OptionsKey);                                                                    \
    WriteBool(#Name, value);                                                                       \
  }

TALLISYN_BOOL_SETTER(ShowAddClickHelpDialog)
TALLISYN_BOOL_SETTER(ShowAddDragHelpDialog)
TALLISYN_BOOL_SETTER(ShowAddFreehandHelpDialog)
TALLISYN_BOOL_SETTER(MoveOLShapesToFrontInDesignMode)
TALLISYN_BOOL_SETTER(AcceptTermsAndConditions)
TALLISYN_BOOL_SETTER(ShowTemplateDesignThumbnails)
TALLISYN_BOOL_SETTER(ThumbnailPreview)
TALLISYN_BOOL_SETTER(ThumbnailPreviewThreaded)
#undef TALLISYN_BOOL_SETTER

void TOptions::SetSaveDesignFolder(const std::string &value) {
  FSaveDesignFolder = value;
  SetRegistryKey(OptionsKey);
  WriteString("SaveDesignFolder", value);
}

void TOptions::SetImageFolder(const std::string &value) {
  FImageFolder = value;
  SetRegistryKey(OptionsKey);
  WriteString("ImageFolder", value);
}

// The path join works whether or not FAppDataFolder ends in a separator. Before Load,
// FAppDataFolder is empty and the result is the relative "recovery".
std::string TOptions::RecoveryFolder() const {
  return (std::filesystem::path(FAppDataFolder) / "recovery").string();
}

// The clamped value, not the argument, is both kept and written, so this setter never stores a
// value outside 0 to 120.
void TOptions::SetAutosaveMinutes(int value) {
  FAutosaveMinutes = std::clamp(value, 0, MaxAutosaveMinutes);
  SetRegistryKey(OptionsKey);
  WriteInteger("AutosaveMinutes", FAutosaveMinutes);
}

namespace {

// One value per printer; the store's path separators are kept out of it.
std::string CalibrationValue(const std::string &printer) {
  // "Office/HP" becomes "PrinterCalibration Office_HP". Names that differ only in "/", "\" or "_"
  // share one value.
  std::string name = "PrinterCalibration " + printer;
  for (char &c : name)
    if (c == '/' || c == '\\')
      c = '_';
  return name;
}

} // namespace

// Const as to the object, but it still resets the global key. The value is read from the store on
// every call.
TPrinterCalibration TOptions::PrinterCalibration(const std::string &printer) const {
  SetRegistryKey(OptionsKey);
  return TPrinterCalibration::FromText(ReadString(CalibrationValue(printer), ""));
}

void TOptions::SetPrinterCalibration(const std::string &printer, const TPrinterCalibration &value) {
  SetRegistryKey(OptionsKey);
  // The value passes through Clamped before ToText, so the stored text is the clamped form, not
  // the argument as given.
  WriteString(CalibrationValue(printer), value.Clamped().ToText());
}

std::string TOptions::LastPrinter() const {
  SetRegistryKey(OptionsKey);
  return ReadString("LastPrinter", "");
}

void TOptions::SetLastPrinter(const std::string &printer) {
  SetRegistryKey(OptionsKey);
  WriteString("LastPrinter", printer);
}

// Load runs on a local owner before the global is assigned. If Load throws, the local pointer
// destroys the object (FLoaded is false, so nothing is written) and Options is not assigned.
void CreateOptions(TAppFolders folders) {
  auto options = std::make_unique<TOptions>(std::move(folders));
  options->Load();
  Options = std::move(options);
}

// Resetting the pointer runs the destructor, which saves the folders when Load completed.
void FreeOptions() {
  Options.reset();
}

// With LocalAppDataFolder "/home/u/.local/share", the result is "/home/u/.local/share/" followed
// by AppDataSubFolder. If that folder cannot be made, the program folder is returned instead.
std::string AppDataFolderOf(const TAppFolders &folders) {
  if (!folders.LocalAppDataFolder.empty()) {
    std::string folder = folders.LocalAppDataFolder;
    if (folder.back() != '/')
      folder += '/';
    folder += AppDataSubFolder;
    if (ForceFolder(folder))
      return folder;
  }
  return folders.ProgramFolder;
}
