// The real print path: a private cupsd (its own configuration, spool and
// socket under a temporary folder) with a cups-pdf printer whose output
// folder is ours, and the sheet printed to it through QPrinter as the
// window prints. The PDF cups-pdf writes has the paper's size. Skipped,
// saying why, where cupsd or cups-pdf cannot run (not installed, not
// root).

#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The cupsd binary, the cups-pdf backend and its PPD; Start returns a reason instead of running
// when any of them is missing.
const char *const Cupsd = "/usr/sbin/cupsd";
const char *const CupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
const char *const CupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// cups-pdf reads an instance's settings from here, whatever cupsd says.
const char *const CupsPdfConfigFolder = "/etc/cups";
// The same name is given to lpadmin and set on the QPrinter, so the window prints to the private
// printer.
const char *const PrinterName = "tallisyn-test-pdf";

void WriteFile(const fs::path &file, const std::string &text) {
  std::ofstream out(file);
  out << text;
}

// The whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// cupsd with everything of its own under Dir; ended (and its cups-pdf
// instance settings removed) when it goes.
class TPrivateCups {
public:
  // Only records the folder; nothing runs until Start.
  explicit TPrivateCups(const fs::path &dir) : Dir(dir) {}
  // Stopping in the destructor ends cupsd and removes the instance settings even when the test
  // fails or returns early.
  ~TPrivateCups() { Stop(); }

