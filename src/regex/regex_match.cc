// Backtracking in the regexp(3) manner, with the pending choices on an explicit
// stack instead of the call stack: alternatives left to right, greedy repeats
// shortened one step at a time, spans recorded as the match proceeds and undone
// on backtracking.
#include "regex/regex_match.h"

#include <algorithm>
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

const tFoldTables& Folds() {
  static const tFoldTables Tables = [] {
    tFoldTables T{};
    for (int C = 0; C < 256; ++C) {
      auto B = static_cast<unsigned char>(C);
      T.Same[C] = B;
      T.Up[C] = UpCaseChar(B);
      T.Ascii[C] = (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 'a' + 'A') : B;
    }
    return T;
  }();
  return Tables;
}

class tRegMatcher {
 public:
  tRegMatcher(const tRegProgram& Prog, bool CaseSensitive, tRegMatchState& State)
      : P(Prog), Nodes(Prog.Nodes.data()), S(State), Sensitive(CaseSensitive) {
    const tFoldTables& F = Folds();
    Single = CaseSensitive ? F.Same : F.Up;
    Run = CaseSensitive ? F.Same : F.Ascii;
  }

  tRegResult Search(const unsigned char* Text);
  std::uint64_t StepsTaken() const { return Steps; }
  const char* Error = nullptr;

 private:
  bool Try(const unsigned char* At);
  bool Walk();
  std::size_t Repeat(const tRegNode& N);
  bool NextCount(const tRegNode& N, tRegChoice& C);
  void Set(const unsigned char*& Slot) {
    S.Trail.emplace_back(&Slot, Slot);
    Slot = Input;
  }
  void Undo(std::size_t Mark) {
    while (S.Trail.size() > Mark) {
      *S.Trail.back().first = S.Trail.back().second;
      S.Trail.pop_back();
    }
  }
  bool FoundMust(const unsigned char* Text) const;

  const tRegProgram& P;
  const tRegNode* Nodes;
  tRegMatchState& S;
  const bool Sensitive;
  const unsigned char* Single = nullptr;  // compares one-character literals
  const unsigned char* Run = nullptr;     // compares longer runs and the required literal
  const unsigned char* Bol = nullptr;
  const unsigned char* Input = nullptr;
  std::uint64_t Steps = 0;
  bool GaveUp = false;
};

bool tRegMatcher::FoundMust(const unsigned char* Text) const {
  const unsigned char* Must = P.Pool.data() + P.MustData;
  const unsigned char First = Run[Must[0]];
  for (const unsigned char* T = Text; *T != 0; ++T) {
    if (Run[*T] != First) continue;
    std::size_t I = 1;
    while (I < P.MustLength && Run[T[I]] == Run[Must[I]]) ++I;  // stops at the text's NUL
    if (I == P.MustLength) return true;
  }
  return false;
}

tRegResult tRegMatcher::Search(const unsigned char* Text) {
  if (P.Signature != kRegSignature) {
    Error = kRegErrCorruptedProgram;
    return rrNoMatch;
  }
  if (P.HasMust && !FoundMust(Text)) return rrNoMatch;
  const std::size_t Slots = static_cast<std::size_t>(P.Groups) + 1;
  S.WStart.assign(Slots, nullptr);  // failed attempts undo their writes, so this holds
  S.WEnd.assign(Slots, nullptr);
  S.Trail.clear();
  Bol = Text;
  auto Attempt = [&](const unsigned char* At) -> int {  // 1 match, 0 none, -1 stop
    if (Try(At)) return 1;
    return (GaveUp || Error != nullptr) ? -1 : 0;
  };
  int R = 0;
  if (P.Anchored) {
    R = Attempt(Text);
  } else if (P.First != 0) {
    // Each occurrence of the first character, in either case.
    const unsigned char A = Sensitive ? P.First : UpCaseChar(P.First);
    const unsigned char B = Sensitive ? P.First : LoCaseChar(P.First);
    for (const unsigned char* T = Text; *T != 0 && R == 0; ++T) {
      if (*T == A || *T == B) R = Attempt(T);
    }
  } else {
    const unsigned char* T = Text;
    do {
      R = Attempt(T);
    } while (R == 0 && *T++ != 0);
  }
  if (R < 0) return GaveUp ? rrGaveUp : rrNoMatch;
  if (R == 0) return rrNoMatch;
  S.Start.resize(Slots);
  S.End.resize(Slots);
  for (std::size_t I = 0; I < Slots; ++I) {
    S.Start[I] = reinterpret_cast<const char*>(S.WStart[I]);
    S.End[I] = reinterpret_cast<const char*>(S.WEnd[I]);
  }
  return rrMatch;
}

bool tRegMatcher::Try(const unsigned char* At) {
  Input = At;
  S.Choices.clear();
  if (!Walk()) {
    Undo(0);
    return false;
  }
  S.WStart[0] = At;
  S.WEnd[0] = Input;
  return true;
}

// How many times the single-character node N matches from Input on; moves
// Input past them.
std::size_t tRegMatcher::Repeat(const tRegNode& N) {
  const unsigned char* T = Input;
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
  std::size_t Count = static_cast<std::size_t>(T - Input);
  Input = T;
  return Count;
}

