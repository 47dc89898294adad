// The run journal: a small text file beside the area database that records the
// base moves of /rename before they are made and the base erases that follow a
// stored fastecho.cfg, so that the run after a killed one can put the files
// back in line with the fastecho.cfg on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

// The format this release writes. Release 1 wrote a journal whose erase lines
// named only a base spec, without the area and without a check of their own.
inline constexpr int kJournalVersion = 2;

// A file beside a base that the tosser names after it (a dupe file, a
// highwater mark), moved with the base: from From to To.
struct tSideMove {
  tShortString From, To;
};

// A base move: area Tag's base of kind Type ('F', 'S' or 'J') from OldPath to
// NewPath (the paths as fastecho.cfg holds them), with the side files that
// follow the base's name.
struct tJournalMove {
  tShortString Tag;
  char Type = 0;
  tShortString OldPath, NewPath;
  bool Cancelled = false;  // recorded as never made
  int Line = 0;            // its 1-based line in the file read (0: not read from one)
  std::vector<tSideMove> Sides = {};
};

// The erase of area Tag's base Spec, the area being killed or made
// pass-through. A journal of release 1 gives no Tag.
struct tJournalErase {
  tShortString Tag;
  tShortString Spec;
  int Line = 0;  // as in tJournalMove
};
// The same area and spec (the lines they came from do not count).
bool operator==(const tJournalErase& A, const tJournalErase& B);

struct tRunJournal {
  int Version = kJournalVersion;  // of the text read; 0 when it was no journal
  std::vector<tJournalMove> Moves;    // in the order they were planned
  std::vector<tJournalErase> Erases;  // bases to delete
  // A journal of this release without its end line: lines may be missing.
  bool CutShort = false;
  bool Empty() const { return Moves.empty() && Erases.empty(); }
};

// Whether a tag or path can be written into a journal line (no tab, CR, LF or
// NUL, not empty).
bool JournalFieldOk(std::string_view Field);

// The file's text: a first line naming the format, then one line per move
// ("move", tag, type, old path, new path) followed by one per side file of
// the move ("side", old name, new name), per cancelled move ("cancel", the
// move's 0-based number) and per erase ("erase", tag, spec of a *.msg, Squish
// or JAM base), then an end line ("end", the number of lines between the first
// and it). Fields are separated by tabs; the last field of every line is the
// CRC-32 of the text before its tab, in eight lower-case hex digits. A record
// with a field JournalFieldOk refuses is left out.
std::string EncodeJournal(const tRunJournal& Journal);
// The line that marks move number Index (0-based, in file order) as never
// made; appended after the end line.
std::string JournalCancelLine(std::size_t Index);

// Reads a journal's text, of this release or of release 1. Lines that are not
// understood (damage, a wrong check, a field too long, an unknown kind, a
// line after the end line that is no cancel mark) are skipped and their
// 1-based numbers put in BadLines; a text without a known first line gives an
// empty journal of version 0 and BadLines {1}. A last line without its line
// feed after the end line is a cancel mark a killed run did not finish: it is
// left out without counting as damage.
tRunJournal DecodeJournal(std::string_view Bytes, std::vector<int>* BadLines);

// CRC-32 (the one of zip and PNG) of Bytes.
std::uint32_t JournalCrc(std::string_view Bytes);

}  // namespace torv
