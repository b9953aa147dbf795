/*
 * Tests the template and design browser against a fake view and a message recorder. The fixture
 * gives each test an empty program folder, settings, options and a thumbnail cache folder. It
 * builds the browser with threaded fetching off, so listing, thumbnail loading and preview run
 * inline and each step can be checked in order. The tests cover listing and its limits, cached
 * thumbnails and damaged files, selection and arrow keys against the column layout, status texts,
 * rename and delete with their dialogs, changing folders, and the preview, both inline and on a
 * worker thread where intermediate requests are dropped and closing waits for a running fetch.
 */
#include "designer/TOpenTemplate.h"

#include "designer/FakeBrowserView.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TThumbnailFile.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

class BrowserTest : public ::testing::Test {
protected:
  // Options are made after the settings store and message service are in place, and thumbnail
  // preview starts off so that listing alone triggers no preview fetch.
  void SetUp() override {
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    SetMessageService(&Messages);
    fs::create_directories(Dir / "prog");
    fs::create_directories(Dir / "local");
    CreateOptions({Prog(), (Dir / "local").string()});
    Options->SetThumbnailPreview(false);
  }
  // The browser is destroyed first because it holds a reference to *Options; freeing the options
  // first would leave it dangling. The services are then removed in the reverse of their setup
  // order.
  void TearDown() override {
    Browser.reset();
    FreeOptions();
    SetMessageService(nullptr);
    SetSettingsStore(nullptr);
  }
  // Folder strings end in a slash; captions and folder comparisons below expect that form.
  std::string Prog() const { return (Dir / "prog").string() + "/"; }
  std::string Templates() const { return Prog() + "templates/"; }
  std::string Cache() const { return (Dir / "cache").string(); }

  // A real template of the insert size (its page grows by the 1 mm bleed
  // on every side), written once and copied.
  void Template(const std::string &name, int w = 35, int h = 45,
                const std::string &pattern = "AB") {
    // The master is keyed on size and pattern, so for example "35x45AB.fbt" is written once and
    // every later call with the same arguments only copies it.
    const fs::path master =
        Dir / "masters" / (std::to_string(w) + "x" + std::to_string(h) + pattern + ".fbt");
    if (!fs::exists(master)) {
      fs::create_directories(master.parent_path());
      testsupport::TTemplateSpec spec;
      spec.Width = w;
      spec.Height = h;
      spec.Pattern = pattern;
      testsupport::WriteKeyringTemplate(master, spec, Dir / "scratch");
    }
    fs::create_directories(Templates());
    // Overwriting lets the rename cases recreate "heart.fbt" on every pass.
    fs::copy_file(master, Templates() + name, fs::copy_options::overwrite_existing);
  }

  // Each call replaces any previous browser. Turning threading off makes every fetch finish before
  // the call that asked for it returns.
  TOpenTemplate &Make(TBrowserKind kind = bkTemplates, bool noDesigns = false) {
    fs::create_directories(Cache());
    Browser = std::make_unique<TOpenTemplate>(
        View, *Options, TOpenTemplate::TSetup{kind, noDesigns, "fbt", "fbd", Prog(), Cache()});
    Browser->SetThreaded(false);
    return *Browser;
  }

  // Only file names are compared, so expectations do not depend on the temporary folder's path.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &item : Browser->Items())
      names.push_back(fs::path(item->FileName).filename().string());
    return names;
  }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TRecordingMessages Messages;
  TFakeBrowserView View;
  std::unique_ptr<TOpenTemplate> Browser;
};

// With an empty folder the status panels are five empty strings, yet one row is still laid out;
// opening with nothing selected only warns and returns false.
TEST_F(BrowserTest, EmptyFolderListsNothingAndOpenWarns) {
  fs::create_directories(Templates());
  TOpenTemplate &b = Make();
  b.Show();
  EXPECT_TRUE(b.Items().empty());
  EXPECT_EQ(View.Caption, "Open - " + Templates());
  EXPECT_EQ(View.Folders, std::vector<std::string>{Templates()});
  EXPECT_EQ(View.FolderIndex, 0);
  EXPECT_EQ(Options->CurrentTemplateFolder, Templates());
  EXPECT_FALSE(b.OpenClicked());
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{"warn:Nothing selected"});
  // The status line has five panels: name, position, dimensions, size and date, as checked in the
  // selection test.
  EXPECT_EQ(View.Status, std::vector<std::string>(5));
  EXPECT_EQ(View.Rows, 1);
}

