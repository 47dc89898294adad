// tByteLockHolder: the older name of tShareHolder holding a POSIX write lock on
// byte 0 of a file; kept until its last users move over.
#pragma once

#include <string>

#include "support/share_holder.h"

class tByteLockHolder : public tShareHolder {
 public:
  explicit tByteLockHolder(const std::string& Name) : tShareHolder(Name, 0, hwByteLock) {}
};
