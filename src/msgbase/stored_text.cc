// The stored text of a message: the head and tail passes that split it, the
// completion of a message after a read, and the composition for writing.
#include "msgbase/stored_text.h"

#include <vector>

#include "util/dates.h"
#include "util/strings.h"

namespace {

constexpr char kCR = '\r';
const tCharSet kSpace(" ");
const tCharSet kBlanks(" \t");
const tCharSet kAddrDelims(".:/@");
const tCharSet kOriginDelims(".(:/)");
const tCharSet kNul(std::string_view("\0", 1));

// One line of a stored text: [Start, End) is its content, [End, Next) its break.
struct tLine {
  std::size_t Start, End, Next;
};

std::vector<tLine> SplitLines(std::string_view T) {
  std::vector<tLine> Lines;
  std::size_t I = 0;
  while (I < T.size()) {
    std::size_t S = I;
    while (I < T.size() && T[I] != '\r' && T[I] != '\n') ++I;
    std::size_t E = I;
    if (I < T.size()) {
      char C = T[I++];
      if (I < T.size() && ((C == '\r' && T[I] == '\n') || (C == '\n' && T[I] == '\r'))) ++I;
    }
    Lines.push_back({S, E, I});
  }
  return Lines;
}

// The first 255 characters of a line.
std::string_view Cut(std::string_view L) { return L.substr(0, kShortStringMax); }

bool HasPrefix(std::string_view L, std::string_view P) {
  if (L.size() < P.size()) return false;
  for (std::size_t I = 0; I < P.size(); ++I) {
    if (UpCaseChar(static_cast<unsigned char>(L[I])) != UpCaseChar(static_cast<unsigned char>(P[I]))) return false;
  }
  return true;
}

void AddUnique(tLineList& List, std::string_view Line) {
  if (!List.Contains(Line)) List.Add(Line);
}

// The rows the tail pass shares with the head pass. Lines go into the lists at
// Insert positions (the tail pass collects them bottom-up); Insert is null in
// the head pass, which appends.
struct tListPos {
  std::size_t Via, Path, SeenBy;
};

bool TailRow(tMessage& M, std::string_view L, const tListPos* At) {
  if (HasPrefix(L, "---") && M.TearLine.empty()) {
    std::string_view V = L.substr(3);
    M.TearLine = V.empty() ? std::string_view(" ") : V;
    M.HasTearLine = true;
    return true;
  }
  if (HasPrefix(L, " * Origin: ") && M.Origin.empty()) {
    M.Origin = L.substr(11);
    M.HasOrigin = true;
    return true;
  }
  if (HasPrefix(L, "\x01Via ") || HasPrefix(L, "\x01Recd ") || HasPrefix(L, "\x01" "Forwarded ")) {
    if (!At) {
      AddUnique(M.ViaLines, L);
    } else if (!M.ViaLines.Contains(L)) {
      M.ViaLines.Insert(At->Via, L);
    }
    return true;
  }
  if (HasPrefix(L, "\x01PATH: ")) {
    if (At) {
      M.PathLines.Insert(At->Path, L.substr(7));
    } else {
      M.PathLines.Add(L.substr(7));
    }
    return true;
  }
  if (HasPrefix(L, "SEEN-BY: ")) {
    if (At) {
      M.SeenBy.Insert(At->SeenBy, L.substr(9));
    } else {
      M.SeenBy.Add(L.substr(9));
    }
    return true;
  }
  return false;
}

// One line of the head pass; true when it was recognised.
bool HeadRow(tMessage& M, std::string_view L) {
  struct tField {
    std::string_view Prefix;
    tShortString tMessage::*Field;
  };
  if (HasPrefix(L, "\x01INTL ")) {
    M.Intl = L.substr(6);
    return true;
  }
  if (HasPrefix(L, "\x01TOPT ")) {
    M.DestPoint = static_cast<std::uint16_t>(StrToInt(L.substr(6)));
    return true;
  }
  if (HasPrefix(L, "\x01" "FMPT ")) {
    M.OrigPoint = static_cast<std::uint16_t>(StrToInt(L.substr(6)));
    return true;
  }
  static const tField kTexts[] = {
      {"\x01MSGID: ", &tMessage::MsgId}, {"\x01REPLY: ", &tMessage::ReplyId}, {"\x01" "FLAGS ", &tMessage::Flags},
      {"\x01PID: ", &tMessage::Pid},     {"\x01TID: ", &tMessage::Tid},
  };
  for (const tField& F : kTexts) {
    if (HasPrefix(L, F.Prefix)) {
      M.*F.Field = L.substr(F.Prefix.size());
      return true;
    }
  }
  if (TailRow(M, L, nullptr)) return true;
  if (!L.empty() && L[0] == '\x01') {
    AddUnique(M.Kludges, L);
    return true;
  }
  return false;
}

// Runs the head pass over Lines of T; marks the recognised ones in Removed and
// returns the index of the line it stopped at (Lines.size() at the end).
std::size_t HeadPass(tMessage& M, std::string_view T, const std::vector<tLine>& Lines, std::vector<bool>* Removed) {
  std::size_t I = 0;
  for (; I < Lines.size(); ++I) {
    std::string_view L = Cut(T.substr(Lines[I].Start, Lines[I].End - Lines[I].Start));
    if (L.empty()) continue;
    if (!HeadRow(M, L)) break;
    if (Removed) (*Removed)[I] = true;
  }
  return I;
}

}  // namespace

