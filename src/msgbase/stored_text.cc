// The stored text of a message: the head and tail passes that split it, the
// completion of a message after a read, and the composition for writing.
#include "msgbase/stored_text.h"

#include <array>
#include <cstring>
#include <vector>

#include "msgbase/text_scan.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr char kCR = '\r';
const tCharSet kSpace(" ");
const tCharSet kBlanks(" \t");
const tCharSet kAddrDelims(".:/@");
const tCharSet kOriginDelims(".(:/)");
const tCharSet kNul(std::string_view("\0", 1));

// One line of a stored text: [Start, End) is its content, [End, Next) its
// break; Gone once a pass has recognised (and so removed) it.
struct tLine {
  std::size_t Start, End, Next;
  bool Gone;
};

// The lines of a stored text; the usual message needs no memory beyond the stack.
class tLines {
 public:
  explicit tLines(std::string_view T) {
    // The next CR and the next LF at or after the position (T.size() when
    // there is none), each found with one search that is reused until passed.
    auto Find = [&T](char C, std::size_t From) {
      const void* P = From < T.size() ? std::memchr(T.data() + From, C, T.size() - From) : nullptr;
      return P ? static_cast<std::size_t>(static_cast<const char*>(P) - T.data()) : T.size();
    };
    std::size_t NextCr = Find('\r', 0), NextLf = Find('\n', 0);
    std::size_t I = 0;
    while (I < T.size()) {
      if (NextCr < I) NextCr = Find('\r', I);
      if (NextLf < I) NextLf = Find('\n', I);
      const std::size_t S = I;
      I = NextCr < NextLf ? NextCr : NextLf;
      const std::size_t E = I;
      if (I < T.size()) {
        const char C = T[I++];
        if (I < T.size() && ((C == '\r' && T[I] == '\n') || (C == '\n' && T[I] == '\r'))) ++I;
      }
      Push({S, E, I, false});
    }
  }
  tLines(const tLines&) = delete;
  tLines& operator=(const tLines&) = delete;

  std::size_t Size() const { return Count; }
  const tLine& operator[](std::size_t I) const { return I < kInline ? Inline[I] : More[I - kInline]; }
  tLine& operator[](std::size_t I) { return I < kInline ? Inline[I] : More[I - kInline]; }

 private:
  static constexpr std::size_t kInline = 128;
  void Push(const tLine& L) {
    if (Count < kInline) {
      Inline[Count] = L;
    } else {
      More.push_back(L);
    }
    ++Count;
  }
  std::array<tLine, kInline> Inline;
  std::vector<tLine> More;
  std::size_t Count = 0;
};

// The first 255 characters of a line.
std::string_view Cut(std::string_view L) { return L.substr(0, kShortStringMax); }

void AddUnique(tLineList& List, std::string_view Line) {
  if (!List.Contains(Line)) List.Add(Line);
}

// The rows the tail pass shares with the head pass. Lines go into the lists at
// Insert positions (the tail pass collects them bottom-up); Insert is null in
// the head pass, which appends.
struct tListPos {
  std::size_t Via, Path, SeenBy;
};

