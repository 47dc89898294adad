// Compilation: every failure message, the size and group limits, and the
// anchored / first-character / required-literal hints.
#include <gtest/gtest.h>

#include <string>

#include "regex/reg_exp.h"
#include "regex/regex.h"
#include "regex/regex_compile.h"
#include "regex/regex_errors.h"

namespace torv {

namespace {

TEST(RegexCompile, FailuresGiveTheirMessage) {
  struct {
    const char* Pattern;
    const char* Message;
  } const Cases[] = {
      {"a**", kRegErrNested},
      {"a+?", kRegErrNested},
      {"*a", kRegErrFollowsNothing},
      {"a|+b", kRegErrFollowsNothing},
      {"(?a)", kRegErrFollowsNothing},
      {"(a*)*", kRegErrEmptyOperand},
      {"(a|)+", kRegErrEmptyOperand},
      {"(^)*", kRegErrEmptyOperand},
      {"$+", kRegErrEmptyOperand},
      {"\\0*", kRegErrEmptyOperand},  // an escaped NUL leaves an empty literal
      {"(ab", kRegErrUnmatchedParens},
      {"ab)", kRegErrUnmatchedParens},
      {"a(", kRegErrUnmatchedParens},
      {"[b-a]", kRegErrBadRange},
      {"[a-\\n]", kRegErrBadRange},  // the range ends at the backslash itself
      {"[abc", kRegErrUnmatchedBrackets},
      {"[]", kRegErrUnmatchedBrackets},
      {"[a\\", kRegErrUnmatchedBrackets},
      {"ab\\", kRegErrTrailingBackslash},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    tRegExp Re(C.Pattern);
    EXPECT_FALSE(Re.Compiled());
    ASSERT_NE(Re.LastError(), nullptr);
    EXPECT_STREQ(Re.LastError(), C.Message);
    EXPECT_EQ(RegLastError(), C.Message);
    EXPECT_EQ(Re.Execute("anything", false), rrNoMatch);
    EXPECT_STREQ(Re.LastError(), kRegErrNullParameter);
  }
  // Accepted forms next to the rejected ones.
  for (const char* Ok : {"a?", "(a*)?", "^?", "()", "a|", "|", "(a|b)+", "\\0?", "[a-a]", "[--/]"}) {
    SCOPED_TRACE(Ok);
    EXPECT_TRUE(tRegExp(Ok).Compiled());
  }
  EXPECT_STREQ(tRegExp(nullptr).LastError(), kRegErrNullArgument);
}

TEST(RegexCompile, SizeAndGroupLimits) {
  // A single literal run of L characters takes L + 11 bytes in the program;
  // 32767 bytes is too big.
  EXPECT_TRUE(tRegExp(std::string(32755, 'a').c_str()).Compiled());
  tRegExp TooBig(std::string(32756, 'a').c_str());
  EXPECT_FALSE(TooBig.Compiled());
  EXPECT_STREQ(TooBig.LastError(), kRegErrTooBig);

  std::string Groups127, Text;
  for (int I = 0; I < 127; ++I) {
    Groups127 += "(x)";
    Text += 'x';
  }
  tRegExp Re(Groups127.c_str());
  ASSERT_TRUE(Re.Compiled());
  EXPECT_EQ(Re.Groups(), 127);
  ASSERT_EQ(Re.Execute(Text.c_str(), true), rrMatch);
  const char* B = nullptr;
  const char* E = nullptr;
  ASSERT_TRUE(Re.Span(127, B, E));
  EXPECT_EQ(B - Text.c_str(), 126);
  EXPECT_STREQ(tRegExp((Groups127 + "(x)").c_str()).LastError(), kRegErrTooManyParens);
}

TEST(RegexCompile, SearchHints) {
  struct {
    const char* Pattern;
    bool Anchored;
    char First;
    const char* Must;  // "" when none
  } const Cases[] = {
      {"^abc", true, 0, ""},
      {"abc", false, 'a', ""},
      {"ab*c", false, 'a', ""},
      {"a|b", false, 0, ""},  // hints only for a single alternative
      {"(ab)", false, 0, ""},
      {"^a|b", false, 0, ""},
      {".*abc.*de", false, 0, "abc"},
      {".*ab.*cd", false, 0, "cd"},  // the later of equally long runs
      {"(.*)xyz", false, 0, "xyz"},
      {"a?bc", false, 0, "bc"},
      {"x.*abc", false, 'x', ""},  // does not start with '*' or '?'
      {".*(abc)", false, 0, ""},   // literals inside groups are not on the chain
      {"\\0ab", false, 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    tRegProgram P;
    const char* Error = nullptr;
    ASSERT_FALSE(CompileRegProgram(C.Pattern, P, Error));
    EXPECT_EQ(P.Anchored, C.Anchored);
    EXPECT_EQ(P.First, static_cast<unsigned char>(C.First));
    std::string Must = P.HasMust ? std::string(reinterpret_cast<const char*>(P.Pool.data() + P.MustData), P.MustLength)
                                 : std::string();
    EXPECT_EQ(Must, C.Must);
  }
}

TEST(RegexCompile, LastErrorIsProcessWideAndRepeatedFromTheCache) {
  EXPECT_FALSE(RegMatch("(ab", "ab", false));
  EXPECT_EQ(RegLastError(), kRegErrUnmatchedParens);
  EXPECT_FALSE(RegMatch("[z-a]", "ab", false));
  EXPECT_EQ(RegLastError(), kRegErrBadRange);
  EXPECT_FALSE(RegMatch("(ab", "ab", false));  // cached, but the failure is recorded again
  EXPECT_EQ(RegLastError(), kRegErrUnmatchedParens);
  EXPECT_TRUE(RegMatch("a", "a", false));
  EXPECT_EQ(RegLastError(), kRegErrUnmatchedParens);  // success leaves it alone
}

// Null arguments of the lower form are recorded as well, and leave the cached
// matcher of the pattern its own message.
TEST(RegexCompile, NullArgumentsOfTheLowerFormAreRecorded) {
  EXPECT_EQ(RegSubstText(nullptr, "ab", "&", false), nullptr);
  EXPECT_EQ(RegLastError(), kRegErrNullArgument);
  EXPECT_FALSE(RegMatch("(ab", "ab", false));
  EXPECT_EQ(RegSubstText("(ab", nullptr, "&", false), nullptr);
  EXPECT_EQ(RegLastError(), kRegErrNullParameter);
  EXPECT_FALSE(RegMatch("(ab", "ab", false));
  EXPECT_EQ(RegLastError(), kRegErrUnmatchedParens);
}

// A damaged program is refused with a message instead of being followed.
TEST(RegexCompile, DamagedProgramIsRefused) {
  struct {
    const char* Name;
    void (*Damage)(tRegProgram&);
    const char* Message;
  } const Cases[] = {
      {"signature", [](tRegProgram& P) { P.Signature = 0; }, kRegErrCorruptedProgram},
      {"node kind", [](tRegProgram& P) { P.Nodes[2].Kind = 99; }, kRegErrMemoryCorruption},
      {"broken chain", [](tRegProgram& P) { P.Nodes[2].Next = 0; }, kRegErrCorruptedPointers},
      {"starred branch", [](tRegProgram& P) { P.Nodes[3].Kind = rkBranch; }, kRegErrInternalFoulup},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    tRegProgram P;
    const char* Error = nullptr;
    ASSERT_FALSE(CompileRegProgram("a*b", P, Error));  // branch, star, literal a, literal b, end
    C.Damage(P);
    tRegMatchState State;
    EXPECT_EQ(MatchRegProgram(P, "aab", true, State, Error), rrNoMatch);
    EXPECT_STREQ(Error, C.Message);
  }
}

}  // namespace

}  // namespace torv
