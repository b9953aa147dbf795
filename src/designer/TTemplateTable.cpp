/*
 * Splits the template table text into rows of fields and reads typed values from a row;
 * TemplateTablePath resolves the paths the table names.
 */
#include "designer/TTemplateTable.h"

#include "base/fsConvert.h"
#include "designer/TParamList.h"

bool TTemplateRow::Yes(TTemplateColumn column) const {
  return SameText(Field(column), "YES");
}

int TTemplateRow::WholeNumber(TTemplateColumn column) const {
  // A spreadsheet writes decimal digits; "$" hexadecimal would only ever be
  // a typing slip.
  return DecimalStrToInt(Field(column));
}

double TTemplateRow::Decimal(TTemplateColumn column) const {
  return StrToFloat(Field(column));
}

std::vector<TTemplateRow> ReadTemplateTable(std::string_view text) {
  std::vector<TTemplateRow> rows;
  int line = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (line == 1)
      continue;
    if (!raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    TParamList fields(raw);
    // The crossed-out test looks at the rebuilt comma text, so leading blanks are already gone and
    // a line of blanks gives empty text; a quoted first item starts with a quote, not "x".
    const std::string joined = fields.CommaText();
    if (joined.empty() || joined[0] == 'x')
      continue;
    TTemplateRow row;
    row.Line = line;
    row.Fields = fields.Items();
    row.Fields.resize(tcColumnCount);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::filesystem::path TemplateTablePath(const std::filesystem::path &tableFolder,
                                        std::string_view path) {
  std::string local(path);
  for (char &c : local)
    if (c == '\\')
      c = '/';
  return tableFolder / local;
}
