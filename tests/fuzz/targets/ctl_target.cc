// Fuzz target: torv.ctl through the control-file parser, and every value
// through the conversion the application gives it.
#include <string_view>

#include "app/ctl_parser.h"
#include "platform/env.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/message.h"
#include "regex/regex.h"
#include "util/strings.h"

namespace torv {

// The parser reads by path, so the input is first put in a file. A nonzero ReadFile result ends
// the run; otherwise each keyword's values are walked by index.
int FuzzControlFile(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string Path = PutFuzzFile("torv.ctl", std::string_view(reinterpret_cast<const char*>(Data), Size));
  tCtlParser P(CurrentEnv());
  P.AddStandardKeywords();
  if (P.ReadFile(Path)) return 0;
  // Neighbours are compared from index 1, so zero or one bad line checks nothing; the strict <
  // also fails on a line listed twice.
  for (int I = 1; I < P.BadLineCount(); ++I) FuzzCheck(P.BadLine(I - 1) < P.BadLine(I), "bad lines in file order");
  const tCharSet Bar("|");
  for (int K = 0; K < P.KeywordCount(); ++K) {
    for (int I = 0; I < P.ValueCount(K); ++I) {
      const tShortString V = P.Value(K, I);
      FuzzCheck(!V.empty() && V.size() <= kShortStringMax, "a stored value is a non-empty short string");
      // The keyword index doubles as a ck constant, so this relies on AddStandardKeywords
      // registering keywords in that order.
      switch (K) {
        case ckFromAddr:
        case ckToAddr: (void)StripZeroPoint(V); break;
        case ckDenyCreateTime: (void)StrToInt(V); break;
        case ckMatchStr: (void)RegSubst(ExtractWord(1, V, Bar), "RU.AREA is not found", ExtractWord(2, V, Bar), false); break;
        case ckExcludeArea: (void)RegMatchResult(UpStr(V), "RU.AREA", false); break;
        default: (void)UpStr(V); break;
      }
    }
  }
  // Patterns came from this input, so none may stay cached for the next.
  RegClearCache();
  return 0;
}

}  // namespace torv
