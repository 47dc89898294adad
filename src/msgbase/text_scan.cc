// The case table and the word and trim views used by the message code.
#include "msgbase/text_scan.h"

#include <array>

namespace torv {

// Supplies a 256-entry upper-case table, filled once on the first call, and cuts words and trimmed
// spans out of a text as views, which stay valid only as long as the caller's characters do. Both
// word functions skip a run of delimiters, then take bytes up to the next one.
const unsigned char* UpCaseTable() {
  static const std::array<unsigned char, 256> kTable = [] {
    std::array<unsigned char, 256> T{};
    for (std::size_t C = 0; C < T.size(); ++C) T[C] = UpCaseChar(static_cast<unsigned char>(C));
    return T;
  }();
  return kTable.data();
}

std::string_view WordOf(int N, std::string_view S, const tCharSet& Delims) {
  if (N < 1) return {};
  std::size_t I = 0;
  int Found = 0;
  while (I < S.size()) {
    while (I < S.size() && Delims.Has(static_cast<unsigned char>(S[I]))) ++I;
    if (I == S.size()) break;
    std::size_t E = I;
    while (E < S.size() && !Delims.Has(static_cast<unsigned char>(S[E]))) ++E;
    // With N = 2 and comma as delimiter, ",,ab,cd" counts "ab" first and returns "cd".
    if (++Found == N) return S.substr(I, E - I < kShortStringMax ? E - I : kShortStringMax);
    I = E;
  }
  return {};
}

void WordsOf(std::string_view S, const tCharSet& Delims, std::string_view* Out, int N) {
  int Found = 0;
  for (std::size_t I = 0; I < S.size() && Found < N;) {
    while (I < S.size() && Delims.Has(static_cast<unsigned char>(S[I]))) ++I;
    if (I == S.size()) break;
    std::size_t E = I;
    while (E < S.size() && !Delims.Has(static_cast<unsigned char>(S[E]))) ++E;
    Out[Found++] = S.substr(I, E - I < kShortStringMax ? E - I : kShortStringMax);
    // Goes on from the word's real end, so the tail of a cut word isn't taken as another word.
    I = E;
  }
  for (; Found < N; ++Found) Out[Found] = {};
}

std::string_view TrimEnds(std::string_view S, const tCharSet& Set) {
  std::size_t I = 0;
  std::size_t E = S.size();
  while (I < E && Set.Has(static_cast<unsigned char>(S[I]))) ++I;
  while (E > I && Set.Has(static_cast<unsigned char>(S[E - 1]))) --E;
  return S.substr(I, E - I);
}

}  // namespace torv
