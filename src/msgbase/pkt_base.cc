// tPktBase: packed messages found by walking the packet, appended at its end,
// and cut out by rewriting the packet into a new file that replaces the old.
#include "msgbase/pkt_base.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "util/le_codec.h"
#include "msgbase/block_reader.h"
#include "msgbase/stored_key.h"
#include "msgbase/stored_text.h"
#include "platform/env.h"
#include "msgbase/text_scan.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

namespace {

const tCharSet kBlanks(" \t");

// Position of the first NUL in B at or after From, or npos.
std::size_t FindNul(std::string_view B, std::size_t From) { return B.find('\0', From); }

// The packed message in B (from its type word through its NUL) split into the
// fixed part, the three names and the text; false when it is not complete.
// With Cut, B is the first part of a longer message: a text without its NUL
// runs to the end of B.
struct tPackedParts {
  std::string_view To, From, Subject, Text;
};
bool SplitPacked(std::string_view B, tPackedParts& P, bool Cut = false) {
  if (B.size() < kPktMsgFixedSize) return false;
  std::size_t Pos = kPktMsgFixedSize;
  std::string_view* Names[] = {&P.To, &P.From, &P.Subject};
  for (std::string_view* Name : Names) {
    const std::size_t Nul = FindNul(B, Pos);
    if (Nul == std::string_view::npos) return false;
    *Name = B.substr(Pos, Nul - Pos);
    Pos = Nul + 1;
  }
  const std::size_t Nul = FindNul(B, Pos);
  if (Nul == std::string_view::npos && !Cut) return false;
  P.Text = B.substr(Pos, Nul == std::string_view::npos ? std::string_view::npos : Nul - Pos);
  return true;
}

// The room a read of one packed message leaves for its names besides the
// fixed part and kMessageTextMax bytes of text: far more than the names of
// any packet writer.
constexpr std::size_t kPackedNamesRoom = 3 * 256;

// One of the packet header's two addresses (Field) as text, and set from text.
tShortString HeaderAddressText(const std::uint8_t* Header, tPktAddress tPktHeader::*Field) {
  tPktHeader H;
  DecodePktHeader(Header, H);
  const tPktAddress& A = H.*Field;
  return FtnAddressText(A.Zone, A.Net, A.Node, A.Point);
}

void SetHeaderAddress(std::uint8_t* Header, tPktAddress tPktHeader::*Field, std::string_view S) {
  tPktHeader H;
  DecodePktHeader(Header, H);
  const tFtnAddress A = ParseFtnAddress(S);
  H.*Field = tPktAddress{A.Zone, A.Net, A.Node, A.Point};
  EncodePktHeader(H, Header);
}

}  // namespace

// Failures of deleting messages are not reported: the packet then keeps them.
tPktBase::~tPktBase() { (void)ApplyDeletes(); }

tShortString tPktBase::BaseOrigAddr() { return HeaderAddressText(PktHeader.data(), &tPktHeader::Orig); }

tShortString tPktBase::BaseDestAddr() { return HeaderAddressText(PktHeader.data(), &tPktHeader::Dest); }

tShortString tPktBase::BasePassword() { return GetFieldText(PktHeader.data() + kPhPassword, kPktPasswordWidth); }

void tPktBase::SetBaseOrigAddr(std::string_view S) { SetHeaderAddress(PktHeader.data(), &tPktHeader::Orig, S); }

void tPktBase::SetBaseDestAddr(std::string_view S) { SetHeaderAddress(PktHeader.data(), &tPktHeader::Dest, S); }

void tPktBase::SetBasePassword(std::string_view S) {
  PutFieldText(PktHeader.data() + kPhPassword, kPktPasswordWidth, S, kPktPasswordWidth);
}

void tPktBase::ConvertHeader(tMessage& Msg, bool ToMessage) {
  tPktMsgHead M;
  if (ToMessage) {
    DecodePktMsgHead(MsgHead.data(), M);
    Msg.Orig.Node = M.OrigNode;
    Msg.Dest.Node = M.DestNode;
    Msg.Orig.Net = M.OrigNet;
    Msg.Dest.Net = M.DestNet;
    Msg.Attr = M.Attr;
    Msg.Cost = M.Cost;
    Msg.DateText = GetFieldText(MsgHead.data() + kPmDate, kPktDateWidth);
    return;
  }
  if (!IsValidDateTime(Msg.DateWritten)) GetNow(Env, Msg.DateWritten);
  M.Type = kPktType;
  M.OrigNode = Msg.Orig.Node;
  M.DestNode = Msg.Dest.Node;
  M.OrigNet = Msg.Orig.Net;
  M.DestNet = Msg.Dest.Net;
  M.Attr = static_cast<std::uint16_t>(Msg.Attr & 0xFFFF);
  M.Cost = Msg.Cost;
  EncodePktMsgHead(M, MsgHead.data());
  PutFieldText(MsgHead.data() + kPmDate, kPktDateWidth, FtsDateText(Msg.DateWritten).view(), kPktDateWidth - 1);
}

