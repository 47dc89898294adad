// tLog over a tFile with a 512-byte write buffer, emptied after every message so
// that a run that ends abnormally still leaves its lines in the file.
#include "app/log.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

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
  L += Text;
  return L;
}

tLog::tLog(std::string_view FileName_, std::string_view Name_, tLogMode Mode_)
    : Mode(Mode_), Name(Name_), FileName(FileName_) {
  (void)ForceDirectories(FileName);
  if (FileExists(FileName)) {
    if (!Stream.Open(FileName, kAccessWrite | kDenyNone) && !Stream.SeekEnd()) Put("\r\n");
  } else if (!Stream.Create(FileName, kAccessWrite | kDenyNone)) {
    (void)Stream.SeekEnd();
  }
  Flush();
}

tLog::~tLog() {
  Flush();
  Stream.Close();
}

void tLog::Write(const tShortString& Text, std::int8_t Level) {
  if (!Passes(Mode, Level)) return;
  Put(LogLine(Name, Text, Level));
  Put("\r\n");
  Flush();
  ConsoleWriteLine(Text);
}

void tLog::WriteFileOnly(const tShortString& Text, std::int8_t Level) {
  if (!Passes(Mode, Level)) return;
  Put(LogLine(Name, Text, Level));
  Put("\r\n");
  Flush();
}

void tLog::Put(std::string_view Bytes) {
  while (!Bytes.empty()) {
    if (Buffered == kBufferSize) Flush();
    std::size_t N = std::min(Bytes.size(), kBufferSize - Buffered);
    std::memcpy(Buffer + Buffered, Bytes.data(), N);
    Buffered += N;
    Bytes.remove_prefix(N);
  }
}

void tLog::Flush() {
  if (Buffered > 0 && Stream.IsOpen()) (void)Stream.Write(Buffer, Buffered);
  Buffered = 0;
}
