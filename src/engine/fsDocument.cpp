/*
 * Implements the document, which owns the pages, the page archive, the default background, the
 * undo stack, the editor and the view. It wires the undo stack's groups to BeginUpdate and
 * EndUpdate, so that one undo step reports once. SetCurrentPageIndex reads a page's content on
 * demand and moves the geometry callback from the old page to the new. Shape, selection and
 * arrangement calls act on the current page. Notices raised inside an update bracket are held and
 * replayed by EndUpdate, and the host, when there is one, gets timers, cursors, repaints and the
 * undo state.
 */
#include "engine/fsDocument.h"

#include "engine/fsDocumentScopes.h"

#include "persist/fsResourceThread.h"
#include "raster/fsGR32_Transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Undo recording held off for a scope.
class TSuspendUndoScope {
public:
  // Pairs SuspendUndo with ResumeUndo, even when the scope is left by an exception.
  explicit TSuspendUndoScope(TfsDocument &document) : FDocument(document) {
    FDocument.SuspendUndo();
  }
  ~TSuspendUndoScope() { FDocument.ResumeUndo(); }
  TSuspendUndoScope(const TSuspendUndoScope &) = delete;
  TSuspendUndoScope &operator=(const TSuspendUndoScope &) = delete;

private:
  TfsDocument &FDocument;
};

// snprintf truncates into the 32-byte buffer; e.g. PageEntryName(3) is "Page0003.xml".
std::string EntryName(const char *format, int number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

std::string PageEntryName(int number) {
  return EntryName("Page%.4d.xml", number);
}

std::string ThumbEntryName(int number) {
  return EntryName("Thumb%.4d.bmp", number);
}

// Whether two segments meet (touching counts).
bool SegmentsMeet(const TFloatPoint &a, const TFloatPoint &b, const TFloatPoint &c,
                  const TFloatPoint &d) {
  // Twice the signed area of o, p, q in double; its sign says on which side of the line o–p the
  // point q lies.
  auto cross = [](const TFloatPoint &o, const TFloatPoint &p, const TFloatPoint &q) {
    return (static_cast<double>(p.X) - o.X) * (static_cast<double>(q.Y) - o.Y) -
           (static_cast<double>(p.Y) - o.Y) * (static_cast<double>(q.X) - o.X);
  };
  // Whether r lies in the box of p and q; only asked once r is known to be on their line.
  auto within = [](const TFloatPoint &p, const TFloatPoint &q, const TFloatPoint &r) {
    return std::min(p.X, q.X) <= r.X && r.X <= std::max(p.X, q.X) && std::min(p.Y, q.Y) <= r.Y &&
           r.Y <= std::max(p.Y, q.Y);
  };
  const double d1 = cross(c, d, a);
  const double d2 = cross(c, d, b);
  const double d3 = cross(a, b, c);
  const double d4 = cross(a, b, d);
  // A proper crossing: each segment's end points lie strictly on opposite sides of the other's
  // line.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  // Otherwise an end point on the other line and within its segment counts; e.g. a=(0,0), b=(2,0),
  // c=(1,0), d=(1,5) has d3 = 0, and c lies within a–b.
  return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) ||
         (d3 == 0 && within(a, b, c)) || (d4 == 0 && within(a, b, d));
}

