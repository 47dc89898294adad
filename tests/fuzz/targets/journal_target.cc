// Fuzz target: the run journal's text decoded as the run after a killed one
// reads it; what decodes encodes to a text that decodes to the same journal.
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
  std::vector<int> Again;
  const std::string Text = EncodeJournal(J);
  FuzzCheck(SameJournal(DecodeJournal(Text, &Again), J) && Again.empty(), "an encoded journal decodes to itself");
  return 0;
}

}  // namespace torv
