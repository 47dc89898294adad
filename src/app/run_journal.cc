// The run journal's text form: tab-separated fields, one record a line, each
// line with its own check.
#include "app/run_journal.h"

#include <array>

#include "msgbase/base_kinds.h"
#include "util/short_string.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::string_view kFirstLineV1 = "torv run journal 1";
constexpr std::string_view kFirstLine = "torv run journal 2";
constexpr char kSep = '\t';
constexpr std::size_t kCrcDigits = 8;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> T{};
  for (std::uint32_t I = 0; I < 256; ++I) {
    std::uint32_t C = I;
    for (int K = 0; K < 8; ++K) C = (C & 1) != 0 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    T[I] = C;
  }
  return T;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::string CrcText(std::string_view Text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint32_t Crc = JournalCrc(Text);
  std::string Out(kCrcDigits, '0');
  for (std::size_t I = 0; I < kCrcDigits; ++I) Out[I] = kHex[(Crc >> (28 - 4 * I)) & 0xF];
  return Out;
}

// Text, a tab, its check and a line feed.
std::string Checked(std::string_view Text) {
  std::string Line(Text);
  Line += kSep;
  Line += CrcText(Text);
  Line += '\n';
  return Line;
}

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
// letter of a kind an echo area's base can be).
bool IsAreaBaseType(char T) {
  const tBaseKind* Kind = KindOfType(T);
  return Kind != nullptr && Kind->Letter == T && Kind->AreaBase;
}

// Tabs and line feeds need no test here, as the splitting has used them up. The length 2 is given
// because the NUL would otherwise end the literal.
bool FieldFits(std::string_view F) {
  return !F.empty() && F.size() <= kShortStringMax && F.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

bool IsNumber(std::string_view F) {
  return !F.empty() && F.size() <= 9 && F.find_first_not_of("0123456789") == std::string_view::npos;
}

// One record of either release, its fields without the check; false when it
// is not understood.
bool TakeRecord(std::vector<std::string_view>& F, int Version, int Line, tRunJournal& J) {
  const std::size_t Erase = Version == 1 ? 2 : 3;  // fields of an erase record
  if (F[0] == "move" && F.size() == 5 && FieldFits(F[1]) && F[2].size() == 1 && IsAreaBaseType(F[2][0]) &&
      FieldFits(F[3]) && FieldFits(F[4])) {
    tJournalMove M;
    M.Tag = F[1];
    M.Type = F[2][0];
    M.OldPath = F[3];
    M.NewPath = F[4];
    M.Line = Line;
    J.Moves.push_back(M);
    return true;
  }
  if (F[0] == "side" && F.size() == 3 && !J.Moves.empty() && FieldFits(F[1]) && FieldFits(F[2]) &&
      J.Moves.back().Sides.size() < 16) {
    J.Moves.back().Sides.push_back({tShortString(F[1]), tShortString(F[2])});
    return true;
  }
  if (F[0] == "cancel" && F.size() == 2 && IsNumber(F[1]) && std::stoul(std::string(F[1])) < J.Moves.size()) {
    J.Moves[std::stoul(std::string(F[1]))].Cancelled = true;
    return true;
  }
  if (F[0] == "erase" && F.size() == Erase && (Version == 1 || FieldFits(F[1]))) {
    const std::string_view Spec = F[Erase - 1];
    if (!FieldFits(Spec) || Spec.size() < 2 || !IsAreaBaseType(Spec[0])) return false;
    J.Erases.push_back({Version == 1 ? tShortString() : tShortString(F[1]), tShortString(Spec), Line});
    return true;
  }
  return false;
}

}  // namespace

bool operator==(const tJournalErase& A, const tJournalErase& B) { return A.Tag == B.Tag && A.Spec == B.Spec; }

