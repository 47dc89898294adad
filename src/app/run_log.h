// tRunLog: what a run tells as it goes — its log lines (into the log file once
// torv.ctl named one, on the console before), the summary that ends a dry run,
// and whether something it was asked for was left undone (exit code 253).
#pragma once

#include <cstdint>
#include <memory>

#include "app/log.h"
#include "app/run_summary.h"
#include "util/short_string.h"

namespace torv {

class tRunLog {
 public:
  // Level 0 detail, 1 information, 2 progress, changes and errors. Without a
  // log file the line goes to the console, its control bytes in caret form (a
  // tag from an uplink may hold terminal controls).
  void Write(const tShortString& Text, std::int8_t Level);
  // Whether a line of Level is written: always on the console alone.
  bool Takes(std::int8_t Level) const { return !File || File->Takes(Level); }

  // The log file, null while there is none.
  tLog* LogFile() const { return File.get(); }
  void UseLogFile(std::unique_ptr<tLog> Log) { File = std::move(Log); }

  tRunSummary& Summary() { return RunSummary; }

  // Something the run was asked for could not be done: the exit code is 253.
  void MarkIncomplete() { Undone = true; }
  bool Incomplete() const { return Undone; }

 private:
  std::unique_ptr<tLog> File;
  tRunSummary RunSummary;  // what the jobs did, for the end of a dry run
  bool Undone = false;
};

}  // namespace torv