bool tPktBase::Scan() {
  MsgEnds.assign(1, static_cast<std::int64_t>(kPktHeaderSize) - 1);
  Count = 0;
  const std::int64_t Size = Stream.Size();
  if (Size < 0) return true;
  if (Size <= static_cast<std::int64_t>(kPktHeaderBufSize)) return false;
  // Walked through one block: a packet of any size takes no more memory.
  tBlockReader In(Stream, Size, kWalkBlock);
  std::int64_t Pos = kPktHeaderSize;
  for (;;) {
    std::string_view Type;
    if (Size - Pos < 2) break;
    if (In.Get(Pos, 2, &Type)) return true;
    if (LeGet16(reinterpret_cast<const std::uint8_t*>(Type.data())) != kPktType) break;
    if (Size - Pos < static_cast<std::int64_t>(kPktMsgFixedSize)) break;
    // The three names and the text, each ended by its NUL.
    std::int64_t Nul = Pos + static_cast<std::int64_t>(kPktMsgFixedSize) - 1;
    for (int Field = 0; Field < 4 && Nul >= 0; ++Field) {
      if (In.FindNul(Nul + 1, &Nul)) return true;
    }
    if (Nul < 0) break;
    MsgEnds.push_back(Nul);
    Pos = Nul + 1;
  }
  Count = static_cast<std::int32_t>(MsgEnds.size() - 1);
  return false;
}

bool tPktBase::OpenExisting() {
  const std::int64_t Size = Stream.Size();
  bool Failed = Size < static_cast<std::int64_t>(kPktHeaderSize);
  if (!Failed) {
    const std::size_t Len = Size < static_cast<std::int64_t>(kPktHeaderBufSize) ? static_cast<std::size_t>(Size)
                                                                               : kPktHeaderBufSize;
    PktHeader.fill(0);
    Failed = Stream.ReadAt(0, PktHeader.data(), Len) ||
             LeGet16(PktHeader.data() + kPhPktType) != kPktType || Scan();
  }
  if (Failed) {
    Stream.Close();
    Closed = kBaseFailed;
    return true;
  }
  Closed = kBaseOpen;
  return false;
}

void tPktBase::Begin(std::string_view P, int Mode) {
  Prologue(P, Mode);
  KnownSize = -1;
  Ahead.Drop();
  Stream.Close();
  CutList.clear();
  MsgEnds.assign(1, static_cast<std::int64_t>(kPktHeaderSize) - 1);
}

bool tPktBase::Open(std::string_view P, int Mode) {
  Begin(P, Mode);
  if (Stream.Open(Env, Path, AccessMode)) return true;
  return OpenExisting();
}

bool tPktBase::Create(std::string_view P, int Mode) {
  Begin(P, Mode);
  if (Stream.Open(Env, Path, AccessMode) && Stream.Create(Env, Path, AccessMode)) {
    Closed = kBaseFailed;
    return true;
  }
  tPktHeader H;
  DecodePktHeader(PktHeader.data(), H);
  tDateTime Now;
  GetNow(Env, Now);
  H.Year = static_cast<std::uint16_t>(Now.Year);
  H.Month = static_cast<std::uint16_t>(Now.Month - 1);
  H.Day = static_cast<std::uint16_t>(Now.Day);
  H.Hour = static_cast<std::uint16_t>(Now.Hour);
  H.Minute = static_cast<std::uint16_t>(Now.Min);
  H.Second = static_cast<std::uint16_t>(Now.Sec);
  H.PktType = kPktType;
  EncodePktHeader(H, PktHeader.data());
  const std::int64_t Size = Stream.Size();
  LePut16(PktHeader.data() + kPhAfter, Size > static_cast<std::int64_t>(kPktHeaderBufSize) ? kPktType : 0);
  if (Size < 0 || Stream.WriteAt(0, PktHeader.data(), kPktHeaderBufSize)) {
    Stream.Close();
    Closed = kBaseFailed;
    return true;
  }
  return OpenExisting();
}

