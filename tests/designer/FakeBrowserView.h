/*
 * Fakes the template browser's window and message boxes for tests. Setters store what the model
 * shows in public fields, and other calls are counted or logged. The rename and browse dialogs and
 * Confirm take their answers from deques the test fills. Work handed to Post waits in a locked
 * queue until the test calls ProcessMessages, so code on another thread can post while the test
 * decides when the work runs.
 */
#pragma once

#include "designer/TOpenTemplate.h"
#include "designer/uMessages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The browser's window as tests see it: it keeps what the model shows,
// answers the rename and browse dialogs from queues, and runs posted work
// only when the test pumps it, as a busy user-interface thread would.
class TFakeBrowserView : public TOpenTemplateView {
public:
  void SetCaption(const std::string &caption) override { Caption = caption; }
  // Five panels exist; at() throws on any other index instead of growing the vector.
  void SetStatusText(int panel, const std::string &text) override {
    Status.at(static_cast<size_t>(panel)) = text;
  }
  void SetKindButtons(bool templates, bool designs) override {
    TemplatesEnabled = templates;
    DesignsEnabled = designs;
  }
  void SetFolders(const std::vector<std::string> &folders, int selected) override {
    Folders = folders;
    FolderIndex = selected;
  }
  void SetPreviewChecked(bool checked) override { PreviewChecked = checked; }
  void SetPreviewVisible(bool visible) override { PreviewVisible = visible; }
  int PreviewBoxWidth() const override { return BoxWidth; }
  int PreviewBoxHeight() const override { return BoxHeight; }
  void ShowSides(const TBitmap32 *a, const TBitmap32 *b) override {
    SideAWidth = a ? a->Width() : 0;
    SideAHeight = a ? a->Height() : 0;
    SideBShown = b != nullptr;
    ++SidesShown;
  }
  void SetGridSize(int columns, int rows) override {
    Columns = columns;
    Rows = rows;
  }
  void SetCurrentCell(int column, int row) override {
    Column = column;
    Row = row;
  }
  void RepaintGrid() override { ++Repaints; }
  int GridWidth() const override { return Width; }
  void SetBusy(bool busy) override { Busy = busy; }
  void ShowPleaseWait() override { Log.push_back("wait shown"); }
  void SetPleaseWait(int max, const std::string &) override {
    Log.push_back("wait max " + std::to_string(max));
  }
  void StepPleaseWait() override { ++Steps; }
  void ClosePleaseWait() override { Log.push_back("wait closed"); }
  // Logs the name offered; an empty queue means the user cancelled.
  std::optional<std::string> AskNewName(const std::string &name) override {
    Log.push_back("rename " + name);
    if (NewNames.empty())
      return std::nullopt;
    auto n = NewNames.front();
    NewNames.pop_front();
    return n;
  }
  std::optional<std::string> BrowseForFile(const std::string &) override {
    if (BrowseAnswers.empty())
      return std::nullopt;
    auto n = BrowseAnswers.front();
    BrowseAnswers.pop_front();
    return n;
  }
  void Post(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FPosted.push_back(std::move(work));
    }
    FPostedChanged.notify_all();
  }
  // With wait set, blocks until at least one item is posted. The queue is swapped out under the
  // lock and run after the lock is released. Work that posts again therefore does not deadlock,
  // and its new items wait for the next pump.
  void ProcessMessages(bool wait) override {
    std::deque<std::function<void()>> work;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      if (wait)
        FPostedChanged.wait(lock, [this] { return !FPosted.empty(); });
      work.swap(FPosted);
    }
    for (auto &w : work)
      w();
  }

  std::string Caption;
  std::vector<std::string> Status = std::vector<std::string>(5);
  bool TemplatesEnabled = true, DesignsEnabled = true;
  std::vector<std::string> Folders;
  // Stays -2 until SetFolders is called.
  int FolderIndex = -2;
  bool PreviewChecked = false, PreviewVisible = false;
  int BoxWidth = 200, BoxHeight = 300;
  int SideAWidth = 0, SideAHeight = 0;
  bool SideBShown = false;
  int SidesShown = 0;
  int Columns = 0, Rows = 0, Column = -1, Row = -1, Repaints = 0;
  // Wide enough for three cells plus 20 pixels.
  int Width = 20 + 3 * TOpenTemplate::CellWidth;
  bool Busy = false;
  int Steps = 0;
  std::vector<std::string> Log;
  std::deque<std::optional<std::string>> NewNames;
  std::deque<std::optional<std::string>> BrowseAnswers;

private:
  std::mutex FMutex;
  std::condition_variable FPostedChanged;
  std::deque<std::function<void()>> FPosted;
};

// The message boxes, recorded; Confirm answers from a queue (Yes when empty).
struct TRecordingMessages : TMessageService {
  bool Confirm(const std::string &text) override {
    Messages.push_back("confirm:" + text);
    if (Answers.empty())
      return true;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void Inform(const std::string &text) override { Messages.push_back("inform:" + text); }
  void Warn(const std::string &text) override { Messages.push_back("warn:" + text); }
  // Matches whole entries, kind prefix included, so a confirm is counted as "confirm:" followed by
  // its text.
  int Count(const std::string &message) const {
    int n = 0;
    for (const auto &m : Messages)
      n += m == message;
    return n;
  }
  std::vector<std::string> Messages;
  std::deque<bool> Answers;
};