// Only regular, non-hidden files whose extension matches the kind, compared without case, are
// listed. A directory named like a template, another kind's file, a dotfile, a text file and a
// file named just "fbt" are all left out.
TEST_F(BrowserTest, ListsTheKindsFilesSortedWithoutCase) {
  fs::create_directories(Templates() + "folder.fbt");
  for (const char *name : {"b.fbt", "A.FBT", "c.fbd", ".hidden.fbt", "notes.txt", "fbt"})
    testsupport::WriteFileBytes(Templates() + name, "x");
  TOpenTemplate &b = Make();
  b.Show();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.FBT", "b.fbt"}));
  // Unreadable files are listed with their reason and a placeholder.
  for (const auto &item : b.Items()) {
    EXPECT_FALSE(item->Error.empty());
    ASSERT_TRUE(item->Thumbnail());
    EXPECT_EQ(item->Thumbnail()->Width(), 80);
  }
  EXPECT_TRUE(Messages.Messages.empty());
  // The wait dialog's maximum and the step count are both 2, one step for each listed file.
  EXPECT_EQ(View.Log, (std::vector<std::string>{"wait shown", "wait max 2", "wait closed"}));
  EXPECT_EQ(View.Steps, 2);
  // The button for the kind being shown is disabled and the other one enabled; switching kind
  // swaps them and changes folder and extension.
  EXPECT_FALSE(View.TemplatesEnabled);
  EXPECT_TRUE(View.DesignsEnabled);

  b.KindClicked(bkDesigns);
  EXPECT_EQ(b.Folder(), Prog() + "designs/");
  EXPECT_EQ(b.Ext(), "fbd");
  EXPECT_TRUE(View.TemplatesEnabled);
  EXPECT_FALSE(View.DesignsEnabled);
}

TEST_F(BrowserTest, NoDesignsKeepsTheDesignsButtonDisabled) {
  fs::create_directories(Templates());
  Make(bkTemplates, true).Show();
  EXPECT_FALSE(View.TemplatesEnabled);
  EXPECT_FALSE(View.DesignsEnabled);
}

// 2000 files fit exactly and give no message. A 2001st gives one warning, and the cut keeps the
// first 2000 in sorted order, so "t99999.fbt" is dropped and "t11999.fbt" stays last.
TEST_F(BrowserTest, AtMost2000FilesAreListedWithOneMessage) {
  fs::create_directories(Templates());
  for (int i = 0; i < 2000; ++i)
    testsupport::WriteFileBytes(Templates() + "t" + std::to_string(10000 + i) + ".fbt", "x");
  TOpenTemplate &b = Make();
  b.Show();
  EXPECT_EQ(b.Items().size(), 2000u);
  EXPECT_TRUE(Messages.Messages.empty()) << "nothing was left out";

  testsupport::WriteFileBytes(Templates() + "t99999.fbt", "x");
  b.RefreshListing();
  EXPECT_EQ(b.Items().size(), 2000u);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{"warn:Maximum of 2000 images reached"});
  EXPECT_EQ(Names().back(), "t11999.fbt");
}

