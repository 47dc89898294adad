// The macro table's lists: defining, removing and finding text macros and
// function handlers, and the entry points of expansion.
#include "template/macro_table.h"

#include <utility>

#include "template/macro_functions.h"
#include "util/strings.h"

namespace torv {

tMacroTable::tMacroTable(tEmpty) {
  Macros.reserve(16);
  FunctionList.reserve(16);
}

tMacroTable::tMacroTable(tEnv& Env) : tMacroTable(tEmpty{}) {
  Environment = &Env;
  RegisterMacroFunctions(*this);
  DefineClockMacros(Env, *this);
}

// Linear search on the upper-cased name, so names differing only in case are the same macro,
// whatever their Exact setting. Gives -1 when there is none.
long tMacroTable::IndexOf(std::string_view Name) const {
  tShortString Key = UpStr(Name);
  for (std::size_t I = 0; I < Macros.size(); ++I) {
    if (Macros[I].Key == Key) return static_cast<long>(I);
  }
  return -1;
}

// The pointer leads into the vector, so a later Define or Undefine can leave it dangling.
const tTextMacro* tMacroTable::FindMacro(std::string_view Name) const {
  long I = IndexOf(Name);
  return I < 0 ? nullptr : &Macros[static_cast<std::size_t>(I)];
}

void tMacroTable::Define(std::string_view Name, std::string_view Value, bool Exact,
                         tMacroValueKind Kind) {
  std::string Mask;
  // Sized by the value as a short string, since that is the form in which it is stored, not by the
  // longer text passed in.
  if (Kind == mvkData) Mask.assign(tShortString(Value).size(), kFlagData);
  DefineMarked(Name, Value, Exact, Mask);
}

void tMacroTable::DefineMarked(std::string_view Name, std::string_view Value, bool Exact,
                               std::string_view Mask) {
  tTextMacro M;
  M.Name = Name;
  M.Value = Value;
  M.Exact = Exact;
  M.Key = UpStr(M.Name);
  bool AnyData = false;
  for (std::size_t I = 0; I < M.Value.size() && I < Mask.size(); ++I) AnyData = AnyData || Mask[I] != 0;
  if (AnyData) {
    // Brings the mask to the length of the value and each mark to kFlagData: four characters with
    // the marks 5, 0 are stored as 1, 0, 0, 0.
    M.DataMask.assign(M.Value.size(), 0);
    for (std::size_t I = 0; I < M.Value.size() && I < Mask.size(); ++I) {
      if (Mask[I] != 0) M.DataMask[I] = kFlagData;
    }
  }
  long I = IndexOf(Name);
  if (I < 0) {
    if (Macros.size() == Macros.capacity()) Macros.reserve(Macros.size() + 16);
    Macros.push_back(std::move(M));
  } else {
    // Replaces the whole entry, so marks of the old value do not linger on the new one.
    Macros[static_cast<std::size_t>(I)] = std::move(M);
  }
}

void tMacroTable::Undefine(std::string_view Name) {
  long I = IndexOf(Name);
  if (I >= 0) Macros.erase(Macros.begin() + I);
}

void tMacroTable::AddFunction(std::string_view Name, tMacroHandler Handler) {
  tShortString Key = UpStr(Name);
  for (tMacroFunction& F : FunctionList) {
    if (F.Key == Key) {
      // Only the handler changes; the entry keeps its place and the spelling of its first
      // registration.
      F.Handler = std::move(Handler);
      return;
    }
  }
  if (FunctionList.size() == FunctionList.capacity()) FunctionList.reserve(FunctionList.size() + 16);
  FunctionList.push_back(tMacroFunction{tShortString(Name), Key, std::move(Handler)});
}

void tMacroTable::Expand(std::string& Text) {
  // Cut before Flags is made, so that both start with the same length, one flag per byte.
  if (Text.size() > kLongTextMax) Text.resize(kLongTextMax);
  if (Text.empty()) return;
  // All zero: the caller's own text counts as template text, not as data.
  std::string Flags(Text.size(), 0);
  ExpandMarked(Text, Flags);
}

void tMacroTable::ExpandString(tShortString& S) {
  if (S.empty()) return;
  // Works on a long copy, so intermediate text may exceed 255 characters; the cut comes only when
  // the result is assigned back.
  std::string Text(S.view());
  Expand(Text);
  S = Text;
}

void tMacroTable::ExpandMarked(std::string& Text, std::string& Flags) {
  // Macros go first, so that calls see their arguments with the values already filled in. Flags
  // carries the data marks from this pass to the next.
  SubstituteText(Text, Flags);
  if (FunctionsEnabled) ExpandCalls(Text, Flags);
}

}  // namespace torv