// L is not empty. Every prefix of a row begins with a character that only
// itself (and for 'S' its lower case) folds to, so the first character tells
// which rows can match.
bool TailRow(tMessage& M, std::string_view L, const tListPos* At, const unsigned char* Up) {
  switch (L[0]) {
    case '-':
      if (M.TearLine.empty() && StartsNoCase(L, "---", Up)) {
        std::string_view V = L.substr(3);
        M.TearLine = V.empty() ? std::string_view(" ") : V;
        M.HasTearLine = true;
        return true;
      }
      return false;
    case ' ':
      if (M.Origin.empty() && StartsNoCase(L, " * Origin: ", Up)) {
        M.Origin = L.substr(11);
        M.HasOrigin = true;
        return true;
      }
      return false;
    case 'S':
    case 's':
      if (!StartsNoCase(L, "SEEN-BY: ", Up)) return false;
      if (At) {
        M.SeenBy.Insert(At->SeenBy, L.substr(9));
      } else {
        M.SeenBy.Add(L.substr(9));
      }
      return true;
    case '\x01':
      break;
    default:
      return false;
  }
  if (StartsNoCase(L, "\x01Via ", Up) || StartsNoCase(L, "\x01Recd ", Up) || StartsNoCase(L, "\x01" "Forwarded ", Up)) {
    if (!At) {
      AddUnique(M.ViaLines, L);
    } else if (!M.ViaLines.Contains(L)) {
      M.ViaLines.Insert(At->Via, L);
    }
    return true;
  }
  if (StartsNoCase(L, "\x01PATH: ", Up)) {
    if (At) {
      M.PathLines.Insert(At->Path, L.substr(7));
    } else {
      M.PathLines.Add(L.substr(7));
    }
    return true;
  }
  return false;
}

// One non-empty line of the head pass; true when it was recognised.
bool HeadRow(tMessage& M, std::string_view L, const unsigned char* Up) {
  if (L[0] != '\x01') return TailRow(M, L, nullptr, Up);
  struct tField {
    std::string_view Prefix;
    tShortString tMessage::*Field;
  };
  if (StartsNoCase(L, "\x01INTL ", Up)) {
    M.Intl = L.substr(6);
    return true;
  }
  if (StartsNoCase(L, "\x01TOPT ", Up)) {
    M.Dest.Point = static_cast<std::uint16_t>(StrToInt(L.substr(6)));
    return true;
  }
  if (StartsNoCase(L, "\x01" "FMPT ", Up)) {
    M.Orig.Point = static_cast<std::uint16_t>(StrToInt(L.substr(6)));
    return true;
  }
  static constexpr tField kTexts[] = {
      {"\x01MSGID: ", &tMessage::MsgId}, {"\x01REPLY: ", &tMessage::ReplyId}, {"\x01" "FLAGS ", &tMessage::Flags},
      {"\x01PID: ", &tMessage::Pid},     {"\x01TID: ", &tMessage::Tid},
  };
  for (const tField& F : kTexts) {
    if (StartsNoCase(L, F.Prefix, Up)) {
      M.*F.Field = L.substr(F.Prefix.size());
      return true;
    }
  }
  if (TailRow(M, L, nullptr, Up)) return true;
  AddUnique(M.Kludges, L);
  return true;
}

// Runs the head pass over the lines of T, marking the lines it recognised.
// The empty lines it passes stay in the body.
void HeadPass(tMessage& M, std::string_view T, tLines& Lines) {
  const unsigned char* Up = UpCaseTable();
  for (std::size_t I = 0; I < Lines.Size(); ++I) {
    tLine& Ln = Lines[I];
    std::string_view L = Cut(T.substr(Ln.Start, Ln.End - Ln.Start));
    if (L.empty()) continue;
    if (!HeadRow(M, L, Up)) break;
    Ln.Gone = true;
  }
}

}  // namespace

void SplitHead(tMessage& Msg, std::string_view Text) {
  tLines Lines(Text);
  HeadPass(Msg, Text, Lines);
}