// LoadItemThumbnail returns true only when the thumbnail came from the cache. The first call draws
// it and stores it, the second reads it back with the same page size, file size and pixel.
TEST_F(BrowserTest, ThumbnailsComeFromTheCacheUntilTheFileChanges) {
  Template("a.fbt");
  const std::string a = Templates() + "a.fbt";
  TBrowserItem item;
  item.FileName = a;
  {
    fs::create_directories(Cache());
    TOpenTemplate::TListingCache cache(Cache());
    EXPECT_FALSE(TOpenTemplate::LoadItemThumbnail(item, cache));
  }
  // A 35 x 45 template's page is 37 x 47 mm because of the 1 mm bleed on every side.
  EXPECT_EQ(item.PageWidth, 37.0f);
  EXPECT_EQ(item.PageHeight, 47.0f);
  EXPECT_EQ(item.FileSize, static_cast<int64_t>(fs::file_size(a)));
  ASSERT_TRUE(item.Thumbnail());
  EXPECT_EQ(item.Thumbnail()->Width(), 80);
  EXPECT_EQ(item.Thumbnail()->Height(), 60);
  const TColor32 pixel = item.Thumbnail()->GetPixel(40, 30);

  TBrowserItem again;
  again.FileName = a;
  {
    TOpenTemplate::TListingCache cache(Cache());
    EXPECT_TRUE(TOpenTemplate::LoadItemThumbnail(again, cache));
  }
  EXPECT_EQ(again.PageWidth, 37.0f);
  EXPECT_EQ(again.FileSize, item.FileSize);
  EXPECT_EQ(again.Thumbnail()->GetPixel(40, 30), pixel);
  // Cached bytes that no longer decode are drawn as the placeholder.
  TBrowserItem damaged;
  damaged.SetThumbnailBmp("BM not a bitmap");
  ASSERT_TRUE(damaged.Thumbnail());
  EXPECT_EQ(damaged.Thumbnail()->GetPixel(0, 0), PlaceholderThumbnail()->GetPixel(0, 0));
  EXPECT_EQ(damaged.Thumbnail()->Width(), 80);

  // A modified file is fetched again and its entry replaced.
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  {
    TOpenTemplate::TListingCache cache(Cache());
    EXPECT_FALSE(TOpenTemplate::LoadItemThumbnail(again, cache));
  }
  {
    TOpenTemplate::TListingCache cache(Cache());
    EXPECT_TRUE(TOpenTemplate::LoadItemThumbnail(again, cache));
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

// A file that cannot be read gets its error text, a cache file that does not match gives a single
// warning, and the other files are still listed and drawn.
TEST_F(BrowserTest, DamagedFilesAndCachesDoNotEndTheListing) {
  Template("a.fbt");
  testsupport::WriteFileBytes(Templates() + "b.fbt", "00000000000000000099junk");
  Template("c.fbt");
  // A name too long for the cache is drawn every time, not refused.
  const std::string longName = std::string(250, 'l') + ".fbt";
  Template(longName);
  fs::create_directories(Cache());
  // A thumbnail file of 400 'Z' bytes with an empty list file is what produces the ID mismatch
  // warning below.
  testsupport::WriteFileBytes(Cache() + "/thumbnails.tbn", std::string(400, 'Z'));
  testsupport::WriteFileBytes(Cache() + "/thumbnails.lst", "");

  TOpenTemplate &b = Make();
  b.Show();
  // The 250-character name still sorts and lists normally; only caching is skipped for it.
  ASSERT_EQ(Names(), (std::vector<std::string>{"a.fbt", "b.fbt", "c.fbt", longName}));
  EXPECT_TRUE(b.Items()[0]->Error.empty());
  EXPECT_EQ(b.Items()[1]->Error, "Stream read error");
  EXPECT_TRUE(b.Items()[2]->Error.empty());
  EXPECT_TRUE(b.Items()[3]->Error.empty());
  EXPECT_EQ(b.Items()[3]->PageWidth, 37.0f);
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{
                "warn:ID mismatch, thumbnail file may be corrupt, please recreate it"});
  // The damaged cache is left for the user to clear.
  EXPECT_EQ(fs::file_size(Cache() + "/thumbnails.tbn"), 400u);

  // A healthy cache stores every readable file it can name.
  fs::remove(Cache() + "/thumbnails.tbn");
  Messages.Messages.clear();
  b.RefreshListing();
  EXPECT_TRUE(Messages.Messages.empty());
  const std::string lst = testsupport::ReadFileBytes(Cache() + "/thumbnails.lst");
  EXPECT_NE(lst.find(Templates() + "a.fbt,0\r\n"), std::string::npos);
  EXPECT_NE(lst.find(Templates() + "c.fbt,"), std::string::npos);
  EXPECT_EQ(lst.find("b.fbt"), std::string::npos);
  EXPECT_EQ(lst.find(longName), std::string::npos);
}

// Seven items in three columns give three rows. SelectedIndex is 1-based, so cell (column 1, row
// 0) is item 2, and (0, 1) is item 4.
TEST_F(BrowserTest, SelectionMovesAndStatusLine) {
  for (int i = 1; i <= 7; ++i)
    Template("t" + std::to_string(i) + ".fbt");
  TOpenTemplate &b = Make();
  b.Show();
  EXPECT_EQ(View.Columns, 3);
  EXPECT_EQ(View.Rows, 3);
  // The first cell is current and selected after listing.
  EXPECT_EQ(b.SelectedIndex(), 1);
  EXPECT_EQ(View.Status[0], "t1.fbt");
  EXPECT_EQ(View.Status[1], "1 of 7");
  EXPECT_EQ(View.Status[2], "Dimensions:  35 x 45mm");
  EXPECT_EQ(View.Status[3].rfind("Size: ", 0), 0u);
  EXPECT_EQ(View.Status[4].rfind("Date: ", 0), 0u);

  b.SelectCell(1, 0, false);
  EXPECT_EQ(b.SelectedIndex(), 2);
  EXPECT_EQ(b.SelectedFile(), Templates() + "t2.fbt");
  // The third argument adds to the selection: a first Ctrl-click on item 4 selects it beside item
  // 2, and a second click clears it again.
  b.SelectCell(0, 1, true);
  EXPECT_TRUE(b.Items()[3]->Selected);
  EXPECT_TRUE(b.Items()[1]->Selected);
  b.SelectCell(0, 1, true);
  EXPECT_FALSE(b.Items()[3]->Selected);
  b.SelectAll();
  for (const auto &item : b.Items())
    EXPECT_TRUE(item->Selected);
  // Ctrl+A is visual: the file to open stays the last selected.
  EXPECT_EQ(b.SelectedFile(), Templates() + "t4.fbt");

  // Arrows run along the rows and wrap.
  struct TMove {
    void (TOpenTemplate::*Key)();
    int Column, Row;
  } moves[] = {
      {&TOpenTemplate::MoveRight, 1, 1}, {&TOpenTemplate::MoveRight, 2, 1},
      {&TOpenTemplate::MoveRight, 0, 2}, {&TOpenTemplate::MoveLeft, 2, 1},
      {&TOpenTemplate::MoveDown, 2, 1},  {&TOpenTemplate::MoveUp, 2, 0},
      {&TOpenTemplate::MoveUp, 2, 0},    {&TOpenTemplate::MoveLeft, 1, 0},
  };
  // Starting at (0, 1), item 4: right moves through 5 and 6, then wraps to (0, 2), item 7, and
  // left wraps back to 6. Down from (2, 1) would reach item 9, past the last, so it stays. The
  // first Up reaches (2, 0), item 3; the second stays on the top row, and Left gives item 2.
  b.SelectCell(0, 1, false);
  for (const TMove &m : moves) {
    (b.*m.Key)();
    EXPECT_EQ(View.Column, m.Column);
    EXPECT_EQ(View.Row, m.Row);
    EXPECT_EQ(b.SelectedIndex(), m.Column + 3 * m.Row + 1);
  }
  // Right from the last item, 7, finds no item after it, so the selection does not move.
  b.SelectCell(0, 2, false);
  b.MoveRight();
  EXPECT_EQ(b.SelectedIndex(), 7) << "the last item stays";
  EXPECT_TRUE(b.OpenClicked());

  // Cells past the last item select nothing and clear the status line.
  b.SelectCell(2, 2, false);
  EXPECT_EQ(b.SelectedIndex(), 7);
  EXPECT_EQ(View.Status[0], "");

  // The column count follows the view width. Here 20 + 5 cells fit five columns and seven items
  // need two rows, so item 4 moves from (0, 1) to (3, 0). A width of 10 still gives one column,
  // and seven rows.
  View.Width = 20 + 5 * TOpenTemplate::CellWidth;
  b.SelectCell(0, 1, false);
  b.Resized();
  EXPECT_EQ(View.Columns, 5);
  EXPECT_EQ(View.Rows, 2);
  EXPECT_EQ(View.Column, 3);
  EXPECT_EQ(View.Row, 0);
  View.Width = 10;
  b.Resized();
  EXPECT_EQ(View.Columns, 1);
  EXPECT_EQ(View.Rows, 7);
}

// DimensionsText removes the 2 mm of bleed from each side and prints what is left, even when it is
// negative: 2 x 0 gives 0 x -2.
TEST(BrowserTexts, StatusPanelsAndCaptions) {
  struct {
    float W, H;
    const char *Text;
  } dims[] = {{37, 47, "Dimensions:  35 x 45mm"},
              {35.5f, 40.25f, "Dimensions:  33.5 x 38.25mm"},
              {2, 0, "Dimensions:  0 x -2mm"}};
  for (const auto &d : dims)
    EXPECT_EQ(TOpenTemplate::DimensionsText(d.W, d.H), d.Text);
  // SizeText divides by 1024 and rounds halves to even: 1536 bytes is 1.5 KB and gives 2, and 2560
  // bytes is 2.5 KB and also gives 2. Thousands get comma separators.
  struct {
    int64_t Bytes;
    const char *Text;
  } sizes[] = {{0, "Size: 0 KB"},
               {511, "Size: 0 KB"},
               {1536, "Size: 2 KB"},
               {2560, "Size: 2 KB"},
               {1023 * 1024, "Size: 1,023 KB"},
               {int64_t(1234567) * 1024, "Size: 1,234,567 KB"}};
  for (const auto &s : sizes)
    EXPECT_EQ(TOpenTemplate::SizeText(s.Bytes), s.Text);

  // Six pixels a byte.
  const auto width = [](const std::string &t) { return static_cast<int>(t.size()) * 6; };
  // At six pixels a byte, 80 pixels hold 13 bytes, so "a_very_lon..." fills 78 of them. With 60
  // pixels, the ellipsis leaves room for 7 bytes, but only three two-byte pairs are kept, so no
  // pair is split. When not even the ellipsis fits, only the ellipsis is returned.
  struct {
    const char *Name;
    int Max;
    const char *Fits;
  } names[] = {{"heart.fbt", 80, "heart.fbt"},
               {"a_very_long_name.fbt", 80, "a_very_lon..."},
               {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", 60,
                "\xc3\xa4\xc3\xa4\xc3\xa4..."},
               {"abcdef", 17, "..."}};
  for (const auto &n : names)
    EXPECT_EQ(FitCaption(n.Name, n.Max, width), n.Fits) << n.Name;
}

// Each answer in NewNames is one round of the name dialog and null means Cancel. After a warning
// the dialog asks again, so every case must use up all its answers. Names are trimmed, and a
// change of letter case only is allowed.
TEST_F(BrowserTest, RenameAsksUntilDone) {
  Template("heart.fbt");
  Template("star.fbt");
  const std::string heart = Templates() + "heart.fbt";
  struct TCase {
    const char *Name;
    std::vector<std::optional<std::string>> Answers;
    std::vector<std::string> Warnings;
    const char *Result; // the file of the first item afterwards
  } cases[] = {
      {"Cancel", {std::nullopt}, {}, "heart.fbt"},
      {"Unchanged", {"heart"}, {}, "heart.fbt"},
      {"BlankThenCancel", {"  ", std::nullopt}, {"warn:Name must not be blank."}, "heart.fbt"},
      {"AnotherFile",
       {"star", std::nullopt},
       {"warn:A file of this name already exists."},
       "heart.fbt"},
      {"Slash",
       {"a/b", std::nullopt},
       {"warn:File could not be renamed. Make sure it doesn't contain\rany of the following "
        "characters: \\/: *?\"<>|"},
       "heart.fbt"},
      {"LetterCase", {"Heart"}, {}, "Heart.fbt"},
      {"Trimmed", {" love "}, {}, "love.fbt"},
  };
  // Every pass starts from a single "heart.fbt" beside "star.fbt", removing the names that earlier
  // passes left behind.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char *name : {"Heart.fbt", "love.fbt"})
      fs::remove(Templates() + name);
    Template("heart.fbt");
    TOpenTemplate &b = Make();
    b.Show();
    ASSERT_EQ(Names().front(), "heart.fbt");
    Messages.Messages.clear();
    View.NewNames.assign(c.Answers.begin(), c.Answers.end());
    b.RenameClicked();
    EXPECT_EQ(Messages.Messages, c.Warnings);
    EXPECT_TRUE(View.NewNames.empty());
    EXPECT_EQ(fs::path(b.Items()[0]->FileName).filename(), c.Result);
    EXPECT_TRUE(fs::exists(b.Items()[0]->FileName));
    EXPECT_TRUE(fs::exists(Templates() + "star.fbt"));
  }
  // The renamed file keeps its cached thumbnail under the new name.
  TThumbnailFile cache;
  cache.SetFolder(Cache());
  cache.UseIndex = true;
  cache.Open();
  TBitmap32 thumb;
  TThumbnailHeader header;
  EXPECT_TRUE(cache.Get(thumb, Templates() + "love.fbt", header));
  EXPECT_FALSE(cache.Get(thumb, heart, header));
}

