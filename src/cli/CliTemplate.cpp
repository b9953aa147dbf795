/*
 * Implements the template command with four verbs: info reports the bound template of a design or
 * template file, new builds a blank template, generate makes one template per table line, and
 * artwork draws the outline and mask pictures a table names. RunTemplate dispatches on the first
 * argument and passes the whole list on, so each verb reads its own arguments from index 1. Info,
 * new and generate work through a headless designer whose TFTLMain loads, builds and saves;
 * artwork draws through the starter artwork functions.
 */
#include "cli/CliTemplate.h"

#include "base/fsConvert.h"
#include "base/fsAtomicFile.h"
#include "base/fsError.h"
#include "cli/CliDesigner.h"
#include "cli/CliJson.h"
#include "cli/StarterArtwork.h"
#include "designer/BrowserLauncher.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "designer/TTemplateTable.h"
#include "designer/uFileUtils.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Parses a whole number in lo..hi inclusive, throwing the usage error otherwise; text starting
// with '$' is refused even when TryStrToInt accepts it.
int IntArg(const std::string &text, int lo, int hi, const char *usage) {
  int32_t v = 0;
  if (!TryStrToInt(text, v) || v < lo || v > hi || text.empty() || text[0] == '$')
    throw ECliUsage{usage};
  return v;
}

// Parses a number in lo..hi inclusive; anything else throws the usage error with the given text.
double FloatArg(const std::string &text, double lo, double hi, const char *usage) {
  double v = 0;
  if (!TryStrToFloat(text, v) || v < lo || v > hi)
    throw ECliUsage{usage};
  return v;
}

std::string YesNo(bool v) {
  return v ? "yes" : "no";
}

std::string JsonBool(bool v) {
  return v ? "true" : "false";
}

// Narrowed to float so margins are written by the same JsonNumber as the page and shape values.
std::string JsonDouble(double v) {
  return JsonNumber(static_cast<float>(v));
}

// ---- template info -------------------------------------------------------------------

struct TInfoOptions {
  std::string File;
  // 0 for side A, 1 for side B; A unless --side B is given.
  int Side = 0;
  bool Json = false;
};

TInfoOptions ParseInfo(const TCliArgs &args) {
  // args[0] is the verb, so FILE is args[1] and options start at index 2.
  if (args.size() < 2)
    throw ECliUsage{TemplateUsage};
  TInfoOptions o;
  o.File = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--json")
      o.Json = true;
    else if (args[i] == "--side" && i + 1 < args.size() &&
             (args[i + 1] == "A" || args[i + 1] == "B"))
      o.Side = args[++i] == "B" ? 1 : 0;
    else
      throw ECliUsage{TemplateUsage};
  }
  return o;
}

// The bound template objects in page order.
std::vector<std::pair<std::string, TfsShape *>> BoundObjects(const TFTLMain &d) {
  std::vector<std::pair<std::string, TfsShape *>> out;
  const TfsDocument &doc = d.Document();
  // For each shape, the first object type whose template object is that shape names it; the break
  // keeps a shape from being listed twice, and shapes bound to no type are skipped.
  for (int i = 0; i < doc.ShapeCount(); ++i) {
    TfsShape *s = doc.GetShape(i);
    for (const std::string &type : TFMain::ObjectTypes())
      if (d.TemplateObject(type) == s) {
        out.emplace_back(type, s);
        break;
      }
  }
  return out;
}

const TDesignObject *EntryOf(const TFTLMain &d, const std::string &type) {
  // Null when the design's object list has no entry of this type; both printers then report zoom
  // as 0.
  const int i = d.Objects().IndexOfType(type);
  return i < 0 ? nullptr : &d.Objects().Item(i);
}

