// Backtracking in the regexp(3) manner, with the pending choices on an explicit
// stack instead of the call stack: alternatives left to right, greedy repeats
// shortened one step at a time, spans recorded as the match proceeds and undone
// on backtracking.
//
// Walks that the character at their position dooms (tRegSettled: most attempts
// of a search, most counts a star or plus gives back) are not made but charged
// the steps they would take, so a search decides, spans and counts exactly as
// one that makes every walk (MatchRegProgramPlain), only sooner.
#include "regex/regex_match.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "regex/regex_errors.h"
#include "util/strings.h"

namespace torv {

namespace {

struct tFoldTables {
  unsigned char Same[256];   // case-sensitive: every byte itself
  unsigned char Up[256];     // code page 866 upper case
  unsigned char Ascii[256];  // a-z folded to A-Z, nothing else
};

tFoldTables MakeFolds() {
  tFoldTables T{};
  for (int C = 0; C < 256; ++C) {
    auto B = static_cast<unsigned char>(C);
    T.Same[C] = B;
    T.Up[C] = UpCaseChar(B);
    T.Ascii[C] = (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 'a' + 'A') : B;
  }
  return T;
}

const tFoldTables kFolds = MakeFolds();

constexpr std::size_t kNoAttempt = static_cast<std::size_t>(-1);
constexpr std::size_t kMaxSettledTables = 64;  // walks after further stars are always made

// The required literal in the text (Text[0..Len), ending early at a NUL),
// compared through Run.
bool FoundMust(const tRegProgram& P, const unsigned char* Run, const unsigned char* Text, std::size_t Len) {
  const unsigned char* Must = P.Pool.data() + P.MustData;
  const std::size_t N = P.MustLength;
  const unsigned char First = Run[Must[0]];
  for (std::size_t T = 0; T < Len && Text[T] != 0; ++T) {
    if (Run[Text[T]] != First) continue;
    std::size_t I = 1;
    // Literal bytes are never NUL, so a NUL in the text stops the comparison.
    while (I < N && T + I < Len && Run[Text[T + I]] == Run[Must[I]]) ++I;
    if (I == N) return true;
  }
  return false;
}

// Where the text ends: at Len (SIZE_MAX: not known) or at its first NUL.
std::size_t TextEnd(const unsigned char* Text, std::size_t Len) {
  if (Len == static_cast<std::size_t>(-1)) return std::strlen(reinterpret_cast<const char*>(Text));
  const void* Nul = Len == 0 ? nullptr : std::memchr(Text, 0, Len);
  return Nul == nullptr ? Len : static_cast<std::size_t>(static_cast<const unsigned char*>(Nul) - Text);
}

// Fills Shift for finding Lit (N >= 1 bytes) compared through Run.
void MakeShifts(const unsigned char* Lit, std::size_t N, const unsigned char* Run, std::uint16_t* Shift) {
  std::fill(Shift, Shift + 256, static_cast<std::uint16_t>(N));
  for (std::size_t I = 0; I + 1 < N; ++I) Shift[Run[Lit[I]]] = static_cast<std::uint16_t>(N - 1 - I);
}

// The first position from From on where Lit (N bytes, compared through Run)
// occurs in Text[0..End), found by Horspool's shifts; End when there is none.
std::size_t FindLiteral(const unsigned char* Lit, std::size_t N, const unsigned char* Run, const std::uint16_t* Shift,
                        const unsigned char* Text, std::size_t End, std::size_t From) {
  const unsigned char Last = Run[Lit[N - 1]];
  for (std::size_t At = From; At + N <= End;) {
    const unsigned char C = Run[Text[At + N - 1]];
    if (C == Last) {
      std::size_t J = N - 1;
      while (J > 0 && Run[Text[At + J - 1]] == Run[Lit[J - 1]]) --J;
      if (J == 0) return At;
    }
    At += Shift[C];
  }
  return End;
}

// Eight text bytes at a time, in a 64-bit word (first byte lowest); zeros
// past the end, which match nothing.
std::uint64_t Word(const unsigned char* Text, std::size_t At, std::size_t End) {
  std::uint64_t W = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (At + 8 <= End) {
      std::memcpy(&W, Text + At, 8);
      return W;
    }
  }
  for (std::size_t K = At + 8 < End ? At + 8 : End; K > At; --K) W = (W << 8) | Text[K - 1];
  return W;
}

// How many bytes of a mask of high bits are set.
int Count(std::uint64_t Mask) { return static_cast<int>((((Mask >> 7) * 0x0101010101010101ull) >> 56) & 0xFF); }

// The high bit of every byte of W that is zero.
std::uint64_t ZeroBytes(std::uint64_t W) {
  constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((W & Low7) + Low7) | W | Low7);
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The bytes of W that equal C, or that fold to C's folding through Run when
// C is a letter a Run folds (only ASCII letters are).
std::uint64_t Equal(std::uint64_t W, unsigned char C) { return ZeroBytes(W ^ (kEveryByte * C)); }
std::uint64_t EqualFolded(std::uint64_t W, unsigned char C, const unsigned char* Run) {
  const unsigned char Lo = static_cast<unsigned char>(C | 0x20);
  if (Lo >= 'a' && Lo <= 'z' && Run[Lo] != Lo) return ZeroBytes((W | (kEveryByte * 0x20)) ^ (kEveryByte * Lo));
  return Equal(W, C);
}

class tRegMatcher {
 public:
  tRegMatcher(const tRegProgram& Prog, bool CaseSensitive, tRegMatchState& State)
      : P(Prog), Nodes(Prog.Nodes.data()), S(State), Sensitive(CaseSensitive) {
    Single = CaseSensitive ? kFolds.Same : kFolds.Up;
    Run = CaseSensitive ? kFolds.Same : kFolds.Ascii;
  }

