// The regexp(3) recursive-descent compiler: pattern -> alternatives -> pieces ->
// atoms, emitting nodes and linking them as it goes.
#include "regex/regex_compile.h"

#include <cstring>
#include <new>

#include "regex/regex_errors.h"
#include "regex/regex_escape.h"

namespace torv {

namespace {

constexpr const char* kMeta = "^$.[()|?*+\\";
constexpr std::uint64_t kClassicLimit = 32767;  // regexp(3)'s program size limit
constexpr std::size_t kDummy = static_cast<std::size_t>(-1);  // node "emitted" while sizing

// What a parsed item can do, as regexp(3) tracks it.
enum : int {
  kWorst = 0,
  kHasWidth = 1,  // never matches the empty string
  kSimple = 2,    // a single character node, repeatable by star and plus
  kSpStart = 4,   // starts with '*' or '?'
};

bool IsRepeat(char C) { return C == '*' || C == '+' || C == '?'; }

class tRegCompiler {
 public:
  bool Run(const char* Pattern, tRegProgram& Prog, const char*& Error);

 private:
  std::size_t Reg(bool Paren, int& Flags);
  std::size_t Branch(int& Flags);
  std::size_t Piece(int& Flags);
  std::size_t Atom(int& Flags);
  std::size_t Bracket(int& Flags);

  std::size_t Node(tRegKind Kind, int Group = 0);
  std::uint32_t Reserve(std::size_t Bytes);  // pool bytes for the node just emitted
  void AddMember(std::size_t Set, unsigned char C);
  void Tail(std::size_t P, std::size_t Val);
  void OpTail(std::size_t P, std::size_t Val);
  void Insert(tRegKind Kind, std::size_t Opnd);
  std::size_t Fail(const char* Message) {
    if (Error == nullptr) Error = Message;
    return 0;
  }
  void Start(const char* Pattern, tRegProgram* Target) {
    Parse = Pattern;
    Parens = 1;
    Out = Target;
    NodeCount = 1;
    PoolSize = 0;
    ClassicSize = 1;  // the signature byte
  }

