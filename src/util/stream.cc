// tStream: one buffer that holds either bytes read ahead or bytes still to be
// written; the line operations on top of it.
#include "util/stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace torv {

namespace {

// Serves reads, writes and seeks through one block that Refill loads and FlushPending writes out;
// Writing tells which of the two uses it is in. The position is BufStart + BufCur in both uses, so
// a change of use flushes or drops the block without moving it. In memory mode the same calls work
// on Mem and MemPos instead. The first error sticks in State, and reads and writes then do nothing
// more until the status is reset.
constexpr std::size_t kLongLineMax = 65534;
// Bytes of one line read between two looks at the stop request: a file with
// no line break (a sparse one of many gigabytes) is one line.
constexpr std::size_t kBytesPerStopCheck = 1 << 16;

}  // namespace

// Close flushes, but its outcome cannot be asked here: a caller that needs it calls Flush or Close
// first and looks at Status().
tStream::~tStream() { Close(); }

// The source is left with Writing false and zero counters, so its own Close has no pending bytes
// to write a second time.
tStream::tStream(tStream&& Other) noexcept
    : File(std::move(Other.File)),
      Environment(std::exchange(Other.Environment, nullptr)),
      Memory(std::exchange(Other.Memory, false)),
      Mem(std::move(Other.Mem)),
      Buf(std::move(Other.Buf)),
      BufStart(std::exchange(Other.BufStart, 0)),
      BufLen(std::exchange(Other.BufLen, 0)),
      BufCur(std::exchange(Other.BufCur, 0)),
      Writing(std::exchange(Other.Writing, false)),
      MemPos(std::exchange(Other.MemPos, 0)),
      State(std::exchange(Other.State, stOk)),
      Info(std::exchange(Other.Info, 0)) {}

tStream& tStream::operator=(tStream&& Other) noexcept {
  if (this != &Other) {
    // This stream's pending bytes must go to its old file before File and Buf are replaced.
    Close();
    File = std::move(Other.File);
    Environment = std::exchange(Other.Environment, nullptr);
    Memory = std::exchange(Other.Memory, false);
    Mem = std::move(Other.Mem);
    Buf = std::move(Other.Buf);
    BufStart = std::exchange(Other.BufStart, 0);
    BufLen = std::exchange(Other.BufLen, 0);
    BufCur = std::exchange(Other.BufCur, 0);
    Writing = std::exchange(Other.Writing, false);
    MemPos = std::exchange(Other.MemPos, 0);
    State = std::exchange(Other.State, stOk);
    Info = std::exchange(Other.Info, 0);
  }
  return *this;
}

// The first failure wins: when Refill has stored an errno code, the plain stReadError with code 0
// that Read or GetLine sets afterwards changes nothing.
void tStream::SetError(int Status, int Code) {
  if (State == stOk) {
    State = Status;
    Info = Code;
  }
}

bool tStream::Init(tEnv& Env, std::string_view Name, int Code, std::size_t BufferSize) {
  Close();
  Environment = &Env;
  // Comes after Close, whose flush may set an error that belongs to the previous file.
  ResetStatus();
  Mem.clear();
  // The high byte picks open or create and the low byte goes to tFile as the mode: 0x3D42 splits
  // into 0x3D00 and 0x42.
  const int Kind = Code & 0xff00;
  if (Kind != kStreamOpen && Kind != kStreamCreate) {
    SetError(stInitError, EINVAL);
    return true;
  }
  if (Kind == kStreamOpen ? File.Open(Env, Name, Code & 0xff) : File.Create(Env, Name, Code & 0xff)) {
    SetError(stInitError, File.Error());
    return true;
  }
  // At least one byte: with an empty buffer the loop in Write would never advance.
  Buf.assign(BufferSize > 0 ? BufferSize : 1, 0);
  BufStart = BufLen = BufCur = 0;
  Writing = false;
  return false;
}

void tStream::InitMemory(tEnv& Env, std::string_view Text) {
  Close();
  Environment = &Env;
  ResetStatus();
  Memory = true;
  Mem.assign(Text);
  MemPos = 0;
}