  // Searches Text[0..Len), which ends early at a NUL. With Copy (room for Len
  // + 1 bytes) the text is copied there, NUL-terminated, before the first walk
  // and the spans point into the copy; without it Text must hold a NUL at Len
  // or before. Settled null: every walk is made.
  tRegResult Search(const unsigned char* Text, std::size_t Len, unsigned char* Copy, const tRegSettledSet* Settled);
  void FillSettled(tRegSettledSet& Set);
  std::uint64_t StepsTaken() const { return Steps; }
  const char* Error = nullptr;

 private:
  std::size_t NextAttempt(const unsigned char* Text, std::size_t Len, std::size_t From);
  // Charges walks that are not made, Add steps in all. Every walk visits a
  // node first and its steps are all node visits, so the plain search gives
  // up at the first visit past the limit: false, with Steps as it would be.
  bool Charge(std::uint64_t Add) {
    if (Add != 0 && Steps + Add > Limit) {
      Steps = std::max(Steps, Limit) + 1;
      GaveUp = true;
      return false;
    }
    Steps += Add;
    return true;
  }
  bool LiteralAt(const tRegNode& L, const unsigned char* Text, std::size_t Len, std::size_t I) const;
  // Where the text ends (found once per search).
  std::size_t End(const unsigned char* Text, std::size_t Len) const {
    if (KnownEnd == kNoAttempt) KnownEnd = TextEnd(Text, Len);
    return KnownEnd;
  }
  void Begin(const unsigned char* Text);
  tRegResult Finish();
  template <bool Probe>
  bool Try(const unsigned char* At);
  template <bool Probe>
  bool Walk(std::size_t Scan);
  std::size_t Repeat(const tRegNode& N, const unsigned char* T);
  bool NextCount(const tRegNode& N, tRegChoice& C) const;
  bool SettleCounts(const tRegNode& N, tRegChoice& C, const tRegSettled& T, std::uint64_t& St);
  void Probe(std::size_t From, tRegSettled& T);
  void Undo(std::size_t Mark) {
    while (S.Trail.size() > Mark) {
      *S.Trail.back().first = S.Trail.back().second;
      S.Trail.pop_back();
    }
  }

