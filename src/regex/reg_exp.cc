// tRegExp: compile on construction, execute, substitute.
#include "regex/reg_exp.h"

#include <cstring>

#include "regex/regex_compile.h"
#include "regex/regex_errors.h"
#include "regex/regex_subst.h"

namespace torv {

// Ties one compiled program to the state of its searches. Construction compiles the pattern,
// Execute has the matcher fill State with span pointers and sets HaveMatch on a match, and
// Substitute and Span read those spans, so they need a match first. Failures go through Fail.
tRegExp::tRegExp(const char* Pattern) {
  const char* Message = nullptr;
  if (CompileRegProgram(Pattern, Program, Message)) Fail(Message);
}

tRegExp::~tRegExp() = default;

// Keeps only the pointer, so Message must outlive its use through LastError().
void tRegExp::Fail(const char* Message) {
  Error = Message;
  SetRegLastError(Message);
}

tRegResult tRegExp::Execute(const char* Text, bool CaseSensitive) {
  const char* Message = nullptr;
  tRegResult R = MatchRegProgram(Program, Text, CaseSensitive, State, Message);
  if (Message != nullptr) Fail(Message);
  if (R == rrMatch) HaveMatch = true;
  return R;
}

tRegResult tRegExp::Execute(std::string_view Text, bool CaseSensitive) {
  // A 300-byte text is searched as its first 255 bytes, which leaves TextCopy room for a NUL.
  const std::size_t N = Text.size() < kShortStringMax ? Text.size() : kShortStringMax;
  HaveMatch = false;  // the spans of an earlier match pointed into the old copy
  // The text is copied (and cut at a NUL byte) only when a walk needs it.
  const char* Message = nullptr;
  tRegResult R = MatchRegText(Program, Text.data(), N, TextCopy, CaseSensitive, State, Message);
  if (Message != nullptr) Fail(Message);
  if (R == rrMatch) HaveMatch = true;
  return R;
}

bool tRegExp::Substitute(const char* Template, char* Out, std::size_t OutSize) {
  if (!Compiled() || !HaveMatch) {
    Fail(kRegErrNullSubst);
    // A failed call still leaves an empty string in Out, provided it has room for the NUL.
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
  // A slot in range can still hold null; Begin and End have been overwritten even when this
  // returns false.
  return Begin != nullptr && End != nullptr;
}

}  // namespace torv
