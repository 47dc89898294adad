// tUndoLog: what undoes each step of a change a base makes to its files in
// place, so that a change that fails part-way is taken back whole and the
// files read exactly as before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "util/short_string.h"

namespace torv {

class tUndoLog {
 public:
  // Forgets every step kept so far and the failure: a new change begins.
  void Clear();

  // Keeps what undoes a step that is about to change F: writing Old back at
  // Offset, then, when CutTo is not negative, cutting the file to CutTo bytes.
  // Keep a step before making it: a write that fails may have changed part of
  // its bytes.
  void Keep(tFile& F, std::uint64_t Offset, std::string_view Old, std::int64_t CutTo = -1);
  // Writes Len bytes of Data at Offset of F, having kept the bytes there first
  // (read, or Old when the caller holds them; the range then lies within the
  // file). Size is the file's size when the caller knows it (-1: asked); a
  // write past the end is undone by cutting the file back to that size.
  [[nodiscard]] bool Write(tFile& F, std::uint64_t Offset, const void* Data, std::size_t Len,
                           const void* Old = nullptr, std::int64_t Size = -1);
  // Writes Data at the end of F, which is Size bytes long; undone by the cut.
  [[nodiscard]] bool Append(tFile& F, std::uint64_t Size, const void* Data, std::size_t Len);

  // Records that a step on F failed (Step: "read", "write", "cut") and returns
  // true, so that a failing step reads `return Log.Failed(F, "write");`.
  bool Failed(const tFile& F, std::string_view Step);
  // Why the change failed: the step, the file's extension and the system's
  // reason ("writing .sqi failed: Input/output error"); empty when no step
  // recorded a failure.
  const tShortString& Reason() const { return Why; }

  // Puts back what every kept step changed, the last step first, and forgets
  // them. True when some step could not be put back: the files may then hold
  // bytes of both states.
  [[nodiscard]] bool Undo();

 private:
  struct tStep {
    tFile* File;
    std::uint64_t Offset;
    std::string Old;
    std::int64_t CutTo;
  };
  std::vector<tStep> Steps;
  tShortString Why;
};

}  // namespace torv
