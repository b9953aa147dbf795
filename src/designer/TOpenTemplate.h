#pragma once

#include "designer/DesignerWindow.h"
#include "designer/FetchSides.h"
#include "raster/fsGR32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TFetchThumbnailThread;
class TOptions;
class TThumbnailFile;

// What the browser model asks of its window. The program shows it with Qt
// widgets; tests record it.
class TOpenTemplateView {
public:
  virtual ~TOpenTemplateView() = default;

  virtual void SetCaption(const std::string &caption) = 0;
  // Panels 0 to 4 of the status bar.
  virtual void SetStatusText(int panel, const std::string &text) = 0;
  // The "&Templates" and "&Designs" buttons.
  virtual void SetKindButtons(bool templatesEnabled, bool designsEnabled) = 0;
  // The folder drop-down: its items and the selected one (-1 for none).
  virtual void SetFolders(const std::vector<std::string> &folders, int selected) = 0;
  virtual void SetPreviewChecked(bool checked) = 0;
  // The preview panel shown or hidden (and the window's width with it).
  virtual void SetPreviewVisible(bool visible) = 0;
  // The size of imgSideA, the box previews are drawn for.
  virtual int PreviewBoxWidth() const = 0;
  virtual int PreviewBoxHeight() const = 0;
  // Side pictures of the preview; null clears (and for side B hides) one.
  virtual void ShowSides(const TBitmap32 *sideA, const TBitmap32 *sideB) = 0;

  // The grid: its size in cells, its current cell, a repaint.
  virtual void SetGridSize(int columns, int rows) = 0;
  virtual void SetCurrentCell(int column, int row) = 0;
  virtual void RepaintGrid() = 0;
  virtual int GridWidth() const = 0;
  virtual void SetBusy(bool busy) = 0;

  // The please-wait window.
  virtual void ShowPleaseWait() = 0;
  virtual void SetPleaseWait(int max, const std::string &text) = 0;
  virtual void StepPleaseWait() = 0;
  virtual void ClosePleaseWait() = 0;

  // The rename window: the new name, nothing for Cancel.
  virtual std::optional<std::string> AskNewName(const std::string &name) = 0;
  // The "&Browse..." dialog: the chosen file, nothing for Cancel.
  virtual std::optional<std::string> BrowseForFile(const std::string &initialFolder) = 0;

  // Runs work on the user-interface thread later; callable from any thread.
  virtual void Post(std::function<void()> work) = 0;
  // Handles pending window messages (posted work included); waits for one
  // when wait is set.
  virtual void ProcessMessages(bool wait) = 0;
};

// One file of the grid.
struct TBrowserItem {
  std::string FileName; // full path
  // The picture of the cell. One from the cache stays BMP bytes until it
  // is first drawn, so that listing a cached folder decodes nothing; one
  // that cannot be decoded then becomes the placeholder.
  const TBitmap32 *Thumbnail();
  void SetThumbnail(std::unique_ptr<TBitmap32> bitmap);
  void SetThumbnailBmp(std::string bmp);
  float PageWidth = 0;
  float PageHeight = 0;
  int64_t FileSize = 0;
  bool Selected = false;
  // Why the file could not be read; its thumbnail is then a placeholder.
  std::string Error;

private:
  std::unique_ptr<TBitmap32> FThumbnail;
  std::string FThumbnailBmp;
};

// The template and design browser without its window: which folder shows
// which files, the thumbnails from the cache or the files, selection,
// status texts, folders, rename and delete, and the large preview.
class TOpenTemplate {
public:
  static constexpr int CellWidth = 93;
  static constexpr int CellHeight = 86;
  static constexpr int MaxItems = 2000;

  struct TSetup {
    TBrowserKind Kind = bkTemplates;
    bool NoDesigns = false;
    std::string TemplateExt = "fbt";
    std::string DesignExt = "fbd";
    // With a trailing separator.
    std::string ProgramFolder;
    // Where thumbnails.tbn and thumbnails.lst live.
    std::string CacheFolder;
  };

  // The options store gives the folders and the preview settings and
  // receives the changes.
  TOpenTemplate(TOpenTemplateView &view, TOptions &options, TSetup setup);
  ~TOpenTemplate();
  TOpenTemplate(const TOpenTemplate &) = delete;
  TOpenTemplate &operator=(const TOpenTemplate &) = delete;

  // The window is shown: kind, folder, listing, preview layout.
  void Show();
  // Before the window goes: waits for a running fetch.
  void Closing();

  // ---- kinds and folders ------------------------------------------------
  void KindClicked(TBrowserKind kind);
  // The drop-down changed to this folder.
  void FolderChanged(const std::string &folder);
  void BrowseClicked();
  void RefreshListing();

