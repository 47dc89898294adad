// Fuzz target: the run journal's text decoded as the run after a killed one
// reads it; what decodes encodes to a text that decodes to the same journal
// (an earlier release's erases, which name no area, are not written again).
#include <string>
#include <string_view>
#include <vector>

#include "app/run_journal.h"
#include "fuzz/fuzz_input.h"

namespace torv {

namespace {

bool SameJournal(const tRunJournal& A, const tRunJournal& B) {
  if (A.Moves.size() != B.Moves.size() || A.Erases != B.Erases) return false;
  for (std::size_t I = 0; I < A.Moves.size(); ++I) {
    const tJournalMove& X = A.Moves[I];
    const tJournalMove& Y = B.Moves[I];
    if (X.Tag != Y.Tag || X.Type != Y.Type || X.OldPath != Y.OldPath || X.NewPath != Y.NewPath ||
        X.Cancelled != Y.Cancelled)
      return false;
  }
  return true;
}

}  // namespace

int FuzzJournal(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  std::vector<int> BadLines;
  const tRunJournal J = DecodeJournal(std::string_view(reinterpret_cast<const char*>(Data), Size), &BadLines);
  for (std::size_t I = 1; I < BadLines.size(); ++I) FuzzCheck(BadLines[I - 1] < BadLines[I], "bad lines in file order");
  for (const tJournalMove& M : J.Moves) {
    FuzzCheck(JournalFieldOk(M.Tag) && JournalFieldOk(M.OldPath) && JournalFieldOk(M.NewPath),
              "a decoded move can be written again");
  }
  tRunJournal Written = J;
  for (const tJournalErase& E : J.Erases) {
    FuzzCheck(JournalFieldOk(E.Spec) && (J.Version == 1 || JournalFieldOk(E.Tag)),
              "a decoded erase can be written again");
  }
  if (J.Version == 1) Written.Erases.clear();
  Written.Version = kJournalVersion;
  Written.CutShort = false;
  std::vector<int> Again;
  const std::string Text = EncodeJournal(Written);
  const tRunJournal Read = DecodeJournal(Text, &Again);
  FuzzCheck(SameJournal(Read, Written) && Again.empty() && !Read.CutShort, "an encoded journal decodes to itself");
  return 0;
}

}  // namespace torv