  const char* Parse = nullptr;
  int Parens = 1;
  tRegProgram* Out = nullptr;  // null during the sizing pass
  std::size_t NodeCount = 1;   // node 0 is never used, so 0 can mean "none"
  std::size_t PoolSize = 0;
  std::uint64_t ClassicSize = 1;  // size the program has in regexp(3)'s byte layout
  bool SetEnded = false;          // a member of code 0 ended the set being parsed
  const char* Error = nullptr;
};

std::size_t tRegCompiler::Node(tRegKind Kind, int Group) {
  ClassicSize += 3;
  if (Out == nullptr) {
    ++NodeCount;
    return kDummy;
  }
  std::size_t I = NodeCount++;
  tRegNode& N = Out->Nodes[I];
  N.Kind = Kind;
  N.Group = static_cast<std::uint8_t>(Group);
  return I;
}

std::uint32_t tRegCompiler::Reserve(std::size_t Bytes) {
  std::size_t At = PoolSize;
  PoolSize += Bytes;
  return static_cast<std::uint32_t>(At);
}

void tRegCompiler::AddMember(std::size_t Set, unsigned char C) {
  ++ClassicSize;
  if (Out == nullptr || SetEnded) return;
  if (C == 0) {  // the member list is NUL-terminated: code 0 ends it
    SetEnded = true;
    return;
  }
  Out->Pool[Out->Nodes[Set].Data + (C >> 3)] |= static_cast<unsigned char>(1u << (C & 7));
}

// Links the last node of the chain starting at P to Val.
void tRegCompiler::Tail(std::size_t P, std::size_t Val) {
  if (Out == nullptr || P == kDummy) return;
  std::size_t Scan = P;
  for (std::size_t Next; (Next = Out->NextOf(Scan)) != 0;) Scan = Next;
  Out->Nodes[Scan].Next = static_cast<std::int32_t>(static_cast<std::int64_t>(Val) - static_cast<std::int64_t>(Scan));
}

// Tail on the operand of a branch; a no-op for anything else.
void tRegCompiler::OpTail(std::size_t P, std::size_t Val) {
  if (Out == nullptr || P == kDummy || Out->Nodes[P].Kind != rkBranch) return;
  Tail(P + 1, Val);
}

// Puts a new node in front of the atom that starts at Opnd.
void tRegCompiler::Insert(tRegKind Kind, std::size_t Opnd) {
  ClassicSize += 3;
  if (Out == nullptr) {
    ++NodeCount;
    return;
  }
  auto& Nodes = Out->Nodes;
  for (std::size_t I = NodeCount; I > Opnd; --I) Nodes[I] = Nodes[I - 1];
  ++NodeCount;
  Nodes[Opnd] = tRegNode{};
  Nodes[Opnd].Kind = Kind;
}

// The pattern, or the inside of a group: alternatives separated by '|'.
std::size_t tRegCompiler::Reg(bool Paren, int& Flags) {
  Flags = kHasWidth;  // tentatively
  std::size_t Ret = 0;
  int ParNo = 0;
  if (Paren) {
    if (Parens >= kRegMaxGroups) return Fail(kRegErrTooManyParens);
    ParNo = Parens++;
    Ret = Node(rkOpen, ParNo);
  }
  int BrFlags = 0;
  std::size_t Br = Branch(BrFlags);
  if (Br == 0) return 0;
  if (Ret != 0) {
    Tail(Ret, Br);
  } else {
    Ret = Br;
  }
  if (!(BrFlags & kHasWidth)) Flags &= ~kHasWidth;
  Flags |= BrFlags & kSpStart;
  while (*Parse == '|') {
    ++Parse;
    Br = Branch(BrFlags);
    if (Br == 0) return 0;
    Tail(Ret, Br);
    if (!(BrFlags & kHasWidth)) Flags &= ~kHasWidth;
    Flags |= BrFlags & kSpStart;
  }
  std::size_t Ender = Paren ? Node(rkClose, ParNo) : Node(rkEnd);
  Tail(Ret, Ender);
  if (Out != nullptr) {
    for (std::size_t B = Ret; B != 0; B = Out->NextOf(B)) OpTail(B, Ender);
  }
  if (Paren) {
    if (*Parse != ')') return Fail(kRegErrUnmatchedParens);
    ++Parse;
  } else if (*Parse != '\0') {
    return Fail(*Parse == ')' ? kRegErrUnmatchedParens : kRegErrJunkOnEnd);
  }
  return Ret;
}

// One alternative: a chain of pieces.
std::size_t tRegCompiler::Branch(int& Flags) {
  Flags = kWorst;
  std::size_t Ret = Node(rkBranch);
  std::size_t Chain = 0;
  while (*Parse != '\0' && *Parse != '|' && *Parse != ')') {
    int PieceFlags = 0;
    std::size_t Latest = Piece(PieceFlags);
    if (Latest == 0) return 0;
    Flags |= PieceFlags & kHasWidth;
    if (Chain == 0) {
      Flags |= PieceFlags & kSpStart;
    } else {
      Tail(Chain, Latest);
    }
    Chain = Latest;
  }
  if (Chain == 0) (void)Node(rkNothing);  // empty alternative; its position is not needed
  return Ret;
}

// An atom with an optional repeat. A single-character atom under '*' or '+'
// becomes a star or plus node; anything else loops through branch nodes:
// x* as (x&|), x+ as x(&|), x? as (x|), where & loops back.
std::size_t tRegCompiler::Piece(int& Flags) {
  int AtomFlags = 0;
  std::size_t Ret = Atom(AtomFlags);
  if (Ret == 0) return 0;
  char Op = *Parse;
  if (!IsRepeat(Op)) {
    Flags = AtomFlags;
    return Ret;
  }
  if (!(AtomFlags & kHasWidth) && Op != '?') return Fail(kRegErrEmptyOperand);
  Flags = Op != '+' ? (kWorst | kSpStart) : (kWorst | kHasWidth);

  if (Op == '*' && (AtomFlags & kSimple)) {
    Insert(rkStar, Ret);
  } else if (Op == '*') {
    Insert(rkBranch, Ret);       // either x
    OpTail(Ret, Node(rkBack));   // and loop
    OpTail(Ret, Ret);            // back
    Tail(Ret, Node(rkBranch));   // or
    Tail(Ret, Node(rkNothing));  // null
  } else if (Op == '+' && (AtomFlags & kSimple)) {
    Insert(rkPlus, Ret);
  } else if (Op == '+') {
    std::size_t Next = Node(rkBranch);  // either
    Tail(Ret, Next);
    Tail(Node(rkBack), Ret);     // loop back
    Tail(Next, Node(rkBranch));  // or
    Tail(Ret, Node(rkNothing));  // null
  } else {
    Insert(rkBranch, Ret);  // either x
    Tail(Ret, Node(rkBranch));  // or
    std::size_t Next = Node(rkNothing);  // null
    Tail(Ret, Next);
    OpTail(Ret, Next);
  }
  ++Parse;
  if (IsRepeat(*Parse)) return Fail(kRegErrNested);
  return Ret;
}

std::size_t tRegCompiler::Atom(int& Flags) {
  Flags = kWorst;
  std::size_t Ret = 0;
  switch (*Parse++) {
    case '^':
      return Node(rkBol);
    case '$':
      return Node(rkEol);
    case '.':
      Flags |= kHasWidth | kSimple;
      return Node(rkAny);
    case '[':
      return Bracket(Flags);
    case '(': {
      int GroupFlags = 0;
      Ret = Reg(true, GroupFlags);
      if (Ret == 0) return 0;
      Flags |= GroupFlags & (kHasWidth | kSpStart);
      return Ret;
    }
    case '\0':
    case '|':
    case ')':
      return Fail(kRegErrInternalUrp);  // caught earlier
    case '?':
    case '+':
    case '*':
      return Fail(kRegErrFollowsNothing);
    case '\\': {
      if (*Parse == '\0') return Fail(kRegErrTrailingBackslash);
      unsigned char V = DecodeRegEscape(Parse);
      Ret = Node(rkExactly);
      std::uint32_t At = Reserve(2);
      ClassicSize += 2;
      // Code 0 ends the literal: what is left is empty and matches only at the
      // end of the text, so it has no width and cannot be starred.
      Flags |= V != 0 ? (kHasWidth | kSimple) : kSimple;
      if (Out != nullptr) {
        Out->Nodes[Ret].Data = At;
        Out->Nodes[Ret].Length = V != 0 ? 1 : 0;
        Out->Pool[At] = V;
      }
      return Ret;
    }
    default: {
      --Parse;
      std::size_t Len = std::strcspn(Parse, kMeta);
      if (Len == 0) return Fail(kRegErrInternalDisaster);
      if (Len > 1 && IsRepeat(Parse[Len])) --Len;  // the repeat takes the last character alone
      Flags |= kHasWidth;
      if (Len == 1) Flags |= kSimple;
      Ret = Node(rkExactly);
      std::uint32_t At = Reserve(Len + 1);
      ClassicSize += Len + 1;
      if (Out != nullptr) {
        Out->Nodes[Ret].Data = At;
        Out->Nodes[Ret].Length = static_cast<std::uint32_t>(Len);
        std::memcpy(Out->Pool.data() + At, Parse, Len);
      }
      Parse += Len;
      return Ret;
    }
  }
}

// "[" set "]" or "[^" set "]"; the opening bracket is already read.
std::size_t tRegCompiler::Bracket(int& Flags) {
  tRegKind Kind = rkAnyOf;
  if (*Parse == '^') {
    Kind = rkAnyBut;
    ++Parse;
  }
  std::size_t Ret = Node(Kind);
  std::uint32_t At = Reserve(kRegSetBytes);
  if (Out != nullptr) Out->Nodes[Ret].Data = At;
  SetEnded = false;
  if (*Parse == ']' || *Parse == '-') AddMember(Ret, static_cast<unsigned char>(*Parse++));
  while (*Parse != '\0' && *Parse != ']') {
    if (*Parse == '-') {
      ++Parse;
      if (*Parse == ']' || *Parse == '\0') {
        AddMember(Ret, '-');
      } else {
        // The range runs from after the character written before the hyphen
        // (which is already a member) to the character written after it.
        int From = static_cast<unsigned char>(Parse[-2]) + 1;
        int To = static_cast<unsigned char>(*Parse);
        if (From > To + 1) return Fail(kRegErrBadRange);
        for (; From <= To; ++From) AddMember(Ret, static_cast<unsigned char>(From));
        ++Parse;
      }
    } else if (*Parse == '\\') {
      if (Parse[1] == '\0') {
        ++Parse;
        break;
      }
      ++Parse;
      AddMember(Ret, DecodeRegEscape(Parse));
    } else {
      AddMember(Ret, static_cast<unsigned char>(*Parse++));
    }
  }
  ++ClassicSize;  // the list's terminating NUL
  if (*Parse != ']') return Fail(kRegErrUnmatchedBrackets);
  ++Parse;
  Flags |= kHasWidth | kSimple;
  return Ret;
}

bool tRegCompiler::Run(const char* Pattern, tRegProgram& Prog, const char*& ErrorOut) {
  Prog = tRegProgram{};
  Error = nullptr;
  if (Pattern == nullptr) {
    ErrorOut = kRegErrNullArgument;
    return true;
  }
  // First pass: size only.
  int Flags = 0;
  Start(Pattern, nullptr);
  if (Reg(false, Flags) == 0) {
    ErrorOut = Error;
    return true;
  }
  if (ClassicSize >= kClassicLimit) {
    ErrorOut = kRegErrTooBig;
    return true;
  }
  try {
    Prog.Nodes.assign(NodeCount, tRegNode{});
    Prog.Pool.assign(PoolSize, 0);
  } catch (const std::bad_alloc&) {
    Prog = tRegProgram{};
    ErrorOut = kRegErrOutOfSpace;
    return true;
  }
  // Second pass: emit into exactly that much.
  Start(Pattern, &Prog);
  if (Reg(false, Flags) == 0) {  // cannot fail where the first pass did not
    Prog = tRegProgram{};
    ErrorOut = Error;
    return true;
  }
  // A star or plus tries only the counts where the literal that must come next
  // (past group ends and empty nodes, which consume nothing) can start; Data
  // names that literal's node.
  for (std::size_t I = 1; I < Prog.Nodes.size(); ++I) {
    tRegNode& N = Prog.Nodes[I];
    if (N.Kind != rkStar && N.Kind != rkPlus) continue;
    std::size_t After = Prog.NextOf(I);
    while (After != 0 && (Prog.Nodes[After].Kind == rkOpen || Prog.Nodes[After].Kind == rkClose ||
                          Prog.Nodes[After].Kind == rkNothing)) {
      After = Prog.NextOf(After);
    }
    if (After != 0 && Prog.Nodes[After].Kind == rkExactly && Prog.Nodes[After].Length > 0) {
      N.Data = static_cast<std::uint32_t>(After);
    }
  }
  Prog.Signature = kRegSignature;
  Prog.Groups = Parens - 1;

  // Hints, only for a pattern with a single top-level alternative.
  std::size_t Scan = 1;
  if (Prog.Nodes[Prog.NextOf(Scan)].Kind == rkEnd) {
    Scan = Scan + 1;
    const tRegNode& FirstNode = Prog.Nodes[Scan];
    if (FirstNode.Kind == rkExactly) {
      Prog.First = Prog.Literal(FirstNode)[0];
    } else if (FirstNode.Kind == rkBol) {
      Prog.Anchored = true;
    }
    // When the alternative starts with something expensive, the longest
    // literal on its chain must appear in every match (the later wins a tie).
    if (Flags & kSpStart) {
      std::size_t Longest = 0;
      std::uint32_t Len = 0;
      for (; Scan != 0; Scan = Prog.NextOf(Scan)) {
        const tRegNode& N = Prog.Nodes[Scan];
        if (N.Kind == rkExactly && N.Length >= Len) {
          Longest = Scan;
          Len = N.Length;
        }
      }
      if (Longest != 0 && Len > 0) {
        Prog.HasMust = true;
        Prog.MustData = Prog.Nodes[Longest].Data;
        Prog.MustLength = static_cast<std::uint16_t>(Len);
      }
    }
  }
  return false;
}

}  // namespace

bool CompileRegProgram(const char* Pattern, tRegProgram& Prog, const char*& Error) {
  tRegCompiler Compiler;
  return Compiler.Run(Pattern, Prog, Error);
}

}  // namespace torv