// Writes one JSON object on one line: legacy flag, params, page size and objects. A negative
// template type is written as null, and so is an empty template version, rather than an empty
// string.
void PrintInfoJson(const TFTLMain &d, std::ostream &out) {
  const TFMain::TTemplateControls &t = d.TemplateControls();
  const TFMain::TPrintControls &p = d.PrintControls();
  const std::string version = d.PageParams().Value("template version");
  out << "{\"legacy\": " << JsonBool(d.LegacyTemplate()) << ", \"params\": {";
  out << "\"template name\": " << JsonString(d.TemplateName());
  out << ", \"template type\": "
      << (t.TemplateType >= 0 ? JsonString(TFMain::TemplateTypes()[size_t(t.TemplateType)])
                              : std::string("null"));
  out << ", \"template version\": " << (version.empty() ? "null" : JsonString(version));
  out << ", \"bleed margin\": " << JsonDouble(t.Margin)
      << ", \"innerX margin\": " << JsonDouble(p.InnerX)
      << ", \"innerY margin\": " << JsonDouble(p.InnerY)
      << ", \"outerX margin\": " << JsonDouble(p.OuterX)
      << ", \"outerY margin\": " << JsonDouble(p.OuterY)
      << ", \"portrait\": " << JsonBool(p.Portrait) << ", \"precut\": " << JsonBool(p.Precut)
      << ", \"mid margin\": " << JsonDouble(d.MidMargin())
      << ", \"layout pattern\": " << JsonString(d.LayoutPattern()) << "}";
  out << ", \"page\": {\"width\": " << JsonNumber(d.Document().PageWidth())
      << ", \"height\": " << JsonNumber(d.Document().PageHeight()) << "}, \"objects\": [";
  bool first = true;
  for (const auto &[type, s] : BoundObjects(d)) {
    const TDesignObject *e = EntryOf(d, type);
    out << (first ? "" : ", ") << "{\"type\": " << JsonString(type)
        << ", \"class\": " << JsonString(s->ClassName())
        << ", \"left\": " << JsonNumber(s->DocLeft()) << ", \"top\": " << JsonNumber(s->DocTop())
        << ", \"width\": " << JsonNumber(s->DocWidth())
        << ", \"height\": " << JsonNumber(s->DocHeight())
        << ", \"angle\": " << JsonNumber(s->DocAngle())
        << ", \"visible\": " << JsonBool(s->Visible()) << ", \"master_alpha\": " << s->MasterAlpha()
        << ", \"allow_select\": " << JsonBool(s->AllowSelect())
        << ", \"allow_delete\": " << JsonBool(s->AllowDelete())
        << ", \"zoom_width\": " << JsonNumber(e ? e->ZoomWidth : 0)
        << ", \"zoom_height\": " << JsonNumber(e ? e->ZoomHeight : 0) << "}";
    first = false;
  }
  out << "]}\n";
}

// The same facts as the JSON form, in mm, preceded by any messages the headless window collected
// while opening; an empty template version leaves nothing after the colon.
void PrintInfoText(const TFTLMain &d, const THeadlessWindow &w, std::ostream &out) {
  const TFMain::TTemplateControls &t = d.TemplateControls();
  const TFMain::TPrintControls &p = d.PrintControls();
  for (const std::string &m : w.Messages())
    out << "message: " << m << '\n';
  out << "legacy template: " << YesNo(d.LegacyTemplate()) << '\n';
  out << "template name: " << d.TemplateName() << '\n';
  out << "template type: "
      << (t.TemplateType >= 0 ? TFMain::TemplateTypes()[size_t(t.TemplateType)] : "(none)") << '\n';
  out << "template version: " << d.PageParams().Value("template version") << '\n';
  out << "bleed margin: " << Number(float(t.Margin)) << " mm\n";
  out << "inner margins: " << Number(float(p.InnerX)) << ", " << Number(float(p.InnerY)) << " mm\n";
  out << "outer margins: " << Number(float(p.OuterX)) << ", " << Number(float(p.OuterY)) << " mm\n";
  out << "orientation: " << (p.Portrait ? "portrait" : "landscape") << '\n';
  out << "paper: " << (p.Precut ? "pre-cut" : "uncut") << '\n';
  out << "mid margin: " << Number(float(d.MidMargin())) << " mm\n";
  out << "layout pattern: " << d.LayoutPattern() << '\n';
  out << "page: " << Number(d.Document().PageWidth()) << " x " << Number(d.Document().PageHeight())
      << " mm\n";
  out << "objects:\n";
  for (const auto &[type, s] : BoundObjects(d)) {
    const TDesignObject *e = EntryOf(d, type);
    out << "  " << type << ' ' << s->ClassName() << " at " << Number(s->DocLeft()) << ", "
        << Number(s->DocTop()) << " mm, " << Number(s->DocWidth()) << " x "
        << Number(s->DocHeight()) << " mm, angle " << Number(s->DocAngle()) << ", "
        << (s->Visible() ? "visible" : "hidden") << ", alpha " << s->MasterAlpha() << ", select "
        << YesNo(s->AllowSelect()) << ", delete " << YesNo(s->AllowDelete()) << ", zoom "
        << Number(e ? e->ZoomWidth : 0) << " x " << Number(e ? e->ZoomHeight : 0) << " mm\n";
  }
}

