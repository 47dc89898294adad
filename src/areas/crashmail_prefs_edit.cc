// Rewriting AREA and EXPORT lines of crashmail.prefs in place.
#include "areas/crashmail_prefs_edit.h"

#include <vector>

#include "areas/crashmail_prefs_text.h"

namespace torv {

namespace {

// The word of an EXPORT line without its modifier: '%' feed, '!' read-only,
// '@' write-only.
std::string_view Unmodified(std::string_view Word) {
  if (!Word.empty() && (Word[0] == '%' || Word[0] == '!' || Word[0] == '@')) Word.remove_prefix(1);
  return Word;
}

}  // namespace

std::string AreaLineWithBase(std::string_view Text, std::string_view Type, std::string_view Path) {
  const std::vector<tPrefsWord> Words = PrefsWords(Text);
  if (Words.size() < 3) return std::string(Text);
  // The new path is written as the old one was, bare or quoted.
  const bool Bare = Words.size() >= 5 && !Words[4].Quoted;
  const std::string Base = std::string(Type) + " " + PrefsWordText(Path, Bare);
  if (Words.size() == 3) return std::string(Text.substr(0, Words[2].End)) + " " + Base + std::string(Text.substr(Words[2].End));
  const std::size_t Stop = Words.size() >= 5 ? Words[4].End : Words[3].End;
  return std::string(Text.substr(0, Words[3].Begin)) + Base + std::string(Text.substr(Stop));
}

std::string AreaLineWithoutBase(std::string_view Text) {
  const std::vector<tPrefsWord> Words = PrefsWords(Text);
  if (Words.size() < 4) return std::string(Text);
  const std::size_t Stop = Words.size() >= 5 ? Words[4].End : Words[3].End;
  return std::string(Text.substr(0, Words[2].End)) + std::string(Text.substr(Stop));
}

std::vector<tCmAddr> ExportLineNodes(std::string_view Text) {
  std::vector<tCmAddr> Nodes;
  const std::vector<tPrefsWord> Words = PrefsWords(Text);
  tCmAddr Prev;
  for (std::size_t I = 1; I < Words.size(); ++I) {
    const std::optional<tCmAddr> A = ParseCmExportAddr(Unmodified(Words[I].Value), Prev);
    if (!A) continue;
    Nodes.push_back(*A);
    Prev = *A;
  }
  return Nodes;
}

std::string ExportLineWithout(std::string_view Text, const tCmAddr& Node, bool* Left) {
  const std::vector<tPrefsWord> Words = PrefsWords(Text);
  std::string Out;
  std::size_t Copied = 0;  // Text up to here is in Out
  tCmAddr Prev, Kept;      // the node before on the old line, and on the new one
  bool Dropped = false;    // the word before was taken off
  *Left = false;
  for (std::size_t I = 1; I < Words.size(); ++I) {
    const std::string_view Word = Unmodified(Words[I].Value);
    const std::optional<tCmAddr> A = ParseCmExportAddr(Word, Prev);
    if (!A) {
      Dropped = false;
      *Left = true;
      continue;
    }
    Prev = *A;
    if (*A == Node) {
      // The word goes with the blanks before it.
      Out += Text.substr(Copied, Words[I - 1].End - Copied);
      Copied = Words[I].End;
      Dropped = true;
      continue;
    }
    *Left = true;
    if (Dropped && ParseCmExportAddr(Word, Kept) != A) {
      Out += Text.substr(Copied, Words[I].Begin - Copied);
      Out += Words[I].Value.substr(0, Words[I].Value.size() - Word.size());
      Out += CmExportAddrText(*A, Kept).view();
      Copied = Words[I].End;
    }
    Dropped = false;
    Kept = *A;
  }
  Out += Text.substr(Copied);
  return Out;
}

}  // namespace torv
