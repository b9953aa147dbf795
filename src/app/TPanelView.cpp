/*
 * Mirrors a TfrBase panel as Qt widgets: one widget per TPanelControl, grouped in boxes by Group,
 * below a highlighted title bar. User edits pass through Call, which runs the matching panel
 * method inside the owner's FRun wrapper. The panel's OnUpdate hook calls Refresh, which rebuilds
 * the body when the list of control names has changed and then pushes each control's state into
 * its widget with signals blocked. FRefreshing stops edits prompted by a refresh from going back
 * to the panel. Detach cuts the link both ways before the view or the panel goes away.
 */
#include "app/TPanelView.h"

#include "app/TColourPickerButton.h"
#include "app/TLengthEdit.h"
#include "app/TSpinEdit.h"
#include "designer/TFlagHold.h"
#include "designer/panels/TfrBase.h"
#include "engine/fsDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string &s) {
  return QString::fromStdString(s);
}

} // namespace

TPanelView::TPanelView(TfrBase &panel, std::function<void(const std::function<void()> &)> run,
                       QWidget *parent)
    : QWidget(parent), FPanel(&panel), FRun(std::move(run)) {
  // The view is named after the panel's class, so each panel's view can be found by that name.
  setObjectName(Q(panel.ClassName()));
  auto *layout = new QVBoxLayout(this);
  auto *titlePanel = new QWidget(this);
  titlePanel->setObjectName("pnlTitle");
  titlePanel->setAutoFillBackground(true);
  titlePanel->setBackgroundRole(QPalette::Highlight);
  auto *titleLayout = new QHBoxLayout(titlePanel);
  titleLayout->setContentsMargins(6, 3, 6, 3);
  FTitle = new QLabel(titlePanel);
  FTitle->setObjectName("lblTitle");
  FTitle->setForegroundRole(QPalette::HighlightedText);
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  titleLayout->addWidget(FTitle);
  layout->addWidget(titlePanel);
  // Inserted at layout index 1, right after the title bar. Later rebuilds insert at the same
  // place, between the title and the stretch added next.
  BuildBody();
  layout->addStretch(1);
  // The panel calls back into this view; Detach, also run by the destructor, clears the hook so
  // the panel never calls a destroyed view.
  panel.OnUpdate = [this](TfrBase &) { Refresh(); };
  Refresh();
}