// Whether a shape's screen region and a screen rectangle have a point in
// common.
bool RegionTouchesRect(const TfsShape::TScreenRegion &region, const TRect &rect) {
  // min and max normalise a rectangle given with swapped corners.
  const float l = static_cast<float>(std::min(rect.Left, rect.Right));
  const float r = static_cast<float>(std::max(rect.Left, rect.Right));
  const float t = static_cast<float>(std::min(rect.Top, rect.Bottom));
  const float b = static_cast<float>(std::max(rect.Top, rect.Bottom));
  // Three tests in turn: a region point inside the rectangle, a rectangle corner inside the
  // region, then any edge of one meeting an edge of the other.
  for (const TFloatPoint &p : region)
    if (p.X >= l && p.X <= r && p.Y >= t && p.Y <= b)
      return true;
  const TFloatPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  for (const TFloatPoint &c : corners)
    if (TfsShape::RegionContains(region, c))
      return true;
  // The modulo closes the region from its last point back to its first; an empty region skips the
  // loop.
  for (size_t i = 0; i < region.size(); ++i)
    for (size_t j = 0; j < 4; ++j)
      if (SegmentsMeet(region[i], region[(i + 1) % region.size()], corners[j],
                       corners[(j + 1) % 4]))
        return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TfsDocument::TfsDocument(TfsDocumentHost *host)
    : FHost(host), FArchive(std::make_unique<TnvStorage>()),
      FDefaultBackground(std::make_unique<TfsBitmapResource>()),
      FFontManager(std::make_unique<TfsFontManager>()),
      FUndoStack(std::make_unique<TfsUndoStack>()),
      FEditor(std::make_unique<TfsEditController>(*this)), FView(std::make_unique<TfsView>(*this)) {
  FDefaultBackground->SetDocument(this);
  // The undo stack executes commands through the document, and each group it opens is an update
  // bracket, so notices within one step go out once.
  FUndoStack->OnExecute = [this](const TfsCommand &command) { ExecuteCommand(command); };
  FUndoStack->OnGroupOpened = [this] { BeginUpdate(); };
  FUndoStack->OnGroupClosed = [this] { EndUpdate(); };
  FUndoStack->OnStateChanged = [this] { UndoStateChanged(); };
  // A new default background changes the thumbnails of default pages, hence true.
  FDefaultBackground->OnBitmapChange = [this](TfsResource &) { DefaultsChanged(true); };
  if (FHost)
    FHost->StartTimer(tmAnimation, 50);
  InitDefaults();
  {
    // The first page is added without an undo record, and the document is then marked unchanged.
    TSuspendUndoScope suspend(*this);
    AddPage();
  }
  SetModified(false);
}

void TfsDocument::SetHost(TfsDocumentHost *host) {
  if (host == FHost)
    return;
  if (FHost)
    FHost->StopTimer(tmAnimation);
  FHost = host;
  if (!FHost)
    return;
  FHost->StartTimer(tmAnimation, 50);
  // -1 matches no state, so the new host hears the current undo state at once.
  FReportedUndoState = -1;
  UndoStateChanged();
}

TfsDocument::~TfsDocument() {
  if (FHost)
    FHost->StopTimer(tmAnimation);
  // Pages first: their pictures still reach the archive while they go.
  FFocusShape = nullptr;
  // The editor drops its shape pointers before the pages that own those shapes are freed.
  FEditor->ForgetShapes();
  FPages.clear();
  // Cleared so the background's destruction cannot call back into a half-destroyed document.
  FDefaultBackground->OnBitmapChange = nullptr;
  FDefaultBackground.reset();
}

void TfsDocument::InitDefaults() {
  FMode = vmEdit;
  FModified = true;
  FRenderDpm = Dpm150;
  FView->StoreScale(Dpm150);
  FView->StoreZoomPercent(100);
  FReadOnly = false;
  FDevice = dtScreen;
  FHelperMethod = hmNone;
  FViewStyle = vsPrintLayout;
  FShowMargins = true;
  FStoreThumbnails = true;
  FThumbnailWidth = 80;
  FThumbnailHeight = 60;
  FPageUpdateInterval = 2000;
  FPerformance = dpMemoryOverSpeed;
  FQuality = sfLinear;
  FHandleColor = 0xFFFFFF;
  FHandleEdgeColor = 0;
  FUndoStack->SetEnabled(true);
  FDefaults = TfsPageDefaults();
}

// ---------------------------------------------------------------------------
// Pages

TfsPage *TfsDocument::GetPage(int index) const {
  if (index < 0 || index >= PageCount())
    return nullptr;
  return FPages[static_cast<size_t>(index)].get();
}

int TfsDocument::IndexOfPage(const TfsPage *page) const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i].get() == page)
      return static_cast<int>(i);
  return -1;
}

int TfsDocument::AddPage(std::unique_ptr<TfsPage> page) {
  if (!page) {
    // A page made here takes the default size at the origin.
    page = std::make_unique<TfsPage>();
    page->SetBounds(0, 0, FDefaults.PageWidth, FDefaults.PageHeight);
  }
  // Taken before the push, since the current index may already name the slot the new page fills.
  const bool hadCurrent = CurrentPage() != nullptr;
  TfsPage &added = *page;
  FPages.push_back(std::move(page));
  const int index = PageCount() - 1;
  added.SetDocument(this);
  if (!hadCurrent) {
    // The index may already name the new page (after the last page was
    // deleted it stays 0); the page must still be hooked and shown.
    FCurrentPageIndex = -1;
    SetCurrentPageIndex(index);
  }
  ShapeChanged(added);
  PageChanged(added);
  return index;
}

void TfsDocument::RenumberPageEntries(int index) {
  TResourcesLock lock;
  TnvStorage &archive = *FArchive;
  // Deletes the entries of page number index+1 and shifts every later page's entries down one;
  // e.g. deleting index 1 of four pages removes Page0002, renames Page0003 to Page0002 and
  // Page0004 to Page0003. Runs while the page is still counted.
  archive.DeleteStream(PageEntryName(index + 1));
  archive.DeleteStream(ThumbEntryName(index + 1));
  for (int c = index; c < PageCount(); ++c) {
    for (auto name : {PageEntryName, ThumbEntryName})
      if (archive.StreamExists(name(c + 2)))
        archive.RenameStream(name(c + 2), name(c + 1));
  }
}

