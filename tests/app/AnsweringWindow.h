#pragma once

#include "app/MainWindow.h"
#include "designer/BrowserLauncher.h"
#include "designer/uRecovery.h"

#include <QPrinter>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Addresses the window would open in a web browser, kept instead.
struct TRecordedUrls : TBrowserLauncher {
  bool OpenUrl(const std::string &address) override {
    Urls.push_back(address);
    return true;
  }
  std::vector<std::string> Urls;
};

// The window with every dialog it opens answered by the test, so that a
// click, menu item or shortcut that opens one never waits for a person:
// each records what it was asked in Log ("Kind detail") and answers from
// the fields below; web pages are not opened but kept (Urls). A test that
// drives a real dialog itself names its kind in Real ("PaperType",
// "Browser", "Crop", "Recovery").
class TAnsweringWindow : private TRecordedUrls, public TMainWindow {
public:
  TAnsweringWindow(std::vector<std::string> args, std::string appFolder)
      : TMainWindow(std::move(args), std::move(appFolder), this) {}
  const std::vector<std::string> &Urls() const { return TRecordedUrls::Urls; }

  bool ShowNoTemplatesDialog() override {
    Log.push_back("NoTemplates [" + windowTitle().toStdString() + "]");
    return false;
  }
  bool ShowTermsDialog() override {
    Log.push_back("Terms");
    return true;
  }
  bool ShowPaperTypeDialog() override {
    if (Real.count("PaperType"))
      return TMainWindow::ShowPaperTypeDialog();
    Log.push_back("PaperType");
    return Precut;
  }
  void ShowPrintingTipsDialog() override { Log.push_back("Tips"); }
  void ShowAboutBox() override { Log.push_back("About"); }
  void ShowOptionsDialog() override { Log.push_back("Options"); }
  TModalAnswer AskYesNoCancel(const std::string &text) override {
    Log.push_back("Ask " + text);
    return Answer;
  }
  void ShowMessage(const std::string &text) override { Log.push_back("Message " + text); }
  bool ChooseFont(TFontChoice &choice) override {
    Log.push_back("Font " + choice.Name);
    return Font && Font(choice);
  }
  TRecoveryAnswer AskRecovery(const TRecoveryInfo &info) override {
    if (Real.count("Recovery"))
      return TMainWindow::AskRecovery(info);
    Log.push_back("Recovery " + info.DesignFileName);
    return Recovery;
  }
  std::optional<std::string> OpenFileDialog(const TFileDialogSpec &spec) override {
    Log.push_back("Open " + spec.Title);
    return NextFile();
  }
  std::optional<std::string> ChooseFolder(const std::string &title, const std::string &) override {
    Log.push_back("Folder " + title);
    return Folder;
  }
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &spec) override {
    Log.push_back("Save " + spec.Title);
    return SaveAs ? SaveAs : NextFile();
  }
  std::optional<std::string> ShowBrowser(TBrowserKind kind, bool noDesigns) override {
    if (Real.count("Browser"))
      return TMainWindow::ShowBrowser(kind, noDesigns);
    Log.push_back(std::string("Browser ") + (kind == bkTemplates ? "templates" : "designs") +
                  (noDesigns ? " no designs" : ""));
    return Browsed ? Browsed : NextFile();
  }
  void ShowAddShapeHelp(const std::string &text, bool, const std::function<void(bool)> &) override {
    Log.push_back("Help " + text);
  }
  bool ChooseCropArea(const TCropRequest &request, TRect &crop) override {
    if (Real.count("Crop"))
      return TMainWindow::ChooseCropArea(request, crop);
    Log.push_back("Crop");
    return false;
  }
  bool ExecPrintDialog(QPrinter &printer) override {
    Log.push_back("PrintDialog");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf));
    return true;
  }
  std::optional<std::string> NextFile() {
    if (Files.empty())
      return std::nullopt;
    std::string f = Files.front();
    Files.pop_front();
    return f;
  }
  std::vector<std::string> PrinterNames() const override {
    return Printers.empty() ? TMainWindow::PrinterNames() : Printers;
  }

  // What was asked of one kind, in order ("Ask", "Message", ...).
  std::vector<std::string> Asked(const std::string &kind) const {
    std::vector<std::string> texts;
    for (const std::string &entry : Log)
      if (entry.rfind(kind + " ", 0) == 0)
        texts.push_back(entry.substr(kind.size() + 1));
    return texts;
  }

  std::set<std::string> Real;
  std::vector<std::string> Log;
  // The file dialogs' and the browser's answers, one a time, where SaveAs
  // or Browsed gives none; none left cancels.
  std::deque<std::string> Files;
  std::optional<std::string> SaveAs;
  std::optional<std::string> Folder;
  std::optional<std::string> Browsed;
  // The print dialog prints to this PDF file.
  std::string Pdf;
  bool Precut = true;
  TModalAnswer Answer = maYes;
  TRecoveryAnswer Recovery = raLater;
  // The font dialog's answer; without one it is cancelled.
  std::function<bool(TFontChoice &)> Font;
  // The printers offered; none: the system's.
  std::vector<std::string> Printers;
};
