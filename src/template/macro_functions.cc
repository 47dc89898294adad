// The standard function macros and the clock macros. Functions with several
// inputs split their argument into fields at '|' (empty fields do not count);
// numbers in fields are read with StrToInt, so bad numbers count as 0.
#include "template/macro_functions.h"

#include <cstdint>
#include <string_view>

#include "template/macro_table.h"
#include "template/random_line.h"
#include "util/dates.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// Handlers that compute replacement text for calls in a template, plus the routine that puts the
// current date and time into the macro table. A handler receives the call's argument in A and
// leaves the result there; ExpandCalls then writes A over the whole call. Inner calls are expanded
// first, so their results are already part of the argument. The handlers keep no state between
// calls; AddMacFn and RemMacFn act through the table they are given and leave A empty.
const tCharSet& FieldDelims() {
  static const tCharSet D("|");
  return D;
}

// Because empty fields are skipped, later fields move up: "left||5|x" gives '5' as the fill and
// "x" as the width, not an empty fill.
tShortString Field(int N, std::string_view Arg) { return ExtractWord(N, Arg, FieldDelims()); }

// A missing fill or separator falls back to a blank.
char FirstChar(std::string_view S) { return S.empty() ? ' ' : S[0]; }

// @Pad{mode|fill|width|text}
void PadFn(tMacroTable&, tShortString& A) {
  const tShortString Mode = UpStr(Field(1, A));
  const char Fill = FirstChar(Field(2, A));
  std::int32_t W = StrToInt(Field(3, A));
  const tShortString Text = Field(4, A);
  if (W > 255) W = 255;  // the fill operations take the width as one byte
  const std::size_t Len = Text.size();
  const bool Named = Mode == "LEFT" || Mode == "RIGHT" || Mode == "CENTER";
  // Must come before the cast to size_t, which would turn a negative width into a huge one. A
  // named mode then gives an empty text, any other mode the text unchanged.
  if (W < 0) {
    A = Named ? tShortString() : Text;
    return;
  }
  const std::size_t Width = static_cast<std::size_t>(W);
  const auto W8 = static_cast<std::uint8_t>(W);
  if (Mode == "LEFT") {
    // Too long a text keeps its last Width characters here; RIGHT keeps its first ones.
    A = Len > Width ? tShortString(Text.view().substr(Len - Width)) : PadLeft(Text, Fill, W8);
  } else if (Mode == "RIGHT") {
    A = Len > Width ? tShortString(Text.view().substr(0, Width)) : PadRight(Text, Fill, W8);
  } else if (Mode == "CENTER" && Len > Width) {
    // Len exceeds Width here, so the start cannot drop below 0. With Len 10 and Width 4 it is 7 /
    // 2 - 1 = 2: two characters go in front and four behind.
    A = Text.view().substr((Len - Width + 1) / 2 - 1, Width);
  } else {
    A = PadCenter(Text, Fill, W8);  // a longer text comes back whole
  }
}

// @Num{separator|digits}
void NumFn(tMacroTable&, tShortString& A) {
  const char Sep = FirstChar(Field(1, A));
  const tShortString Digits = Field(2, A);
  // One character that is not a digit, a sign included, returns the field ungrouped.
  for (char C : Digits) {
    if (C < '0' || C > '9') {
      A = Digits;
      return;
    }
  }
  tShortString R;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    // Counts the digits still to come, so groups align at the right: 1234567 gets a separator
    // before indexes 1 and 4, as in 1,234,567.
    if (I > 0 && (Digits.size() - I) % 3 == 0) R += Sep;
    R += Digits[I];
  }
  A = R;
}

// @Size{width|bytes}: divide by 1024 until the text is about as wide as asked.
void SizeFn(tMacroTable&, tShortString& A) {
  static constexpr std::string_view kUnits[] = {"b", "Kb", "Mb", "Gb"};
  const std::int32_t W = StrToInt(Field(1, A));
  std::int32_t V = StrToInt(Field(2, A));
  tShortString R;
  for (int Unit = 1; Unit <= 3; ++Unit) {
    V /= 1024;
    R = IntToStr(V) + kUnits[Unit];
    // For width 4 and 5000000 bytes, "4882Kb" is 2 too wide, so the loop goes on and stops at
    // "4Mb", 1 short. The 64-bit difference cannot overflow for an extreme width.
    const std::int64_t Diff = static_cast<std::int64_t>(R.size()) - W;
    if ((Diff >= -1 && Diff <= 1) || V == 0) break;
  }
  A = R;
}