void tStream::Close() {
  if (File.IsOpen()) {
    (void)FlushPending();  // a failure stays in the status, which Close keeps
    File.Close();
  }
  // Mem is not cleared here, so Text() still shows the contents after Close.
  Memory = false;
  Buf.clear();
  BufStart = BufLen = BufCur = 0;
  Writing = false;
  MemPos = 0;
}

std::uint64_t tStream::Tell() const { return Memory ? MemPos : BufStart + BufCur; }

bool tStream::FlushPending() {
  if (!Writing) return false;
  // Cleared before the write, so a failed block is tried once and not again by a later Close.
  Writing = false;
  const std::size_t N = BufCur;
  BufStart += BufCur;
  BufCur = BufLen = 0;
  // BufStart has already moved past the block, hence the - N: with BufStart 1000 and 24 pending
  // bytes it becomes 1024, and the write goes to 1000.
  if (N > 0 && File.WriteAt(BufStart - N, Buf.data(), N)) {
    SetError(stWriteError, File.Error());
    return true;
  }
  return false;
}

// Loads the buffer from the current position; false when nothing is left.
bool tStream::Refill() {
  BufStart += BufCur;
  BufCur = BufLen = 0;
  std::size_t Got = 0;
  // Seeks each time, so the handle's own position need not follow BufStart.
  if (File.Seek(BufStart) || File.Read(Buf.data(), Buf.size(), &Got)) {
    SetError(stReadError, File.Error());
    return false;
  }
  BufLen = Got;
  return Got > 0;
}

int tStream::GetByte() {
  if (Memory) return MemPos < Mem.size() ? static_cast<unsigned char>(Mem[MemPos++]) : -1;
  // BufLen is 0 while writing, so pending bytes are never taken for bytes read ahead; the call
  // falls through to FlushPending.
  if (BufCur < BufLen) return Buf[BufCur++];
  if (!File.IsOpen() || FlushPending() || !Refill()) return -1;
  return Buf[BufCur++];
}

// Valid only straight after a GetByte that returned a byte: even when that call refilled the
// buffer, the cursor is then at least 1.
void tStream::UngetByte() {
  if (Memory)
    --MemPos;
  else
    --BufCur;
}

bool tStream::Read(void* Out, std::size_t Len) {
  auto* P = static_cast<unsigned char*>(Out);
  std::size_t Done = 0;
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State == stOk && Memory) {
    const std::size_t Have = MemPos < Mem.size() ? Mem.size() - MemPos : 0;
    Done = Len < Have ? Len : Have;
    if (Done) std::memcpy(P, Mem.data() + MemPos, Done);
    MemPos += Done;
  } else if (State == stOk && !FlushPending()) {
    while (Done < Len) {
      if (BufCur == BufLen && !Refill()) break;
      std::size_t N = BufLen - BufCur;
      if (N > Len - Done) N = Len - Done;
      std::memcpy(P + Done, Buf.data() + BufCur, N);
      BufCur += N;
      Done += N;
    }
  }
  if (Done == Len) return false;
  std::memset(P + Done, 0, Len - Done);
  // Code 0 stands for a plain end of data; a failed read has already left its errno code.
  SetError(stReadError, 0);
  return true;
}

bool tStream::Write(const void* In, std::size_t Len) {
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State != stOk) return true;
  const auto* P = static_cast<const unsigned char*>(In);
  if (Memory) {
    // Seek may leave MemPos beyond the text; the gap is filled with NULs, so "abc" with a write of
    // "x" at 5 becomes six characters.
    if (Mem.size() < MemPos) Mem.resize(MemPos, '\0');
    // Only the bytes that exist are replaced, and the rest extends the text: "xyz" written at 3 of
    // "abcd" replaces one byte and gives "abcxyz".
    const std::size_t Over = Mem.size() - MemPos < Len ? Mem.size() - MemPos : Len;
    Mem.replace(MemPos, Over, reinterpret_cast<const char*>(P), Len);
    MemPos += Len;
    return false;
  }
  if (!Writing) {
    // Bytes read ahead are dropped; the pending bytes start at the position.
    BufStart += BufCur;
    BufCur = BufLen = 0;
    Writing = true;
  }
  std::size_t Done = 0;
  while (Done < Len) {
    std::size_t N = Buf.size() - BufCur;
    if (N > Len - Done) N = Len - Done;
    std::memcpy(Buf.data() + BufCur, P + Done, N);
    BufCur += N;
    Done += N;
    if (BufCur == Buf.size()) {
      if (FlushPending()) return true;
      // FlushPending cleared the flag; without this the bytes of the next round would not count as
      // pending.
      Writing = true;
    }
  }
  return false;
}

