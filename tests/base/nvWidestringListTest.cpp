/*
 * Checks TnvWidestringList. SetText splits at CR LF, LF or CR and replaces what was there. Text
 * joins the lines with CR LF and adds none at the end. Each changing operation raises OnChanging
 * and then OnChange exactly once, and a BeginUpdate/EndUpdate bracket holds OnChange until it
 * closes. Assign copies another list, itself or 8-bit strings, and reading an index outside the
 * list throws.
 */
#include "base/nvWidestringList.h"

#include "base/fsError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> All(const TnvWidestringList &list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i)
    out.push_back(list.Strings(i));
  return out;
}

TEST(WidestringList, TextIsSplitAtEveryKindOfLineBreak) {
  struct TCase {
    std::u16string Text;
    std::vector<std::u16string> Lines;
    std::u16string Joined;
  };
  // "a\n\r\nb" gives one empty line between a and b: the LF and the following CR LF are two
  // breaks. A trailing CR LF ends the last line without adding an empty one.
  const TCase cases[] = {
      {u"", {}, u""},
      {u"a", {u"a"}, u"a"},
      {u"a\r\nb", {u"a", u"b"}, u"a\r\nb"},
      {u"a\n\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb"},
      {u"a\rb\nc", {u"a", u"b", u"c"}, u"a\r\nb\r\nc"},
      {u"a\r\n", {u"a"}, u"a"},
      {u"\r\n", {u""}, u""},
      {u"a\n\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb"},
  };
  for (const TCase &c : cases) {
    TnvWidestringList list;
    // The list already holds a line, so SetText must replace it rather than append.
    list.Add(u"old");
    list.SetText(c.Text);
    EXPECT_EQ(All(list), c.Lines);
    EXPECT_EQ(list.Text(), c.Joined);
  }
}

TEST(WidestringList, EveryOperationAnnouncesItselfOnce) {
  TnvWidestringList source;
  source.SetText(u"x\ny");
  struct TCase {
    const char *Name;
    std::function<void(TnvWidestringList &)> Run;
  };
  const TCase cases[] = {
      {"Add", [](TnvWidestringList &l) { l.Add(u"a"); }},
      {"Clear", [](TnvWidestringList &l) { l.Clear(); }},
      {"SetText of three lines", [](TnvWidestringList &l) { l.SetText(u"a\nb\nc"); }},
      {"Assign", [&](TnvWidestringList &l) { l.Assign(source); }},
      {"Assign 8-bit",
       [](TnvWidestringList &l) {
         l.Assign(std::vector<std::string>{"a", "b"});
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TnvWidestringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TnvWidestringList &l) {
      // Requiring equal counts on entry means each OnChanging comes before its OnChange.
      EXPECT_EQ(changed, changing);
      ++changing;
      EXPECT_EQ(&l, &list);
    };
    list.OnChange = [&](TnvWidestringList &) { ++changed; };
    c.Run(list);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list.UpdateCount(), 0);
  }
}

TEST(WidestringList, ABracketHoldsTheAnnouncementUntilItCloses) {
  TnvWidestringList list;
  int changed = 0;
  list.OnChange = [&](TnvWidestringList &l) {
    ++changed;
    // When EndUpdate raises OnChange, both additions are already in the list.
    EXPECT_EQ(l.Count(), 2);
  };
  list.BeginUpdate();
  list.Add(u"a");
  list.Add(u"b");
  EXPECT_EQ(changed, 0);
  list.EndUpdate();
  EXPECT_EQ(changed, 1);
}

TEST(WidestringList, CopiesAndConvertsWhatItIsGiven) {
  TnvWidestringList source;
  source.SetText(u"\u00e9t\u00e9\nhiver");
  TnvWidestringList copy;
  copy.Assign(source);
  EXPECT_EQ(All(copy), All(source));
  // Assigning a list to itself must not clear it first.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 2) << "assigning itself keeps the strings";
  // The system code page's bytes, Latin-1 here.
  copy.Assign(std::vector<std::string>{"caf\xe9", ""});
  EXPECT_EQ(All(copy), (std::vector<std::u16string>{u"caf\u00e9", u""}));
}

TEST(WidestringList, AnIndexOutsideTheListIsAnError) {
  TnvWidestringList list;
  list.Add(u"a");
  // 1 equals Count, the first index past the end.
  for (int32_t index : {-1, 1, 100}) {
    try {
      (void)list.Strings(index);
      ADD_FAILURE() << index;
    } catch (const EfsError &e) {
      EXPECT_STREQ(e.what(), "List index out of bounds");
    }
  }
  EXPECT_EQ(list.Strings(0), u"a");
}

} // namespace
