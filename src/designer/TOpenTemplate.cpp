/*
 * Lists the template or design files of one folder as a grid of items and runs selection, rename,
 * delete, the status line and a large preview over that grid. Each thumbnail comes from the
 * thumbnail cache when it has one; otherwise it is read from the file and then stored in the
 * cache. The current cell maps to an item as column + row × FColumns, so FitGrid must run again
 * whenever the items or the grid width change. A threaded preview posts its end back to this
 * thread, where FetchDone shows it and then fetches only the newest request; FFetching,
 * FRequestedFile and FShownFile carry that hand-over.
 */
#include "designer/TOpenTemplate.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/TFetchThumbnailThread.h"
#include "designer/TFlagHold.h"
#include "designer/TThumbnailFile.h"
#include "designer/uFileUtils.h"
#include "designer/uMessages.h"
#include "designer/uOptions.h"
#include "persist/fsBmpFormat.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// An empty folder stays empty, so that prefix + name gives a relative name; "a/b" becomes "a/b/".
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

// "x/y/z.fbt" gives "z.fbt".
std::string NameOnly(const std::string &file) {
  return fs::path(file).filename().string();
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

std::unique_ptr<TBitmap32> PlaceholderThumbnail() {
  auto b = std::make_unique<TBitmap32>();
  b->SetSize(80, 60);
  b->FillAll(0xFFE0E0E0);
  for (int x = 0; x < 80; ++x) {
    // Maps x from 0..79 onto y from 0..59 (x = 40 gives 29, x = 79 gives 59); the second pixel
    // mirrors it vertically, which draws the cross.
    const int y = x * 59 / 79;
    b->SetPixel(x, y, 0xFFA00000);
    b->SetPixel(x, 59 - y, 0xFFA00000);
  }
  b->FrameBox(0, 0, 80, 60, 0xFF808080);
  return b;
}

// Each try asks widthOf to measure, so a long name that fits late costs one measurement per cut
// point.
std::string FitCaption(const std::string &name, int maxWidth,
                       const std::function<int(const std::string &)> &widthOf) {
  if (widthOf(name) <= maxWidth)
    return name;
  // Cut points between UTF-8 characters, longest first.
  for (size_t n = name.size(); n > 0; --n) {
    // At n == name.size() this reads the string's terminating '\0', so the first try is the whole
    // name plus "...". A byte of the form 10xxxxxx continues a character and is skipped. For "aé"
    // (bytes 61 C3 A9), cut 2 is skipped and cut 1 gives "a...".
    if ((static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
      continue;
    std::string text = name.substr(0, n) + "...";
    if (widthOf(text) <= maxWidth)
      return text;
  }
  // Reached for an empty name, or when even one character plus "..." is too wide.
  return "...";
}

// ---------------------------------------------------------------------------
// Items

const TBitmap32 *TBrowserItem::Thumbnail() {
  // Decodes at most once: the bytes are dropped after the first try, and a failed decode keeps the
  // placeholder from then on. Returns null when the item has neither a bitmap nor bytes.
  if (!FThumbnail && !FThumbnailBmp.empty()) {
    auto bitmap = std::make_unique<TBitmap32>();
    try {
      TReadOnlyMemoryStream stream(FThumbnailBmp);
      ReadBmpFromStream(stream, *bitmap);
    } catch (const EfsError &) {
      bitmap = PlaceholderThumbnail();
    }
    FThumbnail = std::move(bitmap);
    FThumbnailBmp.clear();
  }
  return FThumbnail.get();
}

// Each setter keeps only one of the two forms, so Thumbnail never returns a picture older than the
// last one set.
void TBrowserItem::SetThumbnail(std::unique_ptr<TBitmap32> bitmap) {
  FThumbnail = std::move(bitmap);
  FThumbnailBmp.clear();
}

void TBrowserItem::SetThumbnailBmp(std::string bmp) {
  FThumbnail.reset();
  FThumbnailBmp = std::move(bmp);
}

// ---------------------------------------------------------------------------
// The cache as the listing uses it

TOpenTemplate::TListingCache::TListingCache(const std::string &folder, bool useIndex) {
  // FFile is assigned only after Open succeeds, so a cache that cannot open leaves File() null and
  // is reported once through Failed.
  auto file = std::make_unique<TThumbnailFile>();
  file->SetFolder(folder);
  file->UseIndex = useIndex;
  try {
    file->Open();
    FFile = std::move(file);
  } catch (const EfsError &e) {
    Failed(e.what());
  }
}

TOpenTemplate::TListingCache::~TListingCache() = default;

void TOpenTemplate::TListingCache::Failed(const std::string &message) {
  // Said once; the listing goes on without the cache, whose remedy stays
  // "Clear Thumbnail Cache".
  FFile.reset();
  Warn(message);
}

// A cache hit keeps the BMP bytes undecoded and takes the page size and file size from the cache
// header. Only that case returns true; a thumbnail read from the file returns false even after it
// has been stored in the cache.
bool TOpenTemplate::LoadItemThumbnail(TBrowserItem &item, TListingCache &cache) {
  const bool cacheable = cache.File() && TThumbnailFile::Cacheable(item.FileName);
  if (cacheable) {
    try {
      std::string bmp;
      TThumbnailHeader header;
      if (cache.File()->GetEncoded(bmp, item.FileName, header)) {
        item.SetThumbnailBmp(std::move(bmp));
        item.PageWidth = static_cast<float>(header.PageWidth);
        item.PageHeight = static_cast<float>(header.PageHeight);
        item.FileSize = header.SourceSize;
        return true;
      }
    } catch (const EThumbnailError &e) {
      // A damaged cache is switched off and the code falls through to reading the file itself.
      cache.Failed(e.what());
    } catch (const EConvertError &e) {
      cache.Failed(e.what());
    } catch (const EfsError &e) {
      // The file went while it was listed.
      item.Error = e.what();
      item.SetThumbnail(PlaceholderThumbnail());
      return false;
    }
  }
  try {
    TFetchResult r = FetchSides(item.FileName, true);
    // A file without a side A picture still gets a cell picture.
    item.SetThumbnail(r.SideA ? std::move(r.SideA) : PlaceholderThumbnail());
    item.PageWidth = r.PageWidth;
    item.PageHeight = r.PageHeight;
    item.FileSize = r.FileSize;
  } catch (const std::exception &e) {
    // One unreadable file does not hide the ones after it.
    item.Error = e.what();
    item.SetThumbnail(PlaceholderThumbnail());
    // The size is still shown when the file can be measured; if it cannot, the size stays unset.
    try {
      item.FileSize = static_cast<int64_t>(FileSizeOf(item.FileName));
    } catch (const EfsError &) {
    }
    return false;
  }
  // File() is checked again because a Failed call above may have dropped the cache while cacheable
  // stayed true.
  if (cacheable && cache.File()) {
    TThumbnailHeader header;
    header.FileName = item.FileName;
    header.PageWidth = item.PageWidth;
    header.PageHeight = item.PageHeight;
    try {
      // Thumbnail() returns the bitmap just set here, so nothing is decoded.
      cache.File()->Put(*item.Thumbnail(), header);
    } catch (const EfsError &e) {
      cache.Failed(e.what());
    }
  }
  return false;
}

// A missing or unreadable folder stops the iteration through ec and yields what was gathered so
// far, often nothing. An empty folder means the working directory.
std::vector<std::string> TOpenTemplate::FolderFiles(const std::string &folder,
                                                    const std::string &ext) {
  std::vector<std::string> names;
  const std::string suffix = "." + ext;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names starting with a dot are the hidden files of this system.
    if (name.empty() || name[0] == '.' || name.size() <= suffix.size())
      continue;
    // Only the end of the name is compared, without regard to case, so "A.FBT" matches the
    // extension "fbt".
    if (!SameText(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      continue;
    std::error_code typeError;
    // Folders are left out, and so is any entry whose type cannot be read.
    if (!it->is_regular_file(typeError))
      continue;
    names.push_back(name);
  }
  // One folder: the names alone decide the order.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    const int c = CompareText(a, b);
    // Names that differ only in letter case compare equal without case; the plain byte order then
    // gives them a fixed order.
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<std::string> files;
  files.reserve(names.size());
  // With an empty folder the prefix is empty, so the returned names are relative.
  const std::string prefix = WithSeparator(folder);
  for (const std::string &name : names)
    files.push_back(prefix + name);
  return files;
}

// ---------------------------------------------------------------------------
// Window

TOpenTemplate::TOpenTemplate(TOpenTemplateView &view, TOptions &options, TSetup setup)
    : FView(view), FOptions(options), FKind(setup.Kind), FNoDesigns(setup.NoDesigns),
      FTemplateExt(setup.TemplateExt), FDesignExt(setup.DesignExt),
      FDefaultTemplateFolder(WithSeparator(setup.ProgramFolder) + "templates/"),
      FDefaultDesignFolder(WithSeparator(setup.ProgramFolder) + "designs/"),
      FCacheFolder(setup.CacheFolder), FShowPreview(options.ThumbnailPreview()),
      FThreaded(options.ThumbnailPreviewThreaded()),
      FFetch([](const std::string &file, int w, int h) { return FetchSides(file, false, w, h); }) {
  // The extension follows the kind the browser starts with; SelectFolder sets it again on each
  // change of kind.
  FExt = FKind == bkTemplates ? FTemplateExt : FDesignExt;
}

TOpenTemplate::~TOpenTemplate() {
  // The posted completion captures this, so the object must outlive it; Closing waits until
  // FetchDone has run before the thread is joined.
  Closing();
  if (FThread)
    FThread->Join();
}

void TOpenTemplate::Show() {
  // PreviewClicked does nothing while FShowing is set, so the check box set below does not write
  // the option back.
  TFlagHold showing(FShowing);
  KindClicked(FKind);
  FView.SetPreviewChecked(FShowPreview);
  ApplyPreviewLayout();
}

void TOpenTemplate::Closing() {
  // Posted work runs inside ProcessMessages; FetchDone is what clears FFetching.
  while (FFetching)
    FView.ProcessMessages(true);
}

// ---- kinds and folders -----------------------------------------------------

std::string &TOpenTemplate::CurrentFolderOption() {
  // Returns a reference into the options, so an assignment through it changes the stored current
  // folder.
  return FKind == bkTemplates ? FOptions.CurrentTemplateFolder : FOptions.CurrentDesignFolder;
}

void TOpenTemplate::KindClicked(TBrowserKind kind) {
  FKind = kind;
  LoadFolderList();
  SelectFolder(CurrentFolderOption());
}

void TOpenTemplate::LoadFolderList() {
  std::string &current = CurrentFolderOption();
  TFolderList &list = FKind == bkTemplates ? FOptions.TemplateFolders() : FOptions.DesignFolders();
  // An empty current folder falls back to the default and is written back to the options.
  if (current.empty())
    current = FKind == bkTemplates ? FDefaultTemplateFolder : FDefaultDesignFolder;
  // The drop-down always shows the folder that is listed.
  list.Add(current);
  FView.SetFolders(list.Items(), list.IndexOf(current));
}

void TOpenTemplate::SelectFolder(const std::string &folder) {
  FFolder = folder;
  FExt = FKind == bkTemplates ? FTemplateExt : FDesignExt;
  // The button of the kind being shown is disabled, and Designs is disabled as well when designs
  // are not allowed.
  FView.SetKindButtons(FKind != bkTemplates, FKind != bkDesigns && !FNoDesigns);
  RefreshListing();
}

void TOpenTemplate::FolderChanged(const std::string &folder) {
  CurrentFolderOption() = folder;
  SelectFolder(folder);
}

// The folder of the chosen file is used, not the file. A folder with no file of the current
// extension is refused with a warning and is not added to the list.
void TOpenTemplate::BrowseClicked() {
  const std::optional<std::string> file = FView.BrowseForFile(FFolder);
  if (!file)
    return;
  const std::string folder = WithSeparator(fs::path(*file).parent_path().string());
  const std::string word = FKind == bkTemplates ? "template" : "design";
  if (FolderFiles(folder, FExt).empty()) {
    Warn("No " + word + " files in folder:" + "\r" + folder);
    return;
  }
  TFolderList &list = FKind == bkTemplates ? FOptions.TemplateFolders() : FOptions.DesignFolders();
  list.Add(folder);
  FView.SetFolders(list.Items(), list.IndexOf(folder));
  FolderChanged(folder);
}

// FListing is held while listing, so SelectCell and RightClickCell return at once for any clicks
// handled by ProcessMessages. On an exception the busy state is cleared before it is rethrown.
void TOpenTemplate::RefreshListing() {
  {
    TFlagHold listing(FListing);
    FView.SetBusy(true);
    FView.ProcessMessages(false);
    try {
      ListFolder();
    } catch (...) {
      FView.SetBusy(false);
      throw;
    }
    FView.SetCaption("Open - " + FFolder);
    FSelectedFile.clear();
    FView.SetBusy(false);
  }
  // The flag is released by now, so SelectCell(0, 0) selects the first item, if there is one.
  FCurrentColumn = 0;
  FCurrentRow = 0;
  FitGrid();
  FView.SetCurrentCell(0, 0);
  SelectCell(0, 0, false);
  UpdateStatus();
}

void TOpenTemplate::ListFolder() {
  struct TPleaseWait {
    TOpenTemplateView &View;
    explicit TPleaseWait(TOpenTemplateView &view) : View(view) { View.ShowPleaseWait(); }
    ~TPleaseWait() { View.ClosePleaseWait(); }
  } pleaseWait(FView);
  TListingCache cache(FCacheFolder);
  const std::vector<std::string> files = FolderFiles(FFolder, FExt);
  // The progress maximum is capped at MaxItems, matching the number of items that will be added.
  FView.SetPleaseWait(static_cast<int>(std::min<size_t>(files.size(), MaxItems)), "");
  FItems.clear();
  FSelectedIndex = -1;
  for (const std::string &file : files) {
    // Only when files are left out is there anything to say.
    if (FItems.size() == MaxItems) {
      Warn("Maximum of " + std::to_string(MaxItems) + " images reached");
      break;
    }
    auto item = std::make_unique<TBrowserItem>();
    item->FileName = file;
    LoadItemThumbnail(*item, cache);
    FItems.push_back(std::move(item));
    FView.StepPleaseWait();
  }
}

// ---- grid --------------------------------------------------------------------

int TOpenTemplate::CurrentIndex() const {
  // With 4 columns, column 1 of row 2 is index 9; a cell past the end of a partly filled last row
  // gives -1.
  const int index = FCurrentColumn + FCurrentRow * FColumns;
  return index >= 0 && index < static_cast<int>(FItems.size()) ? index : -1;
}

void TOpenTemplate::FitGrid() {
  // A grid width of 400 gives (400 - 20) / 93 = 4 columns; 9 items give (9 - 1) / 4 + 1 = 3 rows.
  // No items give -1 / 4 + 1 = 1 row, since the division truncates toward zero.
  FColumns = std::max(1, (FView.GridWidth() - 20) / CellWidth);
  FRows = (static_cast<int>(FItems.size()) - 1) / FColumns + 1;
  FView.SetGridSize(FColumns, FRows);
  FView.RepaintGrid();
}

void TOpenTemplate::Resized() {
  if (std::max(1, (FView.GridWidth() - 20) / CellWidth) != FColumns) {
    const int index = CurrentIndex();
    FitGrid();
    // The current item stays current on the new grid.
    if (index >= 0) {
      // Index 9 moves from column 1, row 2 on 4 columns to column 4, row 1 on 5 columns.
      FCurrentColumn = index % FColumns;
      FCurrentRow = index / FColumns;
      FView.SetCurrentCell(FCurrentColumn, FCurrentRow);
    }
  }
}

void TOpenTemplate::SelectCell(int column, int row, bool ctrl) {
  if (FListing)
    return;
  // The current cell moves even onto an empty cell; an item is selected only when one lies there.
  FCurrentColumn = column;
  FCurrentRow = row;
  const int index = column + row * FColumns;
  if (column >= 0 && column < FColumns && index >= 0 && index < static_cast<int>(FItems.size()))
    SelectIndex(index, ctrl);
  UpdateStatus();
}

void TOpenTemplate::RightClickCell(int column, int row, bool ctrl) {
  if (FListing)
    return;
  const int index = column + row * FColumns;
  if (column >= 0 && column < FColumns && index >= 0 && index < static_cast<int>(FItems.size())) {
    SelectIndex(index, ctrl);
    // The menu's Rename and Delete act on the current cell: it is the one
    // clicked, not one the user may have long forgotten.
    if (!ctrl) {
      FCurrentColumn = column;
      FCurrentRow = row;
      FView.SetCurrentCell(column, row);
    }
  }
  // Called for every right click, including one on an empty cell.
  FitGrid();
}

void TOpenTemplate::SelectIndex(int index, bool ctrl) {
  TBrowserItem &item = *FItems[static_cast<size_t>(index)];
  if (ctrl) {
    item.Selected = !item.Selected;
  } else {
    for (auto &i : FItems)
      i->Selected = false;
    item.Selected = true;
  }
  FView.RepaintGrid();
  // FSelectedIndex counts from 1. FSelectedFile names the clicked item even when a ctrl-click has
  // just unselected it.
  FSelectedIndex = index + 1;
  FSelectedFile = item.FileName;
  if (FShowPreview)
    RequestPreview(item.FileName);
}

void TOpenTemplate::SelectAll() {
  for (auto &i : FItems)
    i->Selected = true;
  FView.RepaintGrid();
}

void TOpenTemplate::MoveTo(int index) {
  FView.SetCurrentCell(index % FColumns, index / FColumns);
  SelectCell(index % FColumns, index / FColumns, false);
}

void TOpenTemplate::MoveRight() {
  const int index = CurrentIndex();
  if (index >= 0 && index + 1 < static_cast<int>(FItems.size()))
    MoveTo(index + 1);
}

void TOpenTemplate::MoveLeft() {
  const int index = CurrentIndex();
  if (index > 0)
    MoveTo(index - 1);
}

void TOpenTemplate::MoveUp() {
  const int index = CurrentIndex();
  // This also rejects -1, and every index in the first row.
  if (index >= FColumns)
    MoveTo(index - FColumns);
}

void TOpenTemplate::MoveDown() {
  const int index = CurrentIndex();
  // With 4 columns and 10 items, index 5 moves down to 9, while index 6 stays because 10 is past
  // the end.
  if (index >= 0 && index + FColumns < static_cast<int>(FItems.size()))
    MoveTo(index + FColumns);
}

bool TOpenTemplate::OpenClicked() {
  if (FSelectedFile.empty()) {
    Warn("Nothing selected");
    return false;
  }
  return true;
}

void TOpenTemplate::RenameClicked() {
  const int index = CurrentIndex();
  if (index < 0)
    return;
  TBrowserItem &item = *FItems[static_cast<size_t>(index)];
  const fs::path old(item.FileName);
  const std::string stem = old.stem().string();
  // Asks again after each warning; Cancel or an unchanged answer ends the rename without any
  // change.
  for (;;) {
    const std::optional<std::string> answer = FView.AskNewName(stem);
    if (!answer || *answer == stem)
      return;
    const std::string name(TrimControl(*answer));
    if (name.empty()) {
      Warn("Name must not be blank.");
      continue;
    }
    // The new name keeps the old extension and folder.
    const fs::path renamed = old.parent_path() / (name + old.extension().string());
    std::error_code ec;
    // On this system names differing in letter case are different files:
    // only the file itself may already carry the new name.
    if (fs::exists(renamed, ec) && !fs::equivalent(renamed, old, ec)) {
      Warn("A file of this name already exists.");
      continue;
    }
    if (name.find('/') != std::string::npos) {
      // A '/' would move the file into another folder; it is turned into the error that gives the
      // warning below.
      ec = std::make_error_code(std::errc::invalid_argument);
    } else {
      fs::rename(old, renamed, ec);
    }
    if (ec) {
      Warn(std::string("File could not be renamed. Make sure it doesn't contain") + "\r" +
           "any of the following characters: \\/: *?" + '"' + "<>|");
      continue;
    }
    const std::string oldName = item.FileName;
    item.FileName = renamed.string();
    if (FSelectedFile == oldName)
      FSelectedFile = item.FileName;
    try {
      TThumbnailFile cache;
      cache.SetFolder(FCacheFolder);
      cache.UseIndex = true;
      cache.Open();
      // A new name that the cache cannot hold drops the old entry instead of renaming it. A cache
      // error is only warned about; the rename on disk stands.
      if (TThumbnailFile::Cacheable(item.FileName))
        cache.Rename(oldName, item.FileName);
      else
        cache.Delete(oldName);
      cache.Close();
    } catch (const EfsError &e) {
      Warn(e.what());
    }
    FView.RepaintGrid();
    UpdateStatus();
    return;
  }
}

void TOpenTemplate::DeleteClicked() {
  const int index = CurrentIndex();
  if (index < 0)
    return;
  const std::string file = FItems[static_cast<size_t>(index)]->FileName;
  if (!Confirm("Are you sure you want to delete '" + NameOnly(file) + "'?"))
    return;
  std::error_code ec;
  // remove returns false when nothing was removed, which also counts as failure here.
  if (!fs::remove(file, ec) || ec) {
    Warn("File could not be deleted");
    return;
  }
  try {
    TThumbnailFile cache;
    cache.SetFolder(FCacheFolder);
    cache.UseIndex = true;
    cache.Open();
    // Names longer than the cache's limit are not looked up, and the cache is left as it is for
    // them.
    if (file.size() <= TThumbnailFile::MaxNameLength)
      cache.Delete(file);
    cache.Close();
  } catch (const EfsError &e) {
    Warn(e.what());
  }
  // The folder is listed again, so the grid, the selection and the status line all start afresh.
  RefreshListing();
}

// ---- status line -----------------------------------------------------------

std::string TOpenTemplate::DimensionsText(float width, float height) {
  // Subtracts 2 from each side: a page of 102 × 52 shows "100 x 50mm".
  return "Dimensions:  " + FloatToStr(width - 2.0f) + " x " + FloatToStr(height - 2.0f) + "mm";
}

std::string TOpenTemplate::SizeText(int64_t bytes) {
  // Rounds to the nearest KB under the default rounding mode: 1,536,000 bytes give 1500, and 512
  // bytes (exactly 0.5) round to the even value 0.
  const auto kb = static_cast<int64_t>(std::nearbyint(static_cast<double>(bytes) / 1024.0));
  const std::string digits = std::to_string(kb < 0 ? -kb : kb);
  std::string text = kb < 0 ? "Size: -" : "Size: ";
  // Thousands separated by commas.
  for (size_t i = 0; i < digits.size(); ++i) {
    // For the digits "1205633" (size 7), commas go before i = 1 and i = 4, giving "1,205,633".
    if (i > 0 && (digits.size() - i) % 3 == 0)
      text += ',';
    text += digits[i];
  }
  return text + " KB";
}

void TOpenTemplate::UpdateStatus() {
  for (int panel = 0; panel < 5; ++panel)
    FView.SetStatusText(panel, "");
  const int index = CurrentIndex();
  if (index < 0)
    return;
  const TBrowserItem &item = *FItems[static_cast<size_t>(index)];
  std::error_code ec;
  // A file removed since the listing leaves every panel blank.
  if (!fs::is_regular_file(item.FileName, ec))
    return;
  FView.SetStatusText(0, item.Error.empty() ? NameOnly(item.FileName)
                                            : NameOnly(item.FileName) + ": " + item.Error);
  FView.SetStatusText(1, std::to_string(index + 1) + " of " + std::to_string(FItems.size()));
  FView.SetStatusText(2, DimensionsText(item.PageWidth, item.PageHeight));
  FView.SetStatusText(3, SizeText(item.FileSize));
  try {
    const auto time = std::chrono::system_clock::to_time_t(FileDateOf(item.FileName));
    struct tm local {};
    localtime_r(&time, &local);
    char text[128];
    // The locale's own date and time forms.
    if (std::strftime(text, sizeof text, "%x %X", &local) > 0)
      FView.SetStatusText(4, std::string("Date: ") + text);
  } catch (const EfsError &) {
  }
}

// ---- preview -------------------------------------------------------------------

void TOpenTemplate::ApplyPreviewLayout() {
  FView.SetPreviewVisible(FShowPreview);
  if (FShowPreview)
    RequestPreview(FSelectedFile);
}

void TOpenTemplate::PreviewClicked(bool checked) {
  if (FShowing)
    return;
  FShowPreview = checked;
  FOptions.SetThumbnailPreview(checked);
  ApplyPreviewLayout();
}

void TOpenTemplate::RequestPreview(const std::string &file) {
  // An empty name, as after a listing clears the selection, leaves the current preview as it is.
  if (file.empty())
    return;
  FRequestedFile = file;
  if (FThreaded) {
    // A running fetch keeps the request; its end takes only the latest.
    if (FFetching)
      return;
    StartFetch(file);
    return;
  }
  // Unlike the threaded path, an exception from the fetch reaches the caller here.
  TFetchResult result = FFetch(file, FView.PreviewBoxWidth(), FView.PreviewBoxHeight());
  ShowResult(result);
  FShownFile = file;
  for (const std::string *m : {&result.SideAMessage, &result.SideBMessage})
    if (!m->empty())
      Warn(*m);
}

void TOpenTemplate::StartFetch(const std::string &file) {
  FFetching = true;
  FFetchingFile = file;
  // FFetching was false, so any previous thread has already posted its end; the join only reclaims
  // it.
  if (FThread)
    FThread->Join();
  // The worker and the posted completion share this slot; it stays null when the fetch throws.
  auto fetched = std::make_shared<std::unique_ptr<TFetchResult>>();
  // The fetch and the box size are copied, so the worker never touches the view, and a later
  // SetFetch leaves a running fetch unchanged.
  TFetch fetch = FFetch;
  const int w = FView.PreviewBoxWidth();
  const int h = FView.PreviewBoxHeight();
  FThread = std::make_unique<TFetchThumbnailThread>(
      [fetched, fetch, file, w, h] {
        try {
          *fetched = std::make_unique<TFetchResult>(fetch(file, w, h));
        } catch (const std::exception &) {
          // A file that cannot be read ends the fetch without a message.
        }
      },
      [this, fetched] {
        // Hands the result to the user-interface thread, where FFetched and the view may be used.
        FView.Post([this, fetched] {
          FFetched = std::move(*fetched);
          if (FFetched)
            ShowResult(*FFetched);
          FetchDone();
        });
      });
}

void TOpenTemplate::ShowResult(TFetchResult &result) {
  FView.ShowSides(result.SideA.get(), result.SideB.get());
}

void TOpenTemplate::FetchDone() {
  if (FThread)
    FThread->Join();
  std::unique_ptr<TFetchResult> done = std::move(FFetched);
  // The file counts as shown even when its fetch failed, so the check below does not fetch it
  // again in a loop.
  FShownFile = FFetchingFile;
  FFetching = false;
  if (done)
    for (const std::string *m : {&done->SideAMessage, &done->SideBMessage})
      if (!m->empty())
        Warn(*m);
  // Starts the newest request when it differs from the file just fetched; that request's own end
  // repeats this check.
  if (!FRequestedFile.empty() && FRequestedFile != FShownFile)
    RequestPreview(FRequestedFile);
}