void TfsDocument::DeletePage(int index) {
  TfsPage *page = GetPage(index);
  if (!page)
    return;
  RenumberPageEntries(index);
  {
    // Records of the page's shapes could never be executed again.
    TfsUnrecordedScope unrecorded(this);
    page->ClearShapes();
  }
  // Announced before it is erased, so the editor, focus and copy source drop references into it.
  ShapeDestroying(*page);
  const bool wasCurrent = index == FCurrentPageIndex;
  FPages.erase(FPages.begin() + index);
  SetModified(true);
  // Every page after the deleted one has a new number.
  for (int i = index; i < PageCount(); ++i)
    PageChanged(*GetPage(i));
  // A page before the current one was deleted, or the current last one was: the index steps back,
  // never below 0. Deleting the only page leaves it 0 with no page.
  if (index < FCurrentPageIndex || FCurrentPageIndex >= PageCount()) {
    SetCurrentPageIndex(std::max(0, FCurrentPageIndex - 1));
  } else if (wasCurrent) {
    // The next page moved into the current index: it is the current page
    // now and needs what the index setter gives a page it shows.
    if (TfsPage *next = CurrentPage(); next && !next->ContentLoaded())
      ReadPage(*next);
    EnterCurrentPage();
  }
  Repaint();
}

void TfsDocument::SetCurrentPageIndex(int index) {
  // The new page is read before it is shown; the old page gets PageChanged even when the index
  // stays the same.
  if (TfsPage *page = GetPage(index); page && !page->ContentLoaded())
    ReadPage(*page);
  if (TfsPage *old = CurrentPage())
    PageChanged(*old);
  if (index == FCurrentPageIndex)
    return;
  // Leave must run on the old index to unhook the old page, Enter on the new one.
  LeaveCurrentPage();
  FCurrentPageIndex = index;
  EnterCurrentPage();
}

void TfsDocument::LeaveCurrentPage() {
  TfsPage *old = CurrentPage();
  if (!old)
    return;
  // In memory-saving mode a page that is left frees its caches.
  if (FPerformance == dpMemoryOverSpeed)
    old->ClearCacheAll();
  old->OnGeometryChange = nullptr;
}

void TfsDocument::EnterCurrentPage() {
  if (TfsPage *page = CurrentPage())
    page->OnGeometryChange = [this](TfsShape &) {
      if (!IsPrinting())
        UpdateScrollRange();
    };
  UpdateScrollRange();
  Repaint();
  SetFocusShape(nullptr);
  if (TfsPage *page = CurrentPage())
    PageChanged(*page);
}

void TfsDocument::SetPageCount(int count) {
  // Counts out of range throw before any page changes; shrinking deletes from the end with
  // DeletePage's renumbering each time.
  if (count < 0 || count > MaxPageCount)
    throw EfsError("Invalid page count");
  while (PageCount() < count)
    AddPage();
  while (PageCount() > count)
    DeletePage(PageCount() - 1);
}

float TfsDocument::PageWidth() const {
  // Without a current page the size reads 0, and the setters do nothing.
  TfsPage *page = CurrentPage();
  return page ? page->DocWidth() : 0;
}

float TfsDocument::PageHeight() const {
  TfsPage *page = CurrentPage();
  return page ? page->DocHeight() : 0;
}

void TfsDocument::SetPageWidth(float value) {
  if (TfsPage *page = CurrentPage())
    page->SetDocWidth(value);
}

void TfsDocument::SetPageHeight(float value) {
  if (TfsPage *page = CurrentPage())
    page->SetDocHeight(value);
}

void TfsDocument::ClearPages() {
  {
    // The stacks are emptied below: recording the removals would only cost
    // the snapshots.
    TfsUnrecordedScope unrecorded(this);
    for (auto &page : FPages) {
      page->ClearShapes();
      ShapeDestroying(*page);
    }
  }
  if (TfsPage *page = CurrentPage())
    page->OnGeometryChange = nullptr;
  FPages.clear();
  // No current page now, so the next AddPage makes its page current.
  FCurrentPageIndex = -1;
  FCopySource = nullptr;
  ClearUndo();
  FArchive->Clear();
  FDefaultBackground->Clear();
}

void TfsDocument::New() {
  // New leaves no pages; it resets the settings itself, with a 210 × 297 mm default page and 10 mm
  // margins.
  ClearPages();
  FCurrentPageIndex = -1;
  FHandleColor = 0xFFFFFF;
  FHandleEdgeColor = 0;
  FHotzoneScrolling = hzsNoScroll;
  FModified = true;
  UndoStateChanged();
  FQuality = sfLinear;
  FRenderDpm = Dpm150;
  FView->StoreScale(Dpm150);
  FThumbnailHeight = 60;
  FThumbnailWidth = 80;
  FViewStyle = vsPrintLayout;
  FStepAngle = 0;
  FStoreThumbnails = true;
  FShowMargins = true;
  FDefaults.MarginLeft = FDefaults.MarginTop = FDefaults.MarginRight = FDefaults.MarginBottom = 10;
  FDefaults.PageColor = 0xFFFFFF;
  FDefaults.PageHeight = 297;
  FDefaults.PageWidth = 210;
  FDefaults.GridColor = 0xFFFFC0;
  FDefaults.GridSize = 5;
  Repaint();
}

// ---------------------------------------------------------------------------
// Default page settings

