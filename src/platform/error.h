// tError: why an operation failed, for the callers that want more than its
// true-on-failure result. The operation fills it through an optional pointer,
// so the reason travels with the result and not in errno, which any later
// call may change.
#pragma once

#include <string_view>

namespace torv {

struct tError {
  // The code of a refusal that no system call reported: a source that is not
  // there, two names of one file, a folder that cannot be made for the target.
  static constexpr int kRefused = -1;

  int Code = 0;           // the errno code of the failed step, kRefused, or 0 while nothing failed
  std::string_view What;  // the step that failed, a fixed text ("rename", "open the source")
};

// Records a failure in *Error when the caller asked for one, and returns true,
// so that a failing step reads `return Fail(Error, Code, "rename");`.
inline bool Fail(tError* Error, int Code, std::string_view What) {
  if (Error != nullptr) {
    Error->Code = Code;
    Error->What = What;
  }
  return true;
}

}  // namespace torv