  // Empty when it runs, else why not.
  std::string Start() {
    // cups-pdf needs a cupsd started as root, so any other user skips the test.
    if (geteuid() != 0)
      return "cups-pdf runs only under a cupsd started as root";
    for (const char *f : {Cupsd, CupsPdfBackend, CupsPdfPpd})
      if (!fs::exists(f))
        return std::string(f) + " is not installed (scripts/install-deps.sh installs cups and "
                                "printer-driver-cups-pdf)";
    for (const char *sub : {"etc", "spool", "tmp", "cache", "state", "log", "out", "pdfspool"})
      fs::create_directories(Dir / sub);
    // World-writable with the sticky bit, as a system temporary folder is, because cupsd works as
    // the lp user set in cups-files.conf.
    fs::permissions(Dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
    // Other users, such as lp, must be able to enter the folder to reach the spool, log and output
    // subfolders.
    fs::permissions(Dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // cupsd listens only on this local socket, so no network port is opened.
    Socket = Dir / "cups.sock";
    // The settings let anyone on the socket do anything, with no authentication, no browsing and
    // no web interface.
    WriteFile(Dir / "etc" / "cupsd.conf", "Listen " + Socket.string() +
                                              "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                              "DefaultAuthType None\n<Location />\n  Order "
                                              "allow,deny\n  Allow all\n</Location>\n"
                                              "<Policy default>\n  <Limit All>\n    Order "
                                              "deny,allow\n  </Limit>\n</Policy>\n");
    const std::string d = Dir.string();
    // Every root, spool, cache, state and log path points into Dir. Backends and data still come
    // from the system's ServerBin and DataDir.
    WriteFile(Dir / "etc" / "cups-files.conf",
              "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                  "/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                  "/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog " + d +
                  "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                  "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n");
    // Using the process id keeps concurrent runs from sharing an instance settings file in
    // /etc/cups.
    Instance = "tallisyn" + std::to_string(getpid());
    // lpadmin below names this instance in the device URI cups-pdf:/<instance>, which makes
    // cups-pdf read this file.
    InstanceConfig = fs::path(CupsPdfConfigFolder) / ("cups-pdf-" + Instance + ".conf");
    std::error_code ec;
    std::ofstream conf(InstanceConfig);
    if (!conf)
      return "cannot write " + InstanceConfig.string();
    // Both the named-user and anonymous output go to Dir/out, so the PDF lands there whichever
    // user the job runs as.
    conf << "Out " << (Dir / "out").string() << "\nAnonDirName " << (Dir / "out").string()
         << "\nSpool " << (Dir / "pdfspool").string() << "\nUserUMask 0000\nLabel 0\n";
    conf.close();

    // The child becomes cupsd; the parent waits for its socket.
    Pid = fork();
    if (Pid < 0)
      return "cannot fork";
    if (Pid == 0) {
      const std::string c = (Dir / "etc" / "cupsd.conf").string();
      const std::string s = (Dir / "etc" / "cups-files.conf").string();
      const std::string log = (Dir / "log" / "stdout").string();
      // cupsd's standard output and error both go to log/stdout, which is quoted when it fails to
      // start.
      if (FILE *f = std::freopen(log.c_str(), "w", stdout))
        (void)f;
      dup2(fileno(stdout), 2);
      // -f keeps cupsd in the foreground as this child, so Pid is cupsd itself and can be
      // signalled and reaped.
      execl(Cupsd, Cupsd, "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char *>(nullptr));
      // Reached only when execl fails. _exit leaves the test process's atexit handlers and buffers
      // to the parent.
      _exit(127);
    }
    // Up within ten seconds, or not at all.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !fs::exists(Socket) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(50ms);
    int status = 0;
    // A missing socket, or a child already reaped here because it has exited, means cupsd is not
    // usable.
    if (!fs::exists(Socket) || waitpid(Pid, &status, WNOHANG) == Pid) {
      Stop();
      return "cupsd did not start: " + ReadFile(Dir / "log" / "stdout");
    }
    // Set in this process so libcups, as used by Qt's printing, talks to the private cupsd.
    setenv("CUPS_SERVER", Socket.c_str(), 1);
    const std::string add = "CUPS_SERVER='" + Socket.string() + "' timeout 20 lpadmin -p " +
                            PrinterName + " -v cups-pdf:/" + Instance + " -P " + CupsPdfPpd +
                            " -E >/dev/null 2>&1";
    // A non-zero status, including the 20-second timeout ending lpadmin, stops cupsd and skips the
    // test.
    if (std::system(add.c_str()) != 0) {
      Stop();
      return "lpadmin could not add the cups-pdf printer";
    }
    return {};
  }

  // SIGTERM, then up to 100 polls of 50 ms (5 s); if cupsd is still running it gets SIGKILL and a
  // blocking wait. Pid and InstanceConfig are reset, so a second call does nothing.
  void Stop() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(Pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
      if (waitpid(Pid, &status, WNOHANG) == 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, &status, 0);
      }
      Pid = -1;
    }
    if (!InstanceConfig.empty()) {
      std::error_code ec;
      fs::remove(InstanceConfig, ec);
      InstanceConfig.clear();
    }
  }

  // The first finished PDF cups-pdf wrote, waiting up to the timeout.
  std::optional<fs::path> WaitForPdf(std::chrono::seconds timeout) const {
    // Polls Dir/out every 200 ms. A PDF counts only once "%%EOF" appears in its last 64 bytes, so
    // a file still being written is passed over. For a 1000-byte file the search starts at byte
    // 936; shorter files are searched from the start.
    for (auto until = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < until;) {
      std::error_code ec;
      for (const auto &e : fs::directory_iterator(Dir / "out", ec))
        if (e.path().extension() == ".pdf") {
          const std::string bytes = ReadFile(e.path());
          if (bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos)
            return e.path();
        }
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  fs::path Dir;
  fs::path Socket;
  std::string Instance;
  fs::path InstanceConfig;
  pid_t Pid = -1;
};

// The window printing to the named printer as if the user had chosen it.
class TCupsWindow : public TMainWindow {
public:
  using TMainWindow::TMainWindow;
  // Every start-up question is answered without a dialog, so nothing modal blocks the test.
  bool ShowNoTemplatesDialog() override { return false; }
  bool ShowTermsDialog() override { return true; }
  bool ShowPaperTypeDialog() override { return false; }
  void ShowPrintingTipsDialog() override {}
  // Stands in for the print dialog. The printer counts as chosen only when Qt knows a valid
  // printer of that name using its native output, and that result also decides whether printing
  // goes on.
  bool ExecPrintDialog(QPrinter &printer) override {
    printer.setPrinterName(PrinterName);
    Chosen = printer.isValid() && printer.outputFormat() == QPrinter::NativeFormat;
    return Chosen;
  }
  bool Chosen = false;
};

TEST(CupsPrintTest, TheSheetPrintedThroughCupsPdfHasThePapersSize) {
  testsupport::TempDir dir;
  TPrivateCups cups(dir.path() / "cups");
  const std::string why = cups.Start();
  if (!why.empty())
    GTEST_SKIP() << "no private cupsd: " << why;

  auto startup = StartInScratchHome(dir);
  Options->SetAcceptTermsAndConditions(true);
  const fs::path file = dir / "home" / "templates" / "tag.fbt";
  fs::create_directories(file.parent_path());
  // A default keyring template is written into the scratch home and opened as the window's
  // argument.
  testsupport::WriteKeyringTemplate(file, {}, dir / "scratch");
  {
    // The window lives only inside this block, so it is destroyed before the wait for cups-pdf's
    // output.
    TCupsWindow w(std::vector<std::string>{file.string()}, Options->ProgramFolder());
    w.show();
    QTest::qWait(100);
    ASSERT_TRUE(w.Designer().Bound());
    w.findChild<QTabWidget *>("PageControl1")->setCurrentIndex(ltPrint);
    QTest::qWait(20);
    // The print preview's page must hold 25 shapes before printing.
    ASSERT_EQ(w.Designer().PrintPreview().CurrentPage()->ShapeCount(), 25);
    QTest::mouseClick(w.findChild<QPushButton *>("BPrint"), Qt::LeftButton);
    ASSERT_TRUE(w.Chosen) << "Qt does not see the printer " << PrinterName;
  }
  // cups-pdf converts the job through Ghostscript, so up to 90 s is allowed.
  const std::optional<fs::path> pdf = cups.WaitForPdf(90s);
  ASSERT_TRUE(pdf.has_value()) << "cups-pdf wrote nothing; cupsd's log:\n"
                               << ReadFile(cups.Dir / "log" / "error_log");
  const auto sizes = testsupport::PdfPageSizes(ReadFile(*pdf));
  ASSERT_EQ(sizes.size(), 1u);
  // A4 in whole points as Ghostscript writes it.
  EXPECT_NEAR(sizes[0].first, 210 / 25.4 * 72, 1);
  EXPECT_NEAR(sizes[0].second, 297 / 25.4 * 72, 1);
  // The startup goes only after the window block has ended.
  startup.reset();
}

} // namespace

int main(int argc, char **argv) {
  // The offscreen platform is used unless the environment already names one, since the last
  // argument 0 keeps an existing value.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The QApplication must exist before any test creates widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
