// The compiled form of a regular expression: a chain of nodes in the regexp(3)
// layout (kind, link to the next node, operand) plus the hints that let a search
// reject most texts before any backtracking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torv {

// Node kinds. The codes are regexp(3)'s; a group node carries its number in
// tRegNode::Group, so group numbers never collide with other kinds.
enum tRegKind : std::uint8_t {
  rkEnd = 0,       // end of the program: success
  rkBol = 1,       // matches only at the start of the text
  rkEol = 2,       // matches only at the end of the text
  rkAny = 3,       // any one character
  rkAnyOf = 4,     // one character of the set
  rkAnyBut = 5,    // one character not in the set (never the end of the text)
  rkBranch = 6,    // an alternative; its operand is the node after it
  rkBack = 7,      // loop-back link of a repeated group; does nothing
  rkExactly = 8,   // a literal run
  rkNothing = 9,   // matches the empty string
  rkStar = 10,     // the single-character node after it, zero or more times
  rkPlus = 11,     // the single-character node after it, one or more times
  rkOpen = 20,     // start of group Group
  rkClose = 30,    // end of group Group
};

// One node. Next is relative (in nodes) so that inserting a node in front of a
// finished atom keeps that atom's internal links; 0 means "no next node". The
// operand of a branch, star or plus is the node right after it; a literal's
// bytes and a set's bitmap live in tRegProgram::Pool at Data. A star's or plus'
// Data names the literal node that must follow it (0: none known).
struct tRegNode {
  std::uint8_t Kind = rkEnd;
  std::uint8_t Group = 0;
  std::int32_t Next = 0;
  std::uint32_t Data = 0;
  std::uint32_t Length = 0;  // literal: number of bytes (the pool holds a NUL after them)
};

inline constexpr std::uint8_t kRegSignature = 0234;  // regexp(3)'s magic byte
inline constexpr int kRegMaxGroups = 128;            // capture slots, slot 0 is the whole match
inline constexpr std::uint32_t kRegSetBytes = 32;    // a set is a 256-bit map
inline constexpr std::uint16_t kRegLive = 0xFFFF;  // tRegSettled: the backtracker must run

// Where the matcher is about to follow the chain from some node X at a text
// position (a search's attempt starts at node 1; a star or plus tries each
// count by following the chain after it), and the character there can be
// taken by no node before the path fails back (nor begin a literal run, nor
// make a repeat count), the walk reads nothing but that character and whether
// the position is the start of the text: it fails the same way wherever it is
// made. Cost[AtStart][C] is the number of steps such a walk takes (as
// kRegStepLimit counts them), or kRegLive where it may take the character,
// may match, or cannot be foretold. MaxChoices is the most pending choices any
// of the settled walks holds at once.
struct tRegSettled {
  std::uint16_t Cost[2][256] = {};
  std::uint32_t MaxChoices = 0;
};

// The settled walks of one case mode, filled by the matcher on its first
// search in that mode: Tables[0] for node 1, and for the star or plus node I
// the table ContOf[I] - 1 for the chain after it (0: none). LeadSteps: when
// the program is a lone alternative that starts with a literal (so a search
// tries only where its first character is), the steps of an attempt where the
// literal is not found (0: not known); LeadPairs when, besides, the literal
// is two characters or more and an attempt inside the text at either case
// form of its first character is never settled by the character alone, so
// the attempts can be passed over eight positions at a time. MustShift: for
// finding the required literal (Horspool's), how far it may move on past a
// window whose last character, folded as the mode compares, is C.
struct tRegSettledSet {
  bool Ready = false;
  std::vector<std::uint32_t> ContOf;
  std::vector<tRegSettled> Tables;
  std::uint16_t LeadSteps = 0;
  bool LeadPairs = false;
  // For the operand of each star and plus (node I + 1): a 256-byte table at
  // Takes[TakesOf[I] - 1 ...] of the characters it matches (never NUL).
  std::vector<std::uint32_t> TakesOf;
  std::vector<unsigned char> Takes;
  std::uint16_t MustShift[256] = {};
};

struct tRegProgram {
  std::uint8_t Signature = 0;
  unsigned char First = 0;         // every match starts with this character (0: none known)
  bool Anchored = false;           // the single alternative starts with '^'
  bool HasMust = false;            // a literal run every match contains
  std::uint32_t MustData = 0;      // its bytes in Pool
  std::uint16_t MustLength = 0;
  int Groups = 0;                  // groups 1..Groups exist
  std::vector<tRegNode> Nodes;     // node 0 is unused, node 1 the first branch
  std::vector<unsigned char> Pool;  // literal runs and set maps
  mutable tRegSettledSet Settled[2];  // [CaseSensitive]; a cache the matcher fills, not part of the program

  bool SetHas(const tRegNode& N, unsigned char C) const {
    return (Pool[N.Data + (C >> 3)] >> (C & 7)) & 1;
  }
  const unsigned char* Literal(const tRegNode& N) const { return Pool.data() + N.Data; }
  // The node linked after I, or 0 at the end of a chain.
  std::size_t NextOf(std::size_t I) const {
    std::int32_t D = Nodes[I].Next;
    return D == 0 ? 0 : static_cast<std::size_t>(static_cast<std::int64_t>(I) + D);
  }
};

}  // namespace torv
