/*
 * Runs the Open dialog for templates and designs: a toolbar, a self-drawn thumbnail grid, an
 * optional two-sided preview and a five-panel status bar. A TOpenTemplate model holds the logic.
 * User actions reach it through Run, which turns a std::exception into a message box, and the
 * model drives the window back through the view methods at the end. The grid owns no items: it
 * paints Model().Items() using the column and row counts the model sets. The model is created
 * after every widget and destroyed before them.
 */
#include "app/TfrmOpenTemplate.h"

#include "app/TfrmPleaseWait.h"
#include "app/TfrmRenameFile.h"
#include "designer/uOptions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString Q(const std::string &s) {
  return QString::fromStdString(s);
}

// A blank bitmap gives a null image. Otherwise the QImage only wraps the bitmap's buffer, so copy
// makes it own its pixels.
QImage ToImage(const TBitmap32 &b) {
  if (b.IsBlank())
    return {};
  return QImage(reinterpret_cast<const uchar *>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                QImage::Format_ARGB32)
      .copy();
}

// The fixed size of each side label, which PreviewBoxWidth and PreviewBoxHeight report.
constexpr int PreviewWidth = 240;
constexpr int PreviewHeight = 280;

} // namespace

// ---------------------------------------------------------------------------
// The grid of cells

