// What a run's jobs did to areas, links, bases and messages, gathered as they
// go, for the summary that ends a dry run.
#pragma once

#include <string>
#include <vector>

#include "util/short_string.h"

namespace torv {

struct tRunSummary {
  struct tMove {
    tShortString Tag, From, To;
  };
  struct tRequest {
    tShortString Line;  // "-TAG" or "+TAG"
    tShortString Node;  // the address of the node whose AreaFix gets it
  };
  struct tNotice {
    tShortString To;  // a link's address, or the echo area an announcement goes to
    int Areas = 0;
  };
  std::vector<tShortString> Repairs;     // what the start of the run put right
  std::vector<tShortString> Killed;      // area tags
  std::vector<tShortString> PassThrough; // areas /unlink made pass-through
  std::vector<tMove> Local;              // areas /link gave a base: tag, "", new base spec
  std::vector<tRequest> Requests;
  std::vector<tMove> Renamed;            // tag, old path, new path
  std::vector<tNotice> Notices;          // to links
  std::vector<tNotice> Announcements;    // to echo areas
  std::vector<tShortString> Erased;      // base specs
  std::vector<tShortString> Deleted;     // "msg #N of [spec]"
  std::vector<tShortString> Stored;      // files written at the end
  std::vector<tShortString> Created;     // flag files made at the end

  // The summary, a line each (without line ends): a heading, one line per
  // item under its kind, and the exit code.
  std::vector<std::string> Lines(int ExitCode) const;
};

}  // namespace torv
