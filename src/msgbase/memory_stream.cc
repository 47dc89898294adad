// tMemoryStream: the in-memory body stream of a message.
#include "msgbase/memory_stream.h"

#include <cstring>

namespace torv {

namespace {
// Keeps the text in one std::string and moves a single position through it for both reading and
// writing. Bytes() lets callers shorten the string behind the position, so the reads compare
// Position with the size before they subtract. State is set by reads that run out of data and
// stays set until Clear or ResetStatus.
constexpr std::size_t kBlock = 4096;
}

void tMemoryStream::Reserve(std::size_t Need) {
  if (Need <= Data.capacity()) return;
  // Rounds up to whole blocks: a need of 5000 reserves 8192, so small appends seldom reallocate.
  Data.reserve((Need + kBlock - 1) / kBlock * kBlock);
}

void tMemoryStream::Clear() {
  Data.clear();
  Position = 0;
  State = 0;
}

void tMemoryStream::Write(std::string_view Bytes) {
  if (Bytes.empty()) return;
  std::size_t End = Position + Bytes.size();
  Reserve(End);
  if (Position == Data.size()) {
    Data.append(Bytes);
  } else {
    // Also fills any gap with NULs when Position lies past the end, where replace would throw.
    if (End > Data.size()) Data.resize(End);
    Data.replace(Position, Bytes.size(), Bytes);
  }
  Position = End;
}

void tMemoryStream::WriteText(std::string_view S1, std::string_view S2) {
  Write(S1);
  Write(S2);
}

void tMemoryStream::Assign(std::string_view Bytes) {
  Reserve(Bytes.size());
  Data.assign(Bytes);
  // State is left alone here, unlike in Clear.
  Position = 0;
}

bool tMemoryStream::ReadLine(tShortString& Line) {
  Line.clear();
  if (Position >= Data.size()) {
    State = 1;
    return true;
  }
  std::size_t I = Position;
  while (I < Data.size() && Data[I] != '\r' && Data[I] != '\n') ++I;
  Line = std::string_view(Data).substr(Position, I - Position);
  if (I < Data.size()) {
    char End = Data[I++];
    // Two equal characters are two line ends, so LF LF yields an empty line.
    if (I < Data.size() && ((End == '\r' && Data[I] == '\n') || (End == '\n' && Data[I] == '\r'))) ++I;
  }
  Position = I;
  return false;
}

std::size_t tMemoryStream::Read(void* Buf, std::size_t Len) {
  std::size_t Left = Position < Data.size() ? Data.size() - Position : 0;
  std::size_t N = Len < Left ? Len : Left;
  if (N > 0) std::memcpy(Buf, Data.data() + Position, N);
  Position += N;
  if (N < Len) State = 1;
  return N;
}

void tMemoryStream::Truncate(std::size_t Length) {
  if (Length < Data.size()) Data.resize(Length);
  if (Position > Data.size()) Position = Data.size();
}

}  // namespace torv