// Unlike the letter-case rename of the file itself, a name that matches a different file apart
// from case is refused. The two names sort together, and "HEART.fbt" comes first, so it is the one
// being renamed.
TEST_F(BrowserTest, RenameRefusesAnotherFileDifferingOnlyInCase) {
  Template("heart.fbt");
  Template("HEART.fbt");
  TOpenTemplate &b = Make();
  b.Show();
  ASSERT_EQ(Names(), (std::vector<std::string>{"HEART.fbt", "heart.fbt"}));
  View.NewNames = {"heart", std::nullopt};
  b.RenameClicked();
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{"warn:A file of this name already exists."});
  EXPECT_TRUE(fs::exists(Templates() + "HEART.fbt"));
  EXPECT_TRUE(fs::exists(Templates() + "heart.fbt"));
}

// The first confirmation is answered No and keeps the file. The second click, with no answer
// queued, deletes the file, removes it from the listing and drops its line from the cache list.
TEST_F(BrowserTest, DeleteAsksThenRemovesFileAndCacheEntry) {
  Template("a.fbt");
  Template("b.fbt");
  TOpenTemplate &b = Make();
  b.Show();
  b.SelectCell(1, 0, false);
  Messages.Answers = {false};
  b.DeleteClicked();
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{"confirm:Are you sure you want to delete 'b.fbt'?"});
  EXPECT_TRUE(fs::exists(Templates() + "b.fbt"));
  b.DeleteClicked();
  EXPECT_FALSE(fs::exists(Templates() + "b.fbt"));
  EXPECT_EQ(Names(), std::vector<std::string>{"a.fbt"});
  const std::string lst = testsupport::ReadFileBytes(Cache() + "/thumbnails.lst");
  EXPECT_EQ(lst, Templates() + "a.fbt,0\r\n");
}

