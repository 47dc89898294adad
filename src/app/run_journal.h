// The run journal: a small text file beside the area database that records the
// base moves of /rename before they are made and the base erases that follow a
// stored fastecho.cfg, so that the run after a killed one can put the files
// back in line with the fastecho.cfg on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

// A base move: area Tag's base of kind Type ('F', 'S' or 'J') from OldPath to
// NewPath (the paths as fastecho.cfg holds them).
struct tJournalMove {
  tShortString Tag;
  char Type = 0;
  tShortString OldPath, NewPath;
  bool Cancelled = false;  // recorded as never made
};

struct tRunJournal {
  std::vector<tJournalMove> Moves;  // in the order they were planned
  std::vector<tShortString> Erases;  // base specs to delete
  bool Empty() const { return Moves.empty() && Erases.empty(); }
};

// Whether a tag or path can be written into a journal line (no tab, CR, LF or
// NUL, not empty).
bool JournalFieldOk(std::string_view Field);

// The file's text: a first line naming the format, then one line per move
// ("move", tag, type, old path, new path, separated by tabs) and per erase
// ("erase", spec of a *.msg, Squish or JAM base).
std::string EncodeJournal(const tRunJournal& Journal);
// The line that marks move number Index (0-based, in file order) as never made.
std::string JournalCancelLine(std::size_t Index);

// Reads a journal's text. Lines that are not understood (damage, a field too
// long, an unknown kind) are skipped and their 1-based numbers put in
// BadLines; a text without the first line gives an empty journal and BadLines
// {1}.
tRunJournal DecodeJournal(std::string_view Bytes, std::vector<int>* BadLines);

}  // namespace torv