void Info(const TCliArgs &args, std::ostream &out) {
  const TInfoOptions o = ParseInfo(args);
  std::error_code ec;
  // A missing or non-regular path is reported here, before any designer is created.
  if (!fs::is_regular_file(o.File, ec))
    throw EfsError("Cannot find file \"" + o.File + "\"");
  THeadlessDesigner h(false);
  h.Designer.OpenSide(o.File, o.Side);
  if (o.Json)
    PrintInfoJson(h.Designer, out);
  else
    PrintInfoText(h.Designer, h.Window, out);
}

// ---- template new ---------------------------------------------------------------------

void New(const TCliArgs &args, std::ostream &out) {
  // Needs at least the verb, WIDTH, HEIGHT and BLEED; -o is required as well, checked after the
  // loop.
  if (args.size() < 4)
    throw ECliUsage{TemplateUsage};
  // WIDTH and HEIGHT are whole numbers 1 to 2000, BLEED a number 0 to 150.
  const int width = IntArg(args[1], 1, 2000, TemplateUsage);
  const int height = IntArg(args[2], 1, 2000, TemplateUsage);
  const double bleed = FloatArg(args[3], 0, 150, TemplateUsage);
  std::string output, name, type = "basic", pattern, cutout, mask, background;
  double mid = 0;
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Every option takes a value, so a flag in last place is a usage error.
    if (i + 1 >= args.size())
      throw ECliUsage{TemplateUsage};
    const std::string &v = args[++i];
    if (a == "-o")
      output = v;
    else if (a == "--name")
      name = v;
    else if (a == "--type")
      type = v;
    else if (a == "--pattern")
      pattern = v;
    else if (a == "--mid")
      mid = FloatArg(v, 0, 1000, TemplateUsage);
    else if (a == "--cutout")
      cutout = v;
    else if (a == "--mask")
      mask = v;
    else if (a == "--background")
      background = v;
    else
      throw ECliUsage{TemplateUsage};
  }
  if (output.empty())
    throw ECliUsage{TemplateUsage};
  // Case-insensitive match on the type names; with no match the error names the accepted types.
  int typeIndex = -1;
  for (size_t i = 0; i < TFMain::TemplateTypes().size(); ++i)
    if (SameText(TFMain::TemplateTypes()[i], type))
      typeIndex = static_cast<int>(i);
  if (typeIndex < 0)
    throw EfsError("Unknown template type \"" + type + "\" (basic or clock face)");
  // Empty paths are options not given; every given picture must exist before anything is built.
  for (const std::string &pic : {cutout, mask, background}) {
    std::error_code ec;
    if (!pic.empty() && !fs::is_regular_file(pic, ec))
      throw EfsError("File does not exist: " + pic);
  }

  THeadlessDesigner h(true);
  TFTLMain &d = h.Designer;
  // Name, type, mid margin and pattern are set before NewTemplate builds the page; pictures are
  // placed only after it, by object type.
  d.TemplateNameChanged(name);
  d.TemplateTypeChanged(typeIndex);
  d.MidMarginChanged(mid);
  d.LayoutPatternChanged(pattern);
  d.NewTemplate(width, height, bleed);
  if (!cutout.empty())
    d.PlacePicture("olImage", cutout);
  if (!mask.empty())
    d.PlacePicture("olMask", mask);
  if (!background.empty())
    d.PlacePicture("bgImage", background);
  d.SaveDocumentFile(output);
  out << output << ": " << Number(d.Document().PageWidth()) << " x "
      << Number(d.Document().PageHeight()) << " mm template written\n";
}

