// Fuzz target: a pattern, a text and a substitution template cut from one
// input, through the compiler, the matcher (both letter-case modes, short
// strings and long texts) and the substitution.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "regex/reg_exp.h"
#include "regex/regex.h"

namespace torv {

int FuzzRegex(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), 3);
  const std::string_view Pattern = Parts[0], Text = Parts[1], Template = Parts[2];
  for (bool Case : {false, true}) {
    const tRegResult R = RegMatchResult(Pattern, Text, Case);
    tRegResult S = rrNoMatch;
    const tShortString Out = RegSubst(Pattern, Text, Template, Case, &S);
    FuzzCheck(Out.empty() || S == rrMatch, "only a match substitutes");
    // An empty template (cut at a NUL like every text) substitutes nothing without a search.
    if (Template.substr(0, Template.find('\0')).empty()) continue;
    FuzzCheck(R == S, "match and substitution agree on the search");
  }
  const std::string P(Pattern), T(Text), Tm(Template);
  std::unique_ptr<char[]> Long = RegSubstText(P.c_str(), T.c_str(), Tm.c_str(), false);
  if (Long) FuzzCheck(std::string_view(Long.get()).size() < 65535, "a long substitution fits its buffer");

  tRegExp Re(P.c_str());
  if (Re.Compiled() && Re.Execute(T.c_str(), true) == rrMatch) {
    for (int G = 0; G <= Re.Groups() + 1; ++G) {
      const char* B = nullptr;
      const char* E = nullptr;
      if (Re.Span(G, B, E)) FuzzCheck(B >= T.c_str() && B <= E && E <= T.c_str() + T.size(), "spans lie in the text");
    }
    char Buf[256];
    (void)Re.Substitute(Tm.c_str(), Buf, sizeof Buf);
  }
  RegClearCache();
  return 0;
}

}  // namespace torv
