// The console on POSIX: write(2) to fd 1 through a buffer unless fd 1 is a
// terminal, isatty, and backspaces to return the cursor; read(2) of fd 0.
// These are system calls of their own, not tEnv's: the emergency exit of a
// fatal signal writes the console, where only async-signal-safe calls may be
// made, and tests capture the console through fd 1 itself.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace torv {

namespace {

// Gathers output in one static buffer while fd 1 is not a terminal, and writes straight through
// when it is. Writes that bypass the buffer flush it first, so bytes leave in the order given.
// FlushOutput runs the registered flusher before emptying the buffer, so console text the flusher
// adds goes out too.
constexpr std::size_t kBufferSize = 8192;
char Buffer[kBufferSize];
volatile std::size_t Buffered = 0;
int Terminal = -1;  // unknown until the first write

void (*Flusher)(void*) = nullptr;
void* FlusherContext = nullptr;

void WriteAll(const char* P, std::size_t Left) {
  while (Left > 0) {
    ssize_t N = write(STDOUT_FILENO, P, Left);
    if (N < 0) {
      if (errno == EINTR) continue;
      return;
    }
    P += N;
    Left -= static_cast<std::size_t>(N);
  }
}

void FlushConsole() {
  const std::size_t N = Buffered;
  // Zeroed before the write, so a signal handler calling ConsoleWriteNow meanwhile doesn't send
  // these bytes again.
  Buffered = 0;
  WriteAll(Buffer, N);
}

}  // namespace

void ConsoleWrite(std::string_view Bytes) {
  if (Terminal < 0) Terminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  if (Terminal == 1 || Bytes.size() > kBufferSize) {
    FlushConsole();
    WriteAll(Bytes.data(), Bytes.size());
    return;
  }
  // With 8000 bytes held, 192 more still fit; 193 force a flush first.
  if (Bytes.size() > kBufferSize - Buffered) FlushConsole();
  std::memcpy(Buffer + Buffered, Bytes.data(), Bytes.size());
  Buffered = Buffered + Bytes.size();
}

void ConsoleWriteLine(std::string_view Text) {
  ConsoleWrite(Text);
  ConsoleWrite("\r\n");
}

void ConsoleWriteNow(std::string_view Bytes) {
  FlushConsole();
  WriteAll(Bytes.data(), Bytes.size());
}

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ConsoleWriteInPlace(std::string_view Text) {
  if (!ConsoleIsTerminal()) return;
  ConsoleWrite(Text);
  char Back[64];
  for (std::size_t I = 0; I < sizeof Back; ++I) Back[I] = '\b';
  // A 100-byte text is followed by 64 backspaces, then 36.
  for (std::size_t Left = Text.size(); Left > 0;) {
    std::size_t N = Left < sizeof Back ? Left : sizeof Back;
    ConsoleWrite(std::string_view(Back, N));
    Left -= N;
  }
}

void FlushOutput() {
  if (Flusher) Flusher(FlusherContext);
  FlushConsole();
}

void SetOutputFlusher(void (*Flush)(void*), void* Context) {
  Flusher = Flush;
  FlusherContext = Context;
}

void RemoveOutputFlusher(void* Context) {
  // An owner replaced by a later registration must not drop its successor.
  if (FlusherContext != Context) return;
  Flusher = nullptr;
  FlusherContext = nullptr;
}

bool ReadStandardInput(std::size_t Max, std::string* Text) {
  char Buf[65536];
  for (;;) {
    const ssize_t N = read(STDIN_FILENO, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return true;
    if (N == 0) return false;
    Text->append(Buf, static_cast<std::size_t>(N));
    // Counts what Text held before the call as well; the excess stays in Text.
    if (Text->size() > Max) return true;
  }
}

}  // namespace torv
