#include "designer/KeyringDesignFixture.h"
#include "designer/uRecovery.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Runs body in a forked child and kills it (SIGKILL) once the body has
// written a byte to the given pipe end: a program that dies without any
// of its clean-up.
void RunAndKill(const std::function<void(int ready)> &body) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    try {
      body(fds[1]);
    } catch (...) {
    }
    // Never reached in a good run: the parent kills first.
    for (;;)
      ::pause();
  }
  ::close(fds[1]);
  char c = 0;
  const bool ready = ::read(fds[0], &c, 1) == 1;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  ASSERT_TRUE(ready) << "the child ended before it was ready";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Tells the parent to kill, and waits for it inside the caller's scope, so
// that no clean-up of the caller runs.
[[noreturn]] void ReadyToDie(int fd) {
  const char c = 'r';
  ssize_t ignored = ::write(fd, &c, 1);
  (void)ignored;
  for (;;)
    ::pause();
}

TEST(RecoveryInfo, TextRoundTripsAndDamageGivesDefaults) {
  const TRecoveryInfo full{"my\\gift\n2.fbd", "Heart Shape", "Heart_Shape.fbt", true, 1765630000};
  EXPECT_EQ(ParseRecoveryInfo(RecoveryInfoText(full)), full);
  EXPECT_EQ(RecoveryInfoText({"a.fbd", "T", "", false, 5}),
            "DesignFileName=a.fbd\nTemplateName=T\nTemplateFileName=\nEditingTemplate=0\n"
            "SavedAt=5\n");

  struct Case {
    const char *Name;
    std::string Text;
    TRecoveryInfo Read;
  } cases[] = {
      {"empty", "", {}},
      {"CR LF and unknown keys",
       "Colour=red\r\nDesignFileName=x.fbd\r\nnonsense\r\n",
       {"x.fbd", "", "", false, 0}},
      {"bad time", "SavedAt=12abc\nTemplateName=T", {"", "T", "", false, 0}},
      {"negative time", "SavedAt=-5", {"", "", "", false, -5}},
      {"bad escapes kept", "DesignFileName=a\\xb\\", {"a\\xb\\", "", "", false, 0}},
      {"value with =", "TemplateName=a=b", {"", "a=b", "", false, 0}},
      {"editing flag", "EditingTemplate=-1", {"", "", "", true, 0}},
      {"binary",
       std::string("DesignFileName=\0\xff\n", 18),
       {std::string("\0\xff", 2), "", "", false, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ParseRecoveryInfo(c.Text), c.Read);
  }
}

TEST(RecoveryInfo, OfferTextNamesTheDesignTemplateAndTime) {
  const std::time_t at = 1765630000;
  std::tm local{};
  ::localtime_r(&at, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  const std::string text = RecoveryOfferText({"gift.fbd", "Heart Shape", "", false, at});
  EXPECT_NE(text.find("Design: gift.fbd\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Template: Heart Shape\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("Saved: ") + when + "\n"), std::string::npos) << text;
  const std::string unsaved = RecoveryOfferText({});
  EXPECT_NE(unsaved.find("Design: (not saved yet)\n"), std::string::npos) << unsaved;
  EXPECT_NE(unsaved.find("Saved: an unknown time\n"), std::string::npos) << unsaved;
}

TEST(RecoveryStore, OnlyFilesOfEndedProgramsAreOrphans) {
  TempDir dir;
  const fs::path folder = dir / "recovery";
  // A running program's file is never offered.
  TRecoveryStore running(folder);
  running.Write("running", {"r.fbd", "", "", false, 300});
  ASSERT_TRUE(running.Exists());
  EXPECT_TRUE(TRecoveryStore::Orphans(folder).empty());

  // Two programs killed after autosaving, the older one first.
  for (auto [name, at] : {std::pair{"old.fbd", 100}, {"new.fbd", 200}}) {
    RunAndKill([&, name = std::string(name), at = at](int ready) {
      TRecoveryStore store(folder);
      store.Write("design of " + name, {name, "", "", false, at});
      ReadyToDie(ready);
    });
  }
  // Left-overs of a killed program without a design file go.
  WriteFileBytes(folder / "99-dead.info", "DesignFileName=lost.fbd\n");

  std::vector<TRecoveryEntry> orphans = TRecoveryStore::Orphans(folder);
  ASSERT_EQ(orphans.size(), 2u);
  EXPECT_EQ(orphans[0].Info.DesignFileName, "new.fbd");
  EXPECT_EQ(orphans[1].Info.DesignFileName, "old.fbd");
  EXPECT_EQ(ReadFileBytes(orphans[0].Design), "design of new.fbd");
  EXPECT_FALSE(fs::exists(folder / "99-dead.info"));
  // While they are being offered, another program starting sees none.
  EXPECT_TRUE(TRecoveryStore::Orphans(folder).empty());

  TRecoveryStore::Discard(orphans[0]);
  EXPECT_FALSE(fs::exists(orphans[0].Design));
  orphans.clear();
  std::vector<TRecoveryEntry> again = TRecoveryStore::Orphans(folder);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].Info.DesignFileName, "old.fbd");
}

TEST(RecoveryStore, ANormalEndRemovesTheProgramsFiles) {
  TempDir dir;
  {
    TRecoveryStore store(dir / "recovery");
    store.Write("design", {});
    EXPECT_EQ(ReadFileBytes(store.DesignFile()), "design");
    EXPECT_EQ(fs::status(dir / "recovery").permissions() & fs::perms::all, fs::perms::owner_all);
    store.Remove();
    EXPECT_FALSE(store.Exists());
    store.Write("design again", {});
  }
  EXPECT_TRUE(fs::is_empty(dir / "recovery"));
}

class RecoveryTest : public KeyringDesignTest {
protected:
  fs::path RecoveryFolder() const { return Options->RecoveryFolder(); }
  // This designer's recovery file, empty when there is none.
  std::string RecoveryBytes() {
    const fs::path file = Designer->Recovery().DesignFile();
    return fs::exists(file) ? ReadFileBytes(file) : std::string();
  }
  void Tick(int minutes) {
    for (int i = 0; i < minutes; ++i)
      Designer->TimerFired(dtAutosave);
  }
  void WriteDesign(const fs::path &file, int shapesA = 1, int shapesB = 2) {
    SaveSidesToFile(file, SideArchive(KeyringParams, shapesA),
                    SideArchive(KeyringParams + ",side=B", shapesB));
  }
};

TEST_F(RecoveryTest, AChangedDesignIsAutosavedEveryNMinutes) {
  WriteDesign(Dir / "x.fbd");
  const std::string userFile = ReadFileBytes(Dir / "x.fbd");
  TFTLMain &d = Make();
  EXPECT_EQ(Window.Timers.count(dtAutosave), 1u);
  d.OpenDesign((Dir / "x.fbd").string());
  // Unchanged: nothing to keep.
  Tick(5);
  EXPECT_TRUE(RecoveryBytes().empty());

  AddNamedShape("change");
  Design().SetModified(true);
  const int undo = Design().UndoCount();
  Tick(1);
  EXPECT_TRUE(RecoveryBytes().empty()) << "the default is two minutes";
  Tick(1);
  const std::string saved = RecoveryBytes();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(d.Recovery().Folder(), RecoveryFolder());
  // Both sides, the change included; the user's file untouched; the
  // design still modified with its undo steps.
  const TKeyringSides sides = SplitSides(saved);
  EXPECT_TRUE(sides.SideB == LoadSidesFromFile(Dir / "x.fbd").SideB);
  EXPECT_TRUE(ReadFileBytes(Dir / "x.fbd") == userFile);
  EXPECT_TRUE(Design().Modified());
  EXPECT_EQ(Design().UndoCount(), undo);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "change"}));
  const TRecoveryInfo info =
      ParseRecoveryInfo(ReadFileBytes(RecoveryFolder() / (d.Recovery().Id() + ".info")));
  EXPECT_EQ(info.DesignFileName, "x.fbd");
  EXPECT_EQ(info.TemplateName, "Heart Shape");
  EXPECT_NEAR(static_cast<double>(info.SavedAt), static_cast<double>(std::time(nullptr)), 60);

  // Not while a change is under way; the minute after it, at once.
  AddNamedShape("bracketed change");
  Design().BeginUpdate();
  Tick(2);
  EXPECT_TRUE(RecoveryBytes() == saved);
  Design().EndUpdate();
  Tick(1);
  EXPECT_TRUE(RecoveryBytes() != saved);

  // The option is read at each tick: ten minutes, then off.
  Options->SetAutosaveMinutes(10);
  const std::string first = RecoveryBytes();
  AddNamedShape("second change");
  Tick(9);
  EXPECT_TRUE(RecoveryBytes() == first);
  Tick(1);
  EXPECT_TRUE(RecoveryBytes() != first);
  Options->SetAutosaveMinutes(0);
  const std::string second = RecoveryBytes();
  AddNamedShape("third change");
  Tick(30);
  EXPECT_TRUE(RecoveryBytes() == second);
}

