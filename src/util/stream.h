// tStream: a buffered file stream with a sticky status (or a stream over an
// in-memory text), and the line operations on streams: ReadLine, WriteText,
// ReadLongLine, WriteLongLine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "util/short_string.h"

namespace torv {

// Stream status values; stOk while all went well.
enum tStreamStatus : int {
  stOk = 0,
  stError = -1,      // a call on a stream that is not open
  stInitError = -2,  // the file could not be opened or created
  stReadError = -3,  // a read past the end, or a failed read
  stWriteError = -4  // a failed write, seek or truncation
};

// Open codes: kStreamOpen / kStreamCreate plus an access code and a sharing code
// of platform/file.h (0x3D00 + kAccessRead + kDenyNone, ...).
inline constexpr int kStreamCreate = 0x3C00;
inline constexpr int kStreamOpen = 0x3D00;

class tStream {
 public:
  tStream() = default;
  ~tStream();  // flushes pending writes and closes
  tStream(tStream&& Other) noexcept;
  tStream& operator=(tStream&& Other) noexcept;
  tStream(const tStream&) = delete;
  tStream& operator=(const tStream&) = delete;

  // Opens (kStreamOpen + mode) or creates (kStreamCreate + mode; an existing file
  // is truncated) the file with a buffer of BufferSize bytes (4096 for configs
  // and templates, 512 for the log). True on failure: status stInitError and
  // ErrorInfo() the errno code.
  [[nodiscard]] bool Init(tEnv& Env, std::string_view Name, int Code, std::size_t BufferSize);
  // Makes this a stream over a copy of Text, positioned at its start; it can be
  // read, written and truncated like a file stream (Text() shows the contents).
  // Env: where a long line read asks whether a stop was requested.
  void InitMemory(tEnv& Env, std::string_view Text);
  // Flushes and closes; the status stays until ResetStatus or the next Init.
  void Close();
  bool IsOpen() const { return Memory || File.IsOpen(); }
  // A memory stream, or one over a regular file (not a device).
  bool IsPlain() const { return Memory || File.IsRegular(); }

  int Status() const { return State; }
  int ErrorInfo() const { return Info; }  // errno code of the failure, 0 if none
  void ResetStatus() {
    State = stOk;
    Info = 0;
  }

  // Reads exactly Len bytes. Past the end, or once the status is set, the
  // missing bytes are zeros, the status becomes stReadError and the result true.
  [[nodiscard]] bool Read(void* Buf, std::size_t Len);
  // Writes Len bytes at the position (nothing once the status is set).
  [[nodiscard]] bool Write(const void* Buf, std::size_t Len);
  [[nodiscard]] bool Seek(std::uint64_t Pos);
  std::uint64_t Tell() const;
  std::int64_t Size();  // -1 when not open
  bool AtEnd() { return Size() <= static_cast<std::int64_t>(Tell()); }
  [[nodiscard]] bool Truncate();  // cuts the stream at the position
  [[nodiscard]] bool Flush();

  // One line ended by CR, LF, CR LF or LF CR (the end is not stored); the first
  // Max characters are kept, the rest of a longer line is read and dropped. At
  // the end of the stream (or once the status is set): empty, status
  // stReadError, and true. A last line without an end is returned normally.
  // A stop request (platform/signals.h) ends a long line early: true, status
  // stReadError with ErrorInfo() EINTR.
  [[nodiscard]] bool GetLine(std::string* Line, std::size_t Max);

  tFile& Handle() { return File; }        // the open file (to ask what it is)
  const std::string& Text() const { return Mem; }  // contents of a memory stream

 private:
  void SetError(int Status, int Code);
  int GetByte();  // -1 at the end or on a read failure (status set for a failure)
  void UngetByte();
  [[nodiscard]] bool FlushPending();
  bool Refill();

  tFile File;
  tEnv* Environment = nullptr;  // given by Init or InitMemory
  bool Memory = false;
  std::string Mem;
  std::vector<unsigned char> Buf;
  std::uint64_t BufStart = 0;  // file offset of Buf[0]
  std::size_t BufLen = 0;      // valid bytes of Buf while reading
  std::size_t BufCur = 0;      // cursor in Buf; while writing, the bytes pending
  bool Writing = false;
  std::uint64_t MemPos = 0;
  int State = stOk;
  int Info = 0;
};

// Reads one line into a short string (255 characters kept); true at the end of
// the stream, where Line is empty and the status is set.
[[nodiscard]] bool ReadLine(tStream& S, tShortString& Line);
// Writes S1 and then S2 (no terminator); nothing when there is no stream. Used
// with S2 = "\r\n" to write a line.
void WriteText(tStream* S, std::string_view S1, std::string_view S2);
// Like ReadLine into a long text of at most 65534 characters; an empty line gives
// the empty text.
[[nodiscard]] bool ReadLongLine(std::string& T, tStream& S);
// Writes the long text T (if any) and then the short string Str; nothing when
// there is no stream.
void WriteLongLine(tStream* S, std::string_view T, std::string_view Str);

}  // namespace torv
