/*
 * Panel for memo shapes: a live multi-line text field, a word-wrap check, then the shared
 * alignment and auto-size controls. Load passes the stored text through ShownLines and Apply
 * passes the field's text through StoredLines, so the field always sees LF breaks and the shape
 * always receives CRLF.
 */
#include "designer/panels/TfrMemoShape.h"

#include "base/fsUtf.h"
#include "shapes/fsMemoShape.h"

namespace {

// The field shows one line per line; the memo keeps the platform's breaks.
std::string ShownLines(std::u16string_view text) {
  std::string out;
  const std::string utf8 = Utf16ToUtf8(text);
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Each CR, or CRLF pair, becomes one LF, so "a\r\nb\rc" becomes "a\nb\nc". Scanning the UTF-8
    // bytes is sound because CR and LF never occur inside a multi-byte sequence.
    if (utf8[i] == '\r') {
      out += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
        ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::u16string StoredLines(const std::string &shown) {
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    // The CR of a CRLF pair is skipped so that the LF after it emits exactly one "\r\n". A lone CR
    // or LF also becomes "\r\n", so "a\nb" is stored as "a\r\nb".
    if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')
      continue;
    if (shown[i] == '\n' || shown[i] == '\r')
      out += "\r\n";
    else
      out += shown[i];
  }
  return Utf8ToUtf16(out);
}

} // namespace

TfrMemoShape::TfrMemoShape() {
  using M = TfsMemoShape;
  TPanelControl memo;
  memo.Name = "mmText";
  memo.Caption = "Memo text:";
  memo.Kind = pkMemo;
  memo.Live = true;
  TBinding b;
  // The static casts in Load and Apply rely on the shape being a TfsMemoShape, which this test
  // expresses.
  b.Concerns = IsA<M>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    c.Text = ShownLines(static_cast<const M &>(s).Text());
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    static_cast<M &>(s).SetText(StoredLines(in.Text));
  };
  b.Compared = true;
  AddControl(std::move(memo), std::move(b));
  AddCheck<M>(
      "chbWordWrap", "WordWrap", [](const M &s) { return s.WordWrap(); },
      [](M &s, bool v) { s.SetWordWrap(v); });
  AddAlignmentAndAutoSize();
}
