#pragma once

#include "base/fsPlatformColor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The kinds of control a property panel shows; the window picks a widget
// for each.
enum TPanelControlKind {
  pkDecimal,  // a number field with arrows
  pkLength,   // a number field in millimetres, shown in the ruler's unit
  pkInteger,  // a whole-number field with arrows
  pkText,     // a line of text
  pkMemo,     // several lines of text
  pkReadOnly, // text shown, not edited
  pkCheck,
  pkChoice,
  pkFont, // a choice of the installed families that also shows a name not among them
  pkColour,
  pkSlider,
  pkButton,
  pkList,      // a list of items, one picked
  pkCheckList, // a list of items, each with a check mark, one picked
  pkLabel,     // a line of text shown as a label
};

// What one control of a panel shows: the panel fills it from the shapes,
// the window displays it and hands every edit back to the panel by Name.
struct TPanelControl {
  std::string Name;
  std::string Caption;
  TPanelControlKind Kind = pkDecimal;
  // A word after the control ("pts").
  std::string Suffix;
  // A heading the control stands under ("X direction"); empty for none.
  std::string Group;

  // Fields: the text shown, empty when the shapes differ.
  std::string Text;
  bool Checked = false;
  // Choices and lists: the item shown or picked, -1 for none.
  int Index = -1;
  std::vector<std::string> Items;
  // Check lists: one mark per item.
  std::vector<bool> ItemChecks;
  TColor Colour = 0;
  // The colour picker's entry for the platform colour dialog.
  std::string CustomText;
  int Position = 0;
  // The label beside a slider ("50%", "Various").
  std::string Label;
  // A remark beside the control (the family a missing font is drawn with).
  std::string Note;

  // Number fields and sliders: the range typed values are kept in, and one
  // step of the arrows; Decimals digits are shown.
  double Min = 0, Max = 0, Step = 1;
  int Decimals = 1;
  // The arrows start from the value rounded to a whole number.
  bool RoundedSteps = false;
  // Text fields applied on every change rather than when left.
  bool Live = false;
  // Controls that only some values of the edited object use are hidden.
  bool Visible = true;
};

// What the user put into a control: the parsed number, the check, the
// item, the colour or the text, by the control's kind.
struct TPanelInput {
  double Number = 0;
  bool Checked = false;
  int Index = -1;
  TColor Colour = 0;
  std::string Text;
};

// A value as a control shows it, by a printf format with one number.
inline std::string FormatNumber(const char *format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The digits after the point that a printf format shows.
inline int DecimalsOf(const char *format) {
  const char *dot = format ? std::strchr(format, '.') : nullptr;
  return dot && dot[1] >= '0' && dot[1] <= '9' ? dot[1] - '0' : 0;
}