bool tStream::Seek(std::uint64_t Pos) {
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State != stOk) return true;
  if (Memory) {
    MemPos = Pos;
    return false;
  }
  if (FlushPending()) return true;
  // The end of the block counts as inside: with BufStart 4096 and BufLen 100, position 4196 sets
  // BufCur to 100 and the next read refills from there.
  if (Pos >= BufStart && Pos <= BufStart + BufLen) {
    BufCur = static_cast<std::size_t>(Pos - BufStart);
  } else {
    BufStart = Pos;
    BufCur = BufLen = 0;
  }
  return false;
}

std::int64_t tStream::Size() {
  if (Memory) return static_cast<std::int64_t>(Mem.size());
  if (!File.IsOpen()) return -1;
  const std::int64_t OnDisk = File.Size();
  const std::int64_t Pending = Writing ? static_cast<std::int64_t>(BufStart + BufCur) : 0;
  // Pending bytes may reach past the file's end: 100 bytes on disk with 30 pending from 90 give
  // 120.
  return OnDisk > Pending ? OnDisk : Pending;
}

bool tStream::Truncate() {
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State != stOk) return true;
  if (Memory) {
    if (MemPos < Mem.size()) Mem.resize(MemPos);
    return false;
  }
  const std::uint64_t Pos = Tell();
  // Pending bytes go out before the cut, and the bytes read ahead are dropped after it, since they
  // may lie beyond the new end.
  if (FlushPending()) return true;
  BufStart = Pos;
  BufCur = BufLen = 0;
  if (File.Truncate(Pos)) {
    SetError(stWriteError, File.Error());
    return true;
  }
  return false;
}

bool tStream::Flush() {
  if (Memory) return State != stOk;
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State != stOk) return true;
  const std::uint64_t Pos = Tell();
  if (FlushPending()) return true;
  BufStart = Pos;
  // Dropping the bytes read ahead makes the next read load from the file again, at the same
  // position.
  BufCur = BufLen = 0;
  return false;
}

bool tStream::GetLine(std::string* Line, std::size_t Max) {
  Line->clear();
  if (State == stOk && !IsOpen()) SetError(stError, EBADF);
  if (State != stOk) return true;
  int C = GetByte();
  if (C < 0) {
    SetError(stReadError, 0);
    return true;
  }
  std::size_t Read = 0;
  while (C != '\r' && C != '\n') {
    if (Line->size() < Max) Line->push_back(static_cast<char>(C));
    // Dropped characters count too, so a line far longer than Max still reaches the check; lines
    // under 65536 bytes never ask.
    if (++Read % kBytesPerStopCheck == 0 && StopRequested(*Environment)) {
      SetError(stReadError, EINTR);
      return true;
    }
    C = GetByte();
    // The end came after at least one character, so this is a last line without a line break; the
    // next call reports the end.
    if (C < 0) return false;
  }
  const int D = GetByte();
  // Only two different characters form one line end. In "a\n\nb" the second '\n' is put back and
  // gives an empty line.
  if (D >= 0 && !((C == '\r' && D == '\n') || (C == '\n' && D == '\r'))) UngetByte();
  return false;
}

bool ReadLine(tStream& S, tShortString& Line) {
  std::string L;
  const bool AtEnd = S.GetLine(&L, kShortStringMax);
  Line = L;
  return AtEnd;
}

void WriteText(tStream* S, std::string_view S1, std::string_view S2) {
  if (!S) return;
  // A failed write sets the stream's status, which the caller asks; once it
  // is set, the second write does nothing.
  (void)S->Write(S1.data(), S1.size());
  (void)S->Write(S2.data(), S2.size());
}

bool ReadLongLine(std::string& T, tStream& S) { return S.GetLine(&T, kLongLineMax); }

void WriteLongLine(tStream* S, std::string_view T, std::string_view Str) { WriteText(S, T, Str); }

}  // namespace torv
