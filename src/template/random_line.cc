// @Random: an index entry, or one line kept in a single pass over the text,
// chosen with the platform's random source.
#include "template/random_line.h"

#include <cerrno>
#include <cstdint>

#include "platform/file.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "util/paths.h"
#include "util/stream.h"

namespace torv {

namespace {

constexpr std::size_t kIndexEntrySize = 4;
// Lines read between two looks at the stop request.
constexpr std::uint32_t kLinesPerStopCheck = 4096;

// The line at Offset, or false when the index cannot be used.
bool LineFromIndex(tEnv& Env, std::string_view FileName, tStream& Text, tShortString* Line) {
  tShortString IndexName = ForceExtension(FileName, "sdx");
  tFile Index;
  if (IndexName.empty() || Index.Open(Env, IndexName, kAccessRead + kDenyNone) || !Index.IsRegular()) return false;
  const std::int64_t IndexSize = Index.Size();
  if (IndexSize < static_cast<std::int64_t>(kIndexEntrySize)) return false;
  const std::uint64_t Entries = static_cast<std::uint64_t>(IndexSize) / kIndexEntrySize;
  const std::uint32_t K = RandomBelow(Env, Entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(Entries));
  unsigned char B[kIndexEntrySize];
  if (Index.ReadAt(std::uint64_t{K} * kIndexEntrySize, B, sizeof B)) return false;
  const std::uint32_t Offset = std::uint32_t{B[0]} | std::uint32_t{B[1]} << 8 | std::uint32_t{B[2]} << 16 |
                               std::uint32_t{B[3]} << 24;
  Line->clear();
  const std::int64_t TextSize = Text.Size();
  if (TextSize < 0 || Offset >= static_cast<std::uint64_t>(TextSize)) return true;  // past the end: empty
  if (Text.Seek(Offset)) return true;
  (void)ReadLine(Text, *Line);  // at the end of the text the line is empty, which is the answer
  return true;
}

}  // namespace

tShortString RandomLine(tEnv& Env, std::string_view FileName) {
  tStream Text;
  if (FileName.empty() || Text.Init(Env, FileName, kStreamOpen + kAccessRead + kDenyNone, 4096)) {
    // A pipe or a socket is there, but the file layer refuses to open it.
    if (Text.ErrorInfo() == ENXIO) return tShortString();
    return "[" + tShortString(FileName) + "] is not found :-)";
  }
  if (!Text.Handle().IsRegular()) return tShortString();
  tShortString Line;
  if (LineFromIndex(Env, FileName, Text, &Line)) return Line;

  // No usable index: one pass over the lines, keeping line i in place of the
  // one kept so far with chance 1/i, so each line ends up kept with the same
  // chance. A line break at the very end does not start another line.
  std::uint32_t Count = 0;
  tShortString Kept;
  while (Count < 0xFFFFFFFFu) {
    if (Count % kLinesPerStopCheck == 0 && StopRequested(Env)) return tShortString();
    if (ReadLine(Text, Line)) break;
    ++Count;
    if (RandomBelow(Env, Count) == 0) Kept = Line;
  }
  // A stop request inside a line ends the read as the end of the text would.
  if (StopRequested(Env)) return tShortString();
  return Kept;
}

}  // namespace torv