void SplitText(tMessage& Msg) {
  std::string& B = Msg.Body.Bytes();
  while (!B.empty() && B.back() == '\0') B.pop_back();
  const std::string_view T = B;
  tLines Lines(T);
  HeadPass(Msg, T, Lines);

  // The tail pass, upwards over the lines the head pass left. An empty line
  // (NULs count as nothing) is dropped only below every tear and origin line;
  // once either is known it stays in the body, and the pass goes on above it.
  const unsigned char* Up = UpCaseTable();
  const tListPos At{Msg.ViaLines.Count(), Msg.PathLines.Count(), Msg.SeenBy.Count()};
  bool TailFound = false;
  for (std::size_t I = Lines.Size(); I > 0; --I) {
    tLine& Ln = Lines[I - 1];
    if (Ln.Gone) continue;
    const std::string_view L = TrimView(Cut(T.substr(Ln.Start, Ln.End - Ln.Start)), kNul);
    if (L.empty()) {
      if (Msg.HasOrigin || Msg.HasTearLine) continue;
    } else if (!TailRow(Msg, L, &At, Up)) {
      break;
    }
    Ln.Gone = true;
    TailFound = true;
  }
  std::size_t LastKept = Lines.Size();
  for (std::size_t I = Lines.Size(); I > 0; --I) {
    if (!Lines[I - 1].Gone) {
      LastKept = I - 1;
      break;
    }
  }

  // The lines that stay move down in place.
  std::size_t W = 0;
  for (std::size_t I = 0; I < Lines.Size(); ++I) {
    const tLine& Ln = Lines[I];
    if (Ln.Gone) continue;
    std::size_t Stop = Ln.Next;
    // After a tail was removed, the last line that stays keeps only the first
    // character of its break.
    if (TailFound && I == LastKept && Ln.Next > Ln.End) Stop = Ln.End + 1;
    if (W != Ln.Start) std::memmove(B.data() + W, B.data() + Ln.Start, Stop - Ln.Start);
    W += Stop - Ln.Start;
  }
  B.resize(W);
  Msg.Body.Seek(0);
}

namespace {

bool IsAddress(std::string_view S) {
  return S.find(':') != std::string_view::npos && S.find('/') != std::string_view::npos;
}

bool ZoneUnset(std::uint16_t V) { return V == 0 || V == NoValue; }
bool NodeUnset(std::uint16_t V) { return V == NoValue; }

// Word N of S (split at spaces), cut before any '@', blanks trimmed.
std::string_view AddrWord(int N, std::string_view S) {
  std::string_view W = WordOf(N, S, kSpace);
  return TrimView(W.substr(0, W.find('@')), kBlanks);
}

void FillAddress(std::string_view Src, tFtnAddress& A, const tCharSet& Delims) {
  if (!IsAddress(Src)) return;
  std::string_view W[3];
  WordsOf(Src, Delims, W, 3);
  if (ZoneUnset(A.Zone)) A.Zone = static_cast<std::uint16_t>(StrToInt(W[0]));
  if (ZoneUnset(A.Net)) A.Net = static_cast<std::uint16_t>(StrToInt(W[1]));
  if (NodeUnset(A.Node)) A.Node = static_cast<std::uint16_t>(StrToInt(W[2]));
}

// The text after the first '@' of S up to the next space, trimmed.
std::string_view DomainOf(std::string_view S) {
  std::size_t At = S.find('@');
  if (At == std::string_view::npos) return {};
  std::string_view R = S.substr(At + 1);
  return TrimView(R.substr(0, R.find(' ')), kBlanks);
}

// The month whose name equals Name ignoring case, else 0.
std::int32_t MonthOf(std::string_view Name) {
  static const std::array<tShortString, 12> kNames = [] {
    std::array<tShortString, 12> A;
    for (std::int32_t M = 1; M <= 12; ++M) A[static_cast<std::size_t>(M - 1)] = MonthName(M);
    return A;
  }();
  Name = Cut(Name);
  const unsigned char* Up = UpCaseTable();
  for (std::size_t M = 0; M < kNames.size(); ++M) {
    if (kNames[M].size() == Name.size() && StartsNoCase(Name, kNames[M], Up)) return static_cast<std::int32_t>(M + 1);
  }
  return 0;
}

std::int32_t Num(std::string_view S) { return StrToInt(S); }

tDateTime ParseDateText(tEnv& Env, std::string_view S) {
  tDateTime D;
  auto At = [&S](std::size_t Pos1) { return Pos1 <= S.size() ? S[Pos1 - 1] : '\0'; };
  auto Drop = [](std::string_view V, std::size_t N) { return V.substr(N < V.size() ? N : V.size()); };
  static const tCharSet Colon(":");
  static const tCharSet ColonSpace(": ");
  std::string_view W[6];
  if (At(3) == ' ') {
    WordsOf(S, kSpace, W, 3);
    D.Day = Num(W[0]);
    D.Month = MonthOf(W[1]);
    D.Year = Num(W[2]);
    std::string_view R = Drop(S, At(11) == ' ' ? 11 : 10);
    WordsOf(R, Colon, W, 2);
    D.Hour = Num(W[0]);
    D.Min = Num(W[1]);
    D.Sec = Num(WordOf(3, R, ColonSpace));
  } else if (At(4) == ' ') {
    std::string_view R = Drop(S, 4);
    WordsOf(R, kSpace, W, 3);
    D.Day = Num(W[0]);
    D.Month = MonthOf(W[1]);
    D.Year = Num(W[2]);
    R = Drop(R, 10);
    WordsOf(R, Colon, W, 2);
    D.Hour = Num(W[0]);
    D.Min = Num(W[1]);
  } else if (At(3) == '-') {
    std::string T(S);
    for (char& C : T) {
      if (C == '-' || C == ':') C = ' ';
    }
    WordsOf(T, kSpace, W, 6);
    D.Day = Num(W[0]);
    D.Month = MonthOf(MonthName(Num(W[1])));
    D.Year = Num(W[2]);
    D.Hour = Num(W[3]);
    D.Min = Num(W[4]);
    D.Sec = Num(W[5]);
  }
  if (D.Year < 80) {
    D.Year += 2000;
  } else if (D.Year < 1900) {
    D.Year += 1900;
  }
  if (D == tDateTime{2000, 0, 0, 0, 0, 0}) GetNow(Env, D);
  return D;
}

}  // namespace