// The context menu acts on the cell right-clicked, whatever was current.
TEST_F(BrowserTest, TheContextMenuActsOnTheCellClicked) {
  Template("a.fbt");
  Template("b.fbt");
  Template("c.fbt");
  TOpenTemplate &b = Make();
  b.Show();
  b.SelectCell(0, 0, false);
  b.RightClickCell(2, 0, false);
  EXPECT_EQ(b.CurrentIndex(), 2);
  Messages.Answers = {true};
  b.DeleteClicked();
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{"confirm:Are you sure you want to delete 'c.fbt'?"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.fbt", "b.fbt"}));
}

// Browsing picks a file, and its folder is used only if it holds files of the current kind. A
// folder with only a design file warns and keeps the current folder. An accepted folder becomes
// current, is added to the folder list and stored in the options.
TEST_F(BrowserTest, BrowseAddsOnlyFoldersWithFilesOfTheKind) {
  fs::create_directories(Templates());
  const fs::path empty = Dir / "empty";
  const fs::path more = Dir / "more";
  fs::create_directories(empty);
  fs::create_directories(more);
  testsupport::WriteFileBytes(empty / "x.fbd", "x");
  testsupport::WriteFileBytes(more / "m.fbt", "x");
  TOpenTemplate &b = Make();
  b.Show();
  View.BrowseAnswers = {(empty / "x.fbd").string(), (more / "m.fbt").string()};
  b.BrowseClicked();
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{"warn:No template files in folder:\r" + empty.string() + "/"});
  EXPECT_EQ(b.Folder(), Templates());
  b.BrowseClicked();
  EXPECT_EQ(b.Folder(), more.string() + "/");
  EXPECT_EQ(Options->CurrentTemplateFolder, more.string() + "/");
  EXPECT_EQ(Names(), std::vector<std::string>{"m.fbt"});
  EXPECT_EQ(View.Folders.size(), 2u);
  EXPECT_EQ(View.Folders[static_cast<size_t>(View.FolderIndex)], more.string() + "/");
  EXPECT_EQ(View.Caption, "Open - " + more.string() + "/");

  b.FolderChanged(Templates());
  EXPECT_EQ(Options->CurrentTemplateFolder, Templates());
  EXPECT_TRUE(b.Items().empty());
}