bool tPktBase::Read(tMessage& Msg, std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N) || N >= static_cast<std::int32_t>(MsgEnds.size())) return true;
  const std::int64_t Start = MsgEnds[static_cast<std::size_t>(N - 1)] + 1;
  const std::int64_t Last = MsgEnds[static_cast<std::size_t>(N)];
  // The positions come from the walk of the file (or this base's own writes);
  // a file cut since then gives a short read, which fails.
  if (Start < static_cast<std::int64_t>(kPktHeaderSize) || Last < Start) return true;
  // At most kMessageTextMax bytes of the text are read (the walk of the file
  // found the message's end at its first NUL after the names, so a cut read
  // never holds it).
  std::uint64_t Len = static_cast<std::uint64_t>(Last - Start + 1);
  const bool Cut = Len > kPktMsgFixedSize + kPackedNamesRoom + kMessageTextMax;
  if (Cut) Len = kPktMsgFixedSize + kPackedNamesRoom + kMessageTextMax;
  if (Len > kAheadBlock) return ReadLong(Msg, Start, static_cast<std::int64_t>(Len), Cut);
  std::string_view Buf;
  if (Ahead.Read(Stream, static_cast<std::uint64_t>(Start), static_cast<std::size_t>(Len), Buf)) return true;
  tPackedParts P;
  if (!SplitPacked(Buf, P, Cut)) return true;
  std::memcpy(MsgHead.data(), Buf.data(), kPktMsgFixedSize);
  Msg.Reset();
  ConvertHeader(Msg, true);
  Msg.ToName = P.To;
  Msg.FromName = P.From;
  Msg.Subject = P.Subject;
  TakeText(Msg, P.Text, Cut, false);
  return false;
}

bool tPktBase::ReadLong(tMessage& Msg, std::int64_t Start, std::int64_t Len, bool Cut) {
  // The fixed part and the names through a small block; the text, the bulk of
  // the message, is read once, into the body that keeps it (so a failure
  // there leaves the message empty).
  const std::int64_t End = Start + Len;
  const std::int64_t Size = Stream.Size();
  if (Size < 0 || End > Size) return true;
  tBlockReader In(Stream, End, kAheadBlock);
  std::string_view Fixed;
  if (In.Get(Start, kPktMsgFixedSize, &Fixed)) return true;
  std::array<std::uint8_t, kPktMsgFixedSize> Head;
  std::memcpy(Head.data(), Fixed.data(), kPktMsgFixedSize);
  tShortString Names[3];
  std::int64_t Pos = Start + static_cast<std::int64_t>(kPktMsgFixedSize);
  for (tShortString& Name : Names) {
    std::int64_t Nul = -1;
    if (In.FindNul(Pos, &Nul) || Nul < 0) return true;
    const std::int64_t Keep = std::min<std::int64_t>(Nul - Pos, static_cast<std::int64_t>(kShortStringMax));
    std::string_view Bytes;
    if (In.Get(Pos, static_cast<std::size_t>(Keep), &Bytes)) return true;
    Name = Bytes;
    Pos = Nul + 1;
  }
  // The text up to its NUL; a cut message's first kMessageTextMax bytes.
  std::int64_t TextLen = End - Pos;
  if (Cut && TextLen > static_cast<std::int64_t>(kMessageTextMax)) TextLen = static_cast<std::int64_t>(kMessageTextMax);
  Msg.Reset();
  std::string& Text = Msg.Body.Bytes();
  Text.resize(static_cast<std::size_t>(TextLen));
  if (Stream.ReadAt(static_cast<std::uint64_t>(Pos), Text.data(), Text.size())) {
    Msg.Body.Clear();
    return true;
  }
  const std::size_t Nul = Text.find('\0');
  if (Nul == std::string::npos && !Cut) {
    Msg.Body.Clear();
    return true;
  }
  if (Nul != std::string::npos) Text.resize(Nul);
  MsgHead = Head;
  ConvertHeader(Msg, true);
  Msg.ToName = Names[0];
  Msg.FromName = Names[1];
  Msg.Subject = Names[2];
  TakeText(Msg, Text, Cut, true);
  return false;
}

