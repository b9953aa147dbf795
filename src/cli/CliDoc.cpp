/*
 * Implements the "doc" command, which loads a document file or one side of a keyring file. The
 * info verb lists its pages and shapes as indented text or JSON; the xml verb dumps one page as
 * XML. RunDoc parses the options, loads through LoadCliDocument into a fresh TfsDocument, then
 * hands off to Info or Xml. Shapes are walked recursively with each child printed below its
 * parent, and names and text are escaped so control bytes cannot break the output.
 */
#include "cli/CliDoc.h"

#include "cli/CliJson.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "base/fsStream.h"
#include "base/fsUtf.h"
#include "designer/KeyringFile.h"
#include "designer/uFileUtils.h"
#include "engine/fsDocument.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsTextShape.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct TDocOptions {
  std::string File;
  bool Json = false;
  char Side = 0; // 'A', 'B' or none: a bare document archive
  // 1-based; only the xml verb reads it.
  int Page = 1;
};

// info accepts --json and --side, and xml accepts --side and --page. Any other word, a flag
// without its value, or a page below 1 is a usage error.
TDocOptions ParseOptions(const TCliArgs &args, bool info) {
  if (args.size() < 2)
    throw ECliUsage{DocUsage};
  TDocOptions o;
  o.File = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (info && a == "--json") {
      o.Json = true;
    } else if (a == "--side" && i + 1 < args.size() && (args[i + 1] == "A" || args[i + 1] == "B")) {
      // Only "A" or "B" take this branch, so any other value falls to the usage error.
      o.Side = args[++i][0];
    } else if (!info && a == "--page" && i + 1 < args.size()) {
      int32_t n = 0;
      if (!TryStrToInt(args[++i], n) || n < 1)
        throw ECliUsage{DocUsage};
      o.Page = n;
    } else {
      throw ECliUsage{DocUsage};
    }
  }
  return o;
}

void LoadDocument(TfsDocument &doc, const TDocOptions &o) {
  LoadCliDocument(doc, o.File, o.Side);
}

// Names are bytes; control characters would garble the listing.
std::string Quoted(const std::string &s) {
  std::string out = "\"";
  for (char c : s)
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out + "\"";
}

// The words of a text shape: line breaks shown as \r and \n, quotes and
// backslashes escaped, so that the listing shows where the text ends.
std::string TextQuoted(const std::u16string &text) {
  std::string out = "\"";
  // Works on UTF-8 bytes. The bytes of multi-byte characters are at or above 0x80 and pass through
  // unchanged.
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += {'\\', c};
    else
      out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return out + "\"";
}

const TfsTextBaseShape *AsText(const TfsShape &shape) {
  return dynamic_cast<const TfsTextBaseShape *>(&shape);
}

void PrintShapes(const TfsShape &parent, int depth, std::ostream &out) {
  for (int i = 0; i < parent.ShapeCount(); ++i) {
    const TfsShape &s = *parent.GetShape(i);
    // Depth 1, used for a page's top shapes, gives two spaces, and each deeper level adds two
    // more.
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << s.ClassName() << ' '
        << Quoted(s.Name()) << " at " << Number(s.DocLeft()) << ", " << Number(s.DocTop())
        << " mm, " << Number(s.DocWidth()) << " x " << Number(s.DocHeight()) << " mm, angle "
        << Number(s.DocAngle());
    // A faded shape is the first thing a user asks about.
    if (s.MasterAlpha() != 255)
      out << ", opacity " << s.MasterAlpha() << "/255";
    if (const TfsTextBaseShape *text = AsText(s))
      out << ", text " << TextQuoted(text->Text());
    out << '\n';
    // The recursion follows the shape tree, so a group's contents come right after the group, one
    // level deeper.
    PrintShapes(s, depth + 1, out);
  }
}

