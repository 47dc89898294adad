// tMemoryStream: the growable in-memory byte stream that holds a message's
// body text, with a position, line reading and a sticky status like a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/short_string.h"

namespace torv {

class tMemoryStream {
 public:
  // Empties the stream: length 0, position 0, status 0.
  void Clear();
  // Writes Bytes at the position (overwriting, then extending) and moves past them.
  void Write(std::string_view Bytes);
  // Writes S1 and then S2 (used with S2 = CR LF to write a line).
  void WriteText(std::string_view S1, std::string_view S2 = {});
  // Replaces the whole content; position 0.
  void Assign(std::string_view Bytes);
  // Reads one line ended by CR, LF, CR LF or LF CR; the end is not stored, up to
  // 255 characters are kept and the rest of a longer line is skipped. At the
  // end of the stream: the empty string, status set, and true.
  [[nodiscard]] bool ReadLine(tShortString& Line);
  // Reads up to Len bytes from the position; the count read.
  std::size_t Read(void* Buf, std::size_t Len);

  void Seek(std::size_t Pos) { Position = Pos < Data.size() ? Pos : Data.size(); }
  std::size_t Tell() const { return Position; }
  std::size_t Size() const { return Data.size(); }
  bool AtEnd() const { return Position >= Data.size(); }
  // Cuts the stream at the position.
  void Truncate() { Data.resize(Position); }
  void Truncate(std::size_t Length);

  int Status() const { return State; }
  void ResetStatus() { State = 0; }

  std::string_view View() const { return Data; }
  std::string& Bytes() { return Data; }  // for code that edits the text in place

 private:
  void Reserve(std::size_t Need);

  std::string Data;
  std::size_t Position = 0;
  int State = 0;
};

}  // namespace torv