class TThumbnailGrid : public QAbstractScrollArea {
public:
  TThumbnailGrid(TfrmOpenTemplate &form) : QAbstractScrollArea(&form), FForm(form) {
    setObjectName("DrawGrid1");
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Button);
    // The menu is popped up by mousePressEvent after the model has seen the right click, not by a
    // context menu event.
    setContextMenuPolicy(Qt::NoContextMenu);
    FMenu = new QMenu(this);
    FMenu->setObjectName("pmGrid");
    // Open goes through OpenSelected, so a successful open also accepts the dialog.
    FMenu->addAction("&Open", this, [this] { FForm.OpenSelected(); })->setObjectName("miOpen");
    FMenu->addAction("&Rename", this, [this] { FForm.Run([this] { Model().RenameClicked(); }); })
        ->setObjectName("miRename");
    FMenu->addAction("&Delete", this, [this] { FForm.Run([this] { Model().DeleteClicked(); }); })
        ->setObjectName("miDelete");
  }

  void SetSize(int columns, int rows) {
    FColumns = columns;
    FRows = rows;
    // The scroll range is the rows' total height less what the viewport shows, floored at 0 so a
    // grid that fits does not scroll.
    verticalScrollBar()->setRange(
        0, std::max(0, rows * TOpenTemplate::CellHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(TOpenTemplate::CellHeight / 2);
    viewport()->update();
  }

  void SetCurrent(int column, int row) {
    FColumn = column;
    FRow = row;
    // The current cell is scrolled into view.
    const int top = row * TOpenTemplate::CellHeight;
    QScrollBar *bar = verticalScrollBar();
    // A row above the view is aligned to the top and a row below it to the bottom; a visible row
    // leaves the scroll position alone.
    if (top < bar->value())
      bar->setValue(top);
    else if (top + TOpenTemplate::CellHeight > bar->value() + viewport()->height())
      bar->setValue(top + TOpenTemplate::CellHeight - viewport()->height());
    viewport()->update();
  }

  // The cell at the viewport point; false outside the columns.
  bool CellAt(const QPoint &p, int &column, int &row) const {
    column = p.x() / TOpenTemplate::CellWidth;
    row = (p.y() + verticalScrollBar()->value()) / TOpenTemplate::CellHeight;
    // Integer division truncates toward zero, so a slightly negative x would give column 0; the x
    // >= 0 test rejects such points.
    return p.x() >= 0 && column < FColumns && row < FRows;
  }

  QRect CellRect(int column, int row) const {
    // Rows are shifted up by the scroll position, so the first visible row may start above the
    // viewport.
    return QRect(column * TOpenTemplate::CellWidth,
                 row * TOpenTemplate::CellHeight - verticalScrollBar()->value(),
                 TOpenTemplate::CellWidth, TOpenTemplate::CellHeight);
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    QPainter p(viewport());
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(event->rect(), face);
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const auto &items = Model().Items();
    // Only rows touching the viewport are painted. Items are row-major, so cell (column, row)
    // shows item column + row * FColumns, and cells past the last item stay empty.
    const int first = verticalScrollBar()->value() / TOpenTemplate::CellHeight;
    const int last =
        (verticalScrollBar()->value() + viewport()->height()) / TOpenTemplate::CellHeight;
    for (int row = first; row <= last && row < FRows; ++row) {
      for (int column = 0; column < FColumns; ++column) {
        const QRect cell = CellRect(column, row);
        const size_t index = static_cast<size_t>(column + row * FColumns);
        if (index < items.size())
          PaintItem(p, metrics, cell, *items[index]);
        // The focus frame is drawn only while the grid has focus, which is why focus changes
        // repaint.
        if (column == FColumn && row == FRow && hasFocus()) {
          QStyleOptionFocusRect option;
          option.initFrom(this);
          option.rect = cell.adjusted(1, 1, -1, -1);
          style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
      }
    }
  }

  void PaintItem(QPainter &p, const QFontMetrics &metrics, const QRect &cell, TBrowserItem &item) {
    const int x = cell.left(), y = cell.top();
    // Selection fills the cell inset by 4 pixels. The 84×64 box sits 6 pixels in, and its inner
    // 80×60 area at 8 pixels holds the picture.
    if (item.Selected)
      p.fillRect(QRect(QPoint(x + 4, y + 4), QPoint(cell.right() - 1, cell.bottom() - 1)),
                 palette().color(QPalette::Highlight));
    // The raised frame around the picture box.
    const QRect box(x + 6, y + 6, 84, 64);
    p.setPen(Qt::black);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
    p.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(box.left() + 1, box.bottom() - 1, box.right() - 1, box.bottom() - 1);
    p.drawLine(box.right() - 1, box.top() + 1, box.right() - 1, box.bottom() - 1);
    if (const TBitmap32 *thumbnail = item.Thumbnail(); thumbnail && !thumbnail->IsBlank()) {
      QImage image = ToImage(*thumbnail);
      // Documents may ask for thumbnails larger than the box.
      if (image.width() > 80 || image.height() > 60)
        image = image.scaled(80, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // Thumbnails are centred in the 80×60 area: a 60×40 one lands 10 pixels in on each axis.
      p.drawImage(x + 8 + (80 - image.width()) / 2, y + 8 + (60 - image.height()) / 2, image);
    }
    if (!item.Error.empty()) {
      p.setPen(QColor(0xA0, 0, 0));
      p.drawText(QRect(x + 8, y + 8, 80, 60), Qt::AlignCenter | Qt::TextWordWrap,
                 "Could not be read");
    }
    // Only the file name is shown, fitted into 80 pixels by FitCaption with the font's advance as
    // the measure, and centred under the box.
    const std::string name = std::filesystem::path(item.FileName).filename().string();
    const QString text = Q(FitCaption(
        name, 80, [&](const std::string &t) { return metrics.horizontalAdvance(Q(t)); }));
    p.setPen(item.Selected ? Qt::white : Qt::black);
    p.drawText(x + 8 + (80 - metrics.horizontalAdvance(text)) / 2, y + 69 + metrics.ascent(), text);
  }

  void mousePressEvent(QMouseEvent *event) override {
    int column, row;
    // Presses outside every cell are ignored, leaving the current cell and selection as they were.
    if (!CellAt(event->position().toPoint(), column, row))
      return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::LeftButton) {
      // The grid moves its focus frame before the model updates the selection; the Ctrl state is
      // passed on.
      SetCurrent(column, row);
      FForm.Run([&] { Model().SelectCell(column, row, ctrl); });
    } else if (event->button() == Qt::RightButton) {
      // The model handles the right click before the menu opens, so the menu's actions see the
      // selection it left.
      FForm.Run([&] { Model().RightClickCell(column, row, ctrl); });
      FMenu->popup(event->globalPosition().toPoint());
    }
  }

  void mouseDoubleClickEvent(QMouseEvent *event) override {
    int column, row;
    // The press that starts a double-click has already selected the cell, so only opening is left.
    if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), column, row))
      FForm.OpenSelected();
  }

  void keyPressEvent(QKeyEvent *event) override {
    switch (event->key()) {
    case Qt::Key_Right:
      FForm.Run([this] { Model().MoveRight(); });
      return;
    case Qt::Key_Left:
      FForm.Run([this] { Model().MoveLeft(); });
      return;
    case Qt::Key_Up:
      FForm.Run([this] { Model().MoveUp(); });
      return;
    case Qt::Key_Down:
      FForm.Run([this] { Model().MoveDown(); });
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FForm.OpenSelected();
      return;
    case Qt::Key_F2:
      FForm.Run([this] { Model().RenameClicked(); });
      return;
    case Qt::Key_Delete:
      FForm.Run([this] { Model().DeleteClicked(); });
      return;
    case Qt::Key_A:
      // Ctrl+A selects all; a plain A falls through to the scroll area like every unhandled key.
      if (event->modifiers() & Qt::ControlModifier) {
        Model().SelectAll();
        return;
      }
      break;
    default:
      break;
    }
    QAbstractScrollArea::keyPressEvent(event);
  }

  void resizeEvent(QResizeEvent *event) override {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport height, so it is recomputed with the same counts
    // before the model, which can read GridWidth, is told.
    SetSize(FColumns, FRows);
    FForm.Run([this] { Model().Resized(); });
  }

  void focusInEvent(QFocusEvent *event) override {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
  }

