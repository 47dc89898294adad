// tRegExp: one compiled pattern with its matcher state. Construct it with a
// pattern, execute it on texts, then substitute templates from the last match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/regex_match.h"
#include "regex/regex_program.h"
#include "util/short_string.h"

namespace torv {

class tRegExp {
 public:
  // Compiles Pattern (NUL-terminated). On failure there is no program,
  // LastError() says why and every execution fails at once.
  explicit tRegExp(const char* Pattern);
  ~tRegExp();
  tRegExp(const tRegExp&) = delete;
  tRegExp& operator=(const tRegExp&) = delete;

  bool Compiled() const { return !Program.Nodes.empty(); }
  int Groups() const { return Program.Groups; }

  // Searches a NUL-terminated text; the spans of a match point into Text, so
  // Text must outlive any Substitute or Span call that uses them.
  tRegResult Execute(const char* Text, bool CaseSensitive);
  // Searches a short string (cut at 255 and at a NUL byte), copied into the
  // object so that the spans stay valid.
  tRegResult Execute(std::string_view Text, bool CaseSensitive);

  // Expands Template with the spans of the last successful execution into Out
  // (OutSize bytes, always NUL-terminated). True on failure.
  [[nodiscard]] bool Substitute(const char* Template, char* Out, std::size_t OutSize);

  // The span of slot N (0 = whole match, n = group n) of the last successful
  // execution; false when there is none or the group took no part.
  bool Span(int N, const char*& Begin, const char*& End) const;

  // The work of the last execution, in the steps of the matcher's budget
  // (kRegStepLimit); a search that gave up may have spent less.
  std::uint64_t LastSteps() const { return State.Steps; }

  // The message of this object's latest failure, or null.
  const char* LastError() const { return Error; }
  // Records a failure of this matcher, or of an operation made with it: its
  // own last error and the process-wide one (RegLastError), which is set
  // nowhere else.
  void Fail(const char* Message);

 private:

  tRegProgram Program;
  tRegMatchState State;
  bool HaveMatch = false;
  const char* Error = nullptr;
  char TextCopy[kShortStringMax + 1] = {};
};

}  // namespace torv
