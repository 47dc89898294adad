// The text of a tError (platform/error.h) for a log line.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace torv {

// The reason for a log line: the step, and the system's text for its code
// ("rename: Input/output error"); the step alone for a refusal.
inline std::string ErrorText(const tError& E) {
  std::string Text(E.What.empty() ? std::string_view("failed") : E.What);
  if (E.Code > 0) Text += std::string(": ") + std::strerror(E.Code);
  return Text;
}

}  // namespace torv
