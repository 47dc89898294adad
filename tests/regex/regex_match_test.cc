// Matching: leftmost-first alternatives, greedy repeats, group spans, anchors,
// bracket and escape rules, the case-insensitive rules and giving up.
#include <gtest/gtest.h>

#include <string>

#include "regex/reg_exp.h"
#include "regex/regex.h"

namespace torv {

namespace {

// "none", "gave up", "error: <message>", or the spans of the match as "b,e" for
// the whole match followed by one "b,e" or "-" per group.
std::string Spans(const std::string& Pattern, const std::string& Text, bool CaseSensitive) {
  tRegExp Re(Pattern.c_str());
  if (!Re.Compiled()) return std::string("error: ") + Re.LastError();
  tRegResult R = Re.Execute(Text.c_str(), CaseSensitive);
  if (R == rrGaveUp) return "gave up";
  if (R == rrNoMatch) return "none";
  std::string Out;
  for (int N = 0; N <= Re.Groups(); ++N) {
    const char* B = nullptr;
    const char* E = nullptr;
    if (N > 0) Out += ' ';
    if (Re.Span(N, B, E)) {
      Out += std::to_string(B - Text.c_str()) + "," + std::to_string(E - Text.c_str());
    } else {
      Out += '-';
    }
  }
  return Out;
}

struct tCase {
  const char* Pattern;
  const char* Text;
  bool CaseSensitive;
  const char* Expected;
};

void RunCases(const tCase* Begin, const tCase* End) {
  for (const tCase* C = Begin; C != End; ++C) {
    SCOPED_TRACE(std::string("pattern [") + C->Pattern + "] text [" + C->Text + "]" +
                 (C->CaseSensitive ? " sensitive" : " insensitive"));
    EXPECT_EQ(Spans(C->Pattern, C->Text, C->CaseSensitive), C->Expected);
  }
}

TEST(RegexMatch, SearchOrderRepeatsAndGroups) {
  const tCase Cases[] = {
      {"abc", "xxabcabc", true, "2,5"},
      {"a|ab", "ab", true, "0,1"},  // first alternative that lets the rest succeed, not the longest
      {"(a|ab)(c|bcd)", "abcd", true, "0,4 0,1 1,4"},
      {"a|", "xyz", true, "0,0"},  // the empty alternative matches before x
      {"a*", "aaab", true, "0,3"},
      {"a*ab", "aaab", true, "0,4"},  // the look-ahead still lets the star give back
      {"x*y", "xxz", true, "none"},
      {"a+", "baa", true, "1,3"},
      {"ab?c", "ac", true, "0,2"},
      {"(ab)+c", "xababc", true, "1,6 3,5"},
      {"(a|b)*", "ab", true, "0,2 1,2"},
      {"((a)|b)*", "ab", true, "0,2 1,2 0,1"},  // an inner group keeps its last participating span
      {"(a)x|ab", "ab", true, "0,2 -"},         // spans of a failed alternative are undone
      {"(a)?b", "b", true, "0,1 -"},
      {"(a*)b", "aab", true, "0,3 0,2"},
      {"-(.*) .*not (linked|exist)", "-ECHO.X is not linked", true, "0,21 1,10 15,21"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", true,
       "0,11 0,1 1,2 2,3 3,4 4,5 5,6 6,7 7,8 8,9 9,10 10,11"},
  };
  RunCases(std::begin(Cases), std::end(Cases));
}

TEST(RegexMatch, AnchorsAndSingleCharacters) {
  const tCase Cases[] = {
      {"^ab", "ab", true, "0,2"},
      {"^ab", "xab", true, "none"},
      {"a^b", "a^b", true, "none"},  // '^' matches only at the start, wherever written
      {"(^a|b)", "ba", true, "0,1 0,1"},
      {"a$", "aaa", true, "2,3"},
      {"a$b", "ab", true, "none"},
      {"$", "abc", true, "3,3"},
      {"^$", "", true, "0,0"},
      {"a.", "a", true, "none"},  // '.' never matches the end
      {"x[^a]", "x", true, "none"},
      {"x[^a]", "xb", true, "0,2"},
  };
  RunCases(std::begin(Cases), std::end(Cases));
}

TEST(RegexMatch, BracketExpressions) {
  const tCase Cases[] = {
      {"[a-a]", "ba", true, "1,2"},
      {"[]a]", "]", true, "0,1"},
      {"[]a]", "a", true, "0,1"},
      {"[a-]", "-", true, "0,1"},
      {"[-a]", "-", true, "0,1"},
      {"[^]a]", "]a!", true, "2,3"},
      {"[a-cx]", "d", true, "none"},
      {"[a-cx]", "b", true, "0,1"},
      {"[\\t]", "\t", true, "0,1"},
      {"[\\]]", "]", true, "0,1"},
      {"[\\x41-C]", "2", true, "0,1"},  // the range starts after the last written character '1'
      {"[\\x41-C]", "1", true, "none"},
      {"[\\x41-C]", "A", true, "0,1"},
      {"[#-\\]", "\\", true, "0,1"},  // a backslash after the hyphen is the range end
      {"[#-\\]", "]", true, "none"},
      {"[a\\0b]", "b", true, "none"},  // an escaped NUL ends the set
      {"[a\\0b]", "a", true, "0,1"},
      {"[^\\0]", "z", true, "0,1"},
  };
  RunCases(std::begin(Cases), std::end(Cases));
}

TEST(RegexMatch, EscapeSequences) {
  const tCase Cases[] = {
      {"\\w", "w", true, "0,1"},  // no class escapes
      {"\\w", "a", true, "none"},
      {"a\\.b", "axb", true, "none"},
      {"a\\.b", "a.b", true, "0,3"},
      {"\\t\\n\\r\\f\\b\\a\\v", "\t\n\r\f\b\a\v", true, "0,7"},
      {"\\x41", "A", true, "0,1"},
      {"\\x4g", "\x04g", true, "0,2"},
      {"\\xg", "xg", true, "0,2"},
      {"\\1012", "A2", true, "0,2"},
      {"\\777", "\xff", true, "0,1"},  // reduced to 8 bits
      {"\\8", "8", true, "0,1"},
      {"a\\0", "ba", true, "1,2"},  // an escaped NUL is an empty literal: only the end matches
      {"a\\0", "ab", true, "none"},
      {"a\\*", "a*", true, "0,2"},
  };
  RunCases(std::begin(Cases), std::end(Cases));
}

TEST(RegexMatch, CaseInsensitiveRules) {
  const tCase Cases[] = {
      {"abc", "xABCx", false, "1,4"},
      {"ab*C", "abbc", false, "0,4"},
      {"x*Ab", "xxab", false, "0,4"},
      {"[a-z]", "Q", false, "none"},  // sets compare exactly
      {"[Q]", "q", false, "none"},
      {"abc", "xABCx", true, "none"},
      // A single Cyrillic literal folds through code page 866 (here a/A, ya/YA)...
      {"\xa0", "\x80", false, "0,1"},
      {"\xef", "x\x9f", false, "1,2"},
      {"x+\xa0", "xx\x80", false, "0,3"},  // the look-ahead folds like the literal it looks at
      {"(\xef)", "\x9f", false, "0,1 0,1"},
      {"(x+)\xa0", "xx\x80", false, "0,3 0,2"},
      // ...a run of two or more folds ASCII only...
      {"\xa0\xa1", "\x80\x81", false, "none"},
      {"\xa0\xa1", "\xa0\xa1", false, "0,2"},
      {"Z\xa0", "z\xa0", false, "0,2"},
      // ...and so does the required-literal check, which rejects this text first.
      {".*\xef", "\x9f", false, "none"},
      {".*\xef", "\xef", false, "0,1"},
  };
  RunCases(std::begin(Cases), std::end(Cases));
}

TEST(RegexMatch, ConvenienceFormsTakeShortStrings) {
  EXPECT_FALSE(RegMatch("", "abc", false));
  EXPECT_FALSE(RegMatch("a", "", false));
  EXPECT_FALSE(RegMatch("a**", "a", false));
  EXPECT_TRUE(RegMatch("^Area (.*) not found", "AREA FOO not FOUND", false));
  EXPECT_FALSE(RegMatch("^Area (.*) not found", "AREA FOO not FOUND", true));
  EXPECT_FALSE(RegMatch("b", std::string("a\0b", 3), true));  // the text ends at a NUL
  EXPECT_FALSE(RegMatch(std::string("\0a", 2), "abc", true));   // and so does the pattern
  EXPECT_TRUE(RegMatch("x$", std::string(300, 'a') + "x", true) == false);  // cut at 255
  EXPECT_TRUE(RegMatch("a$", std::string(300, 'a') + "x", true));
}

TEST(RegexMatch, CacheGivesTheSameResultsAsFreshCompiles) {
  // More patterns than the cache holds, each used twice, in both case modes.
  for (int Round = 0; Round < 2; ++Round) {
    for (int N = 0; N < 400; ++N) {
      const std::string Pattern = "^k" + std::to_string(N) + "$";
      SCOPED_TRACE(Pattern);
      EXPECT_TRUE(RegMatch(Pattern, "K" + std::to_string(N), false));
      EXPECT_FALSE(RegMatch(Pattern, "K" + std::to_string(N), true));
      EXPECT_FALSE(RegMatch(Pattern, "k" + std::to_string(N + 1), true));
    }
  }
  RegClearCache();
  EXPECT_TRUE(RegMatch("^k1$", "k1", true));
}

TEST(RegexMatch, GivesUpOnRunawayBacktracking) {
  const std::string Text = std::string(40, 'a') + "!";
  EXPECT_EQ(RegMatchResult("(a+)+b", Text, false), rrGaveUp);
  EXPECT_FALSE(RegMatch("(a+)+b", Text, false));
  tRegResult R = rrMatch;
  EXPECT_EQ(RegSubst("(a+)+b", Text, "&", false, &R), "");
  EXPECT_EQ(R, rrGaveUp);
  // The same pattern decides normal lines at once.
  EXPECT_EQ(RegMatchResult("(a+)+b", "xaab", false), rrMatch);
  EXPECT_EQ(RegMatchResult("(a+)+b", "xaa", false), rrNoMatch);

  // Long texts through the lower form: every loop iteration leaves a pending
  // choice; a hundred thousand are fine, a million are too many.
  tRegExp Re("(a|b)*x$");
  const std::string Long = std::string(100000, 'a') + "x";
  EXPECT_EQ(Re.Execute(Long.c_str(), true), rrMatch);
  const std::string TooLong = std::string(1000000, 'a') + "x";
  EXPECT_EQ(Re.Execute(TooLong.c_str(), true), rrGaveUp);
}

}  // namespace

}  // namespace torv