void SplitHead(tMessage& Msg, std::string_view Text) {
  std::vector<tLine> Lines = SplitLines(Text);
  HeadPass(Msg, Text, Lines, nullptr);
}

void SplitText(tMessage& Msg) {
  std::string& B = Msg.Body.Bytes();
  while (!B.empty() && B.back() == '\0') B.pop_back();
  std::string_view T = B;
  std::vector<tLine> Lines = SplitLines(T);
  std::vector<bool> Removed(Lines.size(), false);
  HeadPass(Msg, T, Lines, &Removed);

  // The lines left after the head pass, in order.
  std::vector<std::size_t> Left;
  Left.reserve(Lines.size());
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (!Removed[I]) Left.push_back(I);
  }

  const tListPos At{Msg.ViaLines.Count(), Msg.PathLines.Count(), Msg.SeenBy.Count()};
  std::size_t Keep = Left.size();  // lines Left[0 .. Keep) stay in the body
  while (Keep > 0) {
    const tLine& Ln = Lines[Left[Keep - 1]];
    const tShortString L = Trim(Cut(T.substr(Ln.Start, Ln.End - Ln.Start)), kNul);
    if (L.empty() ? (Msg.HasOrigin || Msg.HasTearLine) : !TailRow(Msg, L, &At)) break;
    --Keep;
  }
  bool TailFound = Keep < Left.size();

  std::string NewBody;
  NewBody.reserve(B.size());
  for (std::size_t K = 0; K < Keep; ++K) {
    const tLine& Ln = Lines[Left[K]];
    std::size_t Stop = Ln.Next;
    // The last line kept before a removed tail keeps only the first character of its break.
    if (TailFound && K + 1 == Keep && Ln.Next > Ln.End) Stop = Ln.End + 1;
    NewBody.append(T.substr(Ln.Start, Stop - Ln.Start));
  }
  Msg.Body.Assign(NewBody);
}

