// @Random: an index entry or a counted line, chosen with the platform's random source.
#include "template/random_line.h"

#include <cstdint>

#include "platform/file.h"
#include "platform/random.h"
#include "util/paths.h"
#include "util/stream.h"

namespace {

constexpr std::size_t kIndexEntrySize = 4;

// The line at Offset, or false when the index cannot be used.
bool LineFromIndex(std::string_view FileName, tStream& Text, tShortString* Line) {
  tShortString IndexName = ForceExtension(FileName, "sdx");
  tFile Index;
  if (IndexName.empty() || Index.Open(IndexName, kAccessRead + kDenyNone)) return false;
  const std::int64_t IndexSize = Index.Size();
  if (IndexSize < static_cast<std::int64_t>(kIndexEntrySize)) return false;
  const std::uint64_t Entries = static_cast<std::uint64_t>(IndexSize) / kIndexEntrySize;
  const std::uint32_t K = RandomBelow(Entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(Entries));
  unsigned char B[kIndexEntrySize];
  if (Index.ReadAt(std::uint64_t{K} * kIndexEntrySize, B, sizeof B)) return false;
  const std::uint32_t Offset = std::uint32_t{B[0]} | std::uint32_t{B[1]} << 8 | std::uint32_t{B[2]} << 16 |
                               std::uint32_t{B[3]} << 24;
  Line->clear();
  const std::int64_t TextSize = Text.Size();
  if (TextSize < 0 || Offset >= static_cast<std::uint64_t>(TextSize)) return true;  // past the end: empty
  if (Text.Seek(Offset)) return true;
  (void)ReadLine(Text, *Line);
  return true;
}

}  // namespace

tShortString RandomLine(std::string_view FileName) {
  tStream Text;
  if (FileName.empty() || Text.Init(FileName, kStreamOpen + kAccessRead + kDenyNone, 4096)) {
    return "[" + tShortString(FileName) + "] is not found :-)";
  }
  tShortString Line;
  if (LineFromIndex(FileName, Text, &Line)) return Line;

  // No usable index: count the lines, then read up to the chosen one. A line
  // break at the very end does not start another line.
  std::uint32_t Count = 0;
  while (Count < 0xFFFFFFFFu && !ReadLine(Text, Line)) ++Count;
  Text.ResetStatus();
  if (Count == 0 || Text.Seek(0)) return tShortString();
  const std::uint32_t K = RandomBelow(Count);
  for (std::uint32_t I = 0; I <= K; ++I) {
    if (ReadLine(Text, Line)) break;
  }
  return Line;
}
