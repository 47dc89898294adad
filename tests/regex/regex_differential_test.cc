// Random patterns from the syntax both engines share, matched against
// std::regex (ECMAScript, also leftmost-first and greedy) on random texts; and
// the searches that settle walks in advance against the plain backtracker that
// makes every walk, which they must agree with in every result, span and step.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
// g++ 12 with the sanitizers reports std::function inside <regex> as maybe
// uninitialized; the warning is about the library, not this test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <vector>

#include "regex/reg_exp.h"
#include "regex/regex_compile.h"
#include "regex/regex_match.h"

namespace torv {

namespace {

class tPatternGen {
 public:
  explicit tPatternGen(std::mt19937& R) : Rng(R) {}

  // A pattern, and for each group (1-based) whether it sits inside a repeated
  // group: ECMAScript clears such a group on each new iteration while this
  // engine keeps its last participating span, so those spans are not compared.
  std::string Make(std::vector<bool>& InRepeated) {
    Groups.clear();
    std::string P;
    if (Chance(5)) P += '^';
    P += Alternatives(0);
    if (Chance(5)) P += '$';
    InRepeated = Groups;
    return P;
  }

 private:
  bool Chance(int OneIn) { return std::uniform_int_distribution<int>(0, OneIn - 1)(Rng) == 0; }
  int Pick(int N) { return std::uniform_int_distribution<int>(0, N - 1)(Rng); }

  std::string Alternatives(int Depth) {
    std::string P = Sequence(Depth);
    while (Chance(4)) P += "|" + Sequence(Depth);
    return P;
  }
  std::string Sequence(int Depth) {
    std::string P;
    for (int N = Pick(4); N > 0; --N) P += Piece(Depth);
    return P;
  }
  std::string Piece(int Depth) {
    std::size_t FirstGroup = Groups.size();
    std::string P = Atom(Depth);
    if (Chance(3)) {
      P += "*+?"[Pick(3)];
      for (std::size_t G = FirstGroup + 1; G < Groups.size(); ++G) Groups[G] = true;  // groups inside this one
    }
    return P;
  }
  std::string Atom(int Depth) {
    switch (Pick(Depth < 3 ? 6 : 5)) {
      case 0:
      case 1:
        return std::string(1, "abc"[Pick(3)]);
      case 2:
        return ".";
      case 3: {
        static const char* const Sets[] = {"[ab]", "[a-c]", "[^a]", "[^b-c]", "[bc]", "[c]"};
        return Sets[Pick(6)];
      }
      case 4:
        return std::string(1, "abc"[Pick(3)]) + "abc"[Pick(3)];
      default: {
        Groups.push_back(false);
        return "(" + Alternatives(Depth + 1) + ")";
      }
    }
  }