namespace {

bool IsAddress(std::string_view S) {
  return S.find(':') != std::string_view::npos && S.find('/') != std::string_view::npos;
}

bool ZoneUnset(std::uint16_t V) { return V == 0 || V == NoValue; }
bool NodeUnset(std::uint16_t V) { return V == NoValue; }

// Word N of S (split at spaces), cut before any '@', blanks trimmed.
tShortString AddrWord(int N, std::string_view S) {
  tShortString W = ExtractWord(N, S, kSpace);
  std::size_t At = W.view().find('@');
  return Trim(At == std::string_view::npos ? W.view() : W.view().substr(0, At), kBlanks);
}

void FillAddress(std::string_view Src, std::uint16_t& Zone, std::uint16_t& Net, std::uint16_t& Node,
                 const tCharSet& Delims) {
  if (!IsAddress(Src)) return;
  if (ZoneUnset(Zone)) Zone = static_cast<std::uint16_t>(StrToInt(ExtractWord(1, Src, Delims)));
  if (ZoneUnset(Net)) Net = static_cast<std::uint16_t>(StrToInt(ExtractWord(2, Src, Delims)));
  if (NodeUnset(Node)) Node = static_cast<std::uint16_t>(StrToInt(ExtractWord(3, Src, Delims)));
}

// The text after the first '@' of S up to the next space, trimmed.
tShortString DomainOf(std::string_view S) {
  std::size_t At = S.find('@');
  if (At == std::string_view::npos) return {};
  std::string_view R = S.substr(At + 1);
  return Trim(R.substr(0, R.find(' ')), kBlanks);
}

std::int32_t MonthOf(std::string_view Name) {
  tShortString U = UpStr(Name);
  for (std::int32_t M = 1; M <= 12; ++M) {
    if (U == UpStr(MonthName(M))) return M;
  }
  return 0;
}

std::int32_t Num(std::string_view S) { return StrToInt(S); }

tDateTime ParseDateText(std::string_view Text) {
  tDateTime D;
  std::string S(Text);
  auto At = [&S](std::size_t Pos1) { return Pos1 <= S.size() ? S[Pos1 - 1] : '\0'; };
  auto Drop = [](std::string_view V, std::size_t N) { return V.substr(N < V.size() ? N : V.size()); };
  const tCharSet Colon(":");
  const tCharSet ColonSpace(": ");
  if (At(3) == ' ') {
    D.Day = Num(ExtractWord(1, S, kSpace));
    D.Month = MonthOf(ExtractWord(2, S, kSpace));
    D.Year = Num(ExtractWord(3, S, kSpace));
    std::string_view R = Drop(S, At(11) == ' ' ? 11 : 10);
    D.Hour = Num(ExtractWord(1, R, Colon));
    D.Min = Num(ExtractWord(2, R, Colon));
    D.Sec = Num(ExtractWord(3, R, ColonSpace));
  } else if (At(4) == ' ') {
    std::string_view R = Drop(S, 4);
    D.Day = Num(ExtractWord(1, R, kSpace));
    D.Month = MonthOf(ExtractWord(2, R, kSpace));
    D.Year = Num(ExtractWord(3, R, kSpace));
    R = Drop(R, 10);
    D.Hour = Num(ExtractWord(1, R, Colon));
    D.Min = Num(ExtractWord(2, R, Colon));
  } else if (At(3) == '-') {
    for (char& C : S) {
      if (C == '-' || C == ':') C = ' ';
    }
    D.Day = Num(ExtractWord(1, S, kSpace));
    D.Month = MonthOf(MonthName(Num(ExtractWord(2, S, kSpace))));
    D.Year = Num(ExtractWord(3, S, kSpace));
    D.Hour = Num(ExtractWord(4, S, kSpace));
    D.Min = Num(ExtractWord(5, S, kSpace));
    D.Sec = Num(ExtractWord(6, S, kSpace));
  }
  if (D.Year < 80) {
    D.Year += 2000;
  } else if (D.Year < 1900) {
    D.Year += 1900;
  }
  if (D == tDateTime{2000, 0, 0, 0, 0, 0}) GetNow(D);
  return D;
}

}  // namespace

