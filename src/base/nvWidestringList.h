#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A list of UTF-16 strings that announces its changes: OnChanging when the
// first of a run of changes begins, OnChange when the last has ended. Each
// operation is one such run, however many strings it touches.
class TnvWidestringList {
public:
  using TNotifyEvent = std::function<void(TnvWidestringList &Sender)>;

  int32_t Add(std::u16string s);
  int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
  // "List index out of bounds" outside 0..Count-1.
  const std::u16string &Strings(int32_t index) const;
  void Clear();
  void Assign(const TnvWidestringList &source);
  // Strings of the system code page (taken as Latin-1 here).
  void Assign(const std::vector<std::string> &source);

  // Joined with CR LF, no break after the last string.
  std::u16string Text() const;
  // A line ends at CR, LF or CR LF; a break at the very end adds no empty
  // line.
  void SetText(std::u16string_view text);

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

private:
  std::vector<std::u16string> FStrings;
  int32_t FUpdateCount = 0;
};