void tPktBase::TakeText(tMessage& Msg, std::string_view Text, bool Cut, bool InBody) {
  if (Cut && Text.size() > kMessageTextMax) Text = Text.substr(0, kMessageTextMax);
  if (StartsNoCase(Text, "AREA:")) {
    const std::size_t Eol = Text.find_first_of("\r\n");
    const std::string_view Tag = Text.substr(5, Eol == std::string_view::npos ? std::string_view::npos : Eol - 5);
    Msg.AreaTag = TrimView(Tag, kBlanks);
    Text.remove_prefix(Eol == std::string_view::npos ? Text.size() : Eol);
    if (!Text.empty() && Text[0] == '\r') Text.remove_prefix(1);
    if (!Text.empty() && Text[0] == '\n') Text.remove_prefix(1);
  }
  if (InBody) {
    // The text lies in the body already (a long message read in place): the
    // split works on it there.
    std::string& Body = Msg.Body.Bytes();
    const std::size_t From = static_cast<std::size_t>(Text.data() - Body.data());
    Body.resize(From + Text.size());
    Body.erase(0, From);
    if (Body.empty()) {
      Msg.Body.Clear();
    } else if (HeaderOnly) {
      SplitHead(Msg, Body);
      Msg.Body.Clear();
    } else {
      SplitText(Msg);
    }
    Msg.Body.Seek(0);
    Msg.Body.ResetStatus();
  } else if (!Text.empty()) {
    ParseBytes(Msg, Text);
  }
  Msg.TextCut = Cut;
  Msg.SyncFlags(true);
  Msg.Normalize(Env);
  Msg.State = kStateRead;
}

bool tPktBase::Write(tMessage& Msg, std::int32_t N) {
  if (Closed != kBaseOpen) return true;
  Ahead.Drop();
  if (Exists(N) && (Delete(N) || ApplyDeletes())) return true;
  // The size is asked only when the packet no longer ends where this base's
  // last write left it.
  const std::int64_t Size = FileEndsAt(Stream, KnownSize) ? KnownSize : Stream.Size();
  if (Size < static_cast<std::int64_t>(kPktHeaderSize)) return true;

  // The message goes right after the last complete one, over the end mark.
  // When anything else follows it (a message cut short, bytes of unknown
  // structure) the packet is left alone: a message appended behind such bytes
  // could not be found again.
  const std::int64_t Pos = MsgEnds.back() + 1;
  const std::int64_t Trailing = Size - Pos;
  if (Trailing < 0 || Trailing > 2) return true;
  std::uint8_t Tail[2] = {0, 0};
  if (Trailing > 0 && !(Size == KnownSize && Trailing == 2)) {
    if (Stream.ReadAt(static_cast<std::uint64_t>(Pos), Tail, static_cast<std::size_t>(Trailing))) return true;
    if ((Tail[0] != 0 && Tail[0] != kPktType) || Tail[1] != 0) return true;
  }
  std::string& Out = WriteBuf;
  Out.clear();
  Out.reserve(kPktMsgFixedSize + 2 * (kPktNameMax + 1) + kPktSubjectMax + 1 + Msg.AreaTag.size() + 6 +
              Msg.Body.Size() + 1024);

  Msg.SyncFlags(false);
  ConvertHeader(Msg, false);
  // Names, and the text below, end at their NUL: a NUL inside one would end
  // it there and leave the rest as bytes of no structure.
  auto AddName = [&Out](std::string_view S, std::size_t Max) {
    Out.append(S.substr(0, std::min(Max, S.find('\0'))));
    Out += '\0';
  };
  Out.append(reinterpret_cast<const char*>(MsgHead.data()), kPktMsgFixedSize);
  AddName(Msg.ToName, kPktNameMax);
  AddName(Msg.FromName, kPktNameMax);
  AddName(Msg.Subject, kPktSubjectMax);
  const std::size_t TextStart = Out.size();
  if (!Msg.AreaTag.empty()) {
    Out += "AREA:";
    Out.append(Msg.AreaTag.view());
    Out += '\r';
  }
  AppendComposedText(Out, Msg);
  Out.erase(std::remove(Out.begin() + static_cast<std::ptrdiff_t>(TextStart), Out.end(), '\0'), Out.end());
  Out.append(3, '\0');
  KnownSize = -1;
  if (Stream.WriteAt(static_cast<std::uint64_t>(Pos), Out.data(), Out.size())) {
    // Undone by cutting the packet back and putting back the end mark. What a
    // failed undo leaves, the next write's look behind the last message finds:
    // more than an end mark there is refused, a missing end mark is written anew.
    (void)Stream.Truncate(static_cast<std::uint64_t>(Size));
    if (Trailing > 0) (void)Stream.WriteAt(static_cast<std::uint64_t>(Pos), Tail, static_cast<std::size_t>(Trailing));
    return true;
  }
  KnownSize = Pos + static_cast<std::int64_t>(Out.size());
  MsgEnds.push_back(KnownSize - 3);
  Count = static_cast<std::int32_t>(MsgEnds.size() - 1);
  Msg.State = kStateWritten;
  return false;
}