void tMessage::Normalize() {
  // Origin: INTL, then MSGID, then the origin line.
  FillAddress(AddrWord(2, Intl), OrigZone, OrigNet, OrigNode, kAddrDelims);
  tShortString IdAddr = AddrWord(1, MsgId);
  FillAddress(IdAddr, OrigZone, OrigNet, OrigNode, kAddrDelims);
  if (OrigPoint == NoValue && IdAddr.view().find('.') != std::string_view::npos) {
    std::string_view Raw = MsgId.view().substr(0, MsgId.view().find_first_of("@ "));
    if (Raw.find_first_not_of("./0123456789:") == std::string_view::npos) {
      OrigPoint = static_cast<std::uint16_t>(StrToInt(ExtractWord(4, IdAddr, kAddrDelims)));
    }
  }
  if (OrigDomain.empty()) OrigDomain = DomainOf(MsgId);
  std::size_t Paren = Origin.view().rfind('(');
  if (Paren != std::string_view::npos) {
    tShortString Part(Origin.view().substr(Paren));
    Origin.resize(Paren);
    if (Origin.empty()) Origin = " ";
    std::size_t Space = Part.view().find(' ');
    std::string_view Addr = Space == std::string_view::npos ? Part.view() : Part.view().substr(Space);
    FillAddress(Addr, OrigZone, OrigNet, OrigNode, kOriginDelims);
  }
  if (OrigPoint == NoValue) OrigPoint = 0;

  // Destination: INTL, then REPLY.
  FillAddress(AddrWord(1, Intl), DestZone, DestNet, DestNode, kAddrDelims);
  FillAddress(AddrWord(1, ReplyId), DestZone, DestNet, DestNode, kAddrDelims);
  if (DestPoint == NoValue) DestPoint = 0;
  if (DestDomain.empty()) DestDomain = DomainOf(ReplyId);
  if (DestDomain.empty()) DestDomain = OrigDomain;

  // Each side fills the other.
  if (ZoneUnset(DestZone)) DestZone = OrigZone;
  if (ZoneUnset(OrigZone)) OrigZone = DestZone;
  if (ZoneUnset(DestNet)) DestNet = OrigNet;
  if (ZoneUnset(OrigNet)) OrigNet = DestNet;
  if (NodeUnset(DestNode)) DestNode = OrigNode;
  if (NodeUnset(OrigNode)) OrigNode = DestNode;
  if (ZoneUnset(OrigZone)) OrigZone = DefaultZone;
  if (ZoneUnset(DestZone)) DestZone = DefaultZone;

  if (MsgId.empty()) {
    MsgId = FtnAddressText(OrigZone, OrigNet, OrigNode, 0);
    if (OrigPoint != 0) MsgId += "." + IntToStr(OrigPoint);
    if (!OrigDomain.empty()) MsgId += "@" + OrigDomain;
    MsgId += " " + NewSerial();
  }
  if (Intl.empty()) {
    Intl = FtnAddressText(DestZone, DestNet, DestNode, 0) + " " + FtnAddressText(OrigZone, OrigNet, OrigNode, 0) + " ";
  }

  if (DateWritten.Day == 0 && !DateText.empty()) DateWritten = ParseDateText(DateText);
  DateText = FtsDateText(DateWritten);
  DateText.resize(DateText.size() < 20 ? DateText.size() : 20);
}

std::string ComposeText(const tMessage& Msg, unsigned Parts) {
  std::string T;
  T.reserve(Msg.Body.Size() + 512);
  auto Line = [&T](std::string_view A, std::string_view B) {
    T.append(A);
    T.append(B);
    T.push_back(kCR);
  };
  if (Parts & cpKludges) {
    if (Msg.AreaTag.empty()) {
      if (Msg.OrigPoint != 0) Line("\x01" "FMPT ", IntToStr(Msg.OrigPoint));
      if (Msg.DestPoint != 0) Line("\x01TOPT ", IntToStr(Msg.DestPoint));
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
      Line(" * Origin: " + Msg.Origin + "(" + Msg.OrigAddrText() + ")", "");
    }
  }
  if (Parts & cpTrailer) {
    for (const tShortString& S : Msg.SeenBy) Line("SEEN-BY: ", S);
    for (const tShortString& P : Msg.PathLines) Line("\x01PATH: ", P);
    for (const tShortString& V : Msg.ViaLines) Line(V, "");
  }
  return T;
}
