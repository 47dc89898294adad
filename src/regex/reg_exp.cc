// tRegExp: compile on construction, execute, substitute.
#include "regex/reg_exp.h"

#include <cstring>

#include "regex/regex_compile.h"
#include "regex/regex_errors.h"
#include "regex/regex_subst.h"

namespace torv {

// Ties a compiled pattern to the state of its matches. The constructor fills Program, Execute has
// the matcher record span pointers in State, and Substitute and Span read those once HaveMatch is
// set; errors go through Fail.
tRegExp::tRegExp(const char* Pattern) {
  const char* Message = nullptr;
  if (CompileRegProgram(Pattern, Program, Message)) Fail(Message);
}

tRegExp::~tRegExp() = default;

void tRegExp::Fail(const char* Message) {
  Error = Message;
  SetRegLastError(Message);
}

tRegResult tRegExp::Execute(const char* Text, bool CaseSensitive) {
  const char* Message = nullptr;
  tRegResult R = MatchRegProgram(Program, Text, CaseSensitive, State, Message);
  if (Message != nullptr) Fail(Message);
  // A search that finds nothing leaves HaveMatch as it was; only the string_view overload clears
  // it beforehand.
  if (R == rrMatch) HaveMatch = true;
  return R;
}

tRegResult tRegExp::Execute(std::string_view Text, bool CaseSensitive) {
  // A 300-byte text gives N = 255, and TextCopy has one byte more for the NUL.
  std::size_t N = Text.size() < kShortStringMax ? Text.size() : kShortStringMax;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (N > 0) std::memcpy(TextCopy, Text.data(), N);
  TextCopy[N] = '\0';
  HaveMatch = false;  // the spans of an earlier match pointed into the old copy
  // TextCopy decays to const char*, so this picks the other overload and does not recurse.
  return Execute(TextCopy, CaseSensitive);
}

bool tRegExp::Substitute(const char* Template, char* Out, std::size_t OutSize) {
  if (!Compiled() || !HaveMatch) {
    Fail(kRegErrNullSubst);
    if (Out != nullptr && OutSize > 0) Out[0] = '\0';
    return true;
  }
  if (Program.Signature != kRegSignature) {
    Fail(kRegErrDamagedSubst);
    if (Out != nullptr && OutSize > 0) Out[0] = '\0';
    return true;
  }
  const char* Message = nullptr;
  if (ExpandRegTemplate(Template, State.Start.data(), State.End.data(), State.Start.size(), Out, OutSize, Message)) {
    Fail(Message);
    return true;
  }
  return false;
}

bool tRegExp::Span(int N, const char*& Begin, const char*& End) const {
  if (!HaveMatch || N < 0 || static_cast<std::size_t>(N) >= State.Start.size()) return false;
  Begin = State.Start[static_cast<std::size_t>(N)];
  End = State.End[static_cast<std::size_t>(N)];
  // An in-range group that took no part has null pointers.
  return Begin != nullptr && End != nullptr;
}

}  // namespace torv
