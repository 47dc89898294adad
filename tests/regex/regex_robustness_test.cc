// Damaged input: random patterns and texts full of special characters.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/reg_exp.h"

namespace torv {

namespace {

// Damaged patterns and texts: random bytes rich in special characters compile
// or fail with a message, and searches decide, without any memory fault.
TEST(RegexRobustness, RandomBytesAreSafe) {
  std::mt19937 Rng(866);
  const std::string Alphabet = "ab^$.[]()|?*+\\-x0179\xff\x80";
  for (int Case = 0; Case < 3000; ++Case) {
    std::string Pattern;
    for (int N = static_cast<int>(Rng() % 12); N > 0; --N) Pattern += Alphabet[Rng() % Alphabet.size()];
    std::string Text;
    for (int N = static_cast<int>(Rng() % 12); N > 0; --N) Text += Alphabet[Rng() % Alphabet.size()];
    SCOPED_TRACE("pattern [" + Pattern + "] text [" + Text + "]");
    tRegExp Re(Pattern.c_str());
    if (!Re.Compiled()) {
      EXPECT_NE(Re.LastError(), nullptr);
      continue;
    }
    for (bool CaseSensitive : {true, false}) {
      tRegResult R = Re.Execute(Text.c_str(), CaseSensitive);
      EXPECT_NE(R, rrGaveUp);
      if (R != rrMatch) continue;
      char Out[64];
      EXPECT_FALSE(Re.Substitute("<&\\0\\1\\x41\\>", Out, sizeof Out));
    }
  }
}

}  // namespace

}  // namespace torv