// Star or plus N at choice C: from C.Count down to the least count N allows,
// finds the first count at which the literal that must follow can start, and
// sets Input there. False when no count is left.
bool tRegMatcher::NextCount(const tRegNode& N, tRegChoice& C) {
  const std::uint32_t Min = N.Kind == rkStar ? 0 : 1;
  if (N.Data == 0) {
    if (C.Count < Min) return false;
    Input = C.Save + C.Count;
    return true;
  }
  const tRegNode& After = Nodes[N.Data];
  const unsigned char* Look = After.Length == 1 ? Single : Run;
  const unsigned char LookCh = Look[P.Literal(After)[0]];
  for (;;) {
    if (C.Count < Min) return false;
    if (Look[C.Save[C.Count]] == LookCh) break;
    if (C.Count == 0) return false;
    --C.Count;
  }
  Input = C.Save + C.Count;
  return true;
}

// Runs the program from node 1 at Input. True on reaching the end node, with
// Input at the end of the match.
bool tRegMatcher::Walk() {
  std::size_t Scan = 1;
  for (;;) {
    // Forward: follow the chain until the end node or a failure.
    bool Failed = false;
    while (!Failed) {
      if (++Steps > kRegStepLimit) {
        GaveUp = true;
        return false;
      }
      if (Scan == 0) {
        Error = kRegErrCorruptedPointers;
        return false;
      }
      const tRegNode& N = Nodes[Scan];
      std::size_t Next = P.NextOf(Scan);
      switch (N.Kind) {
        case rkBol:
          Failed = Input != Bol;
          break;
        case rkEol:
          Failed = *Input != 0;
          break;
        case rkAny:
          if (*Input == 0) {
            Failed = true;
          } else {
            ++Input;
          }
          break;
        case rkExactly: {
          const unsigned char* L = P.Literal(N);
          if (N.Length == 0) {  // a literal cut short by an escaped NUL: only the end matches
            Failed = *Input != 0;
          } else if (N.Length == 1) {
            if (Single[*Input] != Single[*L]) {
              Failed = true;
            } else {
              ++Input;
            }
          } else {
            // The text's NUL never equals a literal byte, so this stops at the end.
            for (std::uint32_t I = 0; I < N.Length; ++I) {
              if (Run[Input[I]] != Run[L[I]]) {
                Failed = true;
                break;
              }
            }
            if (!Failed) Input += N.Length;
          }
          break;
        }
        case rkAnyOf:
          if (*Input == 0 || !P.SetHas(N, *Input)) {
            Failed = true;
          } else {
            ++Input;
          }
          break;
        case rkAnyBut:
          if (*Input == 0 || P.SetHas(N, *Input)) {
            Failed = true;
          } else {
            ++Input;
          }
          break;
        case rkNothing:
        case rkBack:
          break;
        case rkOpen:
          Set(S.WStart[N.Group]);
          break;
        case rkClose:
          Set(S.WEnd[N.Group]);
          break;
        case rkBranch:
          // A lone alternative is no choice; otherwise remember where the
          // later alternatives start.
          if (Nodes[Next].Kind == rkBranch) {
            if (S.Choices.size() >= kRegChoiceLimit) {
              GaveUp = true;
              return false;
            }
            S.Choices.push_back({Input, static_cast<std::uint32_t>(Scan), 0, S.Trail.size()});
          }
          Next = Scan + 1;
          break;
        case rkStar:
        case rkPlus: {
          tRegChoice C{Input, static_cast<std::uint32_t>(Scan), 0, S.Trail.size()};
          C.Count = static_cast<std::uint32_t>(Repeat(Nodes[Scan + 1]));
          if (Error != nullptr) return false;
          Steps += C.Count;  // scanning the repeat is work too
          if (!NextCount(N, C)) {
            Failed = true;
            break;
          }
          if (S.Choices.size() >= kRegChoiceLimit) {
            GaveUp = true;
            return false;
          }
          S.Choices.push_back(C);
          break;
        }
        case rkEnd:
          return true;
        default:
          Error = kRegErrMemoryCorruption;
          return false;
      }
      if (!Failed) Scan = Next;
    }

    // Backward: resume the innermost choice that has something left to try.
    for (;;) {
      if (S.Choices.empty()) return false;
      tRegChoice& C = S.Choices.back();
      Undo(C.Mark);
      const tRegNode& N = Nodes[C.Node];
      if (N.Kind == rkBranch) {
        std::size_t Alt = P.NextOf(C.Node);
        if (Alt != 0 && Nodes[Alt].Kind == rkBranch) {
          Input = C.Save;
          C.Node = static_cast<std::uint32_t>(Alt);
          Scan = Alt + 1;
          break;
        }
      } else if (C.Count > 0) {
        --C.Count;
        if (NextCount(N, C)) {
          Scan = P.NextOf(C.Node);
          break;
        }
      }
      S.Choices.pop_back();
    }
  }
}

}  // namespace

tRegResult MatchRegProgram(const tRegProgram& Prog, const char* Text, bool CaseSensitive, tRegMatchState& State,
                           const char*& Error) {
  Error = nullptr;
  State.Steps = 0;
  if (Text == nullptr || Prog.Nodes.empty()) {
    Error = kRegErrNullParameter;
    return rrNoMatch;
  }
  tRegMatcher M(Prog, CaseSensitive, State);
  tRegResult R = rrGaveUp;
  try {
    R = M.Search(reinterpret_cast<const unsigned char*>(Text));
  } catch (const std::bad_alloc&) {
    R = rrGaveUp;  // the stacks could not grow: undecided, like any other exhausted budget
  }
  State.Steps = M.StepsTaken();
  Error = M.Error;
  return R;
}

}  // namespace torv