void TfsDocument::DefaultsChanged(bool thumbnails) {
  SetModified(true);
  if (OnDocumentChanged)
    OnDocumentChanged(*this);
  // Only pages following the defaults get stale thumbnails; the page colour, background tiling and
  // background picture pass true.
  if (thumbnails)
    for (auto &page : FPages)
      if (page->IsDefaultPage())
        page->SetThumbnailStale(true);
  Repaint();
}

void TfsDocument::SetDefaultMarginLeft(float value) {
  if (value == FDefaults.MarginLeft)
    return;
  FDefaults.MarginLeft = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultMarginTop(float value) {
  if (value == FDefaults.MarginTop)
    return;
  FDefaults.MarginTop = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultMarginRight(float value) {
  if (value == FDefaults.MarginRight)
    return;
  FDefaults.MarginRight = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultMarginBottom(float value) {
  if (value == FDefaults.MarginBottom)
    return;
  FDefaults.MarginBottom = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultGridSize(float value) {
  if (value == FDefaults.GridSize)
    return;
  FDefaults.GridSize = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultGridColor(TColor value) {
  if (value == FDefaults.GridColor)
    return;
  FDefaults.GridColor = value;
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultPageColor(TColor value) {
  if (value == FDefaults.PageColor)
    return;
  FDefaults.PageColor = value;
  DefaultsChanged(true);
}

void TfsDocument::SetDefaultBackgroundTiled(bool value) {
  if (value == FDefaults.BackgroundTiled)
    return;
  FDefaults.BackgroundTiled = value;
  DefaultsChanged(true);
}

void TfsDocument::SetDefaultPageWidth(float value) {
  if (value == FDefaults.PageWidth)
    return;
  FDefaults.PageWidth = value;
  // Default pages follow the new size; pages with a size of their own keep it.
  for (auto &page : FPages)
    if (page->IsDefaultPage())
      page->SetDocWidth(value);
  DefaultsChanged(false);
}

void TfsDocument::SetDefaultPageHeight(float value) {
  if (value == FDefaults.PageHeight)
    return;
  FDefaults.PageHeight = value;
  for (auto &page : FPages)
    if (page->IsDefaultPage())
      page->SetDocHeight(value);
  DefaultsChanged(false);
}

void TfsDocument::SetShowMargins(bool value) {
  if (value == FShowMargins)
    return;
  FShowMargins = value;
  DefaultsChanged(false);
}

void TfsDocument::SetHelperMethod(TfsHelperMethodType value) {
  if (value == FHelperMethod)
    return;
  FHelperMethod = value;
  Repaint();
}

void TfsDocument::SetViewStyle(TfsViewStyleType value) {
  if (value == FViewStyle)
    return;
  FViewStyle = value;
  UpdateScrollRange();
  Repaint();
}

void TfsDocument::SetThumbnailWidth(int32_t value) {
  if (value == FThumbnailWidth)
    return;
  FThumbnailWidth = value;
  for (auto &page : FPages)
    page->SetModified(true);
}

void TfsDocument::SetThumbnailHeight(int32_t value) {
  if (value == FThumbnailHeight)
    return;
  FThumbnailHeight = value;
  for (auto &page : FPages)
    page->SetModified(true);
}

// ---------------------------------------------------------------------------
// Shapes of the current page

void TfsDocument::ShapeListChanged() {
  if (OnShapeListChanged)
    OnShapeListChanged(*this);
}

int TfsDocument::ShapeCount() const {
  TfsPage *page = CurrentPage();
  return page ? page->ShapeCount() : 0;
}

TfsShape *TfsDocument::GetShape(int index) const {
  TfsPage *page = CurrentPage();
  return page ? page->GetShape(index) : nullptr;
}

// Shape calls act on the current page only; without one they return -1, null or nothing.
int TfsDocument::AddShape(std::unique_ptr<TfsShape> shape) {
  TfsPage *page = CurrentPage();
  if (!page)
    return -1;
  const int index = page->AddShape(std::move(shape));
  ShapeListChanged();
  return index;
}

void TfsDocument::InsertShape(int index, std::unique_ptr<TfsShape> shape) {
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  page->InsertShape(index, std::move(shape));
  ShapeListChanged();
}

void TfsDocument::DeleteShape(int index) {
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  if (TfsShape *shape = page->GetShape(index)) {
    // Focus and editor references go before the page frees the shape.
    if (FFocusShape == shape)
      FFocusShape = nullptr;
    FEditor->ShapeRemoved(shape);
  }
  page->DeleteShape(index);
  ShapeListChanged();
}

std::unique_ptr<TfsShape> TfsDocument::ExtractShape(TfsShape *shape) {
  TfsPage *page = CurrentPage();
  if (!page)
    return nullptr;
  auto extracted = page->ExtractShape(shape);
  ShapeListChanged();
  return extracted;
}

int TfsDocument::RemoveShape(TfsShape *shape) {
  TfsPage *page = CurrentPage();
  if (!page)
    return -1;
  const int index = page->IndexOfShape(shape);
  DeleteShape(index);
  return index;
}

void TfsDocument::ExchangeShapes(int i, int j) {
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  page->ExchangeShapes(i, j);
  ShapeListChanged();
}

// ---------------------------------------------------------------------------
// Selection and focus

int TfsDocument::SelectedCount() const {
  int count = 0;
  for (int i = 0; i < ShapeCount(); ++i)
    if (GetShape(i)->Selected())
      ++count;
  return count;
}

TfsShape *TfsDocument::GetSelected(int n) const {
  if (n < 0)
    return nullptr;
  for (int i = 0; i < ShapeCount(); ++i) {
    TfsShape *shape = GetShape(i);
    // n counts down on each selected shape; the one met while n is 0 is the n-th, counting from 0.
    if (shape->Selected() && n-- == 0)
      return shape;
  }
  return nullptr;
}

bool TfsDocument::HasSelection() const {
  return SelectedCount() > 0;
}

void TfsDocument::ClearSelection() {
  // The bracket holds the document's notices until it closes.
  TUpdateBracket update(*this);
  for (int i = 0; i < ShapeCount(); ++i)
    GetShape(i)->SetSelected(false);
}

void TfsDocument::ToggleSelection(TfsShape &shape) {
  shape.SetSelected(!shape.Selected());
  // Focus follows a shape that becomes selected; deselecting leaves focus as it is.
  if (shape.Selected())
    SetFocusShape(&shape);
}

void TfsDocument::SelectInRect(const TRect &screenRect) {
  TUpdateBracket update(*this);
  TfsShape *first = nullptr;
  for (int i = 0; i < ShapeCount(); ++i) {
    TfsShape *shape = GetShape(i);
    // Every shape is set, so those outside the rectangle are deselected; the first hit in list
    // order gets focus, or none.
    shape->SetSelected(RegionTouchesRect(shape->GetScreenRegion(), screenRect));
    if (!first && shape->Selected())
      first = shape;
  }
  SetFocusShape(first);
}

TfsShape *TfsDocument::FocusShape() const {
  TfsPage *page = CurrentPage();
  // A focus shape not in the current page's list reads as none.
  if (!page || !FFocusShape || page->IndexOfShape(FFocusShape) < 0)
    return nullptr;
  return FFocusShape;
}

void TfsDocument::SetFocusShape(TfsShape *shape) {
  if (shape == FFocusShape)
    return;
  FFocusShape = shape;
  // Inside a bracket the notice waits; EndUpdate then reports FocusShape as it is at that time.
  if (FUpdate.Hold())
    FPendingFocus = true;
  else if (OnFocusShape)
    OnFocusShape(*this, shape);
}

void TfsDocument::DeleteSelection() {
  CheckNotWorking();
  TUpdateBracket update(*this);
  // Walks from the end so deletions do not shift indexes still to visit; shapes refusing
  // AllowDelete stay.
  for (int n = ShapeCount() - 1; n >= 0; --n) {
    TfsShape *shape = GetShape(n);
    if (shape && shape->Selected() && shape->AllowDelete())
      DeleteShape(n);
  }
}

// ---------------------------------------------------------------------------
// Arrangement

void TfsDocument::MoveSelected(const std::function<void(TfsShape &, const TFloatRect &)> &move) {
  // All selected shapes are collected first, then moved in one undo group, each given its bounds
  // from before its move.
  std::vector<TfsShape *> selected;
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n)
    selected.push_back(shape);
  TUndoGroupScope group(*this);
  for (TfsShape *shape : selected)
    move(*shape, shape->GetParentBounds(false));
}

void TfsDocument::AlignLefts() {
  CheckNotWorking();
  // Starting at the page width caps the target: if every left edge lies beyond it, shapes align to
  // the page width.
  float m = PageWidth();
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n)
    m = std::min(m, shape->GetParentBounds(false).Left);
  MoveSelected([m](TfsShape &shape, const TFloatRect &) { shape.MoveBoundsLeftTo(m); });
}

void TfsDocument::AlignTops() {
  CheckNotWorking();
  float m = PageHeight();
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n)
    m = std::min(m, shape->GetParentBounds(false).Top);
  MoveSelected([m](TfsShape &shape, const TFloatRect &) { shape.MoveBoundsTopTo(m); });
}

void TfsDocument::AlignRights() {
  CheckNotWorking();
  float m = 0;
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n)
    m = std::max(m, shape->GetParentBounds(false).Right);
  MoveSelected([m](TfsShape &shape, const TFloatRect &) { shape.MoveBoundsRightTo(m); });
}

void TfsDocument::AlignBottoms() {
  CheckNotWorking();
  float m = 0;
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n)
    m = std::max(m, shape->GetParentBounds(false).Bottom);
  MoveSelected([m](TfsShape &shape, const TFloatRect &) { shape.MoveBoundsBottomTo(m); });
}

void TfsDocument::CentreHorizontally() {
  CheckNotWorking();
  float lo = PageWidth();
  float hi = 0;
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n) {
    const TFloatRect box = shape->GetParentBounds(false);
    lo = std::min(lo, box.Left);
    hi = std::max(hi, box.Right);
  }
  // E.g. boxes spanning 10–30 and 50–90 give a centre of 50, so a 20 mm box moves its left edge to
  // 40.
  const float c = (lo + hi) / 2;
  MoveSelected([c](TfsShape &shape, const TFloatRect &box) {
    shape.MoveBoundsLeftTo(c - (box.Right - box.Left) / 2);
  });
}

