#pragma once

#include "designer/TOpenTemplate.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TThumbnailGrid;
class TfrmPleaseWait;

// The template and design browser: a grid of thumbnails of one folder, the
// folders of each kind, and a large preview of both sides of the selected
// file. The model decides; this window shows it and passes the user on.
class TfrmOpenTemplate : public QDialog, public TOpenTemplateView {
  Q_OBJECT
public:
  TfrmOpenTemplate(QWidget *parent, TOpenTemplate::TSetup setup);
  ~TfrmOpenTemplate() override;

  // Creates the window, shows it modally and answers the chosen file.
  static std::optional<std::string> ShowBrowser(QWidget *parent, TBrowserKind kind, bool noDesigns);

  TOpenTemplate &Model() { return *FModel; }

  // ---- TOpenTemplateView --------------------------------------------------------
  void SetCaption(const std::string &caption) override;
  void SetStatusText(int panel, const std::string &text) override;
  void SetKindButtons(bool templatesEnabled, bool designsEnabled) override;
  void SetFolders(const std::vector<std::string> &folders, int selected) override;
  void SetPreviewChecked(bool checked) override;
  void SetPreviewVisible(bool visible) override;
  int PreviewBoxWidth() const override;
  int PreviewBoxHeight() const override;
  void ShowSides(const TBitmap32 *sideA, const TBitmap32 *sideB) override;
  void SetGridSize(int columns, int rows) override;
  void SetCurrentCell(int column, int row) override;
  void RepaintGrid() override;
  int GridWidth() const override;
  void SetBusy(bool busy) override;
  void ShowPleaseWait() override;
  void SetPleaseWait(int max, const std::string &text) override;
  void StepPleaseWait() override;
  void ClosePleaseWait() override;
  std::optional<std::string> AskNewName(const std::string &name) override;
  std::optional<std::string> BrowseForFile(const std::string &initialFolder) override;
  void Post(std::function<void()> work) override;
  void ProcessMessages(bool wait) override;

  // Runs a command of the model; an error is shown with its message.
  void Run(const std::function<void()> &command);
  void OpenSelected();

public slots:
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<TOpenTemplate> FModel;
  QToolButton *FTemplates;
  QToolButton *FDesigns;
  QComboBox *FFolder;
  QCheckBox *FPreview;
  QPushButton *FOpen;
  TThumbnailGrid *FGrid;
  QWidget *FPreviewPanel;
  QLabel *FSideA;
  QLabel *FSideB;
  QLabel *FStatus[5];
  std::unique_ptr<TfrmPleaseWait> FPleaseWait;
  bool FShown = false;
  bool FFillingFolders = false;
  int FBusy = 0;
};