// In thumbnail mode only side A is drawn, at 80 x 60. In preview mode the sides are fitted into
// the given box: a 37 x 47 page in 200 x 300 is width-bound, 200 x 254 (200 * 47 / 37, truncated),
// and in 100 x 50 it is height-bound, 39 x 50. A template with an empty pattern is single-sided
// and has no side B.
TEST_F(BrowserTest, FetchSidesInThumbnailAndPreviewMode) {
  Template("two.fbt", 35, 45, "AB");
  Template("one.fbt", 35, 45, "");
  TFetchResult thumb = FetchSides(Templates() + "two.fbt", true);
  ASSERT_TRUE(thumb.SideA);
  EXPECT_EQ(thumb.SideA->Width(), 80);
  EXPECT_EQ(thumb.SideA->Height(), 60);
  EXPECT_FALSE(thumb.SideB);
  EXPECT_EQ(thumb.FileSize, static_cast<int64_t>(fs::file_size(Templates() + "two.fbt")));
  EXPECT_EQ(thumb.PageWidth, 37.0f);
  EXPECT_EQ(thumb.PageHeight, 47.0f);

  TFetchResult two = FetchSides(Templates() + "two.fbt", false, 200, 300);
  EXPECT_FALSE(two.SingleSided);
  ASSERT_TRUE(two.SideA);
  ASSERT_TRUE(two.SideB);
  EXPECT_EQ(two.SideA->Width(), 200);
  EXPECT_EQ(two.SideA->Height(), 254);
  EXPECT_TRUE(two.SideAMessage.empty());

  TFetchResult one = FetchSides(Templates() + "one.fbt", false, 100, 50);
  EXPECT_TRUE(one.SingleSided);
  ASSERT_TRUE(one.SideA);
  EXPECT_FALSE(one.SideB);
  EXPECT_EQ(one.SideA->Width(), 39);
  EXPECT_EQ(one.SideA->Height(), 50);

  EXPECT_THROW(FetchSides((Dir / "missing.fbt").string(), true), EfsError);

  // A zero page width gives a 0 x 0 preview rather than a division by zero.
  struct {
    float W, H;
    int BW, BH, Width, Height;
  } sizes[] = {{37, 47, 200, 300, 200, 254},
               {37, 47, 100, 50, 39, 50},
               {80, 40, 100, 100, 100, 50},
               {40, 80, 100, 100, 50, 100},
               {0, 47, 100, 100, 0, 0}};
  for (const auto &s : sizes) {
    const TPreviewSize p = PreviewSize(s.W, s.H, s.BW, s.BH);
    EXPECT_EQ(p.Width, s.Width);
    EXPECT_EQ(p.Height, s.Height);
  }
}

