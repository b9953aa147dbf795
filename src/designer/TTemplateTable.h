#pragma once

#include "base/fsError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The table templates are generated from, "templates.csv": a heading line,
// then one line per template as comma text (commas separate fields and,
// outside double quotes, so do blanks). A line whose comma text starts
// with a lower-case "x" is crossed out; empty lines are skipped.

// The columns of a line, by position.
enum TTemplateColumn {
  tcMarker,
  tcOutputName,
  tcPictureName,
  tcShaped,
  tcWidth,
  tcHeight,
  tcOuterMarginX,
  tcInnerMarginX,
  tcOuterMarginY,
  tcInnerMarginY,
  tcMidMargin,
  tcLayoutPattern,
  tcLandscape,
  tcFontSize,
  tcMirrorSideA,
  tcColumnCount
};

struct TTemplateRow {
  // 1-based line of the file (the heading is line 1).
  int Line = 0;
  // tcColumnCount fields; missing ones are empty, extra ones dropped.
  std::vector<std::string> Fields;

  const std::string &Field(TTemplateColumn column) const { return Fields[size_t(column)]; }
  // The field says "YES" in any letter case.
  bool Yes(TTemplateColumn column) const;
  // A whole number of millimetres; the conversion error otherwise.
  int WholeNumber(TTemplateColumn column) const;
  // A decimal number; the conversion error otherwise (also when empty).
  double Decimal(TTemplateColumn column) const;
};

// The lines of the table that make templates, in file order.
std::vector<TTemplateRow> ReadTemplateTable(std::string_view text);

// A path written in the table, relative to the table's folder, with "\"
// read as a folder separator.
std::filesystem::path TemplateTablePath(const std::filesystem::path &tableFolder,
                                        std::string_view path);

// A failure on one line of the table: the line's message with the table's
// name and line number before it.
class ETemplateTableError : public EfsError {
public:
  ETemplateTableError(int line, const std::string &message)
      : EfsError("templates.csv, line " + std::to_string(line) + ": " + message), FLine(line) {}
  int Line() const { return FLine; }

private:
  int FLine;
};