void TfsDocument::CentreVertically() {
  CheckNotWorking();
  float lo = PageHeight();
  float hi = 0;
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n) {
    const TFloatRect box = shape->GetParentBounds(false);
    lo = std::min(lo, box.Top);
    hi = std::max(hi, box.Bottom);
  }
  const float c = (lo + hi) / 2;
  MoveSelected([c](TfsShape &shape, const TFloatRect &box) {
    shape.MoveBoundsTopTo(c - (box.Bottom - box.Top) / 2);
  });
}

void TfsDocument::SendBackward() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  // One step for Undo, however many moves it takes.
  TUndoGroupScope group(*this);
  // One upward pass swaps each selected shape with an unselected one just below, so selected runs
  // step back as a block; e.g. A B* C* becomes B* C* A.
  for (int a = 1; a < page->ShapeCount(); ++a)
    if (!page->GetShape(a - 1)->Selected() && page->GetShape(a)->Selected())
      page->ExchangeShapes(a - 1, a);
  ShapeListChanged();
}

void TfsDocument::BringForward() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  TUndoGroupScope group(*this);
  // The mirror pass, from the top down.
  for (int n = page->ShapeCount() - 2; n >= 0; --n)
    if (!page->GetShape(n + 1)->Selected() && page->GetShape(n)->Selected())
      page->ExchangeShapes(n, n + 1);
  ShapeListChanged();
}