  // ---- grid ---------------------------------------------------------------
  void SelectCell(int column, int row, bool ctrl);
  // The right button: selected without moving the current cell.
  void RightClickCell(int column, int row, bool ctrl);
  void SelectAll();
  void MoveRight();
  void MoveLeft();
  void MoveUp();
  void MoveDown();
  // Double click, "&Open": true when the window closes with a file;
  // "Nothing selected" otherwise.
  bool OpenClicked();
  void RenameClicked();
  void DeleteClicked();
  void FitGrid();
  // A resize refits only when the column count changes.
  void Resized();

  // ---- preview ------------------------------------------------------------
  void PreviewClicked(bool checked);
  void RequestPreview(const std::string &file);

  // ---- state --------------------------------------------------------------
  TBrowserKind Kind() const { return FKind; }
  const std::string &Folder() const { return FFolder; }
  const std::string &Ext() const { return FExt; }
  const std::vector<std::unique_ptr<TBrowserItem>> &Items() const { return FItems; }
  int SelectedIndex() const { return FSelectedIndex; }
  const std::string &SelectedFile() const { return FSelectedFile; }
  int Columns() const { return FColumns; }
  int CurrentColumn() const { return FCurrentColumn; }
  int CurrentRow() const { return FCurrentRow; }
  // The item of the current cell, -1 for none.
  int CurrentIndex() const;
  // A folder is being listed.
  bool Listing() const { return FListing; }
  bool ShowPreview() const { return FShowPreview; }
  bool Threaded() const { return FThreaded; }
  void SetThreaded(bool value) { FThreaded = value; }
  bool Fetching() const { return FFetching; }
  const std::string &RequestedFile() const { return FRequestedFile; }
  const std::string &ShownFile() const { return FShownFile; }
  const std::string &DefaultTemplateFolder() const { return FDefaultTemplateFolder; }
  const std::string &DefaultDesignFolder() const { return FDefaultDesignFolder; }

  // The status line for the current cell.
  void UpdateStatus();
  // The texts of the status panels for an item (panel 4 from the file).
  static std::string DimensionsText(float width, float height);
  static std::string SizeText(int64_t bytes);

  // The fetch the preview runs: FetchSides in preview mode unless tests
  // put another in its place.
  using TFetch = std::function<TFetchResult(const std::string &file, int boxWidth, int boxHeight)>;
  void SetFetch(TFetch fetch) { FFetch = std::move(fetch); }

  // What the listing does for each file, as the command line reuses it:
  // true when the thumbnail came from the cache. A file that cannot be read
  // gets a placeholder and its error; a damaged cache is reported once and
  // the rest goes without it.
  struct TListingCache;
  static bool LoadItemThumbnail(TBrowserItem &item, TListingCache &cache);

  // Files of the folder with the extension (any case), sorted without
  // case; hidden files and folders left out.
  static std::vector<std::string> FolderFiles(const std::string &folder, const std::string &ext);

  // The cache as a listing uses it.
  struct TListingCache {
    explicit TListingCache(const std::string &folder, bool useIndex = true);
    ~TListingCache();
    // Null once the cache failed; the listing then goes on without it.
    TThumbnailFile *File() { return FFile.get(); }
    void Failed(const std::string &message);
    std::unique_ptr<TThumbnailFile> FFile;
  };

private:
  void LoadFolderList();
  void SelectFolder(const std::string &folder);
  void ListFolder();
  void SelectIndex(int index, bool ctrl);
  void MoveTo(int index);
  void ApplyPreviewLayout();
  void StartFetch(const std::string &file);
  void ShowResult(TFetchResult &result);
  void FetchDone();
  std::string &CurrentFolderOption();

  TOpenTemplateView &FView;
  TOptions &FOptions;
  TBrowserKind FKind;
  bool FNoDesigns;
  std::string FTemplateExt;
  std::string FDesignExt;
  std::string FExt;
  std::string FDefaultTemplateFolder;
  std::string FDefaultDesignFolder;
  std::string FFolder;
  std::string FCacheFolder;
  std::vector<std::unique_ptr<TBrowserItem>> FItems;
  int FSelectedIndex = -1;
  std::string FSelectedFile;
  int FColumns = 1;
  int FRows = 1;
  int FCurrentColumn = 0;
  int FCurrentRow = 0;
  bool FShowPreview = true;
  bool FThreaded = true;
  bool FListing = false;
  bool FShowing = false;
  bool FFetching = false;
  std::string FRequestedFile;
  std::string FFetchingFile;
  std::string FShownFile;
  TFetch FFetch;
  std::unique_ptr<TFetchThumbnailThread> FThread;
  // Results handed over by the loader, shown on this thread.
  std::unique_ptr<TFetchResult> FFetched;
};

// The longest start of name that fits maxWidth with "..." after it, or name
// itself when it fits; widthOf measures a text. Cuts between characters.
std::string FitCaption(const std::string &name, int maxWidth,
                       const std::function<int(const std::string &)> &widthOf);

// A grey picture with a cross for a file that could not be read.
std::unique_ptr<TBitmap32> PlaceholderThumbnail();
