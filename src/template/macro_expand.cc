// Expansion of a text: every text macro in definition order, one pass each,
// then function calls from the rightmost one leftwards. Each byte carries flags
// (data, escaped call) that follow it through every deletion and insertion.
#include <algorithm>
#include <cstring>

#include "template/macro_table.h"
#include "util/strings.h"

namespace torv {

namespace {

// UpCaseChar as a table: the shadow copies are made for every line.
struct tUpperTable {
  unsigned char Map[256];
  tUpperTable() {
    for (int C = 0; C < 256; ++C) Map[C] = UpCaseChar(static_cast<unsigned char>(C));
  }
};

void UpperInto(std::string& Dst, const std::string& Src) {
  static const tUpperTable Table;
  Dst.resize(Src.size());
  for (std::size_t I = 0; I < Src.size(); ++I) {
    Dst[I] = static_cast<char>(Table.Map[static_cast<unsigned char>(Src[I])]);
  }
}

bool AnyFlag(const std::string& Flags, std::size_t From, std::size_t To, char Flag) {
  for (std::size_t I = From; I < To; ++I) {
    if (Flags[I] & Flag) return true;
  }
  return false;
}

// The text ExpandCalls works on: the text, its flags and its upper-case
// shadow, which every edit changes in lock-step. A call's result goes into
// the shadow as it is (see ExpandCalls).
class tCallText {
 public:
  tCallText(std::string& Text, std::string& Flags) : Text(Text), Flags(Flags) { UpperInto(Shadow, Text); }

  const std::string& Str() const { return Text; }
  const std::string& Upper() const { return Shadow; }
  const std::string& FlagStr() const { return Flags; }
  std::size_t Size() const { return Text.size(); }

  void Erase(std::size_t At) {
    Text.erase(At, 1);
    Shadow.erase(At, 1);
    Flags.erase(At, 1);
  }
  void AddFlag(std::size_t At, char Flag) { Flags[At] |= Flag; }
  // Replaces Len bytes at At by Value, every byte flagged Flag; the text is
  // then cut at Max bytes.
  void Replace(std::size_t At, std::size_t Len, std::string_view Value, char Flag, std::size_t Max) {
    Text.replace(At, Len, Value);
    Shadow.replace(At, Len, Value);
    Flags.replace(At, Len, Value.size(), Flag);
    if (Text.size() > Max) {
      Text.resize(Max);
      Shadow.resize(Max);
      Flags.resize(Max);
    }
  }