void TfsDocument::SendToBack() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  TUndoGroupScope group(*this);
  int i = 0;
  // Selected shapes are reinserted from index 0 up, in their old order; each lands at or before j,
  // so the walk goes on at j + 1.
  for (int j = 0; j < page->ShapeCount(); ++j) {
    TfsShape *shape = page->GetShape(j);
    if (!shape->Selected())
      continue;
    // Extraction deselects; the shape moved is still what the user picked.
    page->InsertShape(i++, page->ExtractShape(shape));
    shape->SetSelected(true);
  }
  ShapeListChanged();
}

void TfsDocument::BringToFront() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  TUndoGroupScope group(*this);
  int a = page->ShapeCount() - 1;
  for (int n = page->ShapeCount() - 1; n >= 0; --n) {
    TfsShape *shape = page->GetShape(n);
    if (!shape->Selected())
      continue;
    // From the top down, each selected shape takes the next free slot from the end.
    page->InsertShape(a--, page->ExtractShape(shape));
    shape->SetSelected(true);
  }
  ShapeListChanged();
}

void TfsDocument::GroupSelection() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page || !HasSelection())
    return;
  TfsShape *group = nullptr;
  {
    TUndoGroupScope undoGroup(*this);
    int i = 0;
    // The group takes the slot of the lowest selected shape; HasSelection ensures one is found.
    while (!page->GetShape(i)->Selected())
      ++i;
    auto made = CreateShape("TfsGroupShape");
    group = made.get();
    page->InsertShape(i, std::move(made));
    // Walking backwards and inserting each at 0 keeps the members' order inside the group.
    for (int n = page->ShapeCount() - 1; n >= 0; --n) {
      TfsShape *shape = page->GetShape(n);
      if (shape != group && shape->Selected())
        group->InsertShape(0, page->ExtractShape(shape));
    }
    group->FitToChildren();
    group->SetSelected(true);
  }
  SetFocusShape(group);
  ShapeListChanged();
}

void TfsDocument::UngroupSelection() {
  CheckNotWorking();
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  {
    TUndoGroupScope undoGroup(*this);
    for (int n = page->ShapeCount() - 1; n >= 0; --n) {
      TfsShape *group = page->GetShape(n);
      if (!group || !group->Selected() || !group->IsGroupShape())
        continue;
      int a = n + 1;
      while (group->ShapeCount() > 0) {
        TfsShape *child = group->GetShape(0);
        child->SetAllowSelect(true);
        // Only the top-left corner is mapped into the page's frame; the size is kept and the
        // group's angle is added to the child's.
        const TFloatPoint origin =
            group->LocalToParent(FloatPoint(child->DocLeft(), child->DocTop()));
        child->SetBounds(origin.X, origin.Y, child->DocWidth(), child->DocHeight());
        child->SetDocAngle(child->DocAngle() + group->DocAngle());
        page->InsertShape(a++, group->ExtractShape(child));
        child->SetSelected(true);
      }
      // The emptied group goes last; walking downwards keeps lower indexes valid while children
      // are inserted above.
      DeleteShape(n);
    }
  }
  ShapeListChanged();
}

// ---------------------------------------------------------------------------
// Modes and flags

