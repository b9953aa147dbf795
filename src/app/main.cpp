#include "app/AppStartup.h"
#include "app/MainWindow.h"
#include "app/TFConfig.h"
#include "designer/DemoTemplate.h"
#include "engine/fsDocument.h"
#include "engine/fsShape.h"
#include "tallisyn_version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

namespace {

const char Usage[] =
    "Usage: tallisyn [extra] [FILE.fbd | FILE.fbt | --demo]\n"
    "Designs and prints keyring inserts.\n"
    "\n"
    "  FILE.fbd, FILE.fbt  open this design or template\n"
    "  --demo              open a two-sided demo tag\n"
    "  extra               show the template maker's controls\n"
    "  --screenshot PNG    save a picture of the screen once the window is up, then end\n"
    "  --tab CAPTION       choose that tab once the window is up\n"
    "  --click NAME        click the button of that name once the window is up\n"
    "  --menu NAME         open the menu bar's menu of that name once the window is up\n"
    "  --select CLASS      select the design's shapes of that class once it is open\n"
    "  --effect N          show the Effects page with the selected shape's effect N picked\n"
    "  --write-icons DIR   draw the icon theme into DIR and end\n"
    "  --version           print the version and end\n"
    "  --help              print this text and end\n";

} // namespace

int main(int argc, char **argv) {
  // Answered before Qt starts, so it works without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "tallisyn " << TALLISYN_VERSION << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << Usage;
      return 0;
    }
    // The icon theme for installing: drawn, so it needs no display.
    if (std::strcmp(argv[i], "--write-icons") == 0 && i + 1 < argc)
      return TFConfig::WriteIconTheme(argv[i + 1]) ? 0 : 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Tallisyn 2");
  QApplication::setApplicationVersion(TALLISYN_VERSION);
  QApplication::setOrganizationName("Orvane");
  QApplication::setDesktopFileName("tallisyn");
  QApplication::setWindowIcon(TFConfig::ProgramIcon());

  std::unique_ptr<TAppStartup> startup;
  try {
    startup = std::make_unique<TAppStartup>();
  } catch (const std::exception &e) {
    QMessageBox::critical(nullptr, "Tallisyn 2", QString::fromStdString(e.what()));
    return 1;
  }
  // --screenshot FILE: a picture of the whole screen once the window has
  // settled, then the program ends (for looking at the window under Xvfb).
  // --tab CAPTION: that tab of the left tab set is chosen once the window
  // is up, as a click on it would (for pictures of the other tabs).
  // --click NAME: the button of that name is clicked once the window is up
  // (for pictures of the windows it opens).
  // --select CLASS: the design's selectable shapes of that class are
  // selected, the first one focused (for pictures of the property panels).
  // --effect N: the "Effects" page shows with the focused shape's installed
  // effect N picked, as a click on it would (for pictures of the inlays).
  std::vector<std::string> args;
  QString screenshot, tab, click, select, menu;
  int effect = -1;
  QTemporaryDir demoFolder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
      screenshot = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--tab") == 0 && i + 1 < argc)
      tab = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--click") == 0 && i + 1 < argc)
      click = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--menu") == 0 && i + 1 < argc)
      menu = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--demo") == 0) {
      // Written aside for this run only, so the user's folders stay as they were.
      const std::filesystem::path demo =
          std::filesystem::path(demoFolder.path().toStdString()) / "Demo Tag.fbt";
      try {
        WriteDemoTemplate(demo);
        args.push_back(demo.string());
      } catch (const std::exception &e) {
        std::cerr << "tallisyn: cannot write the demo tag: " << e.what() << '\n';
      }
    } else if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc)
      select = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--effect") == 0 && i + 1 < argc)
      effect = std::atoi(argv[++i]);
    else
      args.emplace_back(argv[i]);
  }
  auto mainWindow = startup->CreateMainWindow(std::move(args));
  mainWindow->show();
  if (!tab.isEmpty()) {
    QTimer::singleShot(800, mainWindow.get(), [&mainWindow, tab] {
      if (auto *tabs = mainWindow->findChild<QTabWidget *>("PageControl1"))
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->tabText(i).compare(tab, Qt::CaseInsensitive) == 0 && tabs->isTabVisible(i))
            tabs->setCurrentIndex(i);
    });
  }
  if (!select.isEmpty()) {
    QTimer::singleShot(900, mainWindow.get(), [&mainWindow, select] {
      TfsDocument &doc = mainWindow->Designer().Document();
      TfsShape *first = nullptr;
      for (int i = 0; i < doc.ShapeCount(); ++i) {
        TfsShape *s = doc.GetShape(i);
        if (s->ClassName() == select.toStdString() && s->AllowSelect() && s->Visible()) {
          s->SetSelected(true);
          if (!first)
            first = s;
        }
      }
      if (first)
        doc.SetFocusShape(first);
    });
  }
  if (effect >= 0) {
    QTimer::singleShot(950, mainWindow.get(), [&mainWindow, effect] {
      if (auto *pages = mainWindow->findChild<QTabWidget *>("PageControl3"))
        pages->setCurrentIndex(1);
      if (auto *page = mainWindow->findChild<QWidget *>("tsEffects"))
        if (auto *list = page->findChild<QListWidget *>("clbInstalled"))
          list->setCurrentRow(effect);
      // The inlay sits below the lists: the page scrolled down to it.
      QTimer::singleShot(300, mainWindow.get(), [&mainWindow] {
        if (auto *page = mainWindow->findChild<QScrollArea *>("tsEffects"))
          page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
      });
    });
  }
  if (!click.isEmpty()) {
    QTimer::singleShot(1000, mainWindow.get(), [&mainWindow, click] {
      if (auto *button = mainWindow->findChild<QAbstractButton *>(click))
        button->click();
    });
  }
  if (!menu.isEmpty()) {
    QTimer::singleShot(1200, mainWindow.get(), [&mainWindow, menu] {
      if (auto *m = mainWindow->findChild<QMenu *>(menu))
        mainWindow->menuBar()->setActiveAction(m->menuAction());
    });
  }
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(2500, [&screenshot] {
      const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot, "PNG");
      if (!saved)
        std::cerr << "tallisyn: cannot write " << screenshot.toStdString() << '\n';
      // Every event loop ends, a modal dialog's too; the window closes
      // without asking.
      QApplication::exit(saved ? 0 : 1);
    });
  }
  int rc = QApplication::exec();
  mainWindow.reset();
  startup.reset();
  return rc;
}