void JsonShapes(const TfsShape &parent, std::ostream &out) {
  out << '[';
  for (int i = 0; i < parent.ShapeCount(); ++i) {
    const TfsShape &s = *parent.GetShape(i);
    // The leading comma is written for every element except the first, which keeps the array
    // valid. A shape without children still gets "children":[].
    out << (i ? "," : "") << "{\"class\":" << JsonString(s.ClassName())
        << ",\"name\":" << JsonString(s.Name()) << ",\"left\":" << JsonNumber(s.DocLeft())
        << ",\"top\":" << JsonNumber(s.DocTop()) << ",\"width\":" << JsonNumber(s.DocWidth())
        << ",\"height\":" << JsonNumber(s.DocHeight()) << ",\"angle\":" << JsonNumber(s.DocAngle());
    if (s.MasterAlpha() != 255)
      out << ",\"masterAlpha\":" << s.MasterAlpha();
    if (const TfsTextBaseShape *text = AsText(s))
      out << ",\"text\":" << JsonString(Utf16ToUtf8(text->Text()));
    out << ",\"children\":";
    JsonShapes(s, out);
    out << '}';
  }
  out << ']';
}

void Info(TfsDocument &doc, bool json, std::ostream &out) {
  // All pages are loaded before any output, so a load failure raises before anything is written.
  for (int p = 0; p < doc.PageCount(); ++p)
    doc.GetPage(p)->EnsureLoaded();
  if (json) {
    out << "{\"pages\":[";
    for (int p = 0; p < doc.PageCount(); ++p) {
      const TfsPage &page = *doc.GetPage(p);
      out << (p ? "," : "") << "{\"number\":" << p + 1
          << ",\"width\":" << JsonNumber(page.DocWidth())
          << ",\"height\":" << JsonNumber(page.DocHeight())
          << ",\"name\":" << JsonString(page.Name()) << ",\"shapes\":";
      JsonShapes(page, out);
      out << '}';
    }
    out << "]}\n";
    return;
  }
  out << "pages " << doc.PageCount() << '\n';
  for (int p = 0; p < doc.PageCount(); ++p) {
    const TfsPage &page = *doc.GetPage(p);
    out << "page " << p + 1 << ' ' << Number(page.DocWidth()) << " x " << Number(page.DocHeight())
        << " mm " << Quoted(page.Name()) << '\n';
    PrintShapes(page, 1, out);
  }
}

void Xml(TfsDocument &doc, int page, std::ostream &out) {
  // page is 1-based. A null page is reported together with the page count.
  TfsPage *p = doc.GetPage(page - 1);
  if (!p)
    throw EfsError("The document has no page " + std::to_string(page) + " (it has " +
                   std::to_string(doc.PageCount()) + ")");
  TPlainXml xml("Page");
  xml.Root()->AddAttr("Index", page);
  p->SaveToXml(*xml.Root());
  std::string text = xml.WriteToString();
  // The UTF-8 byte order mark is dropped so the output starts with the XML itself, and a final
  // newline is added when it is missing.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);
  out << text;
  if (text.empty() || text.back() != '\n')
    out << '\n';
}

} // namespace

void LoadCliDocument(TfsDocument &doc, const std::string &file, char side) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing a filesystem error,
  // so the program's own message is raised instead.
  if (!std::filesystem::is_regular_file(file, error))
    throw EfsError("Cannot find file \"" + file + "\"");
  std::string bytes = ReadWholeFile(file);
  if (side) {
    TKeyringSides sides = SplitSides(bytes);
    // A keyring file is split and only the chosen side's bytes are loaded. The other side is
    // discarded.
    bytes = side == 'A' ? std::move(sides.SideA) : std::move(sides.SideB);
  }
  doc.SetUndoEnabled(false);
  TMemoryStream stream(std::move(bytes));
  doc.LoadFromStream(stream);
}

void RunDoc(const TCliArgs &args, std::ostream &out) {
  const std::string verb = args.empty() ? std::string() : args[0];
  if (verb != "info" && verb != "xml")
    throw ECliUsage{DocUsage};
  // Whether the verb is info decides which options are allowed.
  const TDocOptions o = ParseOptions(args, verb == "info");
  TfsDocument doc;
  LoadDocument(doc, o);
  if (verb == "info")
    Info(doc, o.Json, out);
  else
    Xml(doc, o.Page, out);
}

static TCliRegistrar DocRegistrar({"doc", DocUsage, RunDoc});