std::uint32_t JournalCrc(std::string_view Bytes) {
  std::uint32_t C = 0xFFFFFFFFu;
  for (char Ch : Bytes) C = kCrcTable[(C ^ static_cast<unsigned char>(Ch)) & 0xFF] ^ (C >> 8);
  return C ^ 0xFFFFFFFFu;
}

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
  std::size_t Records = 0;
  // A move left out takes no number: the cancel marks count the moves written.
  std::vector<std::size_t> Cancels;
  std::size_t Written = 0;
  for (const tJournalMove& M : Journal.Moves) {
    if (!JournalFieldOk(M.Tag) || !JournalFieldOk(M.OldPath) || !JournalFieldOk(M.NewPath)) continue;
    Out += Checked("move\t" + M.Tag.str() + kSep + M.Type + kSep + M.OldPath.str() + kSep + M.NewPath.str());
    if (M.Cancelled) Cancels.push_back(Written);
    ++Written;
    ++Records;
    for (const tSideMove& S : M.Sides) {
      if (!JournalFieldOk(S.From) || !JournalFieldOk(S.To)) continue;
      Out += Checked("side\t" + S.From.str() + kSep + S.To.str());
      ++Records;
    }
  }
  for (std::size_t Index : Cancels) {
    Out += JournalCancelLine(Index);
    ++Records;
  }
  for (const tJournalErase& E : Journal.Erases) {
    if (!JournalFieldOk(E.Tag) || !JournalFieldOk(E.Spec)) continue;
    Out += Checked("erase\t" + E.Tag.str() + kSep + E.Spec.str());
    ++Records;
  }
  Out += Checked("end\t" + std::to_string(Records));
  return Out;
}

std::string JournalCancelLine(std::size_t Index) { return Checked("cancel\t" + std::to_string(Index)); }

tRunJournal DecodeJournal(std::string_view Bytes, std::vector<int>* BadLines) {
  tRunJournal J;
  const auto Bad = [BadLines](int Number) {
    if (BadLines) BadLines->push_back(Number);
  };
  std::vector<std::string_view> F;
  int Number = 0;
  std::size_t Records = 0;  // lines between the first one and the end line
  bool Ended = false;
  while (!Bytes.empty()) {
    const std::size_t End = Bytes.find('\n');
    const bool Whole = End != std::string_view::npos;
    std::string_view Line = Bytes.substr(0, End);
    Bytes.remove_prefix(Whole ? End + 1 : Bytes.size());
    ++Number;
    if (Number == 1) {
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
      if (Line == kFirstLine) {
        J.Version = kJournalVersion;
      } else if (Line == kFirstLineV1) {
        J.Version = 1;
      } else {
        Bad(1);
        return tRunJournal{0, {}, {}, false};
      }
      continue;
    }
    if (J.Version == 1) {
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
      if (Line.empty()) continue;
      if (!SplitFields(Line, F, 5) || !TakeRecord(F, 1, Number, J)) Bad(Number);
      continue;
    }
    // This release: every line ends with its check, and nothing is forgiven.
    if (Ended && !Whole) continue;  // a cancel mark cut short
    if (!Ended) ++Records;
    const std::size_t Tab = Line.rfind(kSep);
    if (Tab == std::string_view::npos || Line.substr(Tab + 1) != CrcText(Line.substr(0, Tab)) ||
        !SplitFields(Line.substr(0, Tab), F, 5)) {
      Bad(Number);
      continue;
    }
    if (F[0] == "end" && F.size() == 2 && !Ended) {
      Ended = true;
      if (F[1] != std::to_string(Records - 1)) Bad(Number);  // lines are missing or were added
      continue;
    }
    if ((Ended && F[0] != "cancel") || !TakeRecord(F, kJournalVersion, Number, J)) Bad(Number);
  }
  if (Number == 0) {
    Bad(1);
    return tRunJournal{0, {}, {}, false};
  }
  J.CutShort = J.Version == kJournalVersion && !Ended;
  return J;
}

}  // namespace torv