void tMessage::Normalize(tEnv& Env) {
  // Origin: INTL, then MSGID, then the origin line.
  FillAddress(AddrWord(2, Intl), Orig, kAddrDelims);
  const std::string_view IdAddr = AddrWord(1, MsgId);
  FillAddress(IdAddr, Orig, kAddrDelims);
  if (Orig.Point == NoValue && IdAddr.find('.') != std::string_view::npos) {
    std::string_view Raw = MsgId.view().substr(0, MsgId.view().find_first_of("@ "));
    if (Raw.find_first_not_of("./0123456789:") == std::string_view::npos) {
      Orig.Point = static_cast<std::uint16_t>(StrToInt(WordOf(4, IdAddr, kAddrDelims)));
    }
  }
  if (Orig.Domain.empty()) Orig.Domain = DomainOf(MsgId);
  std::size_t Paren = Origin.view().rfind('(');
  if (Paren != std::string_view::npos) {
    const std::string_view Part = Origin.view().substr(Paren);
    std::size_t Space = Part.find(' ');
    std::string_view Addr = Space == std::string_view::npos ? Part : Part.substr(Space);
    FillAddress(Addr, Orig, kOriginDelims);
    Origin.resize(Paren);
    if (Origin.empty()) Origin = " ";
  }
  if (Orig.Point == NoValue) Orig.Point = 0;

  // Destination: INTL, then REPLY.
  FillAddress(AddrWord(1, Intl), Dest, kAddrDelims);
  FillAddress(AddrWord(1, ReplyId), Dest, kAddrDelims);
  if (Dest.Point == NoValue) Dest.Point = 0;
  if (Dest.Domain.empty()) Dest.Domain = DomainOf(ReplyId);
  if (Dest.Domain.empty()) Dest.Domain = Orig.Domain;

  // Each side fills the other.
  if (ZoneUnset(Dest.Zone)) Dest.Zone = Orig.Zone;
  if (ZoneUnset(Orig.Zone)) Orig.Zone = Dest.Zone;
  if (ZoneUnset(Dest.Net)) Dest.Net = Orig.Net;
  if (ZoneUnset(Orig.Net)) Orig.Net = Dest.Net;
  if (NodeUnset(Dest.Node)) Dest.Node = Orig.Node;
  if (NodeUnset(Orig.Node)) Orig.Node = Dest.Node;
  if (ZoneUnset(Orig.Zone)) Orig.Zone = DefaultZone;
  if (ZoneUnset(Dest.Zone)) Dest.Zone = DefaultZone;

  if (MsgId.empty()) {
    MsgId = FtnAddressText(Orig.Zone, Orig.Net, Orig.Node, 0);
    if (Orig.Point != 0) MsgId += "." + IntToStr(Orig.Point);
    if (!Orig.Domain.empty()) MsgId += "@" + Orig.Domain;
    MsgId += " " + NewSerial(Env);
  }
  if (Intl.empty()) {
    char Buf[2 * kFtnAddressTextMax + 2];
    char* P = PutFtnAddress(Buf, Dest.Zone, Dest.Net, Dest.Node, 0);
    *P++ = ' ';
    P = PutFtnAddress(P, Orig.Zone, Orig.Net, Orig.Node, 0);
    *P++ = ' ';
    Intl = std::string_view(Buf, static_cast<std::size_t>(P - Buf));
  }

  if (DateWritten.Day == 0 && !DateText.empty()) DateWritten = ParseDateText(Env, DateText);
  DateText = FtsDateText(DateWritten).view().substr(0, 20);
}

