// Random patterns from the syntax both engines share, matched against
// std::regex (ECMAScript, also leftmost-first and greedy) on random texts.
#include <gtest/gtest.h>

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

}  // namespace

}  // namespace torv