TEST_F(RecoveryTest, SwitchedAwayChangesAndPrintingAreAutosavedToo) {
  WriteDesign(Dir / "x.fbd");
  TFTLMain &d = Make();
  d.OpenDesign((Dir / "x.fbd").string());
  AddNamedShape("on side A");
  d.SwitchSide(1);
  ASSERT_FALSE(Design().Modified());
  EXPECT_TRUE(d.HasUnsavedChanges());
  Tick(2);
  ASSERT_FALSE(RecoveryBytes().empty());
  WriteFileBytes(Dir / "a.fbd", RecoveryBytes());
  // Printing writes the recovery file first, whatever the timer.
  fs::remove(d.Recovery().DesignFile());
  TXmlNode node(nullptr, "Page");
  d.BuildPrintSource(node);
  EXPECT_FALSE(RecoveryBytes().empty());

  // Side A of the recovery file has the change made before the switch.
  Window = TFakeDesignerWindow();
  TFTLMain &other = Make();
  other.OpenDesign((Dir / "a.fbd").string());
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "on side A"}));
}

TEST_F(RecoveryTest, SavingOpeningAndEndingRemoveTheRecoveryFile) {
  WriteDesign(Dir / "x.fbd");
  WriteDesign(Dir / "y.fbd");
  struct Case {
    const char *Name;
    std::function<void(TFTLMain &)> Then;
  } cases[] = {
      {"saved",
       [&](TFTLMain &d) {
         Window.FileAnswers = {(Dir / "saved.fbd").string()};
         ASSERT_TRUE(d.SaveDesign());
       }},
      {"another design opened", [&](TFTLMain &d) { d.OpenDesign((Dir / "y.fbd").string()); }},
      {"program ended", [&](TFTLMain &) { Designer.reset(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Window = TFakeDesignerWindow();
    TFTLMain &d = Make();
    d.OpenDesign((Dir / "x.fbd").string());
    AddNamedShape("change");
    Tick(2);
    const fs::path file = d.Recovery().DesignFile();
    ASSERT_TRUE(fs::exists(file));
    c.Then(d);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(file).replace_extension(".info")));
  }
  // The save also left nothing to autosave.
  EXPECT_TRUE(fs::is_empty(RecoveryFolder()));
}

TEST_F(RecoveryTest, AFailedAutosaveIsShownAndChangesNothing) {
  WriteDesign(Dir / "x.fbd");
  // A file where the recovery folder should be.
  fs::create_directories(fs::path(RecoveryFolder()).parent_path());
  WriteFileBytes(RecoveryFolder(), "in the way");
  TFTLMain &d = Make();
  d.OpenDesign((Dir / "x.fbd").string());
  AddNamedShape("change");
  const int undo = Design().UndoCount();
  Tick(2);
  EXPECT_EQ(Window.Status[1].substr(0, 17), "Autosave failed: ") << Window.Status[1];
  EXPECT_TRUE(Design().Modified());
  EXPECT_EQ(Design().UndoCount(), undo);
  EXPECT_TRUE(Window.Messages.empty()) << "no message box every few minutes";

  // Once the way is clear the next autosave works.
  fs::remove(RecoveryFolder());
  Tick(2);
  EXPECT_FALSE(RecoveryBytes().empty());
}

TEST_F(RecoveryTest, AKilledDesignerIsOfferedAndRecoveredAtTheNextStart) {
  WriteDesign(Dir / "gift.fbd");
  const std::string userFile = ReadFileBytes(Dir / "gift.fbd");
  WriteDesign(Dir / "other.fbd", 3, 3);
  RunAndKill([&](int ready) {
    TFTLMain &d = Make();
    d.OpenDesign((Dir / "gift.fbd").string());
    d.SwitchSide(1);
    AddNamedShape("change on B");
    d.SwitchSide(0);
    AddNamedShape("change on A");
    Tick(2);
    if (d.Recovery().Exists())
      ReadyToDie(ready);
  });
  const auto before = std::time(nullptr);

  // The next start offers it; "Later" keeps it for the start after, and
  // the file named on the command line opens meanwhile.
  Window = TFakeDesignerWindow();
  Window.RecoveryAnswers = {raLater};
  Make({(Dir / "other.fbd").string()}).Shown();
  ASSERT_EQ(Window.Offered.size(), 1u);
  EXPECT_EQ(Window.Offered[0].DesignFileName, "gift.fbd");
  EXPECT_EQ(Window.Offered[0].TemplateName, "Heart Shape");
  EXPECT_LE(std::abs(Window.Offered[0].SavedAt - before), 60);
  EXPECT_EQ(Designer->DesignFileName(), "other.fbd");

  // Recovering opens the change as an unsaved design under its own name,
  // instead of the command-line file.
  Window = TFakeDesignerWindow();
  Window.RecoveryAnswers = {raRecover};
  TFTLMain &d = Make({(Dir / "other.fbd").string()});
  d.Shown();
  ASSERT_EQ(Window.Offered.size(), 1u);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "change on A"}));
  EXPECT_TRUE(Design().Modified());
  EXPECT_EQ(d.DesignFileName(), "gift.fbd");
  EXPECT_EQ(d.CurrentTemplate(), "Heart Shape");
  EXPECT_EQ(Window.Caption, "Tallisyn 2 - Heart Shape - gift.fbd");
  EXPECT_EQ(Window.RightPage, rpDesignView);
  EXPECT_TRUE(ReadFileBytes(Dir / "gift.fbd") == userFile) << "the user decides where it goes";
  // The recovery file is now this program's own: nothing else is left.
  EXPECT_TRUE(d.Recovery().Exists());
  EXPECT_EQ(std::distance(fs::directory_iterator(RecoveryFolder()), fs::directory_iterator()), 3);
  d.SwitchSide(1);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "shape 1", "change on B"}));

  // Saving it asks where, starting from its old name.
  Window.FileAnswers = {(Dir / "gift.fbd").string()};
  ASSERT_TRUE(d.SaveDesign());
  EXPECT_EQ(Window.LastDialog.FileName, "gift.fbd");
  EXPECT_FALSE(d.Recovery().Exists());
  EXPECT_TRUE(ReadFileBytes(Dir / "gift.fbd") != userFile);
}

