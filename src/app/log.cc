// tLog over a tFile opened for appending, with a 512-byte write buffer that
// holds whole lines only and is emptied at the run's flush points, so that a
// run that ends abnormally still leaves the lines up to its last safe point.
#include "app/log.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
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

tShortString LogLine(std::string_view Name, std::string_view Text, std::int8_t Level) {
  tLocalTime Now = LocalNow();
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

tLog::tLog(std::string_view FileName_, std::string_view Name_, tLogMode Mode_)
    : Mode(Mode_), Name(Name_), FileName(FileName_) {
  // A log that cannot be made is not reported and stops nothing: the console
  // still shows every line.
  (void)MakeDirectoriesOf(FileName);
  const bool Existed = FileExists(FileName);
  if (!Stream.OpenAppend(FileName, kAccessWrite | kDenyNone) && Existed) Put("\r\n");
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
  std::string Line(LogLine(Name, Text, Level).view());
  Line += "\r\n";
  Put(Line);
  ConsoleWriteLine(VisibleText(Text));
}

void tLog::WriteFileOnly(const tShortString& Text, std::int8_t Level) {
  if (!Passes(Mode, Level)) return;
  Put(LogLine(Name, Text, Level));
  Put("\r\n");
  Flush();
}

void tLog::Put(std::string_view Bytes) {
  // A line that does not fit goes out with the next write, not split.
  if (Bytes.size() > kBufferSize - Buffered) Flush();
  if (Bytes.size() > kBufferSize) {
    if (Stream.IsOpen()) (void)Stream.Write(Bytes.data(), Bytes.size());
    return;
  }
  std::memcpy(Buffer + Buffered, Bytes.data(), Bytes.size());
  Buffered += Bytes.size();
}

void tLog::Flush() {
  if (Buffered > 0 && Stream.IsOpen()) (void)Stream.Write(Buffer, Buffered);
  Buffered = 0;
}

}  // namespace torv