// Preview state follows the toggle and is saved in the options. Moving the selection shows the new
// file, and only the two-sided template shows side B.
TEST_F(BrowserTest, PreviewShowsOneOrBothSides) {
  Template("one.fbt", 35, 45, "");
  Template("two.fbt", 35, 45, "AB");
  TOpenTemplate &b = Make();
  b.Show();
  EXPECT_FALSE(View.PreviewVisible);
  EXPECT_EQ(View.SidesShown, 0) << "no preview while it is off";
  b.PreviewClicked(true);
  EXPECT_TRUE(Options->ThumbnailPreview());
  EXPECT_TRUE(View.PreviewVisible);
  EXPECT_EQ(b.ShownFile(), Templates() + "one.fbt");
  EXPECT_EQ(View.SideAWidth, 200);
  EXPECT_FALSE(View.SideBShown);
  b.MoveRight();
  EXPECT_EQ(b.ShownFile(), Templates() + "two.fbt");
  EXPECT_TRUE(View.SideBShown);
  b.PreviewClicked(false);
  EXPECT_FALSE(Options->ThumbnailPreview());
  EXPECT_FALSE(View.PreviewVisible);
}

// Holding the right arrow with the threaded preview: the user-interface
// thread never waits for a fetch, the moves in between are dropped and the
// last file is shown.
TEST_F(BrowserTest, ThreadedPreviewFetchesOnlyWhereTheMovementPauses) {
  fs::create_directories(Templates());
  for (int i = 0; i < 200; ++i)
    testsupport::WriteFileBytes(Templates() + "t" + std::to_string(1000 + i) + ".fbt", "x");
  Options->SetThumbnailPreview(true);
  // Threaded fetching is turned on after construction, so the fetch set below runs on the worker
  // thread.
  TOpenTemplate &b = Make();
  b.SetThreaded(true);

  std::mutex lock;
  std::condition_variable opened;
  bool gateOpen = false;
  std::vector<std::string> fetched;
  // Each fetch records its file and then blocks until the gate opens, so the first fetch holds the
  // worker while the keys are pressed. The result carries a side-B error for "t1001" only.
  b.SetFetch([&](const std::string &file, int w, int h) {
    std::unique_lock<std::mutex> guard(lock);
    fetched.push_back(file);
    opened.wait(guard, [&] { return gateOpen; });
    TFetchResult r;
    r.SideA = std::make_unique<TBitmap32>();
    r.SideA->SetSize(w, h);
    if (file.find("t1001") != std::string::npos)
      r.SideBMessage = "Error when fetching Side B: test";
    return r;
  });
  b.Show();
  ASSERT_EQ(b.Items().size(), 200u);
  EXPECT_TRUE(b.Fetching());
  // The first fetch is held at the gate; the keys still go through.
  for (int i = 0; i < 199; ++i)
    b.MoveRight();
  EXPECT_EQ(b.SelectedIndex(), 200);
  EXPECT_EQ(b.RequestedFile(), Templates() + "t1199.fbt");
  EXPECT_EQ(View.SidesShown, 0);
  {
    std::lock_guard<std::mutex> guard(lock);
    gateOpen = true;
  }
  opened.notify_all();
  // Posted results are only handled while the view processes messages, so the loop pumps them
  // until the worker is idle and the latest request is shown.
  while (b.Fetching() || b.ShownFile() != b.RequestedFile())
    View.ProcessMessages(true);
  // Only the first file and the last requested one were fetched; the 198 requests in between were
  // dropped while the worker was busy.
  EXPECT_EQ(fetched,
            (std::vector<std::string>{Templates() + "t1000.fbt", Templates() + "t1199.fbt"}));
  EXPECT_EQ(View.SidesShown, 2);
  EXPECT_EQ(b.ShownFile(), Templates() + "t1199.fbt");
  EXPECT_EQ(View.SideAWidth, View.BoxWidth);

  // A side's drawing error is shown once the fetch is done.
  b.SelectCell(1, 0, false);
  b.Closing();
  EXPECT_FALSE(b.Fetching());
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{"warn:Error when fetching Side B: test"});
}

// Closing while a fetch runs waits for it, handling the posted result.
TEST_F(BrowserTest, ClosingWaitsForTheRunningFetch) {
  Template("a.fbt");
  Options->SetThumbnailPreview(true);
  TOpenTemplate &b = Make();
  b.SetThreaded(true);
  std::atomic<bool> finished{false};
  b.SetFetch([&](const std::string &, int, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
    return TFetchResult();
  });
  b.Show();
  EXPECT_TRUE(b.Fetching());
  b.Closing();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(b.Fetching());
  EXPECT_EQ(b.ShownFile(), Templates() + "a.fbt");
  // The browser is destroyed here, while the captured flag on this test's stack is still alive.
  Browser.reset();
}

} // namespace
