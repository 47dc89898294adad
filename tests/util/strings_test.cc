// Tests of the string operations: code page 866 case, words, trimming, padding,
// and the number texts with their error rules.
#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// Checks the string helpers with tables and single calls, leaning towards the edges: empty text,
// positions outside the string, the 255-byte limit and 32-bit overflow. Character positions and
// word numbers count from 1, and a word that is not found has position 0. The tests share no
// state, and the loops name their current case with SCOPED_TRACE so that a failure points to its
// row.
TEST(StringsTest, CaseMapsAsciiAndCp866Cyrillic) {
  // Every byte: upper-casing then lower-casing an upper-case letter is the identity,
  // and only the listed ranges move.
  for (int C = 0; C < 256; ++C) {
    unsigned char U = UpCaseChar(static_cast<unsigned char>(C));
    bool Lower = (C >= 'a' && C <= 'z') || (C >= 0xA0 && C <= 0xAF) || (C >= 0xE0 && C <= 0xEF) || C == 0xF1;
    SCOPED_TRACE(C);
    if (Lower) {
      // Without this check, a pair of functions that changed nothing would pass the round trip
      // below.
      EXPECT_NE(U, C);
      EXPECT_EQ(LoCaseChar(U), C);
    } else {
      EXPECT_EQ(U, C);
    }
  }
  // The three Cyrillic ranges move by different distances: A0 to 80, E0 to 90, and F1 to F0. B0
  // and F2 lie just outside them and must stay. A hex escape swallows every hex digit after it, so
  // a letter from A to F must not directly follow one.
  EXPECT_EQ(UpStr("ab\xA0\xAF\xE0\xEF\xF1\xB0\xF2Z"), "AB\x80\x8F\x90\x9F\xF0\xB0\xF2Z");
  EXPECT_EQ(LoStr("AB\x80\x8F\x90\x9F\xF0\xB0\xF2z"), "ab\xA0\xAF\xE0\xEF\xF1\xB0\xF2z");
}

TEST(StringsTest, ContainsUpCasedComparesLetterByLetter) {
  struct Case {
    std::string S, Upper;
    bool Found;
  };
  const std::vector<Case> Cases = {
      {"your current areas:", "YOUR CURRENT AREAS", true},
      {"  Help Follows", "HELP FOLLOWS", true},
      {"help follow", "HELP FOLLOWS", false},
      {"\xA0\xE0\xF1x", "\x80\x90\xF0X", true},  // code page 866 letters
      {"abc", "", true},
      {"", "", true},
      {"", "A", false},
      {"aab", "AB", true},  // a false start
      {"HELP", "help", false},  // the text looked for is upper-cased already
      {std::string(255, 'x') + "stop", "STOP", false},  // beyond the 255 bytes UpStr keeps
      {std::string(251, 'x') + "stop", "STOP", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.S + " / " + C.Upper);
    EXPECT_EQ(ContainsUpCased(C.S, C.Upper), C.Found);
    // The search must agree with the plain way of upper-casing first and then finding, including
    // the cut: 251 + 4 bytes just fit in 255, while 255 + 4 lose the word.
    EXPECT_EQ(ContainsUpCased(C.S, C.Upper), UpStr(C.S).view().find(C.Upper) != std::string_view::npos);
  }
}

TEST(StringsTest, Words) {
  struct Case {
    std::string S, Delims;
    int N;
    std::string Word;
    int Pos;
  };
  // A run of delimiters separates words only once, and leading ones are skipped: in "||a|||b|" the
  // first word is at 3 and the second at 7. Word number 0 finds nothing.
  const Case Cases[] = {
      {"||a|||b|", "|", 1, "a", 3},
      {"||a|||b|", "|", 2, "b", 7},
      {"||a|||b|", "|", 3, "", 0},
      {"a b", " ", 3, "", 0},
      {"a b", " ", 0, "", 0},
      {"", " ", 1, "", 0},
      {"2:5020/1.3@fidonet", ":/.@", 4, "3", 10},
      {"one, two;three", " ,;", 3, "three", 10},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.S + " #" + std::to_string(C.N));
    EXPECT_EQ(ExtractWord(C.N, C.S, tCharSet(C.Delims)), C.Word);
    EXPECT_EQ(WordPosition(C.N, C.S, tCharSet(C.Delims)), C.Pos);
  }
  EXPECT_EQ(WordCount("||a|||b|", tCharSet("|")), 2);
  EXPECT_EQ(WordCount("", tCharSet("|")), 0);
  EXPECT_EQ(WordCount("|||", tCharSet("|")), 0);
  // With no delimiters the whole text is one word, whereas a text of delimiters alone has none.
  EXPECT_EQ(WordCount("abc", tCharSet("")), 1);
}

