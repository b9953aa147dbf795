/*
 * Tests for reading the template table and for the designer's template generation.
 * ReadTemplateTable turns CSV text into rows; AutoGenerateTemplates writes one two-side .fbt file
 * for each row; the Template tab's button drives that generator through the window's dialogs;
 * Create fills a new templates folder from the starter templates. The TemplateGenerationTest
 * fixture writes GIF pictures and templates.csv under Dir/table. Generate then runs the generator
 * and records each reported line, and Open reopens a generated file on one side so its objects can
 * be checked.
 */
#include "base/fsUtf.h"
#include "designer/KeyringDesignFixture.h"
#include "designer/TTemplateTable.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// ---- the table as read -------------------------------------------------------------

struct TTableCase {
  // Test-name suffix, returned by the name generator at the end of the instantiation.
  const char *Name;
  // The whole table text, heading line included.
  std::string Text;
  // Line number and output name (column 1) of each row that makes a
  // template.
  std::vector<std::pair<int, std::string>> Rows;
};

class TemplateTableReadTest : public ::testing::TestWithParam<TTableCase> {};

// Line numbers count every line of the text, the heading and blank lines included, and every row
// comes back padded or cut to exactly tcColumnCount fields.
TEST_P(TemplateTableReadTest, RowsThatMakeTemplates) {
  const TTableCase &c = GetParam();
  const std::vector<TTemplateRow> rows = ReadTemplateTable(c.Text);
  ASSERT_EQ(rows.size(), c.Rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Line, c.Rows[i].first) << i;
    EXPECT_EQ(rows[i].Field(tcOutputName), c.Rows[i].second) << i;
    EXPECT_EQ(rows[i].Fields.size(), size_t(tcColumnCount));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TemplateTableReadTest,
    ::testing::Values(
        TTableCase{"HeadingOnly", "marker,name,picture\n", {}},
        TTableCase{"HeadingWithoutNewline", ",Looks,like,a,row", {}},
        TTableCase{"Empty", "", {}},
        TTableCase{"EmptyAndBlankLinesSkipped", "h\n\n,A\n   \n\r\n,B\n", {{3, "A"}, {6, "B"}}},
        TTableCase{"LowerXSkippedUpperXMade", "h\nx,A\nX,B\nxylophone,C\n,D", {{3, "B"}, {5, "D"}}},
        // The marker is looked for in the line's comma text: leading blanks
        // are no field.
        TTableCase{"BlanksBeforeTheMarker", "h\n   x,A\n", {}},
        TTableCase{"CarriageReturnsDropped", "h\r\n,A\r\n", {{2, "A"}}},
        // Blanks separate fields outside quotes.
        TTableCase{"QuotedBlankKept", "h\n,\"Heart Shape\"\n,Heart Shape\n",
                   {{2, "Heart Shape"}, {3, "Heart"}}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(TemplateTableRow, MissingFieldsReadEmptyExtraOnesDropped) {
  // Row 1 stops after its picture, while row 2 has seventeen fields against the heading's fifteen,
  // so its last two are dropped.
  const auto rows = ReadTemplateTable("h\n,A,pic\n,B,p,YES,1,2,3,4,5,6,7,AB,yes,9,Yes,extra,more\n");
  ASSERT_EQ(rows.size(), 2u);
  for (int c = tcShaped; c < tcColumnCount; ++c)
    EXPECT_EQ(rows[0].Field(TTemplateColumn(c)), "") << c;
  EXPECT_EQ(rows[1].Fields.size(), size_t(tcColumnCount));
  // The fifteenth field survives while "extra" and "more" after it are dropped.
  EXPECT_EQ(rows[1].Field(tcMirrorSideA), "Yes");
  // Yes() accepts "yes" in lower case as well as "Yes".
  EXPECT_TRUE(rows[1].Yes(tcLandscape));
  EXPECT_TRUE(rows[1].Yes(tcMirrorSideA));
  // An empty field is not a yes.
  EXPECT_FALSE(rows[0].Yes(tcShaped));
}

TEST(TemplateTableRow, NumbersAndTheirConversionErrors) {
  // Fields from column 4 on: width 35, height 4.5, outer X 7.25, inner X empty, outer Y "x", inner
  // Y "$10", mid 1e400.
  const auto rows = ReadTemplateTable("h\n,A,p,no,35,4.5,7.25,,x,$10,1e400\n");
  ASSERT_EQ(rows.size(), 1u);
  const TTemplateRow &r = rows[0];
  EXPECT_EQ(r.WholeNumber(tcWidth), 35);
  // A whole-number column rejects a decimal such as 4.5 rather than cutting it.
  EXPECT_THROW(r.WholeNumber(tcHeight), EConvertError);
  EXPECT_DOUBLE_EQ(r.Decimal(tcOuterMarginX), 7.25);
  EXPECT_THROW(r.Decimal(tcInnerMarginX), EConvertError); // empty
  EXPECT_THROW(r.Decimal(tcOuterMarginY), EConvertError);
  EXPECT_THROW(r.WholeNumber(tcInnerMarginY), EConvertError); // no hexadecimal
  // 1e400 is beyond a double's range, so it fails as well.
  EXPECT_THROW(r.Decimal(tcMidMargin), EConvertError);
}

TEST(TemplateTablePath, BackslashesAreFolderSeparators) {
  // Backslashes become separators and forward slashes pass through, both joined under the given
  // folder.
  EXPECT_EQ(TemplateTablePath("/t", "images\\GIF\\heart.GIF"), fs::path("/t/images/GIF/heart.GIF"));
  EXPECT_EQ(TemplateTablePath("/t", "templates/a.fbt"), fs::path("/t/templates/a.fbt"));
}

// ---- generation ----------------------------------------------------------------------

void WritePicture(const fs::path &file, int w, int h, TColor32 colour) {
  // Parent folders are created first; the raster writer is chosen from the file's extension.
  fs::create_directories(file.parent_path());
  TBitmap32 b;
  b.SetSize(w, h);
  b.Clear(colour);
  CreateRaster(FormatForExtension(file.string()))->SaveToFile(file, b);
}

// Heading line that the reader skips; it also shows the column order the tests' rows follow.
const char *const Heading =
    "marker,output,picture,cutout,w,h,oX,iX,oY,iY,mid,pattern,landscape,font,mirrorA\n";

class TemplateGenerationTest : public KeyringDesignTest {
protected:
  void SetUp() override {
    KeyringDesignTest::SetUp();
    Table = Dir / "table";
    // BLANK.GIF is the cutout used when column 3 is not yes. Each picture's mask is its name plus
    // "mask", and lonely has no mask on purpose.
    WritePicture(Table / "images/GIF/BLANK.GIF", 1, 1, 0);
    WritePicture(Table / "images/GIF/heart.GIF", 40, 37, 0xFF303030);
    WritePicture(Table / "images/GIF/heartmask.GIF", 42, 39, 0xFFFFFFFF);
    WritePicture(Table / "images/GIF/lonely.GIF", 40, 37, 0xFF303030);
  }
  void WriteTable(const std::string &lines) {
    // Written in binary so the "\n" line ends reach the reader unchanged.
    std::ofstream(Table / "templates.csv", std::ios::binary) << Heading << lines;
  }
  // Runs the generator, keeping the lines it reports.
  int Generate(const std::string &out = "") {
    // Reuses the designer a test already made; otherwise makes one with the "extra" option.
    TFTLMain &d = Designer ? *Designer : Make({"extra"});
    // Keeps only the file name, so expectations hold whatever the output folder is.
    d.OnTemplateGenerated = [this](TFTLMain &, int line, const std::string &file) {
      Written.emplace_back(line, fs::path(file).filename().string());
    };
    // An empty output folder means the table folder's templates subfolder; the return value is the
    // number of files written.
    return d.AutoGenerateTemplates(Table.string(), out);
  }
  // A generated template opened on a side, as the designer opens it.
  TFTLMain &Open(const std::string &name, int side) {
    // Looks in the table folder's templates subfolder, where Generate writes when no output folder
    // is given.
    Designer->OpenSide((Table / "templates" / (name + ".fbt")).string(), side);
    return *Designer;
  }
  std::string Message() const {
    // The message shape's text is UTF-16 and is converted for comparison.
    return Utf16ToUtf8(static_cast<TfsMemoShape *>(Designer->TemplateObject("usrText"))->Text());
  }
  bool Mirrored(const char *type) const { return Designer->TemplateObject(type)->Mirrored(); }

  fs::path Table;
  // Not cleared between runs, so two runs leave both sets of lines.
  std::vector<std::pair<int, std::string>> Written;
};

TEST_F(TemplateGenerationTest, HeadingOnlyGeneratesNothing) {
  WriteTable("");
  EXPECT_EQ(Generate(), 0);
  EXPECT_TRUE(Written.empty());
  // No row means not even the templates folder is created.
  EXPECT_FALSE(fs::exists(Table / "templates"));
  EXPECT_FALSE(Designer->AutoGenerating());
}

TEST_F(TemplateGenerationTest, EachLineBecomesATwoSideTemplate) {
  // Line 2 is crossed out, line 3 made despite its capital X, line 4 has
  // "yes" in lower case and no pattern, line 6 mirrors side A.
  WriteTable("x,Crossed,heart,YES,40,37,7,4,7,4,0,,no,,no\n"
             "X,Plain,,no,35,45,6,3,8,5,2.5,,YES,,no\n"
             "\n"
             ",Heart,heart,yes,40,37,7,4,7,4,0,,no,12,no\n"
             ",Sides,heart,YES,40,37,7,4,7,4,3.5,AB,no,,YES\n");
  EXPECT_EQ(Generate(), 3);
  EXPECT_EQ(Written, (std::vector<std::pair<int, std::string>>{
                         {3, "Plain.fbt"}, {5, "Heart.fbt"}, {6, "Sides.fbt"}}));
  EXPECT_FALSE(fs::exists(Table / "templates" / "Crossed.fbt"));
  EXPECT_FALSE(Designer->AutoGenerating());
  // The design is left empty, not as the last line built it.
  EXPECT_EQ(Window.RightPage, rpStartup);
  EXPECT_FALSE(Designer->TemplateLoaded());

  // Without "YES" the blank cutout, no mask and the border line.
  TFTLMain &plain = Open("Plain", 0);
  // Plain's 35 x 45 plus a bleed of 1 on each side gives 37 x 47.
  EXPECT_FLOAT_EQ(plain.Document().PageWidth(), 37);
  EXPECT_FLOAT_EQ(plain.Document().PageHeight(), 47);
  EXPECT_TRUE(plain.TemplateObject("olOutline")->Visible());
  EXPECT_TRUE(plain.TemplateObject("olImage")->Visible());
  EXPECT_FALSE(plain.TemplateObject("olMask")->Visible());
  EXPECT_EQ(plain.TemplateName(), "Plain");
  // Column 12 "YES" means landscape, so Portrait is false.
  EXPECT_FALSE(plain.PrintControls().Portrait);
  EXPECT_DOUBLE_EQ(plain.PrintControls().OuterX, 6);
  EXPECT_DOUBLE_EQ(plain.PrintControls().InnerX, 3);
  EXPECT_DOUBLE_EQ(plain.PrintControls().OuterY, 8);
  EXPECT_DOUBLE_EQ(plain.PrintControls().InnerY, 5);
  EXPECT_DOUBLE_EQ(plain.TemplateControls().Margin, 1);
  EXPECT_DOUBLE_EQ(plain.MidMargin(), 2.5);

  // "yes" in lower case: the shape's own cutout and its mask covering the
  // page, hidden; no border line.
  TFTLMain &heart = Open("Heart", 0);
  TfsShape *mask = heart.TemplateObject("olMask");
  EXPECT_FALSE(heart.TemplateObject("olOutline")->Visible());
  EXPECT_FALSE(mask->Visible());
  EXPECT_FLOAT_EQ(mask->DocWidth(), 42);
  EXPECT_FLOAT_EQ(mask->DocHeight(), 39);
  // With the shape's own cutout, the page takes the 42 x 39 mask's size, not the picture's 40 x
  // 37.
  EXPECT_TRUE(heart.Document().PageWidth() == 42 && heart.Document().PageHeight() == 39);
  EXPECT_NEAR(static_cast<TfsMemoShape *>(heart.TemplateObject("usrText"))->FontHeightPoints(), 12,
              1e-4);
  // No pattern: both sides keep the template's message, no side tabs, and
  // side B is the mirrored one.
  EXPECT_EQ(Message(), "your message goes here");
  EXPECT_FALSE(Window.SideTabsVisible);
  EXPECT_FALSE(Mirrored("olImage"));
  // Reopening on side 1 replaces the designer's content, so Message and Mirrored now read side B.
  Open("Heart", 1);
  EXPECT_EQ(Message(), "your message goes here");
  EXPECT_TRUE(Mirrored("olImage"));
  EXPECT_TRUE(Mirrored("olMask"));

  // Column 14 "YES": side A's outline mirrored, side B's not; each side
  // says which it is.
  TFTLMain &sides = Open("Sides", 0);
  EXPECT_TRUE(Window.SideTabsVisible);
  EXPECT_EQ(sides.LayoutPattern(), "AB");
  EXPECT_TRUE(Mirrored("olImage"));
  EXPECT_TRUE(Mirrored("olMask"));
  EXPECT_EQ(Message(), "your message goes here (side A)");
  Open("Sides", 1);
  EXPECT_FALSE(Mirrored("olImage"));
  EXPECT_FALSE(Mirrored("olMask"));
  EXPECT_EQ(Message(), "your message goes here (side B)");
}

TEST_F(TemplateGenerationTest, PathsAreTheTablesWithBackslashesAndAnOutputFolder) {
  WriteTable(",sub\\Heart,heart,YES,40,37,7,4,7,4,0,,no,,no\n");
  // The output name "sub\\Heart" makes a subfolder under the given output folder.
  EXPECT_EQ(Generate((Dir / "out").string()), 1);
  EXPECT_TRUE(fs::is_regular_file(Dir / "out" / "sub" / "Heart.fbt"));
  // Generated again, the file is replaced.
  EXPECT_EQ(Generate((Dir / "out").string()), 1);
  // Each run reported one line, and Written keeps both.
  EXPECT_EQ(Written.size(), 2u);
}

struct TFailureCase {
  const char *Name;
  // A table line placed between two good ones.
  std::string SecondLine;
  // The message after "templates.csv, line 3: ", with TABLE for the
  // table's folder.
  std::string Message;
};

class TemplateGenerationFailureTest : public TemplateGenerationTest,
                                      public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(TemplateGenerationFailureTest, StopsAtTheLineAndKeepsTheTemplatesBefore) {
  const TFailureCase &c = GetParam();
  WriteTable(",First,heart,YES,40,37,7,4,7,4,0,,no,,no\n" + c.SecondLine + "\n" +
             ",Third,heart,YES,40,37,7,4,7,4,0,,no,,no\n");
  std::string message = c.Message;
  // TABLE is swapped for the real folder only once, since the messages hold it at most once.
  if (const size_t at = message.find("TABLE"); at != std::string::npos)
    message.replace(at, 5, Table.string());
  try {
    Generate();
    ADD_FAILURE() << "no error";
  } catch (const ETemplateTableError &e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(std::string(e.what()), "templates.csv, line 3: " + message);
  }
  // A file written before the failure stays on disk.
  EXPECT_TRUE(fs::is_regular_file(Table / "templates" / "First.fbt"));
  EXPECT_FALSE(fs::exists(Table / "templates" / "Third.fbt"));
  EXPECT_EQ(Written.size(), 1u);
  // A failure leaves the same end state as a finished run: not generating, startup page, no
  // template loaded.
  EXPECT_FALSE(Designer->AutoGenerating());
  EXPECT_EQ(Window.RightPage, rpStartup);
  EXPECT_FALSE(Designer->TemplateLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TemplateGenerationFailureTest,
    ::testing::Values(
        TFailureCase{"MalformedWidth", ",Bad,heart,YES,4o,37,7,4,7,4,0,,no,,no",
                     "'4o' is not a valid integer value"},
        TFailureCase{"MalformedMargin", ",Bad,heart,YES,40,37,7,4,7,4;5,0,,no,,no",
                     "'4;5' is not a valid floating point value"},
        TFailureCase{"MalformedFontSize", ",Bad,heart,YES,40,37,7,4,7,4,0,,no,big,no",
                     "'big' is not a valid floating point value"},
        // Fewer than fifteen fields: the margins read empty.
        TFailureCase{"ShortLine", ",Bad,heart,YES,40,37",
                     "'' is not a valid floating point value"},
        TFailureCase{"NoOutputName", ",,heart,YES,40,37,7,4,7,4,0,,no,,no",
                     "The line names no template file (column 1 is empty)"},
        TFailureCase{"MissingPicture", ",Bad,clover,YES,40,37,7,4,7,4,0,,no,,no",
                     "File does not exist: TABLE/images/GIF/clover.GIF"},
        TFailureCase{"MissingMask", ",Bad,lonely,YES,40,37,7,4,7,4,0,,no,,no",
                     "File does not exist: TABLE/images/GIF/lonelymask.GIF"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TemplateGenerationTest, AnUnwritableOutputFolderStopsAtTheFirstLine) {
  WriteTable(",First,heart,YES,40,37,7,4,7,4,0,,no,,no\n");
  // A file where the folder should be cannot be written into, by anyone.
  WriteFileBytes(Dir / "blocked", "x");
  try {
    Generate((Dir / "blocked").string());
    ADD_FAILURE() << "no error";
  } catch (const ETemplateTableError &e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_NE(std::string(e.what()).find("templates.csv, line 2: Cannot create file"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(Designer->AutoGenerating());
  // The file in the way is left as it was.
  EXPECT_EQ(ReadFileBytes(Dir / "blocked"), "x");
}

TEST_F(TemplateGenerationTest, AMissingTableIsNamed) {
  Make({"extra"});
  // A missing table raises an EfsError naming the full templates.csv path. The inner catch checks
  // the message, then rethrows for EXPECT_THROW.
  EXPECT_THROW(
      {
        try {
          Designer->AutoGenerateTemplates((Dir / "nowhere").string(), "");
        } catch (const EfsError &e) {
          EXPECT_EQ(std::string(e.what()),
                    "File does not exist: " + (Dir / "nowhere" / "templates.csv").string());
          throw;
        }
      },
      EfsError);
  EXPECT_FALSE(Designer->AutoGenerating());
}

// ---- the Template tab's button -----------------------------------------------------------

TEST_F(TemplateGenerationTest, TheButtonIsShownToTemplateAuthorsOnly) {
  Make();
  // Without the "extra" startup option the button is hidden.
  EXPECT_FALSE(Window.Visible.at("BAutoGenTemplates"));
  // The first designer is dropped before another is made on the same window.
  Designer.reset();
  Make({"extra"});
  EXPECT_TRUE(Window.Visible.at("BAutoGenTemplates"));
}

TEST_F(TemplateGenerationTest, TheButtonAsksForTheFolderAndFillsTheTemplatesFolder) {
  WriteTable(",Heart,heart,YES,40,37,7,4,7,4,0,,no,,no\n,Plain,,no,35,45,7,4,7,4,0,,no,,no\n");
  TFTLMain &d = Make({"extra"});
  EXPECT_FALSE(d.HasTemplates());
  Window.FileAnswers.push_back(Table.string());
  // The chosen folder is read, but the files go to the program's templates folder, not the
  // table's.
  d.AutoGenTemplatesClicked();
  EXPECT_EQ(Window.Count("FolderDialog Folder of templates.csv"), 1);
  EXPECT_TRUE(fs::is_regular_file(Dir / "prog" / "templates" / "Heart.fbt"));
  EXPECT_TRUE(fs::is_regular_file(Dir / "prog" / "templates" / "Plain.fbt"));
  EXPECT_TRUE(d.HasTemplates());
  // One message reports the count and the folder written to.
  EXPECT_EQ(Window.Messages,
            (std::vector<std::string>{"2 templates written to " + Prog() + "templates"}));

  // Cancelled, nothing happens.
  Window.FileAnswers.push_back(std::nullopt);
  fs::remove(Dir / "prog" / "templates" / "Heart.fbt");
  d.AutoGenTemplatesClicked();
  EXPECT_FALSE(fs::exists(Dir / "prog" / "templates" / "Heart.fbt"));
  EXPECT_EQ(Window.Messages.size(), 1u);
}

TEST_F(TemplateGenerationTest, TheButtonFirstAsksAboutUnsavedChanges) {
  WriteTable(",Heart,heart,YES,40,37,7,4,7,4,0,,no,,no\n");
  TFTLMain &d = Make({"extra"});
  d.NewTemplate(35, 45, 1);
  d.Document().SetModified(true);
  // Cancel keeps the template being edited.
  Window.YesNoCancelAnswers.push_back(maCancel);
  d.AutoGenTemplatesClicked();
  EXPECT_EQ(Window.Count("FolderDialog Folder of templates.csv"), 0);
  EXPECT_TRUE(d.TemplateLoaded());
  EXPECT_FALSE(fs::exists(Dir / "prog" / "templates" / "Heart.fbt"));
}

// ---- a new templates folder -----------------------------------------------------------------

TEST_F(TemplateGenerationTest, ANewTemplatesFolderStartsWithTheStarterTemplates) {
  // A starter folder holding two templates with different extension cases, a text file and a
  // subfolder.
  const fs::path starter = Dir / "starter";
  fs::create_directories(starter / "sub");
  WriteFileBytes(starter / "Heart.fbt", "heart");
  WriteFileBytes(starter / "Star.FBT", "star");
  WriteFileBytes(starter / "notes.txt", "not a template");
  Designer = std::make_unique<TFTLMain>(Window, Browser, TFMain::TStartup{{}, Prog(), ""});
  // The starter folder is set before Create, which is when the copy is checked.
  Designer->SetStarterTemplates(starter.string());
  Designer->Create();
  // Only top-level .fbt files are copied, whatever the extension's case; other files and
  // subfolders are not.
  EXPECT_EQ(ReadFileBytes(Dir / "prog" / "templates" / "Heart.fbt"), "heart");
  EXPECT_EQ(ReadFileBytes(Dir / "prog" / "templates" / "Star.FBT"), "star");
  EXPECT_FALSE(fs::exists(Dir / "prog" / "templates" / "notes.txt"));
  EXPECT_FALSE(fs::exists(Dir / "prog" / "templates" / "sub"));
  EXPECT_TRUE(Designer->HasTemplates());
  // With templates present, showing the window asks nothing.
  Designer->Shown();
  EXPECT_EQ(Window.Count("NoTemplatesDialog"), 0);
}

TEST_F(TemplateGenerationTest, AnEmptiedTemplatesFolderStaysEmpty) {
  const fs::path starter = Dir / "starter";
  fs::create_directories(starter);
  WriteFileBytes(starter / "Heart.fbt", "heart");
  // An existing templates folder, even an empty one, is not refilled from the starters.
  fs::create_directories(Dir / "prog" / "templates");
  Designer = std::make_unique<TFTLMain>(Window, Browser, TFMain::TStartup{{}, Prog(), ""});
  Designer->SetStarterTemplates(starter.string());
  Designer->Create();
  EXPECT_TRUE(fs::is_empty(Dir / "prog" / "templates"));
  EXPECT_FALSE(Designer->HasTemplates());
  Designer->Shown();
  // An empty templates folder leads to the no-templates dialog once the window is shown.
  EXPECT_EQ(Window.Count("NoTemplatesDialog"), 1);
}

} // namespace
