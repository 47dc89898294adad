// tLog: the log file. Each message that passes the mode is appended with its
// level mark, the local date and time and the tool's short name, and echoed
// bare to the console. Lines are buffered (64 KiB, whole lines) until the next
// flush point of the run (FlushOutput, platform/console.h), which the log
// registers for, or until the buffer is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"
#include "util/short_string.h"

namespace torv {

enum tLogMode : std::uint8_t { lmDebug = 0, lmNormal = 1, lmCalm = 2 };

class tLog {
 public:
  // Opens (or creates) FileName for appending with deny-none sharing, creating
  // its directories first. An existing log gets one empty line first, so runs
  // are separated by a blank line. Failures are not reported: the console echo
  // stays. Runs that write one log at the same time interleave whole lines.
  tLog(tEnv& Env, std::string_view FileName, std::string_view Name, tLogMode Mode);
  ~tLog();
  tLog(const tLog&) = delete;
  tLog& operator=(const tLog&) = delete;

  // Level 0 detail, 1 information, 2 progress, changes and errors. Control
  // bytes of Text go to the file and the console in caret form (VisibleText).
  void Write(const tShortString& Text, std::int8_t Level);
  // Write without the console echo, for a line the console has shown already.
  void WriteFileOnly(const tShortString& Text, std::int8_t Level);
  // Writes the buffered lines to the file (whole lines, one system call).
  void Flush();
  // Whether a message of Level passes the mode (is written and shown).
  bool Takes(std::int8_t Level) const;

  tLogMode Mode;
  tShortString Name;
  tShortString FileName;

 private:
  void Put(std::string_view Bytes);
  // Line and CR LF, never split between two writes.
  void PutLine(std::string_view Line);

  tEnv& Env;
  tFile Stream;
 public:
  // The most a run that is killed can lose of its log.
  static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

 private:
  std::unique_ptr<char[]> Buffer;
  std::size_t Buffered = 0;
};

// The file line of a message: "! 07 Mar 21:05:09 TORV done!", cut at 255.
tShortString LogLine(tEnv& Env, std::string_view Name, std::string_view Text, std::int8_t Level);
// The same line written at Out (room for kShortStringMax bytes); its length.
std::size_t PutLogLine(tEnv& Env, char* Out, std::string_view Name, std::string_view Text, std::int8_t Level);

}  // namespace torv