TEST_F(RecoveryTest, DiscardRemovesTheOfferForGood) {
  WriteDesign(Dir / "gift.fbd");
  RunAndKill([&](int ready) {
    TFTLMain &d = Make();
    d.OpenDesign((Dir / "gift.fbd").string());
    AddNamedShape("change");
    Tick(2);
    ReadyToDie(ready);
  });
  Window = TFakeDesignerWindow();
  Window.RecoveryAnswers = {raDiscard};
  Make().Shown();
  EXPECT_EQ(Window.Offered.size(), 1u);
  // The empty design of the start: the nine template objects only.
  EXPECT_EQ(Design().ShapeCount(), 9);
  EXPECT_FALSE(Designer->TemplateLoaded());
  EXPECT_TRUE(fs::is_empty(RecoveryFolder()));

  Window = TFakeDesignerWindow();
  Make().Shown();
  EXPECT_TRUE(Window.Offered.empty());
}

TEST_F(RecoveryTest, SeveralAreOfferedNewestFirstUntilOneIsRecovered) {
  struct Case {
    const char *Name;
    std::vector<TRecoveryAnswer> Answers;
    std::vector<std::string> Offered;
    std::string Recovered;
    std::vector<std::string> Kept;
  } cases[] = {
      {"all later", {raLater, raLater, raLater}, {"c.fbd", "b.fbd", "a.fbd"}, "", {"a", "b", "c"}},
      {"discard then recover", {raDiscard, raRecover}, {"c.fbd", "b.fbd"}, "b.fbd", {"a"}},
      {"recover the newest", {raRecover}, {"c.fbd"}, "c.fbd", {"a", "b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(RecoveryFolder());
    fs::create_directories(RecoveryFolder());
    // Left by programs that died: no lock is held on them.
    for (auto [id, at] : {std::pair{"a", 100}, {"b", 300}, {"c", 500}}) {
      SaveSidesToFile(RecoveryFolder() / (std::string(id) + ".fbd"), SideArchive(KeyringParams, 1),
                      SideArchive(KeyringParams, 1));
      WriteFileBytes(RecoveryFolder() / (std::string(id) + ".info"),
                     RecoveryInfoText({std::string(id) + ".fbd", "T", "", false, at}));
    }
    Window = TFakeDesignerWindow();
    Window.RecoveryAnswers.assign(c.Answers.begin(), c.Answers.end());
    TFTLMain &d = Make();
    d.Shown();
    std::vector<std::string> offered;
    for (const TRecoveryInfo &info : Window.Offered)
      offered.push_back(info.DesignFileName);
    EXPECT_EQ(offered, c.Offered);
    EXPECT_EQ(d.DesignFileName(), c.Recovered);
    EXPECT_EQ(d.TemplateLoaded(), !c.Recovered.empty());
    std::vector<std::string> kept;
    for (const char *id : {"a", "b", "c"})
      if (fs::exists(RecoveryFolder() / (std::string(id) + ".info")))
        kept.push_back(id);
    EXPECT_EQ(kept, c.Kept);
  }
}

TEST_F(RecoveryTest, ADamagedRecoveryFileIsReportedAndKept) {
  WriteDesign(Dir / "other.fbd");
  // Left by a program that died: no lock is held on it.
  fs::create_directories(RecoveryFolder());
  WriteFileBytes(RecoveryFolder() / "1-dead.fbd", "not a keyring file");
  WriteFileBytes(RecoveryFolder() / "1-dead.info", "DesignFileName=gift.fbd\n");
  Window.RecoveryAnswers = {raRecover};
  TFTLMain &d = Make({(Dir / "other.fbd").string()});
  d.Shown();
  EXPECT_EQ(Window.Offered.size(), 1u);
  EXPECT_EQ(Window.Messages,
            std::vector<std::string>{"'not a keyring file' is not a valid integer value"});
  // The start went on: the command-line design is open.
  EXPECT_EQ(d.DesignFileName(), "other.fbd");
  EXPECT_EQ(Window.Caption, "Tallisyn 2 - Heart Shape - other.fbd");
  EXPECT_TRUE(fs::exists(RecoveryFolder() / "1-dead.fbd"));
  EXPECT_TRUE(fs::exists(RecoveryFolder() / "1-dead.info"));
}

} // namespace
