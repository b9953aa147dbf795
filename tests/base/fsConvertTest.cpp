/*
 * Checks integer parsing. StrToInt takes signed decimal and "$" hexadecimal, which may follow a
 * minus sign. DecimalStrToInt takes signed decimal only. Every value must fit in 32 bits. A
 * refused text raises EConvertError with the fixed message "'<text>' is not a valid integer
 * value". When the text holds unreadable bytes, the message quotes it escaped and shortened.
 */
#include "base/fsConvert.h"

#include "base/fsError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StrToInt, TakesDecimalAndDollarHexadecimal) {
  struct TCase {
    const char *Text;
    int32_t Value;
  };
  // Hexadecimal reads the 32 bits as two's complement: $FFFFFFFF is -1 and $80000000 is INT32_MIN,
  // while decimal 2147483648 is refused below.
  const TCase cases[] = {
      {"0", 0},
      {"-17", -17},
      {"+5", 5},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FF", 255},
      {"$ff", 255},
      {"-$10", -16},
      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
}

TEST(StrToInt, AnythingElseIsNotAnInteger) {
  // Refusals include a sign or "$" with no digits, nine hex digits, a leading space, trailing
  // letters and a minus after the "$".
  for (const char *text :
       {"", "-", "$", "$G", "$123456789", "12a", " 1", "2147483648", "1.5", "$-1"}) {
    int32_t value = 99;
    EXPECT_FALSE(TryStrToInt(text, value)) << text;
    try {
      StrToInt(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError &e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// A damaged file's bytes quoted in a message: readable and short.
TEST(DecimalStrToInt, QuotesDamagedBytesReadably) {
  struct Case {
    std::string Text, Shown;
  };
  // Shown text keeps 40 characters, and an escape counts as one of them. Forty 7s plus "x" show as
  // the 7s and "...". Thirty-nine 1s plus two 0x01 bytes show as the 1s, one "\x01" and "...".
  const std::vector<Case> cases = {
      {std::string("9U\x01\x02", 4), "9U\\x01\\x02"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\x7F", "tab\\x09here\\x7F"},
      {"\x85\xE9", "\\x85\xC3\xA9"},
      {std::string(40, '7') + "x", std::string(40, '7') + "..."},
      {std::string(39, '1') + "\x01\x01", std::string(39, '1') + "\\x01..."},
  };
  for (const Case &c : cases) {
    try {
      DecimalStrToInt(c.Text);
      ADD_FAILURE() << c.Shown;
    } catch (const EConvertError &e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.Shown + "' is not a valid integer value");
    }
  }
}

TEST(DecimalStrToInt, TakesDecimalOnly) {
  EXPECT_EQ(DecimalStrToInt("1234"), 1234);
  EXPECT_EQ(DecimalStrToInt("+3"), 3);
  EXPECT_EQ(DecimalStrToInt("-2147483648"), INT32_MIN);
  // Whatever StrToInt would have read as hexadecimal is refused, with the
  // text quoted as it stands.
  for (const char *text : {"$4D2", "-$10", "$0", "$", "12$", "0x10", ""}) {
    try {
      DecimalStrToInt(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError &e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

} // namespace
