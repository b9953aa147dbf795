#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QFormLayout;
class QLabel;
class TfrBase;
struct TPanelControl;

// The widgets of one property panel: built from the panel's controls, kept
// showing what the panel loaded, every user edit handed to the panel. It
// decides nothing itself.
class TPanelView : public QWidget {
  Q_OBJECT
public:
  // run: how a call into the model is made (its errors shown).
  TPanelView(TfrBase &panel, std::function<void(const std::function<void()> &)> run,
             QWidget *parent = nullptr);
  ~TPanelView() override;

  TfrBase *Panel() const { return FPanel; }
  // The panel is going away: nothing more is handed to it.
  void Detach();
  // The widgets show the panel's controls again.
  void Refresh();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The controls' widgets, built again when the panel's controls change
  // (the effect panel's inlay follows the picked effect).
  void BuildBody();
  QWidget *Build(const TPanelControl &control);
  void Show(const TPanelControl &control);
  // An edit into the panel; the widgets show the panel again afterwards
  // (a refused or clamped value shows what the shapes hold), except while
  // a live field is typed into.
  void Call(const std::function<void(TfrBase &)> &edit, bool refresh = true);

  TfrBase *FPanel;
  std::function<void(const std::function<void()> &)> FRun;
  QLabel *FTitle = nullptr;
  QWidget *FBody = nullptr;
  // The names of the controls the body was built for.
  std::vector<std::string> FBuiltFor;
  std::map<std::string, QWidget *> FWidgets;
  // Each control's row and the form it sits in (hidden with the control).
  std::map<std::string, std::pair<QFormLayout *, QWidget *>> FRows;
  std::map<std::string, QLabel *> FLabels; // slider labels and font notes
  bool FRefreshing = false;
};