tShortString tPktBase::MessageKey(std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N) || N >= static_cast<std::int32_t>(MsgEnds.size())) return IntToStr(N) + " ?";
  const std::int64_t Start = MsgEnds[static_cast<std::size_t>(N - 1)] + 1;
  const std::int64_t Last = MsgEnds[static_cast<std::size_t>(N)];
  if (Start < static_cast<std::int64_t>(kPktHeaderSize) || Last < Start) return IntToStr(N) + " ?";
  const std::int64_t Len = Last - Start + 1;
  if (Len <= static_cast<std::int64_t>(kAheadBlock)) {
    std::string_view Bytes;
    if (Ahead.Read(Stream, static_cast<std::uint64_t>(Start), static_cast<std::size_t>(Len), Bytes))
      return IntToStr(N) + " ?";
    return StoredKey(N, static_cast<std::uint64_t>(Start), Bytes);
  }
  // A long message is hashed piece by piece, never held whole.
  const std::int64_t Size = Stream.Size();
  if (Size < 0 || Last >= Size) return IntToStr(N) + " ?";
  tBlockReader In(Stream, Last + 1, kWalkBlock);
  tStoredHash Hash;
  if (In.ForEachPiece(Start, Last + 1, [&Hash](std::string_view Piece) {
        Hash.Add(Piece);
        return false;
      }))
    return IntToStr(N) + " ?";
  return StoredKey(N, static_cast<std::uint64_t>(Start), Hash);
}

bool tPktBase::Delete(std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N) || N >= static_cast<std::int32_t>(MsgEnds.size())) return true;
  const std::int64_t Size = Stream.Size();
  if (Size <= static_cast<std::int64_t>(kPktHeaderBufSize)) return true;
  const std::pair<std::int64_t, std::int64_t> Range{MsgEnds[static_cast<std::size_t>(N - 1)] + 1,
                                                    MsgEnds[static_cast<std::size_t>(N)]};
  auto It = CutList.begin();
  while (It != CutList.end() && It->first < Range.first) ++It;
  if (It == CutList.end() || It->first != Range.first) CutList.insert(It, Range);
  return false;
}

bool tPktBase::ApplyDeletes() {
  if (CutList.empty() || !Stream.IsOpen()) return false;
  Ahead.Drop();
  const std::int64_t Size = Stream.Size();
  if (Size < 0) return true;

  // The shortened packet goes to a new file that replaces the old one, so a
  // crash on the way never leaves a cut packet behind.
  const std::string Host = Stream.Path();
  std::string Temp;
  {
    // Made exclusively, never through a link: a name that is there (anyone's)
    // is left alone and the next one taken.
    tFile T;
    bool Made = false;
    for (int Try = 0; Try < 100 && !Made; ++Try) {
      Temp = Host + (Try == 0 ? std::string() : "." + std::to_string(Try)) + ".torv-tmp";
      Made = !T.CreateNew(Env, Temp, kAccessReadWrite | kDenyAll);
      if (!Made && T.Error() != EEXIST) break;
    }
    if (!Made) return true;
    // The kept bytes are copied through one block, whatever the packet's size.
    tBlockReader In(Stream, Size, kWalkBlock);
    auto Copy = [&In, &T](std::int64_t From, std::int64_t To) {
      return In.ForEachPiece(From, To, [&T](std::string_view Piece) { return T.Write(Piece.data(), Piece.size()); });
    };
    bool Failed = false;
    std::int64_t From = 0;
    for (const auto& [First, Last] : CutList) {
      if (First < From || First >= Size) continue;
      Failed = Failed || Copy(From, First);
      From = (Last < Size ? Last : Size - 1) + 1;
    }
    Failed = Failed || Copy(From, Size);
    if (Failed || T.Sync()) {
      T.Close();
      (void)Env.Remove(Temp);  // a leftover only takes room: the packet is as it was
      return true;
    }
  }
  if (Env.Rename(Temp, Host)) {
    (void)Env.Remove(Temp);  // as above
    return true;
  }
  CutList.clear();
  const std::string Again(Path.view());
  return Open(Again, AccessMode);
}

}  // namespace torv
