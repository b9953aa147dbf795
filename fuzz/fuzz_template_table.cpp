#include "designer/TTemplateTable.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  int last = 1;
  for (const TTemplateRow &row : ReadTemplateTable(text)) {
    // Every row has all its columns, and rows come in file order after the
    // heading.
    if (row.Fields.size() != size_t(tcColumnCount) || row.Line <= last)
      std::abort();
    last = row.Line;
    row.Yes(tcShaped);
    TemplateTablePath("/table", row.Field(tcPictureName));
    // A bad number is the conversion error, never anything else.
    for (TTemplateColumn c : {tcWidth, tcHeight})
      try {
        row.WholeNumber(c);
      } catch (const EfsError &) {
      }
    for (TTemplateColumn c : {tcOuterMarginX, tcMidMargin, tcFontSize})
      try {
        row.Decimal(c);
      } catch (const EfsError &) {
      }
  }
  return 0;
}
