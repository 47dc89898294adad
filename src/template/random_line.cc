// @Random: an index entry or a counted line, chosen with the platform's random source.
#include "template/random_line.h"

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/random.h"
#include "template/line_reader.h"
#include "util/paths.h"

namespace {

constexpr std::size_t kIndexEntrySize = 4;

// The line at Offset, or false when the index cannot be used.
bool LineFromIndex(std::string_view FileName, tFile& Text, tShortString* Line) {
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
  tLineReader Reader(Text);
  std::string L;
  (void)Reader.ReadLine(L, kShortStringMax);
  *Line = L;
  return true;
}

}  // namespace

tShortString RandomLine(std::string_view FileName) {
  tFile Text;
  if (FileName.empty() || Text.Open(FileName, kAccessRead + kDenyNone)) {
    return "[" + tShortString(FileName) + "] is not found :-)";
  }
  tShortString Line;
  if (LineFromIndex(FileName, Text, &Line)) return Line;

  // No usable index: count the lines, then read up to the chosen one. A line
  // break at the very end does not start another line.
  if (Text.Seek(0)) return tShortString();
  std::uint32_t Count = 0;
  std::string L;
  {
    tLineReader Reader(Text);
    for (;;) {
      const bool Ended = Reader.ReadLine(L, kShortStringMax);
      if (!Ended || !L.empty()) ++Count;
      if (Ended || Count == 0xFFFFFFFFu) break;
    }
  }
  if (Count == 0 || Text.Seek(0)) return tShortString();
  const std::uint32_t K = RandomBelow(Count);
  tLineReader Reader(Text);
  for (std::uint32_t I = 0; I <= K; ++I) {
    if (Reader.ReadLine(L, kShortStringMax)) break;
  }
  return tShortString(L);
}
