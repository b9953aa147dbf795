/*
 * Builds the Options dialog as a grid of rows, each a control with a grey note beside it, and
 * writes every setting to the global Options object as soon as its control changes, so OK only
 * closes the window. Each control is given its stored value before its signal is connected, so
 * building the dialog writes nothing back. The thumbnail cache is cleared through a TThumbnailFile
 * pointed at the application-data folder.
 */
#include "app/TfrmOptions.h"

#include "designer/TThumbnailFile.h"
#include "designer/uMessages.h"
#include "designer/uOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

// A wrapped note drawn in the palette's disabled text colour, which greys it without disabling the
// label.
QLabel *Note(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::WindowText));
  label->setPalette(pal);
  return label;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget *parent) : QDialog(parent) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  auto *grid = new QGridLayout;
  int row = 0;

  // This checkbox is built and wired but hidden, so its setting keeps working without being shown;
  // it listens to clicked, which fires only on the user's clicks.
  auto *moveOL = new QCheckBox("Move OL Shapes to Front", this);
  moveOL->setObjectName("CBMoveOLShapesToFront");
  moveOL->setChecked(Options->MoveOLShapesToFrontInDesignMode());
  moveOL->setVisible(false);
  connect(moveOL, &QCheckBox::clicked, this,
          [](bool on) { Options->SetMoveOLShapesToFrontInDesignMode(on); });

  auto *help = new QPushButton("Enable 'Add Shape' Help Dialogs", this);
  help->setObjectName("BEnableHelpDialogs");
  connect(help, &QPushButton::clicked, this, [] {
    Options->EnableHelpDialogs();
    Inform("Help Dialogs have been re-enabled");
  });
  grid->addWidget(help, row, 0);
  // The row++ in this second call moves the next control to a new grid row once both cells of this
  // row are filled.
  grid->addWidget(Note("Click this button to re-enable all the 'add shape' help dialogs.", this),
                  row++, 1);

  auto *thumbs = new QCheckBox("Show Template/Design Thumbnails", this);
  thumbs->setObjectName("CBShowThumbnails");
  thumbs->setChecked(Options->ShowTemplateDesignThumbnails());
  connect(thumbs, &QCheckBox::toggled, this,
          [](bool on) { Options->SetShowTemplateDesignThumbnails(on); });
  grid->addWidget(thumbs, row, 0);
  grid->addWidget(Note("Untick this if thumbnail preview causes problems.", this), row++, 1);

  auto *threaded = new QCheckBox("Use separate thread for Template/Design Preview", this);
  threaded->setObjectName("CBThreadedPreview");
  threaded->setChecked(Options->ThumbnailPreviewThreaded());
  connect(threaded, &QCheckBox::toggled, this,
          [](bool on) { Options->SetThumbnailPreviewThreaded(on); });
  grid->addWidget(threaded, row, 0);
  grid->addWidget(Note("Untick this if bigger preview causes problems, i.e. hangs.", this), row++,
                  1);

  auto *autosaveRow = new QHBoxLayout;
  autosaveRow->addWidget(new QLabel("Autosave every", this));
  auto *autosave = new QSpinBox(this);
  autosave->setObjectName("SEAutosaveMinutes");
  // The range is set before the value, so a stored value above QSpinBox's default maximum of 99 is
  // not clamped; at 0 the special value text shows 'Off' instead of '0 min'.
  autosave->setRange(0, TOptions::MaxAutosaveMinutes);
  autosave->setSuffix(" min");
  autosave->setSpecialValueText("Off");
  autosave->setValue(Options->AutosaveMinutes());
  connect(autosave, &QSpinBox::valueChanged, this,
          [](int minutes) { Options->SetAutosaveMinutes(minutes); });
  autosaveRow->addWidget(autosave);
  autosaveRow->addStretch();
  grid->addLayout(autosaveRow, row, 0);
  grid->addWidget(
      Note("A changed design is kept for recovery after a crash. 0 turns autosave off.", this),
      row++, 1);

  auto *clear = new QPushButton("Clear Thumbnail Cache", this);
  clear->setObjectName("BClearThumbnailCache");
  connect(clear, &QPushButton::clicked, this, [this] { ClearThumbnailCache(); });
  grid->addWidget(clear, row, 0);
  grid->addWidget(Note("Click this button to clear the thumbnail cache.", this), row++, 1);
  // Only the note column stretches, so a wider window widens the notes and leaves the controls at
  // their own width.
  grid->setColumnStretch(1, 1);

  auto *box = new QDialogButtonBox(this);
  QPushButton *ok = box->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("BOK");
  ok->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(moveOL);
  layout->addLayout(grid);
  layout->addWidget(box);
  // The width is fixed at 620 and the height is what the layout asks for.
  resize(620, sizeHint().height());
}

// Clears through a new TThumbnailFile pointed at the application-data folder with UseIndex set,
// not through any cache already open; the message names the folder that was cleared.
void TfrmOptions::ClearThumbnailCache() {
  const std::string folder = Options->AppDataFolder();
  TThumbnailFile cache;
  cache.SetFolder(folder);
  cache.UseIndex = true;
  cache.ClearFiles();
  Inform("Thumbnail Cache has been cleared\r\rFolder is " + folder);
}