void TfsDocument::SetMode(TfsViewerModeType value) {
  if (value == FMode)
    return;
  // Any change of mode ends editing and clears the selection; edit mode is then refused on a
  // read-only document.
  FEditor->LeaveEditingStates();
  ClearSelection();
  FEditor->ForgetDragShape();
  if (value == vmEdit && FReadOnly)
    return;
  FMode = value;
}

void TfsDocument::SetReadOnly(bool value) {
  if (value == FReadOnly)
    return;
  FReadOnly = value;
  if (!value)
    return;
  // Becoming read-only ends editing and drops from edit to browse; becoming writable changes
  // nothing else.
  FEditor->LeaveEditingStates();
  ClearSelection();
  FEditor->ForgetDragShape();
  if (FMode == vmEdit)
    FMode = vmBrowse;
}

void TfsDocument::SetModified(bool value) {
  // Every call, even with the same value, restarts the quiet period AnimationTick waits for before
  // refreshing thumbnails.
  FLastModification = TfsResourceThread::SystemTicks();
  if (value == FModified)
    return;
  FModified = value;
  // Clearing the flag clears it on every page too.
  if (!value)
    for (auto &page : FPages)
      page->SetModified(false);
  UndoStateChanged();
}

void TfsDocument::SetQuality(TStretchFilter value) {
  if (value == FQuality)
    return;
  FQuality = value;
  Repaint();
}

// ---------------------------------------------------------------------------
// Brackets

void TfsDocument::BeginUpdate() {
  FUpdate.Begin();
}

void TfsDocument::EndUpdate() {
  if (!FUpdate.End("EndUpdate called more often than BeginUpdate"))
    return;
  const bool shapeChanged = FPendingShapeChanged;
  const bool selectionChanged = FPendingSelectionChanged;
  const bool focus = FPendingFocus;
  // Flags are cleared before the handlers run, so a bracket a handler opens starts clean; a held
  // shape change is reported with no shape.
  FPendingShapeChanged = FPendingSelectionChanged = FPendingFocus = false;
  if (shapeChanged && OnShapeChanged)
    OnShapeChanged(*this, nullptr);
  if (selectionChanged && OnSelectionChanged)
    OnSelectionChanged(*this);
  if (focus && OnFocusShape)
    OnFocusShape(*this, FocusShape());
}

// Work nests: each Begin sets the cursor, the view's own returns only when the count reaches 0,
// and an unmatched EndWork is ignored.
void TfsDocument::BeginWork(int16_t cursor) {
  if (FHost)
    FHost->SetCursor(cursor);
  FView->SetShownCursor(cursor);
  ++FWorking;
}

void TfsDocument::EndWork() {
  if (FWorking <= 0)
    return;
  if (--FWorking == 0) {
    FView->SetShownCursor(FView->Cursor());
    if (FHost)
      FHost->SetCursor(FView->Cursor());
  }
}

void TfsDocument::CheckNotWorking() const {
  if (IsWorking())
    throw EfsError("Threading error (working already)");
}

void TfsDocument::BeginPrinting() {
  ++FPrinting;
}

void TfsDocument::EndPrinting() {
  // An unmatched EndPrinting resets the count to 0 before throwing.
  if (FPrinting <= 0) {
    FPrinting = 0;
    throw EfsAssertionFailed("EndPrinting called more often than BeginPrinting");
  }
  --FPrinting;
}

// ---------------------------------------------------------------------------
// Undo recording

void TfsDocument::UndoStateChanged() {
  // The stacks pass through every state while a step runs; the host hears
  // of the result.
  if (!FHost || IsUndoing() || IsRedoing())
    return;
  const TfsUndoStack &stack = *FUndoStack;
  // Packs can-undo 1, can-redo 2 and unmodified 4, so the host is told only when one changes; e.g.
  // undo on a saved document is 5.
  const int state = (stack.CanUndo() ? 1 : 0) | (stack.CanRedo() ? 2 : 0) | (FModified ? 0 : 4);
  if (state == FReportedUndoState)
    return;
  FReportedUndoState = state;
  FHost->UndoStateChanged(stack.CanUndo(), stack.CanRedo(), !FModified);
}

// ---------------------------------------------------------------------------
// Timers and repainting

void TfsDocument::AnimationTick() {
  // Guards against re-entry through ProcessMessages below; the reset struct clears the flag on
  // every way out, exceptions included.
  if (FInAnimation)
    return;
  FInAnimation = true;
  struct TReset {
    bool &Flag;
    ~TReset() { Flag = false; }
  } reset{FInAnimation};

  if (FAutoPageUpdate && CurrentPage()) {
    const int64_t now = TfsResourceThread::SystemTicks();
    // Thumbnails refresh only after FPageUpdateInterval ticks without a modification; llabs also
    // covers a tick count that went backwards.
    if (std::llabs(now - FLastModification) >= FPageUpdateInterval)
      for (int i = 0; i < PageCount(); ++i) {
        TfsPage *page = GetPage(i);
        if (!page->ThumbnailStale())
          continue;
        page->UpdateThumbnail();
        if (FHost)
          FHost->ProcessMessages();
      }
  }
  if (OnAnimate)
    OnAnimate(*this);
  for (int i = 0; i < ShapeCount(); ++i)
    GetShape(i)->Animate();
}