 private:
  std::string& Text;
  std::string& Flags;
  std::string Shadow;
};

}  // namespace

// One pass per macro. The text is rebuilt into Out while it is searched, so a
// pass costs one copy of the text however many occurrences it replaces; the
// search goes on after an inserted value, which this macro never sees again.
void tMacroTable::SubstituteText(std::string& Text, std::string& Flags) {
  std::string Upper;
  bool UpperValid = false;
  std::string Out;
  std::string OutFlags;
  for (const tTextMacro& M : Macros) {
    const std::string_view Key = M.Key;
    if (Key.empty() || Text.size() < Key.size()) continue;
    if (!M.Exact && !UpperValid) {
      UpperInto(Upper, Text);
      UpperValid = true;
    }
    const std::string_view Shadow = M.Exact ? std::string_view(Text) : std::string_view(Upper);
    std::size_t P = Shadow.find(Key);
    if (P == std::string_view::npos) continue;

    Out.clear();
    OutFlags.clear();
    Out.reserve(Text.size() + M.Value.size());
    OutFlags.reserve(Text.size() + M.Value.size());
    std::size_t Cur = 0;
    std::size_t LastSubst = std::string::npos;  // where this macro last inserted its value
    while (P != std::string_view::npos && Out.size() < kLongTextMax) {
      Out.append(Text, Cur, P - Cur);
      OutFlags.append(Flags, Cur, P - Cur);
      Cur = P;
      if (AnyFlag(Flags, P, P + Key.size(), kFlagData)) {
        // A name inside a data value is plain text.
        Out.push_back(Text[P]);
        OutFlags.push_back(Flags[P]);
        Cur = P + 1;
      } else if (!Out.empty() && Out.back() == '@' && !(OutFlags.back() & kFlagData) &&
                 Out.size() - 1 != LastSubst) {
        // "@@Name": the escape '@' goes, the name stays once, literally.
        Out.pop_back();
        OutFlags.pop_back();
        Out.append(Text, P, Key.size());
        OutFlags.append(Flags, P, Key.size());
        Cur = P + Key.size();
      } else {
        LastSubst = Out.size();
        Out.append(M.Value.view());
        if (M.DataMask.empty()) {
          OutFlags.append(M.Value.size(), 0);
        } else {
          OutFlags.append(M.DataMask);
        }
        Cur = P + Key.size();
      }
      P = Shadow.find(Key, Cur);
    }
    if (Out.size() < kLongTextMax) {
      Out.append(Text, Cur, std::string::npos);
      OutFlags.append(Flags, Cur, std::string::npos);
    }
    if (Out.size() > kLongTextMax) {
      Out.resize(kLongTextMax);
      OutFlags.resize(kLongTextMax);
    }
    Text.swap(Out);
    Flags.swap(OutFlags);
    UpperValid = false;
  }
}

// Calls are taken rightmost first, so an inner call is expanded before the call
// whose argument holds it. A result is inserted unconverted into the upper-case
// shadow, so only calls written in upper case are found inside results. After a
// call at S with a result of length R, nothing right of S + R can hold a new
// call, so the next search starts there instead of at the end of the text.
void tMacroTable::ExpandCalls(std::string& TextIn, std::string& FlagsIn) {
  if (FunctionList.empty() || TextIn.empty()) return;
  tCallText T(TextIn, FlagsIn);
  const std::string& Text = T.Str();
  const std::string& Shadow = T.Upper();
  const std::string& Flags = T.FlagStr();
  std::size_t Limit = Text.size();  // a call found next starts before Limit
  int Calls = 0;
  while (Calls < kMaxCallsPerText) {
    std::size_t MaxKey = 0;  // handlers may register functions, so look again each time
    for (const tMacroFunction& F : FunctionList) MaxKey = std::max(MaxKey, F.Key.size());
    // The occurrence of "NAME{" that starts furthest right, below Limit.
    std::size_t Best = std::string::npos;
    std::size_t BestFn = 0;
    std::size_t B = std::min(Text.size(), Limit + MaxKey);
    while (B > 1) {
      --B;
      if (Best != std::string::npos && B <= Best + 1) break;
      if (Shadow[B] != '{') continue;
      for (std::size_t F = 0; F < FunctionList.size(); ++F) {
        const std::string_view Key = FunctionList[F].Key;
        if (Key.empty() || Key.size() > B) continue;
        const std::size_t S = B - Key.size();
        if (S >= Limit || (Best != std::string::npos && S <= Best)) continue;
        if (std::memcmp(Shadow.data() + S, Key.data(), Key.size()) != 0) continue;
        if (Flags[S] & kFlagBlocked) continue;
        if (AnyFlag(Flags, S, B + 1, kFlagData)) continue;  // data never starts a call
        Best = S;
        BestFn = F;
      }
    }
    if (Best == std::string::npos) break;
    const std::size_t S = Best;

    if (S > 0 && Text[S - 1] == '@' && !(Flags[S - 1] & kFlagData)) {
      // "@@Name{": the name loses its own '@'; the '@' left in front is
      // marked so that this occurrence is never taken again.
      T.Erase(S);
      T.AddFlag(S - 1, kFlagBlocked);
      Limit = S;
      continue;
    }

    const std::size_t ArgStart = S + FunctionList[BestFn].Key.size() + 1;
    std::size_t Close = Text.find('}', ArgStart);
    const std::size_t ArgEnd = Close == std::string::npos ? Text.size() : Close;
    const std::size_t CallEnd = Close == std::string::npos ? Text.size() : Close + 1;
    const std::size_t ArgLen = std::min(ArgEnd - ArgStart, kShortStringMax);

    tShortString Arg(std::string_view(Text).substr(ArgStart, ArgLen));
    std::string ArgMarks = Flags.substr(ArgStart, ArgLen);
    for (char& M : ArgMarks) M &= kFlagData;
    const bool ArgIsData = AnyFlag(Flags, ArgStart, ArgStart + ArgLen, kFlagData);
    {
      // The handler may expand other texts with this table or change its lists.
      const tMacroHandler Handler = FunctionList[BestFn].Handler;
      const std::string_view SavedMarks = CurrentArgMarks;
      CurrentArgMarks = ArgMarks;
      if (Handler) Handler(*this, Arg);
      CurrentArgMarks = SavedMarks;
    }

    T.Replace(S, CallEnd - S, Arg.view(), ArgIsData ? kFlagData : 0, kLongTextMax);
    Limit = std::min(S + Arg.size(), Text.size());
    ++Calls;
  }
}

}  // namespace torv