  std::mt19937& Rng;
  std::vector<bool> Groups;
};

TEST(RegexDifferential, AgreesWithStdRegexOnSharedSyntax) {
  std::mt19937 Rng(20240611);
  tPatternGen Gen(Rng);
  int Compared = 0;
  for (int Case = 0; Case < 3000; ++Case) {
    std::vector<bool> InRepeated;
    const std::string Pattern = Gen.Make(InRepeated);
    tRegExp Ours(Pattern.c_str());
    if (!Ours.Compiled()) continue;
    std::regex Theirs;
    try {
      Theirs.assign(Pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
      continue;
    }
    ASSERT_EQ(static_cast<std::size_t>(Ours.Groups()), Theirs.mark_count()) << Pattern;
    for (int T = 0; T < 4; ++T) {
      std::string Text;
      for (int N = std::uniform_int_distribution<int>(0, 10)(Rng); N > 0; --N) Text += "abcd"[Rng() % 4];
      SCOPED_TRACE("pattern [" + Pattern + "] text [" + Text + "]");
      std::smatch M;
      bool TheirMatch = false;
      try {
        TheirMatch = std::regex_search(Text, M, Theirs);
      } catch (const std::regex_error&) {
        continue;
      }
      tRegResult R = Ours.Execute(Text.c_str(), true);
      ASSERT_NE(R, rrGaveUp);
      ASSERT_EQ(R == rrMatch, TheirMatch);
      ++Compared;
      if (!TheirMatch) continue;
      for (int G = 0; G <= Ours.Groups(); ++G) {
        if (G > 0 && InRepeated[static_cast<std::size_t>(G - 1)]) continue;
        SCOPED_TRACE("group " + std::to_string(G));
        const char* B = nullptr;
        const char* E = nullptr;
        bool Took = Ours.Span(G, B, E);
        ASSERT_EQ(Took, M[G].matched);
        if (!Took) continue;
        EXPECT_EQ(B - Text.c_str(), M.position(G));
        EXPECT_EQ(E - B, M.length(G));
      }
    }
  }
  EXPECT_GT(Compared, 5000);  // the generator must not degenerate into rejected patterns
}

// The outcome of one search as a text: the result, the steps and the spans
// (as offsets into Text), or the error.
std::string Outcome(tRegResult R, const char* Error, std::uint64_t Steps, const std::vector<const char*>& Start,
                    const std::vector<const char*>& End, const char* Text) {
  if (Error != nullptr) return std::string("error ") + Error;
  std::string Out = R == rrMatch ? "match" : R == rrGaveUp ? "gave up" : "none";
  Out += " steps " + std::to_string(Steps);
  if (R != rrMatch) return Out;
  for (std::size_t G = 0; G < Start.size(); ++G) {
    if (Start[G] == nullptr || End[G] == nullptr) {
      Out += " -";
    } else {
      Out += " " + std::to_string(Start[G] - Text) + "," + std::to_string(End[G] - Text);
    }
  }
  return Out;
}

// Checks one pattern on one text in one mode: the plain search, the search of
// a NUL-terminated text, and tRegExp's search of a short string (which copies
// the text only when it must walk) agree exactly.
void ExpectSameAsPlain(const std::string& Pattern, const std::string& Text, bool CaseSensitive) {
  SCOPED_TRACE("pattern [" + Pattern + "] text [" + Text + "]" + (CaseSensitive ? " sensitive" : " blind"));
  tRegProgram Prog;
  const char* Error = nullptr;
  if (CompileRegProgram(Pattern.c_str(), Prog, Error)) return;
  tRegMatchState Plain;
  const tRegResult PlainResult = MatchRegProgramPlain(Prog, Text.c_str(), CaseSensitive, Plain, Error);
  const char* PlainError = Error;
  const std::string Expected = Outcome(PlainResult, Error, Plain.Steps, Plain.Start, Plain.End, Text.c_str());
  tRegMatchState Fast;
  tRegResult R = MatchRegProgram(Prog, Text.c_str(), CaseSensitive, Fast, Error);
  EXPECT_EQ(Outcome(R, Error, Fast.Steps, Fast.Start, Fast.End, Text.c_str()), Expected);

  // A text of known length with no NUL after it (the sanitizers see any
  // read past it), copied only when a walk needs it.
  const std::vector<char> Exact(Text.begin(), Text.end());
  std::vector<char> Copy(Text.size() + 1, '#');
  tRegMatchState Known;
  R = MatchRegText(Prog, Exact.data(), Exact.size(), Copy.data(), CaseSensitive, Known, Error);
  EXPECT_EQ(Outcome(R, Error, Known.Steps, Known.Start, Known.End, Copy.data()), Expected);

  // The short-string form the scan calls.
  tRegExp Re(Pattern.c_str());
  ASSERT_TRUE(Re.Compiled());
  R = Re.Execute(std::string_view(Text), CaseSensitive);
  EXPECT_EQ(Outcome(R, Re.LastError(), Re.LastSteps(), {}, {}, nullptr),
            Outcome(PlainResult, PlainError, Plain.Steps, {}, {}, nullptr));
  if (R == rrMatch && PlainResult == rrMatch) {
    const char* B = nullptr;
    const char* E = nullptr;
    ASSERT_TRUE(Re.Span(0, B, E));
    EXPECT_EQ(std::string(B, E), Text.substr(static_cast<std::size_t>(Plain.Start[0] - Text.c_str()),
                                             static_cast<std::size_t>(Plain.End[0] - Plain.Start[0])));
  }
}

// Patterns of the whole syntax over an alphabet with cp866 letters in both
// cases, blanks and the characters AreaFix replies use; texts from the same
// alphabet, so that most walks are settled and some are not.
TEST(RegexDifferential, SettledWalksChangeNothing) {
  std::mt19937 Rng(866);
  auto Pick = [&](std::size_t N) { return static_cast<std::size_t>(Rng() % N); };
  // a A, cp866 а (0xA0) and А (0x80), р (0xE0) and Р (0x90), ё (0xF1) and Ё (0xF0)
  const std::string TextChars = "aAbB \xA0\x80\xE0\x90\xF1\xF0-:.x";
  const char* const Atoms[] = {"a", "A", "b", "\xA0", "\x80", "\xE0", "\x90", "\xF1", " ", "-", ":", ".",
                               "[ab]", "[^ ]", "[^ :]", "[\xA0-\xAF]", "[A-Z]", "ab", "Ab", "\xA0\xE0", "a b",
                               "^", "$", "\\x00", "\\-", "\\x41"};
  std::function<std::string(int)> Alts;
  auto Seq = [&](int Depth) {
    std::string P;
    for (std::size_t N = Pick(5); N > 0; --N) {
      std::string A = Depth < 2 && Pick(6) == 0 ? "(" + Alts(Depth + 1) + ")" : Atoms[Pick(std::size(Atoms))];
      if (Pick(3) == 0) A += "*+?"[Pick(3)];
      P += A;
    }
    return P;
  };
  Alts = [&](int Depth) {
    std::string P = Seq(Depth);
    while (Pick(4) == 0) P += "|" + Seq(Depth);
    return P;
  };
  int Checked = 0;
  for (int Case = 0; Case < 4000; ++Case) {
    std::string Pattern = (Pick(3) == 0 ? "^" : "") + Alts(0);
    if (Pattern.empty()) continue;
    tRegExp Probe(Pattern.c_str());
    if (!Probe.Compiled()) continue;
    for (int T = 0; T < 6; ++T) {
      std::string Text;
      for (std::size_t N = Pick(14); N > 0; --N) Text += TextChars[Pick(TextChars.size())];
      ExpectSameAsPlain(Pattern, Text, Pick(4) == 0);
      ++Checked;
    }
  }
  EXPECT_GT(Checked, 10000);
}

// The patterns the scan runs, on the lines of AreaFix replies, case-blind, and
// the edge cases of the settled walks: empty texts and matches, matches at
// the end, anchors inside a pattern, repeats that give back, cp866 letters.
TEST(RegexDifferential, SettledWalksOnReplyLines) {
  const char* const Patterns[] = {
      "^ *-([^ :]+): *unknown area", "^ *-([^ :]+): *no such area", "^ *Area ([^ ]+) not found",
      "^ *Unknown area:? +([^ ]+)", "^ *([^ ]+) is not linked", "^ *([^ ]+) +- +no such area",
      "^ *Area ([^ ]+) removed", "echo (.*) (removed|deleted)", "(.*) is not available", "^\\*+ *([^ ]+) not found",
      "a|", "x*", "$", "^$", "a^b", "(a|b)*c", "[^ ]+$", "\xA0+\xE0", "\x80*[\xE0-\xEF]", "ab*c", "(^a|b)x",
      "\\x00", "a\\x00", "( *)x", "(x|)(y|)$", "(\xF1|\xF0)\xF0",
  };
  const char* const Texts[] = {
      "-RU.OLD.ECHO: unknown area", "   -RU.X: NO SUCH AREA", "Area SU.HAM not found", "area su.ham NOT FOUND",
      "Unknown area: FIDO.NET", "unknown area   RU.LINUX", "RU.LINUX is not linked", "RU.X  -  no such area here",
      "Area RU.W removed by the uplink", "Echo RU.T removed from your links", "RU.TALK is not available here",
      "*** RU.HUMOR not found", "+RU.LINUX: linked", " > -RU.OLD", " * Origin: somewhere (2:5020/1)",
      "\x01MSGID: 2:5020/1 12345678", "\x8F\xE0\xA8\xA2\xA5\xE2, Sysop!", "\xA0\xA0\xE0", "\x80\x80\x90",
      "", " ", "x", "ab", "abbbc", "ABBBC", "\xF1\xF0", "\xF0\xF0", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
  };
  for (const char* P : Patterns)
    for (const char* T : Texts)
      for (bool Sensitive : {false, true}) ExpectSameAsPlain(P, T, Sensitive);
}

// Near the budget both searches give up at the same step, also where the
// budget runs out among walks that are settled in advance: after a costly run
// of "a", attempts at one "x" after another; in an anchored pattern, one count
// of a long star after another. The steps grow by the same amount with each
// further character, so the length at which the plain search gives up is
// known; at that length and around it the searches agree.
TEST(RegexDifferential, SettledWalksGiveUpAtTheSameStep) {
  struct {
    const char* Pattern;
    std::string (*Text)(std::size_t);
  } const Cases[] = {
      {"(a+)+b", [](std::size_t N) { return std::string(18, 'a') + "c" + std::string(N, 'x'); }},
      {"^[a-z]*( |-)", [](std::size_t N) { return std::string(N, 'z'); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    tRegProgram Prog;
    const char* Error = nullptr;
    ASSERT_FALSE(CompileRegProgram(C.Pattern, Prog, Error));
    auto PlainSteps = [&](std::size_t N) {
      tRegMatchState State;
      EXPECT_EQ(MatchRegProgramPlain(Prog, C.Text(N).c_str(), false, State, Error), rrNoMatch);
      return State.Steps;
    };
    const std::uint64_t S10 = PlainSteps(10);
    const std::uint64_t Each = PlainSteps(11) - S10;
    ASSERT_GT(Each, 0u);
    ASSERT_EQ(PlainSteps(20), S10 + 10 * Each);
    const std::size_t Last = static_cast<std::size_t>(10 + (kRegStepLimit - S10) / Each);  // the longest decided
    for (std::size_t N : {Last - 1, Last, Last + 1, Last + 2}) {
      SCOPED_TRACE("length " + std::to_string(N));
      const std::string Text = C.Text(N);
      tRegMatchState Plain;
      tRegMatchState Fast;
      const tRegResult A = MatchRegProgramPlain(Prog, Text.c_str(), false, Plain, Error);
      const tRegResult B = MatchRegProgram(Prog, Text.c_str(), false, Fast, Error);
      EXPECT_EQ(A, N <= Last ? rrNoMatch : rrGaveUp);
      EXPECT_EQ(B, A);
      EXPECT_EQ(Fast.Steps, Plain.Steps);
    }
  }
  // A repeat's length counts as steps but only a node visit gives up, so a
  // walk may end past the limit without giving up; the next walk gives up at
  // its first visit, also when it is one that is not made: the attempt at the
  // second "x" (the "^" fails there), the count one below the whole run.
  for (const char* Pattern : {"(^x*)a", "^x*( |-)"}) {
    SCOPED_TRACE(Pattern);
    tRegProgram Prog;
    const char* Error = nullptr;
    ASSERT_FALSE(CompileRegProgram(Pattern, Prog, Error));
    const std::string Text(kRegStepLimit + 5, 'x');
    tRegMatchState Plain;
    tRegMatchState Fast;
    EXPECT_EQ(MatchRegProgramPlain(Prog, Text.c_str(), false, Plain, Error), rrGaveUp);
    EXPECT_EQ(MatchRegProgram(Prog, Text.c_str(), false, Fast, Error), rrGaveUp);
    EXPECT_GT(Plain.Steps, kRegStepLimit + 1);
    EXPECT_EQ(Fast.Steps, Plain.Steps);
  }
}

}  // namespace

}  // namespace torv