void TfsDocument::TimerTick(TfsTimer timer) {
  switch (timer) {
  case tmAnimation:
    AnimationTick();
    break;
  case tmHint:
  case tmHotZone:
  case tmEdit:
    // Hint, hot-zone and edit timers belong to the editor.
    FEditor->TimerTick(timer);
    break;
  }
}

std::unique_ptr<TfsLineEdit> TfsDocument::CreateLineEdit() {
  return std::make_unique<TfsLineEdit>(FHost);
}

void TfsDocument::StartEditTimer(int32_t intervalMs) {
  if (FHost)
    FHost->StartTimer(tmEdit, intervalMs);
}

void TfsDocument::StopEditTimer() {
  if (FHost)
    FHost->StopTimer(tmEdit);
}

void TfsDocument::Repaint() {
  if (FHost)
    FHost->RepaintAll();
}

// ---------------------------------------------------------------------------
// What shapes and pages ask of the document

bool TfsDocument::IsReferenced(const TfsShape *reference, const TfsShape &shape) const {
  // True when shape is reference or one of its ancestors; a null reference never is.
  for (const TfsShape *s = reference; s; s = s->Parent())
    if (s == &shape)
      return true;
  return false;
}

void TfsDocument::ShapeChanged(TfsShape &shape) {
  SetModified(true);
  if (FUpdate.Hold())
    FPendingShapeChanged = true;
  else if (OnShapeChanged)
    OnShapeChanged(*this, &shape);
}

void TfsDocument::SelectionChanged(TfsShape &) {
  if (FUpdate.Hold())
    FPendingSelectionChanged = true;
  else if (OnSelectionChanged)
    OnSelectionChanged(*this);
}

void TfsDocument::ShapeDestroying(TfsShape &shape) {
  // A group going takes its children along: references into it go too.
  FEditor->ShapeDestroying(shape);
  // Focus on the shape or any of its descendants is dropped.
  if (IsReferenced(FFocusShape, shape))
    FFocusShape = nullptr;
  if (FCopySource == &shape)
    FCopySource = nullptr;
  if (OnShapeDestroy)
    OnShapeDestroy(*this, &shape);
}

void TfsDocument::ShapeLoadError(TfsShape &shape, const std::string &message) {
  if (OnLoadError)
    OnLoadError(*this, &shape, message);
}

void TfsDocument::ShapeFiled(TfsShape &shape, TXmlNode &node, bool saving) {
  // Saving uses the save handler, loading the load handler; either may be unset.
  const TfsShapeFilingEvent &event = saving ? OnShapeSaveAdditionalInfo : OnShapeLoadAdditionalInfo;
  if (event)
    event(*this, shape, node);
}

void TfsDocument::CloseEdit(TfsShape &shape) {
  // The editing state ends with it: a shape without in-place editing closes
  // at once, and the view must go on selecting and dragging.
  if (EditingShape() == &shape)
    EndEdit(true);
}

void TfsDocument::InvalidateScreen(const TRect &screenRect) {
  if (FHost)
    FHost->Repaint(screenRect);
}

void TfsDocument::ShowBusy() {
  ShowCursor(crAppStart);
}

int TfsDocument::PageNumber(const TfsPage &page) const {
  return IndexOfPage(&page) + 1;
}

void TfsDocument::ReadPage(TfsPage &page) {
  const int index = IndexOfPage(&page);
  // A page of the list is read by its index.
  if (index >= 0) {
    ReadPage(index);
  } else {
    // Not one of the pages: there is no entry to read it from.
    page.SetContentLoaded(true);
  }
}

void TfsDocument::PageBecameDefault(TfsPage &page) {
  // The page takes the default size and keeps its position.
  page.SetBounds(page.DocLeft(), page.DocTop(), FDefaults.PageWidth, FDefaults.PageHeight);
  Repaint();
}

void TfsDocument::PageGeometryChanged(TfsPage &page) {
  // The scroll range follows only the shown page and is left alone while printing.
  if (&page == CurrentPage() && !IsPrinting())
    UpdateScrollRange();
}

void TfsDocument::PageChanged(TfsPage &page) {
  if (OnPageChanged)
    OnPageChanged(*this, &page);
}

void TfsDocument::PaintBackground(TBitmap32 &bitmap, const TDeviceContext &context,
                                  const TRect &pageRect) {
  if (OnPaintBackground)
    OnPaintBackground(*this, bitmap, context, pageRect);
}

void TfsDocument::PaintForeground(TBitmap32 &bitmap, const TDeviceContext &context,
                                  const TRect &pageRect) {
  if (OnPaintForeground)
    OnPaintForeground(*this, bitmap, context, pageRect);
}

void TfsDocument::RenderPageToBitmap(TfsPage &page, TBitmap32 &bitmap, const TRect &rect,
                                     float maxDpm) {
  RenderPageToCanvas(page, bitmap, rect, maxDpm, true);
}
