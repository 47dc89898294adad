// The console: bytes to standard output, whether it is a terminal, a text drawn
// at the cursor without moving it (progress lines), and the flush point of the
// run's buffered output (the console's own buffer and the log's); standard
// input read whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torv {

// Writes every byte to standard output (fd 1). On a terminal the bytes go out
// at once; otherwise they are gathered in a buffer that FlushOutput, a full
// buffer and ConsoleWriteNow write out (the crash report's exit hook calls
// FlushOutput at the end of the process). Errors are ignored.
void ConsoleWrite(std::string_view Bytes);
// Text followed by CR LF.
void ConsoleWriteLine(std::string_view Text);
// The buffered bytes, then Bytes, with write(2) alone: safe in a signal handler.
void ConsoleWriteNow(std::string_view Bytes);
bool ConsoleIsTerminal();
// On a terminal, writes Text and moves the cursor back to where it was, so the
// next text overwrites it. Writes nothing when standard output is not a terminal.
void ConsoleWriteInPlace(std::string_view Text);

// Writes out the buffered output of the run: the registered flusher's (the log
// file's) and the console's. The run calls it at its safe points, before its
// stores, and the file layer before every rename and removal, so that an
// interruption loses at most the lines since the last of those.
void FlushOutput();
// Registers Flush(Context) as the flusher FlushOutput calls first (one at a
// time: the last registered); RemoveOutputFlusher(Context) drops it again when
// it is still the registered one.
void SetOutputFlusher(void (*Flush)(void*), void* Context);
void RemoveOutputFlusher(void* Context);

// Appends what standard input (fd 0) gives until its end to Text. True on a
// read error, or as soon as Text holds more than Max bytes.
[[nodiscard]] bool ReadStandardInput(std::size_t Max, std::string* Text);

}  // namespace torv
