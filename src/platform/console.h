// The console: bytes to standard output, whether it is a terminal, and a text
// drawn at the cursor without moving it (progress lines).
#pragma once

#include <string_view>

// Writes every byte to standard output (fd 1) unbuffered; errors are ignored.
// Uses only write(2), so it may be called from a signal handler.
void ConsoleWrite(std::string_view Bytes);
// Text followed by CR LF.
void ConsoleWriteLine(std::string_view Text);
bool ConsoleIsTerminal();
// On a terminal, writes Text and moves the cursor back to where it was, so the
// next text overwrites it. Writes nothing when standard output is not a terminal.
void ConsoleWriteInPlace(std::string_view Text);
