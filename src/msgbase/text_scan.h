// Text tests the bases run on every message without making copies: prefixes
// compared ignoring letter case (code page 866 included), and words as views.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/short_string.h"
#include "util/strings.h"

namespace torv {

// UpCaseChar as a table, so that a comparison costs no call per character.
const unsigned char* UpCaseTable();

// True when S begins with Prefix, letters compared as UpCaseChar compares them.
inline bool StartsNoCase(std::string_view S, std::string_view Prefix, const unsigned char* Up = UpCaseTable()) {
  if (S.size() < Prefix.size()) return false;
  for (std::size_t I = 0; I < Prefix.size(); ++I) {
    if (Up[static_cast<unsigned char>(S[I])] != Up[static_cast<unsigned char>(Prefix[I])]) return false;
  }
  return true;
}

// Word N (1-based) of S between runs of Delims, cut at 255 characters as
// ExtractWord cuts it; empty when S has fewer words.
std::string_view WordOf(int N, std::string_view S, const tCharSet& Delims);

// Words 1..N of S into Out[0..N), as WordOf gives them, in one walk.
void WordsOf(std::string_view S, const tCharSet& Delims, std::string_view* Out, int N);

// S without the members of Set at both ends.
std::string_view TrimEnds(std::string_view S, const tCharSet& Set);
inline std::string_view TrimView(std::string_view S, const tCharSet& Set) {
  if (S.empty() || (!Set.Has(static_cast<unsigned char>(S.front())) && !Set.Has(static_cast<unsigned char>(S.back()))))
    return S;
  return TrimEnds(S, Set);
}

}  // namespace torv
