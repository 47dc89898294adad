// The backtracking matcher: runs a compiled program over a NUL-terminated text
// and reports the leftmost match and the span of every group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "regex/regex_program.h"

namespace torv {

// The outcome of a search. rrGaveUp means the search used up its budget of
// backtracking (a few million node visits and repeated characters, or half a
// million pending choices) before it could decide; it is neither a match nor a
// proof that there is none.
enum tRegResult : std::uint8_t { rrNoMatch, rrMatch, rrGaveUp };

inline constexpr std::uint64_t kRegStepLimit = 5'000'000;
inline constexpr std::size_t kRegChoiceLimit = 500'000;

// A point the matcher can come back to: the alternative of a branch it is
// trying, or the repeat count of a star or plus it is trying.
struct tRegChoice {
  const unsigned char* Save;  // where the text was when the choice was made
  std::uint32_t Node;         // the branch being tried, or the star/plus node
  std::uint32_t Count;        // star/plus: the count being tried
  std::size_t Mark;           // undo-log size when the choice was made
};

// Scratch a matcher reuses from one search to the next, and its result: after a
// search that returned rrMatch, Start[n]..End[n] is the span of group n (slot 0
// the whole match), both null for a group that took no part.
struct tRegMatchState {
  std::vector<const char*> Start, End;             // result of the last match
  std::vector<const unsigned char*> WStart, WEnd;  // spans of the attempt in progress
  std::vector<std::pair<const unsigned char**, const unsigned char*>> Trail;  // undo log of span writes
  std::vector<tRegChoice> Choices;  // pending choices, innermost last
  std::uint64_t Steps = 0;          // the work of the last search, in the steps kRegStepLimit counts
};

// Searches Text for Prog. Case-insensitive mode (CaseSensitive false) folds
// single-character literals through the code page 866 case mapping and literal
// runs and the required literal through ASCII only; sets compare exactly.
// Error is set (and rrNoMatch returned) when the program is damaged.
tRegResult MatchRegProgram(const tRegProgram& Prog, const char* Text, bool CaseSensitive, tRegMatchState& State,
                           const char*& Error);

// The same search with every attempt run through the backtracker, none settled
// in advance: the yardstick MatchRegProgram's results and steps are held to.
tRegResult MatchRegProgramPlain(const tRegProgram& Prog, const char* Text, bool CaseSensitive,
                                tRegMatchState& State, const char*& Error);

// The search of MatchRegProgram on a text of known length, Text[0..Len) (it
// ends early at a NUL; no NUL needed at Len). Unless the search is decided
// without a walk (most texts are), the text is first copied into Copy (room
// for Len + 1 bytes) and the spans point into the copy.
tRegResult MatchRegText(const tRegProgram& Prog, const char* Text, std::size_t Len, char* Copy, bool CaseSensitive,
                        tRegMatchState& State, const char*& Error);

}  // namespace torv
