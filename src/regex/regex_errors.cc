// The process-wide last-error text of the regular-expression engine. It lives in
// a fixed buffer, so it holds no heap memory that the leak check would count.
#include "regex/regex_errors.h"

#include <cstring>

namespace torv {

namespace {
char LastErrorText[kShortStringMax + 1] = {};
}  // namespace

tShortString RegLastError() { return tShortString(LastErrorText); }

void SetRegLastError(const char* Message) {
  if (Message == nullptr) Message = "";
  std::size_t N = std::strlen(Message);
  if (N > kShortStringMax) N = kShortStringMax;
  std::memcpy(LastErrorText, Message, N);
  LastErrorText[N] = '\0';
}

}  // namespace torv