private:
  TOpenTemplate &Model() { return FForm.Model(); }

  TfrmOpenTemplate &FForm;
  QMenu *FMenu;
  int FColumns = 1, FRows = 1, FColumn = 0, FRow = 0;
};

// ---------------------------------------------------------------------------
// The window

TfrmOpenTemplate::TfrmOpenTemplate(QWidget *parent, TOpenTemplate::TSetup setup) : QDialog(parent) {
  setObjectName("frmOpenTemplate");
  setWindowTitle("Open");
  setSizeGripEnabled(true);

  FTemplates = new QToolButton(this);
  FTemplates->setObjectName("BTemplates");
  FTemplates->setText("&Templates");
  FDesigns = new QToolButton(this);
  FDesigns->setObjectName("BDesigns");
  FDesigns->setText("&Designs");
  FFolder = new QComboBox(this);
  FFolder->setObjectName("cbFolder");
  FFolder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FFolder->setMinimumContentsLength(30);
  auto *browse = new QPushButton("&Browse...", this);
  browse->setObjectName("BBrowse");
  FPreview = new QCheckBox("Preview", this);
  FPreview->setObjectName("chkPreview");
  FOpen = new QPushButton("&Open", this);
  FOpen->setObjectName("BOpen");
  FOpen->setDefault(true);

  auto *top = new QHBoxLayout;
  top->addWidget(FTemplates);
  top->addWidget(FDesigns);
  top->addWidget(FFolder, 1);
  top->addWidget(browse);
  top->addWidget(FPreview);
  top->addWidget(FOpen);

  FGrid = new TThumbnailGrid(*this);
  FPreviewPanel = new QWidget(this);
  FPreviewPanel->setObjectName("pnlLargeThumbnail");
  FSideA = new QLabel(FPreviewPanel);
  FSideA->setObjectName("imgSideA");
  FSideB = new QLabel(FPreviewPanel);
  FSideB->setObjectName("imgSideB");
  for (QLabel *side : {FSideA, FSideB}) {
    side->setAlignment(Qt::AlignCenter);
    side->setFixedSize(PreviewWidth, PreviewHeight);
  }
  auto *panel = new QVBoxLayout(FPreviewPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(FSideA);
  panel->addWidget(FSideB);
  panel->addStretch(1);

  auto *middle = new QHBoxLayout;
  middle->addWidget(FGrid, 1);
  middle->addWidget(FPreviewPanel);

  auto *status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  const int widths[5] = {450, 70, 150, 90, 150};
  for (int i = 0; i < 5; ++i) {
    FStatus[i] = new QLabel(status);
    FStatus[i]->setObjectName(QString("Panel%1").arg(i));
    // Panel 0 stretches from 120 up to 450 pixels; the others are fixed at their widths, and panel
    // 1 is centred.
    FStatus[i]->setMinimumWidth(i == 0 ? 120 : widths[i]);
    FStatus[i]->setMaximumWidth(widths[i]);
    if (i == 1)
      FStatus[i]->setAlignment(Qt::AlignCenter);
    status->addWidget(FStatus[i], i == 0 ? 1 : 0);
  }

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(status);
  resize(908, 660);

  // The model is built after every widget it may drive and before the connections, so no signal
  // reaches it before it exists.
  FModel = std::make_unique<TOpenTemplate>(*this, *Options, std::move(setup));

  connect(FTemplates, &QToolButton::clicked, this,
          [this] { Run([this] { FModel->KindClicked(bkTemplates); }); });
  connect(FDesigns, &QToolButton::clicked, this,
          [this] { Run([this] { FModel->KindClicked(bkDesigns); }); });
  connect(FFolder, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    // While SetFolders refills the list this is raised, so only the user's own folder choice
    // reaches the model.
    if (!FFillingFolders)
      Run([&] { FModel->FolderChanged(text.toStdString()); });
  });
  connect(browse, &QPushButton::clicked, this,
          [this] { Run([this] { FModel->BrowseClicked(); }); });
  connect(FPreview, &QCheckBox::toggled, this,
          [this](bool on) { Run([&] { FModel->PreviewClicked(on); }); });
  connect(FOpen, &QPushButton::clicked, this, [this] { OpenSelected(); });
}

