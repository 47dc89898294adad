// The run journal's text form: tab-separated fields, one record a line.
#include "app/run_journal.h"

#include "msgbase/base_kinds.h"
#include "util/short_string.h"
#include "util/strings.h"

namespace torv {

namespace {

// Turns a run journal into text and back. Encoding writes the fields unchecked; JournalFieldOk is
// the test for them, and Rename applies it before it plans a move. Decoding checks every field
// again and skips a bad record, so one damaged line does not cost the others. Cancel records name
// a move by its position, so moves must keep their order from encoding to decoding.
constexpr std::string_view kFirstLine = "torv run journal 1";
constexpr char kSep = '\t';

// Splits Line at tabs into at most Max fields; false when there are more.
bool SplitFields(std::string_view Line, std::vector<std::string_view>& Fields, std::size_t Max) {
  Fields.clear();
  for (;;) {
    // Tested before each field is added: with Max 5, a sixth field gives false and leaves the
    // first five in Fields. An empty field between two tabs counts as one.
    if (Fields.size() == Max) return false;
    const std::size_t Tab = Line.find(kSep);
    Fields.push_back(Line.substr(0, Tab));
    if (Tab == std::string_view::npos) return true;
    Line.remove_prefix(Tab + 1);
  }
}

// Whether T is the type character of an area's base spec (the upper-case
// letter of a kind FastEcho stores areas in).
bool IsAreaBaseType(char T) {
  const tBaseKind* Kind = KindOfType(T);
  return Kind != nullptr && Kind->Letter == T && Kind->StorageCode != kNoStorageCode;
}

// Tabs and line feeds need no test here, as the splitting has used them up. The length 2 is given
// because the NUL would otherwise end the literal.
bool FieldFits(std::string_view F) {
  return !F.empty() && F.size() <= kShortStringMax && F.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

}  // namespace

bool JournalFieldOk(std::string_view Field) {
  if (Field.empty() || Field.size() > kShortStringMax) return false;
  for (char C : Field) {
    if (C == kSep || C == '\r' || C == '\n' || C == '\0') return false;
  }
  return true;
}

std::string EncodeJournal(const tRunJournal& Journal) {
  std::string Out(kFirstLine);
  Out += '\n';
  for (const tJournalMove& M : Journal.Moves) {
    Out += "move\t";
    Out += M.Tag.view();
    Out += kSep;
    Out += M.Type;
    Out += kSep;
    Out += M.OldPath.view();
    Out += kSep;
    Out += M.NewPath.view();
    Out += '\n';
  }
  // Cancel lines follow all the moves because the decoder accepts an index only below the number
  // of moves read so far. CancelPlannedMove relies on the same rule when it appends to the file.
  std::size_t Index = 0;
  for (const tJournalMove& M : Journal.Moves) {
    if (M.Cancelled) Out += JournalCancelLine(Index);
    ++Index;
  }
  for (const tShortString& Spec : Journal.Erases) {
    Out += "erase\t";
    Out += Spec.view();
    Out += '\n';
  }
  return Out;
}

std::string JournalCancelLine(std::size_t Index) { return "cancel\t" + std::to_string(Index) + "\n"; }

tRunJournal DecodeJournal(std::string_view Bytes, std::vector<int>* BadLines) {
  tRunJournal J;
  std::vector<std::string_view> F;
  int Number = 0;
  bool First = true;
  while (!Bytes.empty()) {
    const std::size_t End = Bytes.find('\n');
    std::string_view Line = Bytes.substr(0, End);
    Bytes.remove_prefix(End == std::string_view::npos ? Bytes.size() : End + 1);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    ++Number;
    if (First) {
      First = false;
      if (Line != kFirstLine) {
        if (BadLines) BadLines->push_back(1);
        return {};
      }
      continue;
    }
    if (Line.empty()) continue;
    bool Ok = SplitFields(Line, F, 5);
    if (Ok && F[0] == "move" && F.size() == 5 && FieldFits(F[1]) && F[2].size() == 1 &&
        IsAreaBaseType(F[2][0]) && FieldFits(F[3]) && FieldFits(F[4])) {
      tJournalMove M;
      M.Tag = F[1];
      M.Type = F[2][0];
      M.OldPath = F[3];
      M.NewPath = F[4];
      J.Moves.push_back(M);
    } else if (Ok && F[0] == "cancel" && F.size() == 2 && !F[1].empty() && F[1].size() <= 9 &&
               F[1].find_first_not_of("0123456789") == std::string_view::npos &&
               std::stoul(std::string(F[1])) < J.Moves.size()) {
      // The condition allows at most nine digits, so stoul neither throws nor overflows. After two
      // moves, index 1 is taken and index 2 is a bad line.
      J.Moves[std::stoul(std::string(F[1]))].Cancelled = true;
    } else if (Ok && F[0] == "erase" && F.size() == 2 && FieldFits(F[1]) && F[1].size() >= 2 &&
               IsAreaBaseType(F[1][0])) {
      J.Erases.emplace_back(F[1]);
    } else if (BadLines) {
      BadLines->push_back(Number);
    }
  }
  // First is still set only when the text was empty.
  if (First && BadLines) BadLines->push_back(1);
  return J;
}

}  // namespace torv
