// The run's log lines: into the log file, or on the console before there is one.
#include "app/run_log.h"

#include "platform/console.h"
#include "util/strings.h"

namespace torv {

void tRunLog::Write(const tShortString& Text, std::int8_t Level) {
  if (File) {
    File->Write(Text, Level);
  } else {
    ConsoleWriteLine(VisibleText(Text));
  }
}

}  // namespace torv