void TPanelView::BuildBody() {
  if (FBody) {
    // The widget whose signal got here may be among the old ones.
    FBody->hide();
    // Signals are blocked so that the focus loss caused by hiding and reparenting sends no
    // editingFinished or similar edits from the old widgets.
    for (auto &[name, w] : FWidgets)
      w->blockSignals(true);
    FBody->setParent(nullptr);
    FBody->deleteLater();
  }
  FWidgets.clear();
  FLabels.clear();
  FRows.clear();
  // FBuiltFor records the control names in order, so Refresh can tell when the panel's controls
  // have changed shape.
  FBuiltFor.clear();
  FBody = new QWidget(this);
  FBody->setObjectName("pnlBody");
  static_cast<QVBoxLayout *>(layout())->insertWidget(1, FBody);
  auto *body = new QVBoxLayout(FBody);
  body->setContentsMargins(0, 0, 0, 0);
  auto *form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  body->addLayout(form);
  QFormLayout *target = form;
  std::string group;
  QHBoxLayout *buttons = nullptr;
  // A change of Group opens a new group box appended below everything built so far. A later
  // control with an empty group goes back into the top form, which sits above all group boxes.
  for (const TPanelControl &c : FPanel->Controls()) {
    FBuiltFor.push_back(c.Name);
    if (c.Group != group) {
      group = c.Group;
      buttons = nullptr;
      if (group.empty()) {
        target = form;
      } else {
        auto *box = new QGroupBox(Q(group), FBody);
        box->setObjectName("pnlEffectName");
        target = new QFormLayout(box);
        target->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        body->addWidget(box);
      }
    }
    QWidget *w = Build(c);
    // Buttons in a run share a row.
    if (c.Kind == pkButton && buttons) {
      buttons->addWidget(w);
      FRows[c.Name] = {nullptr, w};
      continue;
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // Buttons keep their natural width; every other kind of widget stretches to fill the row.
    row->addWidget(w, c.Kind == pkButton ? 0 : 1);
    if (!c.Suffix.empty())
      row->addWidget(new QLabel(Q(c.Suffix), FBody));
    // The value label was put in FLabels by Build just above.
    if (c.Kind == pkSlider)
      row->addWidget(FLabels[c.Name]);
    auto *holder = new QWidget(FBody);
    holder->setLayout(row);
    // Only a row that holds a button can take further buttons; any other kind ends the run.
    buttons = c.Kind == pkButton ? row : nullptr;
    // Check boxes and buttons carry their own caption, and a caption-less label needs none, so
    // these span the full row.
    if (c.Kind == pkCheck || c.Kind == pkButton || (c.Kind == pkLabel && c.Caption.empty()))
      target->addRow(holder);
    else
      target->addRow(Q(c.Caption), holder);
    FRows[c.Name] = {target, holder};
    // The family a missing font is drawn with, under its name.
    if (c.Kind == pkFont)
      target->addRow(QString(), FLabels[c.Name]);
  }
}

TPanelView::~TPanelView() {
  Detach();
}

// Signals are blocked as well, so widgets that linger until deleteLater runs cannot start edits.
void TPanelView::Detach() {
  if (FPanel)
    FPanel->OnUpdate = nullptr;
  FPanel = nullptr;
  for (auto &[name, w] : FWidgets)
    w->blockSignals(true);
}

// Drops edits while refreshing or detached. failed stays true if edit does not complete inside
// FRun, and a refresh then puts the panel's values back into the widgets. The refresh also runs
// only while the view is still attached to the same panel, since the edit itself may have detached
// it. Live keystroke edits pass refresh as false so the field being typed in is not rewritten.
void TPanelView::Call(const std::function<void(TfrBase &)> &edit, bool refresh) {
  if (!FPanel || FRefreshing)
    return;
  TfrBase *panel = FPanel;
  bool failed = true;
  FRun([&] {
    edit(*panel);
    failed = false;
  });
  if (FPanel == panel && (refresh || failed))
    Refresh();
}

QWidget *TPanelView::Build(const TPanelControl &c) {
  // Copied by value into every slot below, so the slots do not depend on the TPanelControl
  // outliving them.
  const std::string name = c.Name;
  QWidget *w = nullptr;
  switch (c.Kind) {
  case pkDecimal:
  case pkInteger: {
    auto *e = new TSpinEdit(this);
    e->setMinimumWidth(40);
    e->SetDecimals(c.Kind == pkInteger ? 0 : c.Decimals);
    connect(e, &TSpinEdit::edited, this, [this, name](const QString &text) {
      Call([&](TfrBase &p) { p.FieldLeft(name, text.toStdString()); });
    });
    connect(e, &TSpinEdit::stepped, this,
            [this, name](int steps) { Call([&](TfrBase &p) { p.FieldStepped(name, steps); }); });
    // Relies on the spin edit containing a QLineEdit; each keystroke goes to FieldChanged without
    // a refresh.
    if (c.Live)
      connect(e->findChild<QLineEdit *>(), &QLineEdit::textEdited, this,
              [this, name](const QString &text) {
                Call([&](TfrBase &p) { p.FieldChanged(name, text.toStdString()); }, false);
              });
    w = e;
    break;
  }
  case pkLength: {
    auto *e = new TLengthEdit(this);
    e->setMinimumWidth(40);
    connect(e, &TLengthEdit::editedMm, this, [this, name](const QString &mm) {
      Call([&](TfrBase &p) { p.FieldLeft(name, mm.toStdString()); });
    });
    connect(e, &TSpinEdit::stepped, this,
            [this, name](int steps) { Call([&](TfrBase &p) { p.FieldStepped(name, steps); }); });
    if (c.Live)
      connect(e->findChild<QLineEdit *>(), &QLineEdit::textEdited, this,
              [this, name, e](const QString &text) {
                Call(
                    [&](TfrBase &p) { p.FieldChanged(name, e->ToMillimetres(text).toStdString()); },
                    false);
              });
    w = e;
    break;
  }
  case pkText:
  case pkReadOnly: {
    auto *e = new QLineEdit(this);
    e->setReadOnly(c.Kind == pkReadOnly);
    // editingFinished fires on Enter and on focus loss. The text is sent when it was modified, or
    // always for a live field, so a field already updated by keystrokes still gets a final
    // FieldLeft that refreshes.
    connect(e, &QLineEdit::editingFinished, this, [this, name, e] {
      if (e->isModified() || (FPanel && FPanel->Control(name) && FPanel->Control(name)->Live)) {
        e->setModified(false);
        Call([&](TfrBase &p) { p.FieldLeft(name, e->text().toStdString()); });
      }
    });
    if (c.Live)
      connect(e, &QLineEdit::textEdited, this, [this, name](const QString &text) {
        Call([&](TfrBase &p) { p.FieldChanged(name, text.toStdString()); }, false);
      });
    // The filter reports FocusIn for FieldEntered; for plain line edits, leaving the field is
    // reported through editingFinished instead.
    e->installEventFilter(this);
    w = e;
    break;
  }
  case pkMemo: {
    auto *e = new QPlainTextEdit(this);
    e->setTabChangesFocus(true);
    e->setMaximumHeight(90);
    // textChanged also fires on programmatic changes. The focus check limits it to the user's
    // typing; the final text is sent on FocusOut through eventFilter.
    connect(e, &QPlainTextEdit::textChanged, this, [this, name, e] {
      if (e->hasFocus())
        Call([&](TfrBase &p) { p.FieldChanged(name, e->toPlainText().toStdString()); }, false);
    });
    e->installEventFilter(this);
    w = e;
    break;
  }
  case pkCheck: {
    auto *b = new QCheckBox(Q(c.Caption), this);
    connect(b, &QCheckBox::clicked, this,
            [this, name](bool on) { Call([&](TfrBase &p) { p.CheckChanged(name, on); }); });
    w = b;
    break;
  }
  case pkChoice:
  case pkFont: {
    auto *b = new QComboBox(this);
    for (const std::string &item : c.Items)
      b->addItem(Q(item));
    b->setMaxVisibleItems(20);
    // Long family names must not widen the panel.
    b->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    b->setMinimumContentsLength(8);
    // activated fires only for user choices, not for the setCurrentIndex calls in Show.
    connect(b, &QComboBox::activated, this,
            [this, name](int index) { Call([&](TfrBase &p) { p.ItemChosen(name, index); }); });
    if (c.Kind == pkFont) {
      auto *note = new QLabel(this);
      note->setObjectName(Q(name) + "Note");
      note->setWordWrap(true);
      FLabels[name] = note;
    }
    w = b;
    break;
  }
  case pkColour: {
    auto *b = new TColourPickerButton(Q(c.CustomText), this);
    connect(b, &TColourPickerButton::colourChosen, this, [this, name](TColor colour) {
      Call([&](TfrBase &p) { p.ColourChosen(name, colour); });
    });
    w = b;
    break;
  }
  case pkSlider: {
    auto *s = new QSlider(Qt::Horizontal, this);
    s->setMinimumWidth(60);
    s->setRange(static_cast<int>(c.Min), static_cast<int>(c.Max));
    // valueChanged reports every step while dragging or using the keyboard; sliderReleased then
    // marks the end of a drag.
    connect(s, &QSlider::valueChanged, this,
            [this, name](int v) { Call([&](TfrBase &p) { p.SliderMoved(name, v); }); });
    connect(s, &QSlider::sliderReleased, this,
            [this, name] { Call([&](TfrBase &p) { p.SliderReleased(name); }); });
    auto *label = new QLabel(this);
    // A slider named "trbSize", for instance, gets the value label "lbSize".
    label->setObjectName(Q(name).replace("trb", "lb"));
    // Wide enough for "Various", so the row does not jump as the label changes.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("Various"));
    FLabels[name] = label;
    w = s;
    break;
  }
  case pkLabel: {
    w = new QLabel(this);
    break;
  }
  case pkList:
  case pkCheckList: {
    auto *l = new QListWidget(this);
    l->setMinimumHeight(56);
    l->setMaximumHeight(96);
    // A row of -1, as when the list is emptied, is ignored.
    connect(l, &QListWidget::currentRowChanged, this, [this, name](int row) {
      if (row >= 0)
        Call([&](TfrBase &p) { p.ItemChosen(name, row); });
    });
    if (c.Kind == pkCheckList)
      connect(l, &QListWidget::itemChanged, this, [this, name, l](QListWidgetItem *item) {
        const int row = l->row(item);
        const bool on = item->checkState() == Qt::Checked;
        Call([&](TfrBase &p) { p.ItemChecked(name, row, on); });
      });
    w = l;
    break;
  }
  case pkButton: {
    auto *b = new QPushButton(Q(c.Caption), this);
    // The short captions ("<", "Up") need no wide buttons: four share a row
    // of the narrow panel.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Caption width plus 24 pixels, but never under 36: a one-character caption such as "<" gets
    // 36.
    if (c.Caption.size() <= 3)
      b->setMaximumWidth(std::max(36, b->fontMetrics().horizontalAdvance(Q(c.Caption)) + 24));
    connect(b, &QPushButton::clicked, this,
            [this, name] { Call([&](TfrBase &p) { p.ButtonClicked(name); }); });
    w = b;
    break;
  }
  }
  w->setObjectName(Q(name));
  FWidgets[name] = w;
  return w;
}

// FocusIn sends FieldEntered without a refresh. FocusOut is handled only for memos, sending their
// whole text to FieldLeft with a refresh. The event is always passed on.
bool TPanelView::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const std::string name = watched->objectName().toStdString();
    if (event->type() == QEvent::FocusIn) {
      Call([&](TfrBase &p) { p.FieldEntered(name); }, false);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(watched)) {
      const std::string text = memo->toPlainText().toStdString();
      Call([&](TfrBase &p) { p.FieldLeft(name, text); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TPanelView::Refresh() {
  if (!FPanel)
    return;
  // TFlagHold guards FRefreshing for the length of the refresh, and Call checks that flag.
  TFlagHold hold(FRefreshing);
  FTitle->setText(Q(FPanel->Title()));
  std::vector<std::string> names;
  for (const TPanelControl &c : FPanel->Controls())
    names.push_back(c.Name);
  // With the same names in the same order the widgets are kept, so focus and the cursor in a field
  // survive a refresh.
  if (names != FBuiltFor)
    BuildBody();
  for (const TPanelControl &c : FPanel->Controls()) {
    Show(c);
    // BuildBody created an FRows entry for every control name, so this lookup finds the row built
    // for this control.
    const auto &[form, row] = FRows[c.Name];
    if (form)
      form->setRowVisible(row, c.Visible);
    else if (row)
      row->setVisible(c.Visible);
  }
}

void TPanelView::Show(const TPanelControl &c) {
  QWidget *w = FWidgets[c.Name];
  // Blocks only this widget's own signals, so the setters below cannot report the model's values
  // back as user edits.
  const QSignalBlocker block(w);
  switch (c.Kind) {
  case pkDecimal:
  case pkInteger:
    static_cast<TSpinEdit *>(w)->SetShownText(Q(c.Text));
    break;
  case pkLength: {
    auto *e = static_cast<TLengthEdit *>(w);
    // The unit is read from the document on every refresh and set before the text, because SetUnit
    // does not redraw.
    if (FPanel->Document())
      e->SetUnit(FPanel->Document()->RulerUnits());
    e->SetMillimetres(Q(c.Text));
    break;
  }
  case pkText:
  case pkReadOnly: {
    auto *e = static_cast<QLineEdit *>(w);
    // Text is replaced only when it differs, so the cursor and modified flag survive while the
    // user types.
    if (e->text() != Q(c.Text))
      e->setText(Q(c.Text));
    break;
  }
  case pkMemo: {
    auto *e = static_cast<QPlainTextEdit *>(w);
    if (e->toPlainText() != Q(c.Text))
      e->setPlainText(Q(c.Text));
    break;
  }
  case pkCheck:
    static_cast<QCheckBox *>(w)->setChecked(c.Checked);
    break;
  case pkChoice: {
    auto *b = static_cast<QComboBox *>(w);
    // Some lists follow what they show (an effect's possible inputs).
    QStringList items;
    for (const std::string &item : c.Items)
      items << Q(item);
    QStringList shown;
    for (int i = 0; i < b->count(); ++i)
      shown << b->itemText(i);
    // The items are replaced only when they differ, which keeps an open popup and its highlight
    // stable.
    if (items != shown) {
      b->clear();
      b->addItems(items);
    }
    // An index of -1 leaves the box with no selection.
    b->setCurrentIndex(c.Index);
    break;
  }
  case pkLabel:
    static_cast<QLabel *>(w)->setText(Q(c.Text));
    break;
  case pkList:
  case pkCheckList: {
    auto *l = static_cast<QListWidget *>(w);
    // Extra items are deleted from the end, and existing items are reused for the first entries.
    while (l->count() > static_cast<int>(c.Items.size()))
      delete l->takeItem(l->count() - 1);
    for (size_t i = 0; i < c.Items.size(); ++i) {
      QListWidgetItem *item = l->item(static_cast<int>(i));
      if (!item)
        item = new QListWidgetItem(l);
      item->setText(Q(c.Items[i]));
      if (c.Kind == pkCheckList) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A missing entry in ItemChecks counts as unchecked.
        item->setCheckState(i < c.ItemChecks.size() && c.ItemChecks[i] ? Qt::Checked
                                                                       : Qt::Unchecked);
      }
    }
    l->setCurrentRow(c.Index);
    break;
  }
  case pkFont: {
    auto *b = static_cast<QComboBox *>(w);
    // A family that is not installed shows by its stored name.
    b->setPlaceholderText(Q(c.Text));
    b->setCurrentIndex(c.Index);
    QLabel *note = FLabels[c.Name];
    // The note appears only when the model reports the family used instead.
    note->setText(c.Note.empty() ? QString() : "not installed, drawn with " + Q(c.Note));
    note->setVisible(!c.Note.empty());
    break;
  }
  case pkColour:
    static_cast<TColourPickerButton *>(w)->SetColour(c.Colour);
    break;
  case pkSlider:
    // QSlider::setValue clamps to the Min and Max range set in Build.
    static_cast<QSlider *>(w)->setValue(c.Position);
    FLabels[c.Name]->setText(Q(c.Label));
    break;
  // Buttons have no state to show; their visibility is handled in Refresh.
  case pkButton:
    break;
  }
}