std::string ComposeText(const tMessage& Msg, unsigned Parts) {
  std::string T;
  T.reserve(Msg.Body.Size() + 512);
  AppendComposedText(T, Msg, Parts);
  return T;
}

void AppendComposedText(std::string& T, const tMessage& Msg, unsigned Parts) {
  auto Line = [&T](std::string_view A, std::string_view B) {
    T.append(A);
    T.append(B);
    T.push_back(kCR);
  };
  if (Parts & cpKludges) {
    if (Msg.AreaTag.empty()) {
      if (Msg.Orig.Point != 0) Line("\x01" "FMPT ", IntToStr(Msg.Orig.Point));
      if (Msg.Dest.Point != 0) Line("\x01TOPT ", IntToStr(Msg.Dest.Point));
      if (!Msg.Intl.empty()) Line("\x01INTL ", Msg.Intl);
    }
    if (!Msg.MsgId.empty()) Line("\x01MSGID: ", Msg.MsgId);
    if (!Msg.ReplyId.empty()) Line("\x01REPLY: ", Msg.ReplyId);
    if (!Msg.Flags.empty()) Line("\x01" "FLAGS ", Msg.Flags);
    if (!Msg.Pid.empty()) Line("\x01PID: ", Msg.Pid);
    if (!Msg.Tid.empty()) Line("\x01TID: ", Msg.Tid);
    for (const tShortString& K : Msg.Kludges) Line(K, "");
  }
  if (Parts & cpBody) T.append(Msg.Body.View());
  if (Parts & cpTearOrigin) {
    if (!Msg.TearLine.empty() && Msg.HasTearLine) Line("---", Msg.TearLine);
    if (Msg.HasOrigin && (!Msg.Origin.empty() || !Msg.AreaTag.empty())) {
      // The origin line is one short string: longer ones are cut at 255.
      const std::size_t Start = T.size();
      T.append(" * Origin: ");
      T.append(Msg.Origin.view());
      T.push_back('(');
      Msg.AppendOrigAddrText(T);
      T.push_back(')');
      if (T.size() - Start > kShortStringMax) T.resize(Start + kShortStringMax);
      T.push_back(kCR);
    }
  }
  if (Parts & cpTrailer) {
    for (const tShortString& S : Msg.SeenBy) Line("SEEN-BY: ", S);
    for (const tShortString& P : Msg.PathLines) Line("\x01PATH: ", P);
    for (const tShortString& V : Msg.ViaLines) Line(V, "");
  }
}

}  // namespace torv