// ---- template generate ------------------------------------------------------------------

// FOLDER [-o OUTFOLDER]: the folder and the output folder (empty: the
// table's "templates" folder).
std::pair<std::string, std::string> FolderAndOutput(const TCliArgs &args, bool outputRequired) {
  // Only FOLDER, or FOLDER -o OUTFOLDER: with the verb that is two or four arguments; an empty
  // FOLDER or OUTFOLDER, or any option other than -o, is a usage error.
  if (args.size() != 2 && args.size() != 4)
    throw ECliUsage{TemplateUsage};
  std::string output;
  if (args.size() == 4) {
    if (args[2] != "-o" || args[3].empty())
      throw ECliUsage{TemplateUsage};
    output = args[3];
  }
  if (args[1].empty() || (outputRequired && output.empty()))
    throw ECliUsage{TemplateUsage};
  return {args[1], output};
}

void Generate(const TCliArgs &args, std::ostream &out) {
  const auto [folder, output] = FolderAndOutput(args, false);
  THeadlessDesigner h(true);
  // Called for each template written, with its table line; the flush makes each line appear as
  // that file is made.
  h.Designer.OnTemplateGenerated = [&out](TFTLMain &, int line, const std::string &file) {
    out << "line " << line << ": " << file << '\n' << std::flush;
  };
  const int written = h.Designer.AutoGenerateTemplates(folder, output);
  out << written << (written == 1 ? " template" : " templates") << " written\n";
}

// The pictures the table names, drawn: the starter library's artwork.
void Artwork(const TCliArgs &args, std::ostream &out) {
  const auto [folder, output] = FolderAndOutput(args, true);
  // FOLDER must hold templates.csv; its text is read once, then both parsed and copied.
  const fs::path table = fs::path(folder) / "templates.csv";
  std::error_code ec;
  if (!fs::is_regular_file(table, ec))
    throw EfsError("File does not exist: " + table.string());
  const std::string text = ReadWholeFile(table);
  const fs::path pictures = TemplateTablePath(output, "images\\GIF");
  // BLANK.GIF is drawn first, even when no row is shaped.
  DrawBlankArtwork(pictures);
  int drawn = 0;
  for (const TTemplateRow &row : ReadTemplateTable(text)) {
    // Rows not marked shaped get no drawn picture and are not counted.
    if (!row.Yes(tcShaped))
      continue;
    try {
      DrawStarterArtwork(pictures, row.Field(tcPictureName), row.WholeNumber(tcWidth),
                         row.WholeNumber(tcHeight));
    } catch (const std::exception &e) {
      // Any failure, such as an unknown shape word or a size outside 1 to 1000 mm, is rethrown
      // with the row's table line.
      throw ETemplateTableError(row.Line, e.what());
    }
    ++drawn;
  }
  // The table copy is written only after every row drew without error, atomically into OUTFOLDER.
  fs::create_directories(output);
  SaveFileAtomically(fs::path(output) / "templates.csv", text);
  out << drawn << " outlines drawn into " << pictures.string() << '\n';
}

} // namespace

void RunTemplate(const TCliArgs &args, std::ostream &out) {
  // An empty argument list gives an empty verb and so the usage text.
  const std::string verb = args.empty() ? std::string() : args[0];
  if (verb == "info")
    Info(args, out);
  else if (verb == "new")
    New(args, out);
  else if (verb == "generate")
    Generate(args, out);
  else if (verb == "artwork")
    Artwork(args, out);
  else
    throw ECliUsage{TemplateUsage};
}

// Registered at static initialisation under the word 'template', with its usage text and entry
// point.
static TCliRegistrar TemplateRegistrar({"template", TemplateUsage, RunTemplate});