// The reset in the body ends the model and its loader while the window's members and child widgets
// still exist; they are destroyed only after this body.
TfrmOpenTemplate::~TfrmOpenTemplate() {
  // The model waits for its loader, which reports through this window.
  FModel.reset();
}

std::optional<std::string> TfrmOpenTemplate::ShowBrowser(QWidget *parent, TBrowserKind kind,
                                                         bool noDesigns) {
  TOpenTemplate::TSetup setup;
  setup.Kind = kind;
  setup.NoDesigns = noDesigns;
  setup.ProgramFolder = Options->ProgramFolder();
  setup.CacheFolder = Options->AppDataFolder();
  TfrmOpenTemplate form(parent, std::move(setup));
  // The model's selected file is returned only when the dialog was accepted; cancelling or closing
  // gives nullopt.
  if (form.exec() != QDialog::Accepted)
    return std::nullopt;
  return form.Model().SelectedFile();
}

void TfrmOpenTemplate::Run(const std::function<void()> &command) {
  // Only std::exception is caught. Its message is shown modally over this window, the command is
  // abandoned, and the dialog stays open.
  try {
    command();
  } catch (const std::exception &e) {
    QMessageBox::critical(this, "Tallisyn 2", Q(e.what()));
  }
}

void TfrmOpenTemplate::OpenSelected() {
  bool open = false;
  // The model decides whether opening succeeds, and the dialog is accepted only then.
  Run([&] { open = FModel->OpenClicked(); });
  if (open)
    accept();
}

void TfrmOpenTemplate::done(int result) {
  // accept, reject and Escape all end in done, so the model hears Closing on every way out. An
  // error there is shown but does not stop the close.
  Run([this] { FModel->Closing(); });
  QDialog::done(result);
}

void TfrmOpenTemplate::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The folder is listed on the first show only. The zero timer lets the window appear first and
  // then gives the grid keyboard focus.
  if (FShown)
    return;
  FShown = true;
  // The window is on the screen before its folder is listed.
  QTimer::singleShot(0, this, [this] {
    Run([this] { FModel->Show(); });
    FGrid->setFocus();
  });
}

// ---- view ----------------------------------------------------------------------

void TfrmOpenTemplate::SetCaption(const std::string &caption) {
  setWindowTitle(Q(caption));
}

void TfrmOpenTemplate::SetStatusText(int panel, const std::string &text) {
  // Indices outside the five panels are ignored.
  if (panel >= 0 && panel < 5)
    FStatus[panel]->setText(Q(text));
}

void TfrmOpenTemplate::SetKindButtons(bool templatesEnabled, bool designsEnabled) {
  FTemplates->setEnabled(templatesEnabled);
  FDesigns->setEnabled(designsEnabled);
}

