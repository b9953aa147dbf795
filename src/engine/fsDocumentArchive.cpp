// The document in its archive: the index of document settings, one XML
// entry per page read when first needed and written only when it changed,
// page thumbnails and the embedded fonts.
#include "engine/fsDocument.h"

#include "base/fsConvert.h"
#include "persist/fsBmpFormat.h"
#include "persist/fsImageFormats.h"
#include "persist/fsPlainXml.h"
#include "persist/fsResource.h"
#include "persist/fsResourceThread.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// 150 divided by 25.4, about 5.906. It is the fallback for both DPM keys when they are missing,
// not finite or not positive, and it is the default SaveIndex passes when writing them.
constexpr float FileDpm = 150.0f / 25.4f;
// Thumbnail sizes a file may ask for; others read as the default, so that a
// damaged index cannot make every page render a giant picture.
constexpr int32_t MaxThumbnailSide = 1024;

// snprintf writes at most 31 characters plus the terminator into the buffer. "%.4d" pads to at
// least four digits, so 7 gives "Page0007.xml" and "Thumb0007.bmp".
std::string NumberedName(const char *format, int number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

std::string PageEntry(int number) {
  return NumberedName("Page%.4d.xml", number);
}

std::string ThumbEntry(int number) {
  return NumberedName("Thumb%.4d.bmp", number);
}

// The number in characters 5 to 8 of a "Page" entry name (0 when they are
// no number), or -1 for another name.
int PageNumberOfEntry(const std::string &name) {
  // Example: "Page0012.xml" reads the digits "0012" and returns 12. "Page12.xml" reads "12.x" and
  // returns 0 at the dot. "Thumb0001.bmp" returns -1.
  if (name.compare(0, 4, "Page") != 0)
    return -1;
  const std::string digits = name.substr(4, 4);
  // substr(4, 4) is empty only for the bare name "Page".
  if (digits.empty())
    return 0;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Work and the global resource lock held for a scope.
class TWorkScope {
public:
  // CheckNotWorking runs before BeginWork, so a nested load or save is refused before the cursor
  // or the lock is touched. If it throws, the destructor never runs and nothing is undone.
  explicit TWorkScope(TfsDocument &document) : FDocument(document) {
    FDocument.CheckNotWorking();
    FDocument.BeginWork(crHourGlass);
    LockResources();
  }
  // Releases in the reverse order of the constructor, also when the enclosed load or save throws.
  ~TWorkScope() {
    UnlockResources();
    FDocument.EndWork();
  }
  TWorkScope(const TWorkScope &) = delete;
  TWorkScope &operator=(const TWorkScope &) = delete;

private:
  TfsDocument &FDocument;
};

class TLoadingScope {
public:
  explicit TLoadingScope(TfsDocument &document) : FDocument(document) { FDocument.BeginLoading(); }
  ~TLoadingScope() { FDocument.EndLoading(); }
  TLoadingScope(const TLoadingScope &) = delete;
  TLoadingScope &operator=(const TLoadingScope &) = delete;

private:
  TfsDocument &FDocument;
};

float ReadDpm(const TXmlNode &node, const char *key) {
  const float value = node.LoadFloat(key, FileDpm);
  // NaN, infinities, zero and negative values all fall back to FileDpm, so later scaling never
  // divides by zero.
  return std::isfinite(value) && value > 0 ? value : FileDpm;
}

int32_t ReadThumbnailSide(const TXmlNode &node, const char *key, int32_t def) {
  const int32_t value = node.LoadInteger(key, def);
  // Example: with def 80, a stored 0 or 2000 yields 80, while 1024 is kept.
  return value >= 1 && value <= MaxThumbnailSide ? value : def;
}

template <class E> E ReadOrdinal(const TXmlNode &node, const char *key, int last) {
  const int32_t value = node.LoadInteger(key, 0);
  // Out-of-range values become 0, not the last value. For example, 7 read with last = vsNormal
  // becomes the first enumerator.
  return static_cast<E>(value >= 0 && value <= last ? value : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading

void TfsDocument::LoadFromFile(const std::string &fileName) {
  // New() clears the current document before the archive is opened. If the file check throws, the
  // document is left untouched.
  TWorkScope work(*this);
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
    throw EfsError("Cannot find file \"" + fileName + "\"");
  New();
  // FArchiveDirect picks between opening the file in place and loading it whole.
  if (FArchiveDirect)
    FArchive->OpenDirect(fileName);
  else
    FArchive->LoadFromFile(fileName);
  LoadFromArchive();
}

void TfsDocument::LoadFromStream(TStream &stream) {
  TWorkScope work(*this);
  New();
  FArchive->LoadFromStream(stream);
  LoadFromArchive();
}

void TfsDocument::LoadFromArchive() {
  TResourcesLock lock;
  TLoadingScope loading(*this);

  TMemoryStream indexData;
  FArchive->ReadStream("Index.xml", indexData);
  // A missing or empty index throws before any page is added.
  if (indexData.Size() == 0)
    throw EfsError("No index found in archive");
  indexData.SetPosition(0);
  TPlainXml index;
  index.LoadFromStream(indexData);
  if (TXmlNode *root = index.Root())
    LoadIndex(*root);

  // The page count is the highest page number found, not the number of entries. With only
  // Page0001.xml and Page0005.xml, five pages are made, and pages 2 to 4 find no data in ReadPage.
  int count = 0;
  for (int i = 0; i < FArchive->StreamCount(); ++i)
    count = std::max(count, PageNumberOfEntry(FArchive->StreamName(i)));
  // Never more pages than a document holds; entries beyond are not pages.
  count = std::min(count, MaxPageCount);

  // FFontEmbedding and FStoreThumbnails were just set by LoadIndex, so the index has to be read
  // before the fonts and the thumbnails.
  if (FFontEmbedding && FArchive->StreamExists("Fonts.dat")) {
    try {
      TMemoryStream fonts;
      FArchive->ReadStream("Fonts.dat", fonts);
      fonts.SetPosition(0);
      FFontManager->LoadFonts(fonts);
    } catch (const std::exception &) {
      // Missing fonts fall back to the installed ones.
    }
  }

  for (int c = 0; c < count; ++c) {
    // Inside the loop count is at least 1, so the division is defined.
    Progress(ptLoad, c + 1, count, static_cast<double>(c) / count);
    auto page = std::make_unique<TfsPage>();
    // Pages start unread, and ReadPage fills each one on first need.
    page->SetContentLoaded(false);
    if (FStoreThumbnails && FArchive->StreamExists(ThumbEntry(c + 1))) {
      try {
        TMemoryStream data;
        FArchive->ReadStream(ThumbEntry(c + 1), data);
        if (data.Size() > 0) {
          data.SetPosition(0);
          TBitmap32 thumbnail;
          ReadBmpFromStream(data, thumbnail);
          if (!thumbnail.IsBlank())
            page->SetThumbnail(&thumbnail);
        }
      } catch (const EfsError &) {
        // A damaged thumbnail is drawn again when it is needed.
      }
    }
    AddPage(std::move(page));
  }
  // Selecting page 0 and clearing the modified flag come after all pages are added, so that adding
  // them does not leave the document marked as changed.
  SetCurrentPageIndex(0);
  SetModified(false);
  Progress(ptLoad, count, count, 1);
  Repaint();
}

void TfsDocument::LoadIndex(const TXmlNode &node) {
  // The value is read through 64 bits and cut to its low 32 bits, so a stored colour above the
  // int32 range keeps its bits.
  FHandleColor = static_cast<TColor>(static_cast<uint32_t>(node.LoadInt64("HandleColor", 0)));
  FHandleEdgeColor =
      static_cast<TColor>(static_cast<uint32_t>(node.LoadInt64("HandleEdgeColor", 0)));
  FHotzoneScrolling = ReadOrdinal<TfsHZScrollingType>(node, "HotzoneScrolling", hzsWhenMouseDown);
  FQuality = ReadOrdinal<TStretchFilter>(node, "StretchFilter", sfMitchell);
  FReadOnly = node.LoadBool("ReadOnly", false);
  FRenderDpm = ReadDpm(node, "RenderDpm");
  // The screen value goes into the view, and SaveIndex reads it back through ViewScale.
  FView->StoreScale(ReadDpm(node, "ScreenDpm"));
  FStoreThumbnails = node.LoadBool("StoreThumbnails", true);
  FShowMargins = node.LoadBool("ShowMargins", false);
  FSnapToGrid = node.LoadBool("SnapToGrid", false);
  FStepAngle = node.LoadFloat("StepAngle", 0.0f);
  FViewStyle = ReadOrdinal<TfsViewStyleType>(node, "ViewStyle", vsNormal);
  FDefaults.PageWidth = node.LoadFloat("DefaultPageWidth", 210.0f);
  FDefaults.PageHeight = node.LoadFloat("DefaultPageHeight", 297.0f);
  FDefaults.MarginLeft = node.LoadFloat("DefaultMarginLeft", 10.0f);
  FDefaults.MarginTop = node.LoadFloat("DefaultMarginTop", 10.0f);
  FDefaults.MarginRight = node.LoadFloat("DefaultMarginRight", 10.0f);
  FDefaults.MarginBottom = node.LoadFloat("DefaultMarginBottom", 10.0f);
  FDefaults.GridSize = node.LoadFloat("DefaultGridSize", 5.0f);
  FDefaults.GridColor = node.LoadColor("DefaultGridColor", 0xFFFFC0);
  FDefaults.PageColor = node.LoadColor("DefaultPageColor", 0xFFFFFF);
  // The default background is stored either as a compressed bitmap or in the resource's own XML
  // form. A blank compressed bitmap clears it.
  if (TXmlNode *image = node.FindChild("DefaultBgrImage")) {
    if (IsCompressedBitmap(*image)) {
      TBitmap32 picture;
      ReadCompressedBitmap(*image, picture);
      FDefaultBackground->SetBitmap(picture.IsBlank() ? nullptr : &picture);
    } else {
      FDefaultBackground->ReadFromXml(*image);
    }
  }
  FDefaults.BackgroundTiled = node.LoadBool("DefaultBgrTiled", false);
  FThumbnailWidth = ReadThumbnailSide(node, "ThumbnailWidth", 80);
  FThumbnailHeight = ReadThumbnailSide(node, "ThumbnailHeight", 60);
  FFontEmbedding = node.LoadBool("FontEmbedding", false);
  // The handler takes a non-const node, hence the const_cast.
  if (OnLoadAdditionalInfo)
    OnLoadAdditionalInfo(*this, const_cast<TXmlNode &>(node));
  Repaint();
}

void TfsDocument::ReadPage(int index) {
  TfsPage *page = GetPage(index);
  // An index out of range is ignored without error.
  if (!page)
    return;
  TResourcesLock lock;
  TLoadingScope loading(*this);
  struct TRestoreCursor {
    TfsDocument &Document;
    ~TRestoreCursor() {
      // Inside a working bracket its own cursor stays.
      if (Document.Host() && !Document.IsWorking())
        Document.Host()->SetCursor(crDefault);
    }
  } restore{*this};
  // First, so that reading the page does not ask for it again.
  page->SetContentLoaded(true);
  ShowBusy();
  // A read handler replaces archive reading entirely. In that branch ShapeListChanged is not
  // called here.
  if (OnReadPage) {
    OnReadPage(*this, *page);
    return;
  }
  TMemoryStream data;
  FArchive->ReadStream(PageEntry(index + 1), data);
  // An empty or missing entry leaves the page blank but marked as loaded, so it is not read again.
  if (data.Size() == 0)
    return;
  data.SetPosition(0);
  TPlainXml xml;
  xml.Utf8Text = false; // the reader turns it on for UTF-8 files
  xml.LoadFromStream(data);
  xml.Utf8Text = true;
  if (TXmlNode *root = xml.Root()) {
    page->LoadFromXml(root);
    page->Refresh();
  }
  ShapeListChanged();
}

// ---------------------------------------------------------------------------
// Saving

void TfsDocument::SaveToFile(const std::string &fileName) {
  TWorkScope work(*this);
  SaveToArchive();
  FArchive->SaveToFile(fileName);
}

void TfsDocument::SaveToStream(TStream &stream) {
  TWorkScope work(*this);
  SaveToArchive();
  FArchive->SaveToStream(stream);
}

// The index is written first, then the fonts, then the pages.
void TfsDocument::SaveToArchive() {
  TResourcesLock lock;
  if (!FArchive)
    throw EfsError("Archive does not exist");
  {
    TPlainXml index("Document");
    index.Layout = xlReadable;
    SaveIndex(*index.Root());
    TMemoryStream data;
    index.SaveToStream(data);
    data.SetPosition(0);
    FArchive->WriteStream("Index.xml", data);
  }
  if (FFontEmbedding) {
    TMemoryStream fonts;
    FFontManager->SaveFonts(fonts);
    fonts.SetPosition(0);
    FArchive->WriteStream("Fonts.dat", fonts);
  }
  const int count = PageCount();
  // GetPage is dereferenced without a check, relying on i staying below PageCount.
  for (int i = 0; i < count; ++i) {
    TfsPage &page = *GetPage(i);
    // A page never read is neither modified nor missing from the archive.
    if (page.Modified() || FFullRewrite || !FArchive->StreamExists(PageEntry(i + 1)))
      SavePage(i);
    // Runs once for every page, whether or not that page was written.
    TrimResources();
  }
  Progress(ptSave, count, count, 1);
  FModified = true; // so that clearing reaches every page and shape
  SetModified(false);
  // The undo history survives a save only when UndoPastSave allows it.
  if (!UndoPastSave())
    ClearUndo();
}

// Each page fills one 1/count slice of the progress. With count 5 and index 2, the calls report
// 44, 52 and 54 percent.
void TfsDocument::SavePage(int index) {
  TfsPage &page = *GetPage(index);
  const int count = PageCount();
  const int number = index + 1;
  TPlainXml xml("Page");
  TXmlNode &root = *xml.Root();
  root.AddAttr("Index", number);
  page.SaveToXml(root);
  Progress(ptSave, number, count, (index + 0.2) / count);
  TMemoryStream data;
  xml.SaveToStream(data);
  Progress(ptSave, number, count, (index + 0.6) / count);
  data.SetPosition(0);
  FArchive->WriteStream(PageEntry(number), data);
  Progress(ptSave, number, count, (index + 0.7) / count);
  // When thumbnails are off, any Thumb entries already in the archive are left as they are.
  if (!FStoreThumbnails)
    return;
  if (const TBitmap32 *thumbnail = page.GetThumbnail()) {
    TMemoryStream bmp;
    WriteBmpToStream(*thumbnail, bmp);
    bmp.SetPosition(0);
    FArchive->WriteStream(ThumbEntry(number), bmp);
  } else {
    // A page without a thumbnail drops a stale entry of its own number.
    FArchive->DeleteStream(ThumbEntry(number));
  }
}

void TfsDocument::SaveIndex(TXmlNode &node) {
  // Colour 0 is not written, which matches the 0 default LoadIndex uses for these keys.
  if (FHandleColor != 0)
    node.StoreHex("HandleColor", static_cast<int32_t>(FHandleColor), 8);
  if (FHandleEdgeColor != 0)
    node.StoreHex("HandleEdgeColor", static_cast<int32_t>(FHandleEdgeColor), 8);
  // Each default given here matches the one LoadIndex reads with, so an absent key loads back as
  // the same value.
  node.StoreInteger("HotzoneScrolling", FHotzoneScrolling, 0);
  node.StoreInteger("StretchFilter", FQuality, 0);
  node.StoreBool("ReadOnly", FReadOnly, false);
  node.StoreFloat("RenderDpm", FRenderDpm, FileDpm);
  node.StoreFloat("ScreenDpm", FView->ViewScale(), FileDpm);
  node.StoreBool("StoreThumbnails", FStoreThumbnails, true);
  node.StoreBool("ShowMargins", FShowMargins, false);
  node.StoreBool("SnapToGrid", FSnapToGrid, false);
  node.StoreFloat("StepAngle", FStepAngle, 0.0f);
  node.StoreInteger("ViewStyle", FViewStyle, 0);
  node.StoreFloat("DefaultPageWidth", FDefaults.PageWidth, 210.0f);
  node.StoreFloat("DefaultPageHeight", FDefaults.PageHeight, 297.0f);
  node.StoreFloat("DefaultMarginLeft", FDefaults.MarginLeft, 10.0f);
  node.StoreFloat("DefaultMarginTop", FDefaults.MarginTop, 10.0f);
  node.StoreFloat("DefaultMarginRight", FDefaults.MarginRight, 10.0f);
  node.StoreFloat("DefaultMarginBottom", FDefaults.MarginBottom, 10.0f);
  node.StoreFloat("DefaultGridSize", FDefaults.GridSize, 5.0f);
  node.StoreColor("DefaultGridColor", FDefaults.GridColor, 0xFFFFC0);
  node.StoreColor("DefaultPageColor", FDefaults.PageColor, 0xFFFFFF);
  if (FDefaultBackground->Level() != rlEmpty)
    FDefaultBackground->WriteToXml(*node.NewChild("DefaultBgrImage"));
  node.StoreBool("DefaultBgrTiled", FDefaults.BackgroundTiled, false);
  node.StoreInteger("ThumbnailWidth", FThumbnailWidth, 80);
  node.StoreInteger("ThumbnailHeight", FThumbnailHeight, 60);
  node.StoreBool("FontEmbedding", FFontEmbedding, false);
  if (OnSaveAdditionalInfo)
    OnSaveAdditionalInfo(*this, node);
}

void TfsDocument::Progress(TfsProgressType type, int64_t count, int64_t total, double fraction) {
  if (OnProgress)
    OnProgress(*this, type, count, total, static_cast<int>(std::lrint(fraction * 100)));
}

// ---------------------------------------------------------------------------
// Linked files

void TfsDocument::LocateFile(TfsShape &shape, std::string &fileName) {
  // A locate handler fully replaces the confirmation dialog.
  if (OnLocateFilename) {
    OnLocateFilename(shape, fileName);
    return;
  }
  if (!FHost)
    return;
  const std::string bare = std::filesystem::path(fileName).filename().string();
  if (!FHost->Confirm("The original file " + bare +
                      " could not be located on disk. Do you want to try and find it yourself?"))
    return;
  // The host works on a copy, so a cancelled choice leaves fileName unchanged.
  std::string chosen = fileName;
  if (FHost->ChoosePictureFile("Locate " + bare, OpenFilter(), chosen))
    fileName = chosen;
}

bool TfsDocument::ChoosePictureFile(const std::string &title, const std::string &filter,
                                    std::string &fileName) {
  // Returns false when there is no host.
  return FHost && FHost->ChoosePictureFile(title, filter, fileName);
}

bool TfsDocument::DrawQualityIndicator(TfsShape &shape, TBitmap32 &bitmap, const TRect &square,
                                       int32_t percent) {
  // Returns false when no handler is set.
  return OnDrawQualityIndicator && OnDrawQualityIndicator(*this, shape, bitmap, square, percent);
}
