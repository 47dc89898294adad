// The console on POSIX: write(2) to fd 1, isatty, and backspaces to return the cursor.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

void ConsoleWrite(std::string_view Bytes) {
  const char* P = Bytes.data();
  std::size_t Left = Bytes.size();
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

void ConsoleWriteLine(std::string_view Text) {
  ConsoleWrite(Text);
  ConsoleWrite("\r\n");
}

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ConsoleWriteInPlace(std::string_view Text) {
  if (!ConsoleIsTerminal()) return;
  ConsoleWrite(Text);
  char Back[64];
  for (std::size_t I = 0; I < sizeof Back; ++I) Back[I] = '\b';
  for (std::size_t Left = Text.size(); Left > 0;) {
    std::size_t N = Left < sizeof Back ? Left : sizeof Back;
    ConsoleWrite(std::string_view(Back, N));
    Left -= N;
  }
}
