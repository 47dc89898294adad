// tLog over a tFile opened for appending, with a 64 KiB write buffer that
// holds whole lines only and is emptied at the run's flush points and when it
// is full, so that a run that ends abnormally still leaves the lines up to its
// last safe point, and a killed one loses at most the buffer.
#include "app/log.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

namespace {

char LevelMark(std::int8_t Level) {
  switch (Level) {
    case 0: return '.';
    case 1: return '?';
    default: return '!';
  }
}

bool Passes(tLogMode Mode, std::int8_t Level) {
  switch (Mode) {
    case lmDebug: return true;
    case lmNormal: return Level >= 1;
    default: return Level >= 2;
  }
}

}  // namespace

namespace {

// Whether VisibleText would leave S as it is.
bool IsVisible(std::string_view S) {
  for (unsigned char C : S)
    if ((C < 0x20 && C != '\t') || C == 0x7F) return false;
  return true;
}

void PutTwoDigits(char* Out, int V) {
  Out[0] = static_cast<char>('0' + (V / 10) % 10);
  Out[1] = static_cast<char>('0' + V % 10);
}

}  // namespace

std::size_t PutLogLine(tEnv& Env, char* Out, std::string_view Name, std::string_view Text, std::int8_t Level) {
  const tLocalTime Now = LocalNow(Env);
  std::size_t N = 0;
  auto Add = [&](std::string_view S) {
    const std::size_t Take = S.size() < kShortStringMax - N ? S.size() : kShortStringMax - N;
    std::memcpy(Out + N, S.data(), Take);
    N += Take;
  };
  // "! 07 Mar 21:05:09 "
  char Stamp[18];
  Stamp[0] = LevelMark(Level);
  Stamp[1] = ' ';
  if (Now.Day >= 0 && Now.Day < 100 && Now.Hour >= 0 && Now.Hour < 100 && Now.Min >= 0 && Now.Min < 100 &&
      Now.Sec >= 0 && Now.Sec < 100) {
    PutTwoDigits(Stamp + 2, Now.Day);
    Stamp[4] = ' ';
    const tShortString Month = MonthName(Now.Month);
    Add(std::string_view(Stamp, 5));
    Add(Month);
    Stamp[0] = ' ';
    PutTwoDigits(Stamp + 1, Now.Hour);
    Stamp[3] = ':';
    PutTwoDigits(Stamp + 4, Now.Min);
    Stamp[6] = ':';
    PutTwoDigits(Stamp + 7, Now.Sec);
    Stamp[9] = ' ';
    Add(std::string_view(Stamp, 10));
  } else {
    // A clock that gives no two-digit values: the long way.
    tShortString L = LogLine(Env, Name, Text, Level);
    std::memcpy(Out, L.c_str(), L.size());
    return L.size();
  }
  Add(Name);
  Add(" ");
  if (IsVisible(Text)) {
    Add(Text);
  } else {
    Add(VisibleText(Text));  // a tag from an uplink may hold terminal controls
  }
  return N;
}

tShortString LogLine(tEnv& Env, std::string_view Name, std::string_view Text, std::int8_t Level) {
  tLocalTime Now = LocalNow(Env);
  tShortString L;
  L += LevelMark(Level);
  L += ' ';
  L += IntToStrWidth(Now.Day, 2);
  L += ' ';
  L += MonthName(Now.Month);
  L += ' ';
  L += IntToStrWidth(Now.Hour, 2);
  L += ':';
  L += IntToStrWidth(Now.Min, 2);
  L += ':';
  L += IntToStrWidth(Now.Sec, 2);
  L += ' ';
  L += Name;
  L += ' ';
  L += VisibleText(Text);  // a tag from an uplink may hold terminal controls
  return L;
}

tLog::tLog(tEnv& Env, std::string_view FileName_, std::string_view Name_, tLogMode Mode_)
    : Mode(Mode_), Name(Name_), FileName(FileName_), Env(Env), Buffer(std::make_unique<char[]>(kBufferSize)) {
  // A log that cannot be made is not reported and stops nothing: the console
  // still shows every line.
  (void)MakeDirectoriesOf(Env, FileName);
  const bool Existed = FileExists(Env, FileName);
  if (!Stream.OpenAppend(Env, FileName, kAccessWrite | kDenyNone) && Existed) Put("\r\n");
  Flush();
  SetOutputFlusher([](void* Log) { static_cast<tLog*>(Log)->Flush(); }, this);
}

tLog::~tLog() {
  RemoveOutputFlusher(this);
  Flush();
  FlushOutput();
  Stream.Close();
}

void tLog::Write(const tShortString& Text, std::int8_t Level) {
  if (!Passes(Mode, Level)) return;
  char Line[kShortStringMax];
  PutLine(std::string_view(Line, PutLogLine(Env, Line, Name, Text, Level)));
  if (IsVisible(Text)) {
    ConsoleWriteLine(Text);
  } else {
    ConsoleWriteLine(VisibleText(Text));
  }
}

bool tLog::Takes(std::int8_t Level) const { return Passes(Mode, Level); }

void tLog::WriteFileOnly(const tShortString& Text, std::int8_t Level) {
  if (!Passes(Mode, Level)) return;
  char Line[kShortStringMax];
  PutLine(std::string_view(Line, PutLogLine(Env, Line, Name, Text, Level)));
  Flush();
}

void tLog::Put(std::string_view Bytes) {
  // A line that does not fit goes out with the next write, not split.
  if (Bytes.size() > kBufferSize - Buffered) Flush();
  if (Bytes.size() > kBufferSize) {
    if (Stream.IsOpen()) (void)Stream.Write(Bytes.data(), Bytes.size());
    return;
  }
  std::memcpy(Buffer.get() + Buffered, Bytes.data(), Bytes.size());
  Buffered += Bytes.size();
}

void tLog::PutLine(std::string_view Line) {
  if (Line.size() + 2 > kBufferSize - Buffered) Flush();
  std::memcpy(Buffer.get() + Buffered, Line.data(), Line.size());
  std::memcpy(Buffer.get() + Buffered + Line.size(), "\r\n", 2);
  Buffered += Line.size() + 2;
}

void tLog::Flush() {
  if (Buffered > 0 && Stream.IsOpen()) (void)Stream.Write(Buffer.get(), Buffered);
  Buffered = 0;
}

}  // namespace torv