  const tRegProgram& P;
  const tRegNode* Nodes;
  tRegMatchState& S;
  const bool Sensitive;
  const unsigned char* Single = nullptr;  // compares one-character literals
  const unsigned char* Run = nullptr;     // compares longer runs and the required literal
  const tRegSettledSet* Settled = nullptr;
  const unsigned char* Bol = nullptr;
  const unsigned char* Input = nullptr;
  std::uint64_t Steps = 0;
  std::uint64_t Limit = kRegStepLimit;
  bool GaveUp = false;
  bool Touched = false;        // a probe took, or began to take, the character at its position
  std::size_t MaxChoices = 0;  // the most pending choices a probe held
  mutable std::size_t KnownEnd = kNoAttempt;
};

// The position, from From on, of the next attempt the search makes whose
// course the character there does not settle, in the order the search makes
// them; kNoAttempt when none is left. From is at most the end of the text.
// The settled attempts passed over are charged (GaveUp when the search gives
// up among them).
std::size_t tRegMatcher::NextAttempt(const unsigned char* Text, std::size_t Len, std::size_t From) {
  const tRegSettled& T = Settled->Tables[0];
  auto At = [&](std::size_t I) -> unsigned char { return I < Len ? Text[I] : 0; };
  if (P.Anchored) {
    if (From > 0) return kNoAttempt;
    const std::uint16_t C = T.Cost[1][At(0)];
    if (C == kRegLive) return 0;
    if (!Charge(C)) return kNoAttempt;
    return kNoAttempt;
  }
  if (P.First != 0) {
    // Each occurrence of the first character, in either case; never the end.
    const unsigned char A = Sensitive ? P.First : UpCaseChar(P.First);
    const unsigned char B = Sensitive ? P.First : LoCaseChar(P.First);
    const std::uint16_t Lead = Settled->LeadSteps;
    const tRegNode& L = Nodes[2];
    if (Settled->LeadPairs) {
      // Every attempt before the first place the literal is found fails at
      // the literal; the one there is to be made.
      const std::size_t E = End(Text, Len);
      std::size_t I = From;
      if (I == 0 && E > 0) {
        const unsigned char Ch = Text[0];
        if (Ch == A || Ch == B) {
          const std::uint16_t C = T.Cost[1][Ch];
          if (C != kRegLive) {
            if (!Charge(C)) return kNoAttempt;
          } else if (!LiteralAt(L, Text, E, 0)) {
            if (!Charge(Lead)) return kNoAttempt;
          } else {
            return 0;
          }
        }
        I = 1;
      }
      // Eight positions at a time: those holding A or B are attempts, those
      // holding the literal's first two characters are worth a look.
      const unsigned char* Lit = P.Literal(L);
      for (; I < E; I += 8) {
        const std::uint64_t W = Word(Text, I, E);
        const std::uint64_t Tried = Equal(W, A) | Equal(W, B);
        std::uint64_t Worth = EqualFolded(W, Lit[0], Run) & EqualFolded(Word(Text, I + 1, E), Lit[1], Run) & Tried;
        while (Worth != 0) {
          const int Bit = std::countr_zero(Worth);
          if (LiteralAt(L, Text, E, I + static_cast<std::size_t>(Bit / 8))) {
            const std::uint64_t Before = Tried & ((std::uint64_t{1} << Bit) - 1);
            if (!Charge(Lead * static_cast<std::uint64_t>(Count(Before)))) return kNoAttempt;
            return I + static_cast<std::size_t>(Bit / 8);
          }
          Worth &= Worth - 1;
        }
        if (!Charge(Lead * static_cast<std::uint64_t>(Count(Tried)))) return kNoAttempt;
      }
      return kNoAttempt;
    }
    for (std::size_t I = From; I < Len && Text[I] != 0; ++I) {
      const unsigned char Ch = Text[I];
      if (Ch != A && Ch != B) continue;
      const std::uint16_t C = T.Cost[I == 0][Ch];
      if (C != kRegLive) {
        if (!Charge(C)) return kNoAttempt;
      } else if (Lead != 0 && !LiteralAt(L, Text, Len, I)) {
        if (!Charge(Lead)) return kNoAttempt;
      } else {
        return I;
      }
    }
    return kNoAttempt;
  }
  // Every position, the empty one at the end included.
  std::size_t I = From;
  if (I == 0) {
    const std::uint16_t C = T.Cost[1][At(0)];
    if (C == kRegLive) return 0;
    if (!Charge(C)) return kNoAttempt;
    if (At(0) == 0) return kNoAttempt;
    I = 1;
  }
  const std::uint16_t* Row = T.Cost[0];
  for (; I < Len && Text[I] != 0; ++I) {
    const std::uint16_t C = Row[Text[I]];
    if (C == kRegLive) return I;
    if (!Charge(C)) return kNoAttempt;
  }
  const std::uint16_t C = Row[0];  // the end
  if (C == kRegLive) return I;
  if (!Charge(C)) return kNoAttempt;
  return kNoAttempt;
}

// Whether the literal node L matches at Text[I], compared as the walk compares
// it; the text ends at Len or at a NUL.
bool tRegMatcher::LiteralAt(const tRegNode& L, const unsigned char* Text, std::size_t Len, std::size_t I) const {
  const unsigned char* Lit = P.Literal(L);
  if (L.Length == 1) return Single[Text[I]] == Single[Lit[0]];
  if (Len - I < L.Length) return false;
  for (std::uint32_t K = 0; K < L.Length; ++K) {
    if (Run[Text[I + K]] != Run[Lit[K]]) return false;  // a NUL never equals a literal byte
  }
  return true;
}

// The spans in progress start empty; failed walks undo their writes and a
// match empties them again, so they stay empty from one search to the next.
void tRegMatcher::Begin(const unsigned char* Text) {
  const std::size_t Slots = static_cast<std::size_t>(P.Groups) + 1;
  if (S.WStart.size() != Slots || S.WEnd.size() != Slots) {
    S.WStart.assign(Slots, nullptr);
    S.WEnd.assign(Slots, nullptr);
  }
  S.Trail.clear();
  Bol = Text;
}

tRegResult tRegMatcher::Finish() {
  const std::size_t Slots = static_cast<std::size_t>(P.Groups) + 1;
  S.Start.resize(Slots);
  S.End.resize(Slots);
  for (std::size_t I = 0; I < Slots; ++I) {
    S.Start[I] = reinterpret_cast<const char*>(S.WStart[I]);
    S.End[I] = reinterpret_cast<const char*>(S.WEnd[I]);
    S.WStart[I] = S.WEnd[I] = nullptr;
  }
  return rrMatch;
}

tRegResult tRegMatcher::Search(const unsigned char* Text, std::size_t Len, unsigned char* Copy,
                               const tRegSettledSet* Set) {
  if (P.Signature != kRegSignature) {
    Error = kRegErrCorruptedProgram;
    return rrNoMatch;
  }
  if (P.HasMust) {
    const unsigned char* Must = P.Pool.data() + P.MustData;
    const bool Found = Set != nullptr ? FindLiteral(Must, P.MustLength, Run, Set->MustShift, Text, End(Text, Len), 0) <
                                            End(Text, Len)
                                      : FoundMust(P, Run, Text, Len);
    if (!Found) return rrNoMatch;
  }
  Settled = Set;
  auto UseCopy = [&] {
    if (Copy == nullptr) return;
    if (Len > 0) std::memcpy(Copy, Text, Len);
    Copy[Len] = 0;
    Text = Copy;
  };
  if (Settled != nullptr) {
    bool Begun = false;
    for (std::size_t From = 0;;) {
      const std::size_t At = NextAttempt(Text, Len, From);
      if (GaveUp) return rrGaveUp;  // among the walks that are not made
      if (At == kNoAttempt) return rrNoMatch;
      if (!Begun) {
        UseCopy();
        Begin(Text);
        Begun = true;
      }
      if (Try<false>(Text + At)) return Finish();
      if (GaveUp) return rrGaveUp;
      if (Error != nullptr) return rrNoMatch;
      if (At >= Len || Text[At] == 0) return rrNoMatch;  // that was the empty position at the end
      From = At + 1;
    }
  }
  // Every attempt made, as regexp(3) makes them.
  UseCopy();
  Begin(Text);
  auto Attempt = [&](const unsigned char* At) -> int {  // 1 match, 0 none, -1 stop
    if (Try<false>(At)) return 1;
    return (GaveUp || Error != nullptr) ? -1 : 0;
  };
  int R = 0;
  const unsigned char* T = Text;
  if (P.Anchored) {
    R = Attempt(Text);
  } else if (P.First != 0) {
    // Each occurrence of the first character, in either case.
    const unsigned char A = Sensitive ? P.First : UpCaseChar(P.First);
    const unsigned char B = Sensitive ? P.First : LoCaseChar(P.First);
    for (; *T != 0 && R == 0; ++T) {
      if (*T == A || *T == B) R = Attempt(T);
    }
  } else {
    do {
      R = Attempt(T);
    } while (R == 0 && *T++ != 0);
  }
  if (R < 0) return GaveUp ? rrGaveUp : rrNoMatch;
  if (R == 0) return rrNoMatch;
  return Finish();
}

template <bool Probe>
bool tRegMatcher::Try(const unsigned char* At) {
  Input = At;
  S.Choices.clear();
  if (!Walk<Probe>(1)) {
    Undo(0);
    return false;
  }
  S.WStart[0] = At;
  S.WEnd[0] = Input;
  return true;
}

// How many times the single-character node N matches from T on.
std::size_t tRegMatcher::Repeat(const tRegNode& N, const unsigned char* T) {
  const unsigned char* const From = T;
  switch (N.Kind) {
    case rkAny:
      while (*T != 0) ++T;
      break;
    case rkExactly:
      if (N.Length != 0) {  // the empty literal has no width and is never repeated
        const unsigned char C = Single[P.Literal(N)[0]];
        while (*T != 0 && Single[*T] == C) ++T;
      }
      break;
    case rkAnyOf:
      while (*T != 0 && P.SetHas(N, *T)) ++T;
      break;
    case rkAnyBut:
      while (*T != 0 && !P.SetHas(N, *T)) ++T;
      break;
    default:
      Error = kRegErrInternalFoulup;
      return 0;
  }
  return static_cast<std::size_t>(T - From);
}

// Star or plus N at choice C: from C.Count down to the least count N allows,
// finds the first count at which the literal that must follow can start. False
// when no count is left.
bool tRegMatcher::NextCount(const tRegNode& N, tRegChoice& C) const {
  const std::uint32_t Min = N.Kind == rkStar ? 0 : 1;
  if (N.Data == 0) return C.Count >= Min;
  const tRegNode& After = Nodes[N.Data];
  const unsigned char* Look = After.Length == 1 ? Single : Run;
  const unsigned char LookCh = Look[P.Literal(After)[0]];
  for (;;) {
    if (C.Count < Min) return false;
    if (Look[C.Save[C.Count]] == LookCh) return true;
    if (C.Count == 0) return false;
    --C.Count;
  }
}

// From the count C holds (one NextCount accepted) down, the first count whose
// walk after N must be made; the walks passed over are charged to St. False
// when no count is left, or when the charges used up the budget (GaveUp set).
bool tRegMatcher::SettleCounts(const tRegNode& N, tRegChoice& C, const tRegSettled& T, std::uint64_t& St) {
  for (;;) {
    const unsigned char* At = C.Save + C.Count;
    const std::uint16_t Cost = T.Cost[At == Bol][*At];
    if (Cost == kRegLive) return true;
    if (St + Cost > Limit) {  // as Charge
      St = std::max(St, Limit) + 1;
      GaveUp = true;
      return false;
    }
    St += Cost;
    if (C.Count == 0) return false;
    --C.Count;
    if (!NextCount(N, C)) return false;
  }
}

// Follows the program from node Scan at Input. True on reaching the end node,
// with Input at the end of the match. A probe makes every walk and notes in
// Touched that a node took, or began to take, a character.
template <bool Probe>
bool tRegMatcher::Walk(std::size_t Scan) {
  const unsigned char* In = Input;
  std::uint64_t St = Steps;
  const std::uint64_t Lim = Limit;
  auto& Choices = S.Choices;
  auto& Trail = S.Trail;
  auto Leave = [&](bool R) {
    Input = In;
    Steps = St;
    return R;
  };
  // The settled walks after star or plus node I, whose choice has Below
  // choices under it, or null when they are to be made.
  auto SettledAfter = [&](std::size_t I, std::size_t Below) -> const tRegSettled* {
    if constexpr (Probe) {
      (void)I;
      (void)Below;
      return nullptr;
    } else {
      if (Settled == nullptr) return nullptr;
      const std::uint32_t K = Settled->ContOf[I];
      if (K == 0) return nullptr;
      const tRegSettled& T = Settled->Tables[K - 1];
      // Those walks were probed on an empty stack: they must not reach the limit here.
      return Below + 1 + T.MaxChoices < kRegChoiceLimit ? &T : nullptr;
    }
  };
  for (;;) {
    // Forward: follow the chain until the end node or a failure.
    bool Failed = false;
    while (!Failed) {
      if (++St > Lim) {
        GaveUp = true;
        return Leave(false);
      }
      if (Scan == 0) {
        Error = kRegErrCorruptedPointers;
        return Leave(false);
      }
      const tRegNode& N = Nodes[Scan];
      std::size_t Next = N.Next == 0 ? 0 : static_cast<std::size_t>(static_cast<std::int64_t>(Scan) + N.Next);
      switch (N.Kind) {
        case rkBol:
          Failed = In != Bol;
          break;
        case rkEol:
          Failed = *In != 0;
          break;
        case rkAny:
          if (*In == 0) {
            Failed = true;
          } else {
            if constexpr (Probe) Touched = true;
            ++In;
          }
          break;
        case rkExactly: {
          const unsigned char* L = P.Literal(N);
          if (N.Length == 0) {  // a literal cut short by an escaped NUL: only the end matches
            Failed = *In != 0;
          } else if (N.Length == 1) {
            if (Single[*In] != Single[*L]) {
              Failed = true;
            } else {
              if constexpr (Probe) Touched = true;
              ++In;
            }
          } else {
            if constexpr (Probe) Touched |= Run[In[0]] == Run[L[0]];
            // The text's NUL never equals a literal byte, so this stops at the end.
            for (std::uint32_t I = 0; I < N.Length; ++I) {
              if (Run[In[I]] != Run[L[I]]) {
                Failed = true;
                break;
              }
            }
            if (!Failed) In += N.Length;
          }
          break;
        }
        case rkAnyOf:
          if (*In == 0 || !P.SetHas(N, *In)) {
            Failed = true;
          } else {
            if constexpr (Probe) Touched = true;
            ++In;
          }
          break;
        case rkAnyBut:
          if (*In == 0 || P.SetHas(N, *In)) {
            Failed = true;
          } else {
            if constexpr (Probe) Touched = true;
            ++In;
          }
          break;
        case rkNothing:
        case rkBack:
          break;
        case rkOpen:
          Trail.emplace_back(&S.WStart[N.Group], S.WStart[N.Group]);
          S.WStart[N.Group] = In;
          break;
        case rkClose:
          Trail.emplace_back(&S.WEnd[N.Group], S.WEnd[N.Group]);
          S.WEnd[N.Group] = In;
          break;
        case rkBranch:
          // A lone alternative is no choice; otherwise remember where the
          // later alternatives start.
          if (Nodes[Next].Kind == rkBranch) {
            if (Choices.size() >= kRegChoiceLimit) {
              GaveUp = true;
              return Leave(false);
            }
            Choices.push_back({In, static_cast<std::uint32_t>(Scan), 0, Trail.size()});
            if constexpr (Probe) MaxChoices = std::max(MaxChoices, Choices.size());
          }
          Next = Scan + 1;
          break;
        case rkStar:
        case rkPlus: {
          tRegChoice C{In, static_cast<std::uint32_t>(Scan), 0, Trail.size()};
          if constexpr (!Probe) {
            if (Settled != nullptr && Settled->TakesOf[Scan] != 0) {
              const unsigned char* Takes = Settled->Takes.data() + (Settled->TakesOf[Scan] - 1);
              const unsigned char* T = In;
              while (Takes[*T] != 0) ++T;
              C.Count = static_cast<std::uint32_t>(T - In);
            } else {
              C.Count = static_cast<std::uint32_t>(Repeat(Nodes[Scan + 1], In));
            }
          } else {
            C.Count = static_cast<std::uint32_t>(Repeat(Nodes[Scan + 1], In));
          }
          if (Error != nullptr) return Leave(false);
          if constexpr (Probe) Touched |= C.Count > 0;
          St += C.Count;  // scanning the repeat is work too
          if (!NextCount(N, C)) {
            Failed = true;
            break;
          }
          if (Choices.size() >= kRegChoiceLimit) {
            GaveUp = true;
            return Leave(false);
          }
          if (const tRegSettled* T = SettledAfter(Scan, Choices.size()); T != nullptr && !SettleCounts(N, C, *T, St)) {
            if (GaveUp) return Leave(false);
            Failed = true;  // every count fails: the choice is pushed and popped at once
            break;
          }
          Choices.push_back(C);
          if constexpr (Probe) MaxChoices = std::max(MaxChoices, Choices.size());
          In = C.Save + C.Count;
          break;
        }
        case rkEnd:
          return Leave(true);
        default:
          Error = kRegErrMemoryCorruption;
          return Leave(false);
      }
      if (!Failed) Scan = Next;
    }

    // Backward: resume the innermost choice that has something left to try.
    for (;;) {
      if (Choices.empty()) return Leave(false);
      tRegChoice& C = Choices.back();
      Undo(C.Mark);
      const tRegNode& N = Nodes[C.Node];
      if (N.Kind == rkBranch) {
        std::size_t Alt = P.NextOf(C.Node);
        if (Alt != 0 && Nodes[Alt].Kind == rkBranch) {
          In = C.Save;
          C.Node = static_cast<std::uint32_t>(Alt);
          Scan = Alt + 1;
          break;
        }
      } else if (C.Count > 0) {
        --C.Count;
        if (NextCount(N, C)) {
          bool Go = true;
          if (const tRegSettled* T = SettledAfter(C.Node, Choices.size() - 1); T != nullptr) {
            Go = SettleCounts(N, C, *T, St);
            if (GaveUp) return Leave(false);
          }
          if (Go) {
            Scan = P.NextOf(C.Node);
            In = C.Save + C.Count;
            break;
          }
        }
      }
      Choices.pop_back();
    }
  }
}

void tRegMatcher::Probe(std::size_t From, tRegSettled& T) {
  unsigned char Buf[3] = {0, 0, 0};
  std::size_t Most = 0;
  for (int AtStart = 0; AtStart < 2; ++AtStart) {
    for (int C = 0; C < 256; ++C) {
      Buf[0] = Buf[1] = static_cast<unsigned char>(C);
      Begin(AtStart ? Buf + 1 : Buf);
      Input = Buf + 1;
      Steps = 0;
      GaveUp = false;
      Touched = false;
      Error = nullptr;
      MaxChoices = 0;
      S.Choices.clear();
      const bool Matched = Walk<true>(From);
      Undo(0);
      const bool Live = Matched || Touched || GaveUp || Error != nullptr || Steps >= kRegLive;
      T.Cost[AtStart][C] = Live ? kRegLive : static_cast<std::uint16_t>(Steps);
      if (!Live) Most = std::max(Most, MaxChoices);
    }
  }
  T.MaxChoices = static_cast<std::uint32_t>(Most);
}

// Probes the walks from node 1 and after every star and plus.
void tRegMatcher::FillSettled(tRegSettledSet& Set) {
  Set.ContOf.assign(P.Nodes.size(), 0);
  Set.Tables.clear();
  Set.Tables.reserve(kMaxSettledTables);
  Limit = kRegLive;  // a walk that long is not worth settling
  Set.Tables.emplace_back();
  Probe(1, Set.Tables.back());
  for (std::size_t I = 1; I < P.Nodes.size() && Set.Tables.size() < kMaxSettledTables; ++I) {
    if (P.Nodes[I].Kind != rkStar && P.Nodes[I].Kind != rkPlus) continue;
    Set.Tables.emplace_back();
    Probe(P.NextOf(I), Set.Tables.back());
    Set.ContOf[I] = static_cast<std::uint32_t>(Set.Tables.size());
  }
  Limit = kRegStepLimit;
  Steps = 0;
  GaveUp = false;
  Error = nullptr;
  // A lone alternative (its branch pushes no choice) that starts with a
  // literal: an attempt where the literal does not match visits the branch and
  // the literal, and fails with no choice to go back to.
  const std::size_t Alt = P.NextOf(1);
  Set.LeadSteps = 0;
  Set.LeadPairs = false;
  if (P.First != 0 && P.Nodes.size() > 2 && P.Nodes[1].Kind == rkBranch && Alt != 0 &&
      P.Nodes[Alt].Kind != rkBranch && P.Nodes[2].Kind == rkExactly && P.Nodes[2].Length > 0) {
    Set.LeadSteps = 2;
    const unsigned char A = Sensitive ? P.First : UpCaseChar(P.First);
    const unsigned char B = Sensitive ? P.First : LoCaseChar(P.First);
    const std::uint16_t* Inside = Set.Tables[0].Cost[0];
    Set.LeadPairs = P.Nodes[2].Length >= 2 && Inside[A] == kRegLive && Inside[B] == kRegLive;
  }
  if (P.HasMust) MakeShifts(P.Pool.data() + P.MustData, P.MustLength, Run, Set.MustShift);
  Set.TakesOf.assign(P.Nodes.size(), 0);
  Set.Takes.clear();
  for (std::size_t I = 1; I + 1 < P.Nodes.size(); ++I) {
    if (P.Nodes[I].Kind != rkStar && P.Nodes[I].Kind != rkPlus) continue;
    const tRegNode& Op = P.Nodes[I + 1];
    if (Op.Kind != rkAny && Op.Kind != rkAnyOf && Op.Kind != rkAnyBut && Op.Kind != rkExactly) continue;
    Set.TakesOf[I] = static_cast<std::uint32_t>(Set.Takes.size() + 1);
    for (int C = 0; C < 256; ++C) {
      const unsigned char Two[2] = {static_cast<unsigned char>(C), 0};
      Set.Takes.push_back(static_cast<unsigned char>(Repeat(Op, Two)));  // 1 when Op takes C
    }
  }
  Set.Ready = true;
}

// The settled walks of Prog in a case mode, probed on first use; null when
// there is no memory for them (every walk is then made).
const tRegSettledSet* SettledFor(const tRegProgram& Prog, bool CaseSensitive) {
  tRegSettledSet& Set = Prog.Settled[CaseSensitive ? 1 : 0];
  if (!Set.Ready) {
    try {
      tRegMatchState Scratch;
      tRegMatcher M(Prog, CaseSensitive, Scratch);
      M.FillSettled(Set);
    } catch (const std::bad_alloc&) {
      Set = tRegSettledSet{};
      return nullptr;
    }
  }
  return &Set;
}

tRegResult RunSearch(const tRegProgram& Prog, const char* Text, std::size_t Len, char* Copy, bool CaseSensitive,
                     tRegMatchState& State, const char*& Error, bool Plain) {
  Error = nullptr;
  State.Steps = 0;
  if (Text == nullptr && Copy != nullptr && Len == 0) Text = "";
  if (Text == nullptr || Prog.Nodes.empty()) {
    Error = kRegErrNullParameter;
    return rrNoMatch;
  }
  const tRegSettledSet* Set = nullptr;
  if (!Plain && Prog.Signature == kRegSignature) Set = SettledFor(Prog, CaseSensitive);
  tRegMatcher M(Prog, CaseSensitive, State);
  tRegResult R = rrGaveUp;
  try {
    R = M.Search(reinterpret_cast<const unsigned char*>(Text), Len, reinterpret_cast<unsigned char*>(Copy), Set);
  } catch (const std::bad_alloc&) {
    R = rrGaveUp;  // the stacks could not grow: undecided, like any other exhausted budget
    State.WStart.clear();  // a walk was cut short: its spans are not undone
    State.WEnd.clear();
  }
  State.Steps = M.StepsTaken();
  Error = M.Error;
  return R;
}

}  // namespace

tRegResult MatchRegProgram(const tRegProgram& Prog, const char* Text, bool CaseSensitive, tRegMatchState& State,
                           const char*& Error) {
  return RunSearch(Prog, Text, static_cast<std::size_t>(-1), nullptr, CaseSensitive, State, Error, false);
}

tRegResult MatchRegText(const tRegProgram& Prog, const char* Text, std::size_t Len, char* Copy, bool CaseSensitive,
                        tRegMatchState& State, const char*& Error) {
  return RunSearch(Prog, Text, Len, Copy, CaseSensitive, State, Error, false);
}

tRegResult MatchRegProgramPlain(const tRegProgram& Prog, const char* Text, bool CaseSensitive,
                                tRegMatchState& State, const char*& Error) {
  return RunSearch(Prog, Text, static_cast<std::size_t>(-1), nullptr, CaseSensitive, State, Error, true);
}

}  // namespace torv