TEST(StringsTest, TrimAndPad) {
  tCharSet Blanks(" \t");
  EXPECT_EQ(TrimLead(" \t a b \t", Blanks), "a b \t");
  EXPECT_EQ(TrimTrail(" \t a b \t", Blanks), " \t a b");
  EXPECT_EQ(Trim(" \t a b \t", Blanks), "a b");
  EXPECT_EQ(Trim("  ", Blanks), "");

  // Padding only lengthens: a text already wider than the field comes back whole.
  EXPECT_EQ(PadLeft("7", '0', 3), "007");
  EXPECT_EQ(PadLeft("1234", '0', 3), "1234");
  EXPECT_EQ(PadRight("ab", '.', 4), "ab..");
  EXPECT_EQ(PadRight("abcde", '.', 4), "abcde");
  // Five fill characters split into two on the left and three on the right; the odd one goes
  // right.
  EXPECT_EQ(PadCenter("ab", '*', 7), "**ab***");
  EXPECT_EQ(PadCenter("abc", '*', 2), "abc");
  EXPECT_EQ(PadLeft("", ' ', 255).size(), 255u);
}

TEST(StringsTest, ReverseInsertDelete) {
  EXPECT_EQ(Reverse("abc"), "cba");
  EXPECT_EQ(Reverse(""), "");
  EXPECT_EQ(Insert("XY", "abc", 1), "XYabc");
  EXPECT_EQ(Insert("XY", "abc", 3), "abXYc");
  EXPECT_EQ(Insert("XY", "abc", 9), "abcXY");
  // Positions outside the text are pulled to the nearest end: 0 inserts at the front and 9
  // appends.
  EXPECT_EQ(Insert("XY", "abc", 0), "XYabc");
  // The result would be 257 bytes, so the last two letters fall off the end and the inserted text
  // survives.
  EXPECT_EQ(Insert("XY", std::string(255, 'a'), 1).view(), "XY" + std::string(253, 'a'));

  struct Case {
    int I, N;
    std::string Want;
  };
  // Unlike Insert, Delete does not pull position 0 to the front but leaves the text alone, as it
  // does for a start past the end. A count that is too large stops at the end, so {4, 9} removes
  // "de".
  const Case Cases[] = {{2, 2, "ade"}, {4, 9, "abc"}, {1, 5, ""}, {0, 2, "abcde"},
                        {2, 0, "abcde"}, {6, 1, "abcde"}, {5, 1, "abcd"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.I) + "," + std::to_string(C.N));
    EXPECT_EQ(Delete("abcde", C.I, C.N), C.Want);
  }
}

TEST(StringsTest, StrToInt) {
  struct Case {
    std::string S;
    std::int32_t Want;
  };
  // Blanks may lead but not trail, and a sign may stand before the "$" of a hex number. Hex digits
  // fill all 32 bits, so $ffffffff is -1, while decimal must fit the signed range. Any error gives
  // 0, which callers cannot tell from a real zero.
  const Case Cases[] = {
      {"42", 42},          {" 42", 42},         {"42 ", 0},           {"", 0},
      {"  ", 0},           {"+7", 7},           {"-7", -7},           {"-", 0},
      {"$ff", 255},        {"$FF", 255},        {"$", 0},             {"$fg", 0},
      {"$ffffffff", -1},   {"$100000000", 0},   {"-$10", -16},        {"4x", 0},
      {"2147483647", 2147483647},               {"2147483648", 0},    {"-2147483648", -2147483647 - 1},
      {"-2147483649", 0},  {"99999999999999999999", 0},               {"007", 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("[" + C.S + "]");
    EXPECT_EQ(StrToInt(C.S), C.Want);
  }
}

TEST(StringsTest, NumberTexts) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  // This value has no positive counterpart in 64 bits, so negating it before producing digits
  // would overflow.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStrWidth(5, 2), "05");
  // The width also cuts, keeping the last digits, so 2001 becomes "01" and width 0 leaves nothing.
  EXPECT_EQ(IntToStrWidth(2001, 2), "01");
  EXPECT_EQ(IntToStrWidth(7, 0), "");
  EXPECT_EQ(HexWord(0xBEEF), "beef");
  EXPECT_EQ(HexWord(0x12), "0012");
  EXPECT_EQ(HexLong(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(HexLong(0x1F), "0000001f");
}

TEST(StringsTest, AnyBase) {
  EXPECT_EQ(ToBase(255, 16), "ff");
  EXPECT_EQ(ToBase(0, 2), "0");
  EXPECT_EQ(ToBase(35, 36), "z");
  EXPECT_EQ(ToBase(0xFFFFFFFFu, 2), std::string(32, '1'));
  EXPECT_EQ(ToBase(static_cast<std::uint32_t>(-1), 16), "ffffffff");
  // Bases outside 2 to 36 give an empty text here and 0 in FromBase.
  EXPECT_EQ(ToBase(5, 1), "");
  EXPECT_EQ(ToBase(5, 37), "");

  EXPECT_EQ(FromBase("FF", 16), 255);
  // 1 * 2 + 9 = 11.
  EXPECT_EQ(FromBase("19", 2), 11);   // digits are not checked against the base
  EXPECT_EQ(FromBase("1-", 10), 9);   // a character outside the list counts as -1
  EXPECT_EQ(FromBase("", 10), 0);
  EXPECT_EQ(FromBase("ffffffff", 16), -1);
  EXPECT_EQ(FromBase("100000000", 16), 0);  // wraps at 32 bits
  EXPECT_EQ(FromBase("12", 1), 0);
  EXPECT_EQ(FromBase("12", 37), 0);
}

}  // namespace

}  // namespace torv
