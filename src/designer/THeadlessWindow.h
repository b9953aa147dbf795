#pragma once

#include "designer/DesignerWindow.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A designer window with no screen: it keeps the messages the model shows
// and answers every question with its cancel button, so that the model can
// run from the command line.
class THeadlessWindow : public TDesignerWindow {
public:
  THeadlessWindow();
  ~THeadlessWindow() override;

  // Nothing to show them on.
  void ShowDocument(TDocumentRole, TfsDocument *) override {}
  void SetCaption(const std::string &) override {}
  void SetStatusText(int, const std::string &) override {}
  void SetTabVisible(TLeftTab, bool) override {}
  void ShowLeftTab(TLeftTab) override {}
  void ShowRightPage(TRightPage) override {}
  void ShowPreviewPage(TPreviewPage) override {}
  void SetPreviewTabsVisible(bool) override {}
  void SetSideTabsVisible(bool) override {}
  void SetSideTab(int) override {}
  void SetControlEnabled(TControlId, bool) override {}
  void SetControlVisible(TControlId, bool) override {}
  void SetControlText(TControlId, const std::string &) override {}
  void SetControlChecked(TControlId, bool) override {}
  void SetControlValue(TControlId, double) override {}
  void SetControlItemIndex(TControlId, int) override {}
  bool ControlEnabled(TControlId) const override { return true; }
  void EnableControlsIn(TControlId, bool) override {}
  void ShowPrintGrid(const std::vector<std::vector<std::string>> &) override {}
  void StartTimer(TDesignerTimer) override {}
  void StopTimer(TDesignerTimer) override {}
  bool ShowNoTemplatesDialog() override { return false; }
  bool ShowTermsDialog() override { return true; }
  bool ShowPaperTypeDialog() override { return true; }
  void ShowPrintingTipsDialog() override {}
  void ShowAboutBox() override {}
  void ShowOptionsDialog() override {}
  TModalAnswer AskYesNoCancel(const std::string &) override { return maCancel; }
  void ShowMessage(const std::string &text) override { FMessages.push_back(text); }
  bool ChooseFont(TFontChoice &) override { return false; }
  bool PrintDocument(TfsDocument &) override { return false; }
  // A design left by a program that died is the window's to offer.
  TRecoveryAnswer AskRecovery(const TRecoveryInfo &) override { return raLater; }
  std::optional<std::string> OpenFileDialog(const TFileDialogSpec &) override { return {}; }
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &) override { return {}; }
  void Close() override {}

  const std::vector<std::string> &Messages() const { return FMessages; }

private:
  std::vector<std::string> FMessages;
};
