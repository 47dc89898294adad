// tLineReader: lines ended by CR, LF, CR LF or LF CR, read from a text in memory
// or from an open file through a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

class tLineReader {
 public:
  // Reads Text, which must outlive the reader.
  explicit tLineReader(std::string_view Text) : Window(Text), Memory(true) {}
  // Reads File from its current position with a buffer of BufferSize bytes.
  explicit tLineReader(tFile& File, std::size_t BufferSize = 4096)
      : Source(&File), Buffer(BufferSize == 0 ? 1 : BufferSize, '\0') {}

  // Reads one line into Line without its end; MaxLen characters are kept and
  // the rest of a longer line is skipped. Returns true when the read ran into
  // the end of the source: then Line is the text after the last line break
  // (empty when the source ended with one). A file read failure counts as the end.
  bool ReadLine(std::string& Line, std::size_t MaxLen);

  // Memory only: the offset of the next character, and moving it.
  std::size_t Tell() const { return Pos; }
  void Seek(std::size_t P) { Pos = P < Window.size() ? P : Window.size(); }

  bool Failed() const { return ReadFailed; }

 private:
  int Get();  // the next byte, or -1 at the end
  void Unget() { --Pos; }

  tFile* Source = nullptr;
  std::string Buffer;
  std::string_view Window;  // the bytes at hand: the text, or the filled part of Buffer
  std::size_t Pos = 0;
  bool Memory = false;
  bool ReadFailed = false;
};
