/*
 * Keeps UTF-16 strings in a vector and brackets every changing method with BeginUpdate and
 * EndUpdate through a scope guard. Each operation therefore raises OnChanging once at its start
 * and OnChange once at its end, provided no outer bracket is open. A caller who wraps several
 * operations in its own BeginUpdate and EndUpdate gets a single pair of events for all of them.
 */
#include "base/nvWidestringList.h"

#include "base/fsError.h"
#include "base/fsUtf.h"

#include <exception>

namespace {

// One bracket per operation, closed also when the operation fails.
class TListUpdate {
public:
  explicit TListUpdate(TnvWidestringList &list) : FList(list) { FList.BeginUpdate(); }
  // FErrors holds the number of exceptions in flight at construction. If no new exception is
  // unwinding, an error thrown from OnChange inside EndUpdate propagates. If one is unwinding, a
  // second exception would terminate the program, so it is swallowed.
  ~TListUpdate() noexcept(false) {
    if (std::uncaught_exceptions() <= FErrors) {
      FList.EndUpdate();
      return;
    }
    try {
      FList.EndUpdate();
    } catch (...) {
    }
  }
  TListUpdate(const TListUpdate &) = delete;
  TListUpdate &operator=(const TListUpdate &) = delete;

private:
  TnvWidestringList &FList;
  int FErrors = std::uncaught_exceptions();
};

} // namespace

int32_t TnvWidestringList::Add(std::u16string s) {
  TListUpdate scope(*this);
  FStrings.push_back(std::move(s));
  return Count() - 1;
}

const std::u16string &TnvWidestringList::Strings(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EfsError("List index out of bounds");
  return FStrings[static_cast<size_t>(index)];
}

void TnvWidestringList::Clear() {
  TListUpdate scope(*this);
  FStrings.clear();
}

// Assigning a list to itself returns before the bracket, so no events fire.
void TnvWidestringList::Assign(const TnvWidestringList &source) {
  if (&source == this)
    return;
  TListUpdate scope(*this);
  FStrings = source.FStrings;
}

void TnvWidestringList::Assign(const std::vector<std::string> &source) {
  TListUpdate scope(*this);
  FStrings.clear();
  for (const std::string &s : source)
    FStrings.push_back(Utf8ToUtf16(Latin1ToUtf8(s)));
}

std::u16string TnvWidestringList::Text() const {
  std::u16string out;
  for (size_t i = 0; i < FStrings.size(); ++i) {
    if (i > 0)
      out += u"\r\n";
    out += FStrings[i];
  }
  return out;
}

// "a\r\nb\n" gives "a" and "b". "a\r\rb" gives "a", "" and "b", because each lone CR ends a line.
void TnvWidestringList::SetText(std::u16string_view text) {
  TListUpdate scope(*this);
  FStrings.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n')
      continue;
    FStrings.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    FStrings.emplace_back(text.substr(start));
}

void TnvWidestringList::BeginUpdate() {
  // OnChanging fires only when the count goes from zero to one.
  if (FUpdateCount++ == 0 && OnChanging)
    OnChanging(*this);
}

void TnvWidestringList::EndUpdate() {
  // An unmatched EndUpdate is ignored, which keeps the count from going below zero.
  if (FUpdateCount <= 0)
    return;
  if (--FUpdateCount == 0 && OnChange)
    OnChange(*this);
}