// @FromDec{value|base}: a negative value is written as the unsigned number of its bits.
void FromDecFn(tMacroTable&, tShortString& A) {
  const std::int32_t V = StrToInt(Field(1, A));
  A = ToBase(static_cast<std::uint32_t>(V), StrToInt(Field(2, A)));
}

// @ToDec{digits|base}
void ToDecFn(tMacroTable&, tShortString& A) { A = IntToStr(FromBase(Field(1, A), StrToInt(Field(2, A)))); }

void UpStrFn(tMacroTable&, tShortString& A) { A = UpStr(A); }
void LoStrFn(tMacroTable&, tShortString& A) { A = LoStr(A); }
void RandomFn(tMacroTable& T, tShortString& A) { A = RandomLine(T.Env(), A); }

// @AddMac{name|value|exact}: the value keeps the data marks of its bytes.
void AddMacFn(tMacroTable& T, tShortString& A) {
  const tShortString Name = Field(1, A);
  const tShortString Value = Field(2, A);
  const bool Exact = UpStr(Field(3, A)) == "YES";
  std::string_view Mask;
  // WordPosition counts from 1 and the marks from 0. In "@x|abc" the value is at position 4, so
  // its marks start at offset 3. Without them, data stored in a macro would later pass for
  // template text.
  const int Pos = WordPosition(2, A, FieldDelims());
  const std::string_view Marks = T.ArgumentMarks();
  if (Pos > 0 && static_cast<std::size_t>(Pos - 1) < Marks.size()) Mask = Marks.substr(Pos - 1, Value.size());
  T.DefineMarked(Name, Value, Exact, Mask);
  A.clear();
}

// @RemMac{name}
void RemMacFn(tMacroTable& T, tShortString& A) {
  T.Undefine(A);
  A.clear();
}

// @Trim{mode|text|characters}
void TrimFn(tMacroTable&, tShortString& A) {
  const tShortString Mode = UpStr(Field(1, A));
  const tShortString Text = Field(2, A);
  const tShortString Chars = Field(3, A);
  // With no characters given, the text comes back untrimmed.
  if (Chars.empty()) {
    A = Text;
    return;
  }
  const tCharSet Set(Chars);
  if (Mode == "START") {
    A = TrimLead(Text, Set);
  } else if (Mode == "END") {
    A = TrimTrail(Text, Set);
  } else {
    A = Trim(Text, Set);
  }
}

void JustFileNameFn(tMacroTable&, tShortString& A) { A = JustFileName(A); }
void JustPathNameFn(tMacroTable&, tShortString& A) { A = JustPathName(A); }
void JustExtensionFn(tMacroTable&, tShortString& A) { A = JustExtension(A); }

}  // namespace

void RegisterMacroFunctions(tMacroTable& Table) {
  static constexpr struct {
    std::string_view Name;
    void (*Handler)(tMacroTable&, tShortString&);
  } kFunctions[] = {
      {"@Pad", PadFn},
      {"@Num", NumFn},
      {"@Size", SizeFn},
      {"@FromDec", FromDecFn},
      {"@ToDec", ToDecFn},
      {"@UpStr", UpStrFn},
      {"@LoStr", LoStrFn},
      {"@Random", RandomFn},
      {"@AddMac", AddMacFn},
      {"@RemMac", RemMacFn},
      {"@Trim", TrimFn},
      {"@JustFileName", JustFileNameFn},
      {"@JustPathName", JustPathNameFn},
      {"@JustExtension", JustExtensionFn},
  };
  // Names go in without the '{', which ExpandCalls expects right after the key.
  for (const auto& F : kFunctions) Table.AddFunction(F.Name, F.Handler);
}

void DefineClockMacros(tEnv& Env, tMacroTable& Table) {
  tDateTime Now;
  // The clock is read once, so the values agree with each other; they stay as they are until
  // defined again.
  GetNow(Env, Now);
  Table.Define("@cSec", IntToStr(Now.Sec), false);
  Table.Define("@cMin", IntToStr(Now.Min), false);
  Table.Define("@cHour", IntToStr(Now.Hour), false);
  Table.Define("@cDay", IntToStr(Now.Day), false);
  Table.Define("@cMonth", IntToStr(Now.Month), false);
  Table.Define("@cYear", IntToStr(Now.Year), false);
  Table.Define("@cTextMonth", MonthName(Now.Month), false);
  Table.Define("@cDateStr", DateStr(Now), false);
  Table.Define("@cTimeStr", TimeStr(Now), false);
  // Reading a template splits it at CR and LF, so these two macros let a single line produce them.
  Table.Define("@SymbCR", "\r", false);
  Table.Define("@SymbLF", "\n", false);
}

}  // namespace torv
