// Taking steps back and again, and the clipboard: shapes travel as a
// "Selection" XML text of complete snapshots.
#include "engine/fsDocument.h"

#include "base/fsConvert.h"
#include "engine/fsDocumentScopes.h"
#include "persist/fsPlainXml.h"

#include <exception>

// ---------------------------------------------------------------------------
// Undo and redo

void TfsDocument::Undo() {
  // Refused while the document is working; otherwise the undo stack takes the step.
  CheckNotWorking();
  FUndoStack->Undo();
}

void TfsDocument::Redo() {
  CheckNotWorking();
  FUndoStack->Redo();
}

// The current page's top-level shapes are asked first, then every page; the first to report the
// command handled wins. A ShapeID of 0 fails at once with no message; any other failure shows one
// through the host.
bool TfsDocument::ExecuteCommand(const TfsCommand &command) {
  if (command.ShapeID == 0)
    return false;
  if (TfsPage *page = CurrentPage())
    for (int i = 0; i < page->ShapeCount(); ++i)
      if (page->GetShape(i)->ExecuteCommand(command))
        return true;
  for (auto &page : FPages)
    if (page->ExecuteCommand(command))
      return true;
  if (FHost)
    FHost->ShowMessage("Unable to execute Undo");
  return false;
}

// ---------------------------------------------------------------------------
// Clipboard

void TfsDocument::CopyToText(std::string &text) {
  // Cleared first, so an empty selection yields an empty string rather than leftover text.
  text.clear();
  if (!HasSelection())
    return;
  TPlainXml xml("Selection");
  xml.Layout = xlReadable;
  TXmlNode &root = *xml.Root();
  // Each selected shape becomes one "shape" element holding its class name and its whole saved
  // snapshot as binary, in selection order.
  for (int n = 0; TfsShape *shape = GetSelected(n); ++n) {
    TXmlNode &element = *root.NewChild("shape");
    element.NewChild("ClassName")->SetText(shape->ClassName());
    const std::string snapshot = shape->SaveToBlob();
    element.WriteBinary(snapshot.data(), static_cast<int64_t>(snapshot.size()));
  }
  text = xml.WriteToString();
  // Clipboard text starts with its declaration, which is what CanPaste
  // looks for: no byte order mark in front.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
}

// Returns how many shapes were added; unreadable XML, a root other than Selection, an empty root
// or no current page all give 0 with the selection untouched.
int TfsDocument::PasteFromText(const std::string &text) {
  TPlainXml xml;
  try {
    xml.ReadFromString(text);
  } catch (const EfsError &) {
    return 0;
  }
  TXmlNode *root = xml.Root();
  if (!root || root->Name() != "Selection" || root->ChildCount() == 0 || !CurrentPage())
    return 0;
  // From here only the pasted shapes end up selected.
  ClearSelection();
  int count = 0;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode &element = *root->Child(i);
    // Non-element children and elements of other names are skipped and not counted.
    if (element.ElementType() != xeElement || !SameText(element.Name(), "shape"))
      continue;
    std::unique_ptr<TfsShape> made = CreateShape(element.LoadString("ClassName", ""));
    TfsShape &shape = *made;
    // The shape is added before its snapshot loads; when AddShape refuses with a negative index,
    // pasting stops and the count so far is returned.
    if (AddShape(std::move(made)) < 0)
      break;
    try {
      std::string snapshot(static_cast<size_t>(element.BinaryLength()), '\0');
      element.ReadBinary(snapshot.data(), static_cast<int64_t>(snapshot.size()));
      shape.LoadFromBlob(snapshot);
    } catch (...) {
      // No half-made shape stays behind.
      RemoveShape(&shape);
      throw;
    }
    // Only fully loaded shapes are marked pasted, redrawn, selected and counted.
    shape.Pasted();
    shape.Refresh();
    shape.SetSelected(true);
    ++count;
  }
  return count;
}

void TfsDocument::CopySelection() {
  CheckNotWorking();
  if (!HasSelection())
    return;
  TUndoGroupScope group(*this);
  std::string text;
  CopyToText(text);
  // A document without a window has no system clipboard: its copies stay
  // inside it.
  if (FUseClipboard && FHost)
    FHost->SetClipboardText(text);
  else
    FInternalClipboard = text;
  // The source page lets PasteSelection tell when copies land on the page they came from and
  // offset them.
  FCopySource = CurrentPage();
}

void TfsDocument::CutSelection() {
  CheckNotWorking();
  TUndoGroupScope group(*this);
  // Copy then delete inside one undo group; clearing FCopySource afterwards makes the first paste
  // land exactly where the cut shapes were.
  CopySelection();
  DeleteSelection();
  FCopySource = nullptr;
}

void TfsDocument::PasteSelection() {
  CheckNotWorking();
  TUndoGroupScope group(*this);
  const int count =
      PasteFromText(FUseClipboard && FHost ? FHost->ClipboardText() : FInternalClipboard);
  if (count <= 0)
    return;
  // Only a paste back onto the source page shifts each copy by its own paste offset, so it does
  // not cover the original.
  if (CurrentPage() && CurrentPage() == FCopySource) {
    for (int n = 0; TfsShape *shape = GetSelected(n); ++n) {
      TFloatPoint offset;
      shape->GetPasteOffset(offset);
      const TFloatRect box = shape->GetParentBounds(false);
      shape->MoveBoundsLeftTo(box.Left + offset.X);
      shape->MoveBoundsTopTo(box.Top + offset.Y);
    }
  }
  FCopySource = CurrentPage();
  // The next paste steps further from these copies.
  CopySelection();
}

bool TfsDocument::CanPaste() {
  if (!FUseClipboard || !FHost)
    return !FInternalClipboard.empty();
  // Any text starting with the declaration passes, even with another root, so PasteFromText may
  // still return 0.
  return FHost->ClipboardText().compare(0, 5, "<?xml") == 0;
}

void TfsDocument::SetUseClipboard(bool value) {
  if (value == FUseClipboard)
    return;
  FUseClipboard = value;
  // Turning the system clipboard on drops the internal copy; turning it off starts from whatever
  // the internal clipboard held.
  if (value)
    FInternalClipboard.clear();
}
