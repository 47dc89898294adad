// tReadAhead: one block of a file, refilled from the offset asked for; and
// the test whether a file still ends where a write left it.
#include "msgbase/read_ahead.h"

#include "platform/env.h"

namespace torv {

bool FileEndsAt(tFile& File, std::int64_t Len) {
  if (Len < 0 || File.Descriptor() < 0) return false;
  // One byte before Len and one after, in one read (tFile::Read would ask
  // again after the short read): only the first is there when the file ends
  // at Len. A regular file reads short only at its end.
  char Probe[2];
  const std::size_t Want = Len > 0 ? 2 : 1;
  const std::uint64_t At = static_cast<std::uint64_t>(Len > 0 ? Len - 1 : 0);
  std::size_t Got = 0;
  return !File.Env().ReadAt(File.Descriptor(), Probe, Want, At, &Got) && Got == Want - 1;
}

bool tReadAhead::Read(tFile& File, std::uint64_t Offset, std::size_t Len, std::string_view& Out) {
  if (Have > 0 && Offset >= Start && Offset - Start <= Have && Have - (Offset - Start) >= Len &&
      std::chrono::steady_clock::now() - Filled < kMaxAge) {
    Out = std::string_view(Block).substr(static_cast<std::size_t>(Offset - Start), Len);
    return false;
  }
  Drop();
  if (Len > BlockSize) {
    const std::int64_t Size = File.Size();
    if (Size < 0 || Offset > static_cast<std::uint64_t>(Size) || Len > static_cast<std::uint64_t>(Size) - Offset)
      return true;
  }
  const std::size_t Want = Len > BlockSize ? Len : BlockSize;
  Block.resize(Want);
  std::size_t Got = 0;
  if (File.Seek(Offset) || File.Read(Block.data(), Want, &Got) || Got < Len) {
    Drop();
    return true;
  }
  Start = Offset;
  Have = Got;
  Filled = std::chrono::steady_clock::now();
  Out = std::string_view(Block).substr(0, Len);
  return false;
}

bool tReadAhead::Holds(std::uint64_t Offset) const {
  return Have > 0 && Offset >= Start && Offset - Start < Have && std::chrono::steady_clock::now() - Filled < kMaxAge;
}

void tReadAhead::Drop() {
  Have = 0;
  // A block grown for one long message is not kept.
  if (Block.capacity() > 2 * BlockSize) std::string().swap(Block);
}

}  // namespace torv
