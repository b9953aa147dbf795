#pragma once

#include "app/MainWindow.h"

#include <QPrinter>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The window with its file dialogs, the print dialog and the "Add" help
// answered by the test, each recorded in Log; the print dialog chooses a
// PDF file (Pdf).
class TAnsweringWindow : public TMainWindow {
public:
  using TMainWindow::TMainWindow;
  std::optional<std::string> OpenFileDialog(const TFileDialogSpec &spec) override {
    Log.push_back("Open " + spec.Title);
    if (Files.empty())
      return std::nullopt;
    std::string f = Files.front();
    Files.pop_front();
    return f;
  }
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &spec) override {
    Log.push_back("Save " + spec.Title);
    return SaveAs;
  }
  void ShowAddShapeHelp(const std::string &text, bool, const std::function<void(bool)> &) override {
    Log.push_back("Help " + text);
  }
  bool ExecPrintDialog(QPrinter &printer) override {
    Log.push_back("PrintDialog");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf));
    return true;
  }
  std::vector<std::string> Log;
  std::deque<std::string> Files;
  std::optional<std::string> SaveAs;
  std::string Pdf;
};