void TfrmOpenTemplate::SetFolders(const std::vector<std::string> &folders, int selected) {
  FFillingFolders = true;
  FFolder->clear();
  for (const std::string &f : folders)
    FFolder->addItem(Q(f));
  FFolder->setCurrentIndex(selected);
  FFillingFolders = false;
}

void TfrmOpenTemplate::SetPreviewChecked(bool checked) {
  // Signals are blocked so that setting the box from the model does not call PreviewClicked again.
  const QSignalBlocker block(FPreview);
  FPreview->setChecked(checked);
}

void TfrmOpenTemplate::SetPreviewVisible(bool visible) {
  FPreviewPanel->setVisible(visible);
  // The window is 908 wide with the preview and 866 without; its height is kept.
  resize(visible ? 908 : 866, height());
}

int TfrmOpenTemplate::PreviewBoxWidth() const {
  return FSideA->width();
}
int TfrmOpenTemplate::PreviewBoxHeight() const {
  return FSideA->height();
}

void TfrmOpenTemplate::ShowSides(const TBitmap32 *sideA, const TBitmap32 *sideB) {
  FSideA->setPixmap(sideA ? QPixmap::fromImage(ToImage(*sideA)) : QPixmap());
  FSideB->setPixmap(sideB ? QPixmap::fromImage(ToImage(*sideB)) : QPixmap());
  // A null side shows no picture; side B is hidden altogether when absent.
  FSideB->setVisible(sideB != nullptr);
}

void TfrmOpenTemplate::SetGridSize(int columns, int rows) {
  FGrid->SetSize(columns, rows);
}

void TfrmOpenTemplate::SetCurrentCell(int column, int row) {
  FGrid->SetCurrent(column, row);
}

void TfrmOpenTemplate::RepaintGrid() {
  FGrid->viewport()->update();
}

int TfrmOpenTemplate::GridWidth() const {
  return FGrid->width();
}

void TfrmOpenTemplate::SetBusy(bool busy) {
  // Busy calls nest: true, true, false keeps the wait cursor, and the second false restores it. A
  // false with nothing pending is ignored.
  if (busy) {
    if (FBusy++ == 0)
      QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (FBusy > 0 && --FBusy == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void TfrmOpenTemplate::ShowPleaseWait() {
  // Each call replaces any earlier wait window. Set and Step do nothing when none is open, and
  // Close destroys it.
  FPleaseWait = std::make_unique<TfrmPleaseWait>(this);
}

void TfrmOpenTemplate::SetPleaseWait(int max, const std::string &text) {
  if (FPleaseWait)
    FPleaseWait->SetPleaseWait(max, Q(text));
}

void TfrmOpenTemplate::StepPleaseWait() {
  if (FPleaseWait)
    FPleaseWait->StepPleaseWait();
}

void TfrmOpenTemplate::ClosePleaseWait() {
  FPleaseWait.reset();
}

std::optional<std::string> TfrmOpenTemplate::AskNewName(const std::string &name) {
  TfrmRenameFile rename(this, Q(name));
  // nullopt on cancel; otherwise whatever the rename dialog returns as the new name.
  if (rename.exec() != QDialog::Accepted)
    return std::nullopt;
  return rename.NewName().toStdString();
}

std::optional<std::string> TfrmOpenTemplate::BrowseForFile(const std::string &initialFolder) {
  QFileDialog dialog(this, "Browse", Q(initialFolder));
  dialog.setObjectName("dlgBrowse");
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog, false);
  // The preset file name serves as an instruction in the name field. Cancelling or picking nothing
  // gives nullopt.
  dialog.selectFile("Move to required folder and press Open");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void TfrmOpenTemplate::Post(std::function<void()> work) {
  // Queued: the work runs later from the event loop of the window's thread, through Run, so its
  // errors are shown like any command's.
  QMetaObject::invokeMethod(
      this, [this, work = std::move(work)] { Run(work); }, Qt::QueuedConnection);
}

void TfrmOpenTemplate::ProcessMessages(bool wait) {
  // With wait it blocks until at least one event arrives; otherwise it only handles what is
  // pending.
  QApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}
