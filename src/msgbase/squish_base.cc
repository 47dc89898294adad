// tSquishBase: frames in .sqd linked in message order and in a free chain, the
// .sqi index in message order, the base header rewritten by every change.
#include "msgbase/squish_base.h"

#include <cstring>
#include <string>

#include "msgbase/index_hash.h"
#include "util/le_codec.h"
#include "msgbase/stored_text.h"
#include "msgbase/text_scan.h"
#include "platform/fs.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

namespace {

tDateTime UnpackOrNow(tEnv& Env, std::uint16_t Date, std::uint16_t Time) {
  tDateTime Dt = UnpackTime((std::uint32_t{Date} << 16) | Time);
  if (!IsValidDateTime(Dt)) GetNow(Env, Dt);
  return Dt;
}

void PackOrNow(tEnv& Env, tDateTime& Dt, std::uint16_t& Date, std::uint16_t& Time) {
  if (!IsValidDateTime(Dt)) GetNow(Env, Dt);
  const std::uint32_t P = PackTime(Dt);
  Date = static_cast<std::uint16_t>(P >> 16);
  Time = static_cast<std::uint16_t>(P & 0xFFFF);
}

// Frame offsets and links are 32-bit, which caps how far .sqd may grow; FindNeighbours tests
// against this.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

}  // namespace

tSquishBase::tSquishBase(tEnv& Env) : tMsgBase(Env) { FixHeader(); }

// Brings the header in memory to a usable minimum. Fields that already have a value, such as Uid
// and EndFrame, keep it; a zero EndFrame becomes the position right behind the base header, where
// the first frame goes.
void tSquishBase::FixHeader() {
  tSquishBaseHeader H;
  DecodeSquishBaseHeader(SqBase.data(), H);
  H.Len = kSqBaseHeaderSize;
  if (H.Uid == 0) H.Uid = 2;
  H.SzSqHdr = kSqFrameHeaderSize;
  if (H.EndFrame == 0) H.EndFrame = kSqBaseHeaderSize;
  EncodeSquishBaseHeader(H, SqBase.data());
  LePut32(FrameHead.data() + kSqFhId, kSqFrameId);
}

// The read-ahead blocks go first: tReadAhead answers from its block without checking which file it
// came from, so a block kept here could serve old bytes to the next base opened.
void tSquishBase::CloseFiles() {
  IdxAhead.Drop();
  SqdAhead.Drop();
  Stream.Close();
  IdxStream.Close();
  AuxStream.Close();
}

bool tSquishBase::Open(std::string_view P, int Mode) {
  Prologue(P, Mode);
  KnownEnd = -1;
  CloseFiles();
  const std::string Base(Path.view());
  bool Failed = Stream.Open(Env, Base + ".sqd", AccessMode) || IdxStream.Open(Env, Base + ".sqi", AccessMode);
  // .sql is held open, never read or written: a base whose folder takes no new
  // file opens without it.
  if (!Failed && AuxStream.Open(Env, Base + ".sql", AccessMode) && AuxStream.Error() == ENOENT &&
      !CreateNothing)
    (void)AuxStream.Create(Env, Base + ".sql", AccessMode);
  if (!Failed) Failed = Stream.ReadAt(0, SqBase.data(), kSqBaseHeaderSize);
  const std::int64_t IdxSize = Failed ? -1 : IdxStream.Size();
  if (Failed || IdxSize < 0) {
    CloseFiles();
    Closed = kBaseFailed;
    return true;
  }
  tSquishBaseHeader H;
  DecodeSquishBaseHeader(SqBase.data(), H);
  // A count beyond the index would name records that are not there.
  const std::int64_t Records = IdxSize / static_cast<std::int64_t>(kSqIndexSize);
  Count = static_cast<std::int32_t>(static_cast<std::int64_t>(H.NumMsg) < Records ? H.NumMsg : Records);
  Closed = kBaseOpen;
  return false;
}

bool tSquishBase::Create(std::string_view P, int Mode) {
  Prologue(P, Mode);
  KnownEnd = -1;
  CloseFiles();
  const std::string Base(Path.view());
  // A new base's files are new: a file another program made meanwhile is
  // neither truncated nor written through a link, and the create fails.
  bool Failed = IdxStream.CreateNew(Env, Base + ".sqi", AccessMode);
  const bool MadeIdx = !Failed;
  Failed = Failed || Stream.CreateNew(Env, Base + ".sqd", AccessMode);
  const bool MadeData = !Failed;
  // As in Open: the base works without .sql, and one that is there is kept.
  if (!Failed && AuxStream.Open(Env, Base + ".sql", AccessMode)) (void)AuxStream.CreateNew(Env, Base + ".sql", AccessMode);
  if (!Failed) {
    tSquishBaseHeader H;
    DecodeSquishBaseHeader(SqBase.data(), H);
    H.Len = kSqBaseHeaderSize;
    H.SzSqHdr = kSqFrameHeaderSize;
    H.EndFrame = kSqBaseHeaderSize;
    H.BeginFrame = kSqBaseHeaderSize;
    H.LastFrame = 0;
    H.HighWater = 1;
    H.Uid = 2;
    EncodeSquishBaseHeader(H, SqBase.data());
    Failed = Stream.WriteAt(0, SqBase.data(), kSqBaseHeaderSize);
  }
  if (Failed) {
    CloseFiles();
    // Only what this create made goes again.
    if (MadeIdx) (void)RemoveFile(Env, Base + ".sqi");
    if (MadeData) (void)RemoveFile(Env, Base + ".sqd");
    Closed = kBaseFailed;
    return true;
  }
  Count = static_cast<std::int32_t>(LeGet32(SqBase.data() + kSqBhNumMsg));
  Closed = kBaseOpen;
  return false;
}

// Message numbers start at 1, so record N lies at (N - 1) * kSqIndexSize. This reads the file
// itself and not the read-ahead block, because callers that change the base need the current
// bytes. IdxRec is overwritten on the way.
bool tSquishBase::ReadIndex(std::int32_t N, tSquishIndexRecord& R) {
  if (N < 1) return true;
  if (IdxStream.ReadAt(static_cast<std::uint64_t>(N - 1) * kSqIndexSize, IdxRec.data(), kSqIndexSize)) return true;
  DecodeSquishIndex(IdxRec.data(), R);
  return false;
}

// True on failure, which includes a frame without the frame id. Offsets inside the base header are
// refused, and with them 0, the value that means "no frame" in the links.
bool tSquishBase::ReadFrame(std::uint32_t Offset, tSquishFrameHeader& F) {
  // A frame beyond the end of the file gives a short read, which fails.
  if (Offset < kSqBaseHeaderSize) return true;
  std::array<std::uint8_t, kSqFrameHeaderSize> B;
  if (Stream.ReadAt(Offset, B.data(), B.size())) return true;
  DecodeSquishFrameHeader(B.data(), F);
  return F.Id != kSqFrameId;
}

bool tSquishBase::WriteFrame(std::uint32_t Offset, const tSquishFrameHeader& F) {
  EncodeSquishFrameHeader(F, FrameHead.data());
  return UndoLog.Write(Stream, Offset, FrameHead.data(), kSqFrameHeaderSize);
}

bool tSquishBase::Refuse(const char* Why) {
  FailReason = Closed == kBaseFailed ? "an earlier change could not be undone; the base takes no more changes" : Why;
  return true;
}

bool tSquishBase::TakeBack(const std::array<std::uint8_t, kSqBaseHeaderSize>& OldBase, std::int32_t OldCount) {
  FailReason = UndoLog.Reason().empty() ? tShortString("the base's frames or index are damaged") : UndoLog.Reason();
  if (UndoLog.Undo()) {
    // Bytes of both states may be on disk: nothing more is read or written.
    Closed = kBaseFailed;
    FailReason += "; putting the base back failed too, it takes no more changes";
  }
  SqBase = OldBase;
  Count = OldCount;
  KnownEnd = -1;
  LinkCache = tLinkCache{};
  IdxAhead.Drop();
  SqdAhead.Drop();
  return true;
}

// Fetches message N by way of the index and its frame, and leaves the message header in XMsg for
// the caller to decode or alter. The end of the header is computed in 64 bits, so an offset near
// the 32-bit limit cannot wrap and pass the size test.
bool tSquishBase::ReadFrameAndHeader(std::int32_t N, std::uint32_t& Offset, tSquishFrameHeader& F) {
  tSquishIndexRecord R;
  if (N < 1 || N > Count || ReadIndex(N, R) || ReadFrame(R.Offset, F)) return true;
  Offset = R.Offset;
  const std::int64_t Size = Stream.Size();
  if (F.MsgLength < kSqMsgHeaderSize ||
      static_cast<std::int64_t>(Offset) + static_cast<std::int64_t>(kSqFrameHeaderSize + kSqMsgHeaderSize) > Size)
    return true;
  return Stream.ReadAt(Offset + kSqFrameHeaderSize, XMsg.data(), kSqMsgHeaderSize);
}

void tSquishBase::ConvertHeader(tMessage& Msg, bool ToMessage) {
  tSquishMsgHeader H;
  DecodeSquishMsgHeader(XMsg.data(), H);
  if (ToMessage) {
    Msg.Attr = H.Attr;
    Msg.TimesRead = (H.Attr & kSqAttrRead) ? 1 : 0;
    Msg.FromName = GetFieldText(XMsg.data() + kSqMhFrom, kSqNameWidth);
    Msg.ToName = GetFieldText(XMsg.data() + kSqMhTo, kSqNameWidth);
    Msg.Subject = GetFieldText(XMsg.data() + kSqMhSubject, kSqSubjectWidth);
    Msg.Orig.Zone = H.Orig.Zone;
    Msg.Orig.Net = H.Orig.Net;
    Msg.Orig.Node = H.Orig.Node;
    Msg.Orig.Point = H.Orig.Point;
    Msg.Dest.Zone = H.Dest.Zone;
    Msg.Dest.Net = H.Dest.Net;
    Msg.Dest.Node = H.Dest.Node;
    Msg.Dest.Point = H.Dest.Point;
    Msg.DateWritten = UnpackOrNow(Env, H.DateWrittenDate, H.DateWrittenTime);
    Msg.DateArrived = UnpackOrNow(Env, H.DateArrivedDate, H.DateArrivedTime);
    Msg.UtcOffset = H.UtcOffset;
    Msg.ReplyTo = H.ReplyTo;
    for (int I = 0; I < kSqReplies; ++I) Msg.Replies[static_cast<std::size_t>(I)] = H.Replies[static_cast<std::size_t>(I)];
    Msg.Uid = LeGet32(SqBase.data() + kSqBhUid);
    return;
  }
  H.Attr = Msg.TimesRead != 0 ? (Msg.Attr | kSqAttrRead) : (Msg.Attr & ~kSqAttrRead);
  PutFieldText(XMsg.data() + kSqMhFrom, kSqNameWidth, Msg.FromName, 35);
  PutFieldText(XMsg.data() + kSqMhTo, kSqNameWidth, Msg.ToName, 35);
  PutFieldText(XMsg.data() + kSqMhSubject, kSqSubjectWidth, Msg.Subject, 71);
  H.Orig = tSquishAddress{Msg.Orig.Zone, Msg.Orig.Net, Msg.Orig.Node, Msg.Orig.Point};
  H.Dest = tSquishAddress{Msg.Dest.Zone, Msg.Dest.Net, Msg.Dest.Node, Msg.Dest.Point};
  PackOrNow(Env, Msg.DateWritten, H.DateWrittenDate, H.DateWrittenTime);
  PackOrNow(Env, Msg.DateArrived, H.DateArrivedDate, H.DateArrivedTime);
  H.UtcOffset = Msg.UtcOffset;
  H.ReplyTo = Msg.ReplyTo;
  for (int I = 0; I < kSqReplies; ++I) H.Replies[static_cast<std::size_t>(I)] = Msg.Replies[static_cast<std::size_t>(I)];
  H.UmsgId = Msg.Uid;
  if (Msg.DateText.empty()) Msg.DateText = FtsDateText(Msg.DateArrived).view();
  PutFieldText(XMsg.data() + kSqMhFtsDate, kSqFtsDateWidth, Msg.DateText, kSqFtsDateWidth - 1);
  EncodeSquishMsgHeader(H, XMsg.data());
}

// Appends to C and keeps what is there, since BuildFrame passes the half-built frame. Items follow
// each other with no separator but their leading \x01: origin point 5 and PID "x" give "\x01FMPT
// 5\x01PID: x". Empty values add nothing.
void tSquishBase::BuildControl(const tMessage& Msg, std::string& C) const {
  auto Add = [&C](std::string_view Prefix, std::string_view V) {
    if (V.empty()) return;
    C += '\x01';
    C.append(Prefix);
    C.append(V);
  };
  // The address lines are left out for a message that has an area tag.
  if (Msg.AreaTag.empty()) {
    if (Msg.Orig.Point != 0) Add("FMPT ", IntToStr(Msg.Orig.Point));
    if (Msg.Dest.Point != 0) Add("TOPT ", IntToStr(Msg.Dest.Point));
    Add("INTL ", Msg.Intl);
  }
  Add("MSGID: ", Msg.MsgId);
  Add("REPLY: ", Msg.ReplyId);
  Add("FLAGS ", Msg.Flags);
  Add("PID: ", Msg.Pid);
  Add("TID: ", Msg.Tid);
  for (const tShortString& K : Msg.Kludges) {
    if (K.empty()) continue;
    // A stored kludge may come with or without its \x01; either way exactly one is written, as a
    // doubled one would read back as an empty item.
    if (K[0] != '\x01') C += '\x01';
    C.append(K.view());
  }
  // This NUL closes the control information and is counted in CLen. Read strips it again before
  // splitting the items.
  C += '\0';
}

bool tSquishBase::Read(tMessage& Msg, std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N)) return true;
  tSquishIndexRecord R;
  std::string_view Chunk;
  if (IdxAhead.Read(IdxStream, static_cast<std::uint64_t>(N - 1) * kSqIndexSize, kSqIndexSize, Chunk)) return true;
  std::memcpy(IdxRec.data(), Chunk.data(), kSqIndexSize);
  DecodeSquishIndex(IdxRec.data(), R);
  if (R.Offset < kSqBaseHeaderSize) return true;
  if (SqdAhead.Read(Stream, R.Offset, kSqFrameHeaderSize, Chunk)) return true;
  tSquishFrameHeader F;
  DecodeSquishFrameHeader(reinterpret_cast<const std::uint8_t*>(Chunk.data()), F);
  if (F.Id != kSqFrameId) {
    Msg.State = kStateNew;
    return true;
  }
  // The message length and the control length must fit in the file and in each other.
  if (F.MsgLength < kSqMsgHeaderSize || F.CLen > F.MsgLength - kSqMsgHeaderSize) return true;
  // At most kMessageTextMax bytes of the control information and as many of
  // the text; a longer control area leaves the text unread.
  std::uint64_t Want = F.MsgLength;
  bool Cut = false;
  if (F.CLen > kMessageTextMax) {
    Want = kSqMsgHeaderSize + kMessageTextMax;
    Cut = true;
  } else if (F.MsgLength - kSqMsgHeaderSize - F.CLen > kMessageTextMax) {
    Want = kSqMsgHeaderSize + std::uint64_t{F.CLen} + kMessageTextMax;
    Cut = true;
  }
  if (SqdAhead.Read(Stream, R.Offset, kSqFrameHeaderSize + static_cast<std::size_t>(Want), Chunk)) return true;
  const std::string_view Frame = Chunk.substr(kSqFrameHeaderSize);
  std::memcpy(XMsg.data(), Frame.data(), kSqMsgHeaderSize);
  Msg.Reset();
  ConvertHeader(Msg, true);
  Msg.MsgNum = R.UmsgId;

  const unsigned char* Up = UpCaseTable();
  std::string_view Control = Frame.substr(kSqMsgHeaderSize, F.CLen);
  while (!Control.empty() && Control.back() == '\0') Control.remove_suffix(1);
  while (!Control.empty()) {
    const std::size_t Soh = Control.find('\x01', 1);
    std::string_view Item = Control.substr(0, Soh);
    Control.remove_prefix(Soh == std::string_view::npos ? Control.size() : Soh);
    if (!Item.empty() && Item[0] == '\x01') Item.remove_prefix(1);
    if (Item.empty()) continue;
    auto Line = [&Item] {
      tShortString L("\x01");
      L += Item;
      return L;
    };
    auto Value = [&Item](std::size_t Len) { return Item.substr(Len); };
    if (StartsNoCase(Item, "INTL ", Up)) Msg.Intl = Value(5);
    else if (StartsNoCase(Item, "TOPT ", Up)) Msg.Dest.Point = static_cast<std::uint16_t>(StrToInt(Value(5)));
    else if (StartsNoCase(Item, "FMPT ", Up)) Msg.Orig.Point = static_cast<std::uint16_t>(StrToInt(Value(5)));
    else if (StartsNoCase(Item, "MSGID: ", Up)) Msg.MsgId = Value(7);
    else if (StartsNoCase(Item, "REPLY: ", Up)) Msg.ReplyId = Value(7);
    else if (StartsNoCase(Item, "FLAGS ", Up)) Msg.Flags = Value(6);
    else if (StartsNoCase(Item, "PID: ", Up)) Msg.Pid = Value(5);
    else if (StartsNoCase(Item, "Via ", Up) || StartsNoCase(Item, "Recd ", Up) || StartsNoCase(Item, "Forwarded ", Up))
      Msg.ViaLines.Push(Line());
    else Msg.Kludges.Push(Line());
  }
  const std::size_t TextStart = kSqMsgHeaderSize + F.CLen;
  if (Frame.size() > TextStart) ParseBytes(Msg, Frame.substr(TextStart));
  Msg.TextCut = Cut;
  Msg.SyncFlags(true);
  Msg.Normalize(Env);
  Msg.State = kStateRead;
  return false;
}

// Comparing the whole header detects another writer, as long as that writer changes it. KnownEnd
// is -1 after opening, after a deletion and after a write that did not finish, which rules out
// stale sizes. SetLinkLocked changes no size, frame header or base header, so it leaves this state
// valid.
bool tSquishBase::KnownState() const { return KnownEnd >= 0 && SqBase == WrittenBase; }

// What one Write works with, step to step.
struct tSquishBase::tWriteState {
  // The slot asked for; TakeSlot may lower it to the one just behind the last message.
  std::int32_t N = 0;
  bool Known = false;  // the files are as this base's last write left them
  std::int64_t KnownSqdSize = -1;
  std::int64_t IdxSize = -1;
  // Slot N held a message, which TakeSlot has deleted; its unique number is then used again.
  bool Replaced = false;
  std::uint32_t Uid = 0;
  tSquishBaseHeader H;
  std::size_t CLen = 0;
  std::int64_t SqdSize = -1;
  std::uint32_t NewOfs = 0;
  tSquishIndexRecord PrevRec, NextRec;
  tSquishFrameHeader PrevF, NextF;
  bool HasPrev = false, HasNext = false;
  tSquishFrameHeader F;
  // Where the index ended before the new record, in bytes.
  std::uint64_t IdxEnd = 0;
  // False when surplus index records could not be cut off, in which case WriteBaseHeader remembers
  // nothing for the next write.
  bool IdxSized = true;
};

bool tSquishBase::Write(tMessage& Msg, std::int32_t N) {
  FailReason.clear();
  if (Closed != kBaseOpen || N < 1) return Refuse("the base is not open");
  IdxAhead.Drop();
  SqdAhead.Drop();
  tBaseWriteLock Lock;
  if (Lock.Acquire(Stream, LockWaitMs)) return Refuse("another program holds the base locked");
  UndoLog.Clear();
  tWriteState W;
  W.N = N;
  if (RefreshState(W)) {
    FailReason = "reading the base header failed";
    return true;
  }
  // Every step from here on is kept in UndoLog: a write that fails part-way,
  // the delete of a replaced message included, is taken back whole.
  const std::array<std::uint8_t, kSqBaseHeaderSize> OldBase = SqBase;
  const std::int32_t OldCount = Count;
  if (TakeSlot(W)) return TakeBack(OldBase, OldCount);
  BuildFrame(Msg, W);
  if (FindNeighbours(W) || WriteFrameAndLinks(Msg, W) || WriteBaseHeader(W)) return TakeBack(OldBase, OldCount);
  UndoLog.Clear();
  ReleaseLarge(WriteBuf);
  Msg.State = kStateWritten;
  return false;
}

bool tSquishBase::RefreshState(tWriteState& W) {
  // Another program may have changed the base since it was opened; every
  // writer changes the base header, so while it is still the one this base
  // wrote last, the files are as that write left them.
  if (Stream.ReadAt(0, SqBase.data(), kSqBaseHeaderSize)) return true;
  // Must precede the reset of KnownEnd below, on which KnownState depends. With the reset done, a
  // failure in any later step leaves the next write to measure the files afresh.
  W.Known = KnownState();
  W.KnownSqdSize = KnownEnd;
  KnownEnd = -1;
  W.IdxSize = W.Known ? KnownIdxSize : IdxStream.Size();
  if (W.IdxSize < 0) return true;
  const std::int64_t Records = W.IdxSize / static_cast<std::int64_t>(kSqIndexSize);
  const std::uint32_t Num = LeGet32(SqBase.data() + kSqBhNumMsg);
  Count = static_cast<std::int32_t>(static_cast<std::int64_t>(Num) < Records ? Num : Records);
  return false;
}

bool tSquishBase::TakeSlot(tWriteState& W) {
  W.Replaced = Exists(W.N);
  if (W.Replaced) {
    W.Known = false;
    if (DeleteLocked(W.N, &W.Uid)) return true;
    // The delete cut the index to the messages left.
    W.IdxSize = static_cast<std::int64_t>(Count) * static_cast<std::int64_t>(kSqIndexSize);
  }
  if (W.N > Count + 1) W.N = Count + 1;
  DecodeSquishBaseHeader(SqBase.data(), W.H);
  if (W.H.Uid == 0) W.H.Uid = 2;
  // A replaced message keeps its unique number, so the index stays in order.
  if (!W.Replaced) W.Uid = W.H.Uid;
  return false;
}

void tSquishBase::BuildFrame(tMessage& Msg, tWriteState& W) {
  // Comes before ConvertHeader takes Attr and BuildControl takes Flags, so that whatever it
  // changes in Msg reaches both.
  Msg.SyncFlags(false);
  ConvertHeader(Msg, false);
  LePut32(XMsg.data() + kSqMhUmsgId, W.Uid);
  // The frame in one piece: frame header (filled in by FindNeighbours),
  // message header, control information, text.
  std::string& Out = WriteBuf;
  Out.assign(kSqFrameHeaderSize, '\0');
  Out.append(reinterpret_cast<const char*>(XMsg.data()), kSqMsgHeaderSize);
  BuildControl(Msg, Out);
  // Taken before the text is appended, while everything behind the message header is control
  // information with its closing NUL.
  W.CLen = Out.size() - kSqFrameHeaderSize - kSqMsgHeaderSize;
  AppendComposedText(Out, Msg, cpBody | cpTearOrigin | cpTrailer);
  Out += '\0';
}

// Chooses the new frame's position, always the end of .sqd, loads the headers of the frames on
// either side and completes the frame header in WriteBuf. It writes nothing, so a failure here
// leaves the files as they were.
bool tSquishBase::FindNeighbours(tWriteState& W) {
  std::string& Out = WriteBuf;
  const std::int32_t N = W.N;
  const tSquishBaseHeader& H = W.H;
  // The size the last write left saves a query. A failed query gives a negative size, which the
  // next test refuses.
  W.SqdSize = W.Known ? W.KnownSqdSize : Stream.Size();
  if (W.SqdSize < static_cast<std::int64_t>(kSqBaseHeaderSize)) return true;
  const std::uint64_t MsgLength = Out.size() - kSqFrameHeaderSize;
  // Added in 64 bits so that the sum itself cannot wrap; the whole frame has to end within 32-bit
  // reach.
  if (static_cast<std::uint64_t>(W.SqdSize) + kSqFrameHeaderSize + MsgLength > kMax32) return true;
  W.NewOfs = static_cast<std::uint32_t>(W.SqdSize);

  W.HasPrev = N > 1;
  W.HasNext = N <= Count;
  // A new last message follows the base's last frame, which must be the last
  // message frame of the chain (as the frame this base wrote last is);
  // otherwise the index names the neighbour.
  if (W.HasPrev && !W.HasNext && W.Known && KnownLastOfs != 0 && H.LastFrame == KnownLastOfs) {
    // Appending one message after another takes this path and needs no read at all, because the
    // previous frame's header is still in memory.
    W.PrevF = KnownLastFrame;
    W.PrevRec.Offset = H.LastFrame;
  } else if (W.HasPrev && !W.HasNext && H.LastFrame >= kSqBaseHeaderSize && !ReadFrame(H.LastFrame, W.PrevF) &&
             W.PrevF.Next == 0 && W.PrevF.FrameType == kSqFrameMessage) {
    W.PrevRec.Offset = H.LastFrame;
  } else if (W.HasPrev && (ReadIndex(N - 1, W.PrevRec) || ReadFrame(W.PrevRec.Offset, W.PrevF))) {
    return true;
  }
  if (W.HasNext && (ReadIndex(N, W.NextRec) || ReadFrame(W.NextRec.Offset, W.NextF))) return true;

  tSquishFrameHeader& F = W.F;
  F.Next = W.HasNext ? W.NextRec.Offset : 0;
  F.Prev = W.HasPrev ? W.PrevRec.Offset : 0;
  // Both lengths are equal since the frame is made to measure, without spare room.
  F.FrameLength = F.MsgLength = static_cast<std::uint32_t>(MsgLength);
  F.CLen = static_cast<std::uint32_t>(W.CLen);
  F.FrameType = kSqFrameMessage;
  EncodeSquishFrameHeader(F, FrameHead.data());
  // Fills the space BuildFrame reserved at the front, so the frame can go out in a single write.
  std::memcpy(Out.data(), FrameHead.data(), kSqFrameHeaderSize);
  return false;
}

bool tSquishBase::WriteFrameAndLinks(const tMessage& Msg, tWriteState& W) {
  const std::string& Out = WriteBuf;
  // The new frame first, then the links that point to it and the index; the
  // base header comes last (WriteBaseHeader). The frame is undone by cutting
  // .sqd back. Where that fails, bytes that are no frame stay behind the last
  // one, and the next write would put its frame behind them, leaving a gap the
  // frame chain cannot cross: the base then takes no more writes (TakeBack).
  if (UndoLog.Append(Stream, static_cast<std::uint64_t>(W.SqdSize), Out.data(), Out.size())) return true;
  if (W.HasPrev) {
    W.PrevF.Next = W.NewOfs;
    if (WriteFrame(W.PrevRec.Offset, W.PrevF)) return true;
  }
  if (W.HasNext) {
    W.NextF.Prev = W.NewOfs;
    if (WriteFrame(W.NextRec.Offset, W.NextF)) return true;
  }
  tSquishIndexRecord Rec{W.NewOfs, W.Uid, SquishHash(Msg.ToName)};
  std::string& Idx = IdxBuf;
  Idx.assign(kSqIndexSize, '\0');
  EncodeSquishIndex(Rec, reinterpret_cast<std::uint8_t*>(Idx.data()));
  const std::uint64_t At = static_cast<std::uint64_t>(W.N - 1) * kSqIndexSize;
  const std::uint64_t End = static_cast<std::uint64_t>(Count) * kSqIndexSize;
  const std::uint64_t Size = static_cast<std::uint64_t>(W.IdxSize);
  W.IdxEnd = End;
  if (Size < End) return true;
  // The records from N on move up by one; what undoes that is the index from
  // N on as it was, and its length.
  std::string Old(static_cast<std::size_t>(Size - At), '\0');
  if (!Old.empty() && IdxStream.ReadAt(At, Old.data(), Old.size())) return UndoLog.Failed(IdxStream, "read");
  UndoLog.Keep(IdxStream, At, Old, W.IdxSize);
  Idx.append(Old, 0, static_cast<std::size_t>(End - At));
  if (IdxStream.WriteAt(At, Idx.data(), Idx.size())) return UndoLog.Failed(IdxStream, "write");
  if (Size > End + kSqIndexSize) W.IdxSized = !IdxStream.Truncate(End + kSqIndexSize);
  ReleaseLarge(IdxBuf);
  return false;
}

bool tSquishBase::WriteBaseHeader(tWriteState& W) {
  tSquishBaseHeader& H = W.H;
  if (!W.HasPrev) H.BeginFrame = W.NewOfs;
  if (!W.HasNext) H.LastFrame = W.NewOfs;
  H.NumMsg += 1;
  H.HighMsg += 1;
  if (!W.Replaced) H.Uid += 1;
  H.EndFrame = W.NewOfs + static_cast<std::uint32_t>(WriteBuf.size());
  const std::array<std::uint8_t, kSqBaseHeaderSize> OldBase = SqBase;  // as on disk
  EncodeSquishBaseHeader(H, SqBase.data());
  if (UndoLog.Write(Stream, 0, SqBase.data(), kSqBaseHeaderSize, OldBase.data())) return true;
  Count += 1;
  // The next write may trust what this one left, unless the index could not
  // be cut to size.
  if (W.IdxSized) {
    KnownEnd = static_cast<std::int64_t>(H.EndFrame);
    KnownIdxSize = static_cast<std::int64_t>(W.IdxEnd + kSqIndexSize);
    WrittenBase = SqBase;
    KnownLastOfs = W.HasNext ? 0 : W.NewOfs;
    KnownLastFrame = W.F;
  }
  return false;
}

bool tSquishBase::Delete(std::int32_t N) {
  FailReason.clear();
  if (Closed != kBaseOpen) return Refuse("the base is not open");
  if (!Exists(N)) return Refuse("no such message");
  IdxAhead.Drop();
  SqdAhead.Drop();
  tBaseWriteLock Lock;
  if (Lock.Acquire(Stream, LockWaitMs)) return Refuse("another program holds the base locked");
  UndoLog.Clear();
  const std::array<std::uint8_t, kSqBaseHeaderSize> OldBase = SqBase;
  const std::int32_t OldCount = Count;
  if (Stream.ReadAt(0, SqBase.data(), kSqBaseHeaderSize)) {
    (void)UndoLog.Failed(Stream, "read");
    return TakeBack(OldBase, OldCount);
  }
  // The steps are kept in UndoLog: a delete that fails part-way is taken back.
  const std::array<std::uint8_t, kSqBaseHeaderSize> DiskBase = SqBase;
  if (DeleteLocked(N, nullptr)) return TakeBack(DiskBase, OldCount);
  UndoLog.Clear();
  return false;
}

bool tSquishBase::DeleteLocked(std::int32_t N, std::uint32_t* UmsgId) {
  KnownEnd = -1;
  tSquishIndexRecord R;
  tSquishFrameHeader F, PrevF, NextF, FirstFreeF, LastFreeF;
  if (ReadIndex(N, R) || ReadFrame(R.Offset, F)) return true;
  if (UmsgId) *UmsgId = R.UmsgId;
  tSquishBaseHeader H;
  DecodeSquishBaseHeader(SqBase.data(), H);
  const std::uint32_t Ofs = R.Offset;
  // Every frame to be changed is read before anything is written.
  if (F.Prev && ReadFrame(F.Prev, PrevF)) return true;
  if (F.Next && ReadFrame(F.Next, NextF)) return true;
  const bool NewChain = H.FreeFrame == 0 || H.LastFreeFrame == 0;
  const bool AtFront = !NewChain && Ofs < H.FreeFrame;
  if (!NewChain && AtFront && ReadFrame(H.FreeFrame, FirstFreeF)) return true;
  if (!NewChain && !AtFront && ReadFrame(H.LastFreeFrame, LastFreeF)) return true;

  // Index record out (later records move down). What undoes it is the index
  // from record N on as it was, to its end.
  const std::uint64_t At = static_cast<std::uint64_t>(N - 1) * kSqIndexSize;
  const std::uint64_t End = static_cast<std::uint64_t>(Count) * kSqIndexSize;
  const std::int64_t IdxSize = IdxStream.Size();
  if (IdxSize < static_cast<std::int64_t>(End)) return UndoLog.Failed(IdxStream, "read");
  std::string Old(static_cast<std::size_t>(static_cast<std::uint64_t>(IdxSize) - At), '\0');
  if (IdxStream.ReadAt(At, Old.data(), Old.size())) return UndoLog.Failed(IdxStream, "read");
  const std::array<std::uint8_t, kSqBaseHeaderSize> OldBase = SqBase;  // as on disk
  UndoLog.Keep(IdxStream, At, Old);
  if (At + kSqIndexSize < End &&
      IdxStream.WriteAt(At, Old.data() + kSqIndexSize, static_cast<std::size_t>(End - At - kSqIndexSize)))
    return UndoLog.Failed(IdxStream, "write");
  if (IdxStream.Truncate(End - kSqIndexSize)) return UndoLog.Failed(IdxStream, "cut");

  // Out of the message chain.
  if (F.Prev) {
    PrevF.Next = F.Next;
    if (WriteFrame(F.Prev, PrevF)) return true;
  } else {
    H.BeginFrame = F.Next;
  }
  if (F.Next) {
    NextF.Prev = F.Prev;
    if (WriteFrame(F.Next, NextF)) return true;
  } else {
    H.LastFrame = F.Prev;
  }
  if (H.NumMsg > 0) H.NumMsg -= 1;
  if (H.HighMsg > 0) H.HighMsg -= 1;

  // Into the free chain.
  if (NewChain) {
    F.Prev = F.Next = 0;
    H.FreeFrame = H.LastFreeFrame = Ofs;
  } else if (AtFront) {
    FirstFreeF.Prev = Ofs;
    if (WriteFrame(H.FreeFrame, FirstFreeF)) return true;
    F.Next = H.FreeFrame;
    F.Prev = 0;
    H.FreeFrame = Ofs;
  } else {
    LastFreeF.Next = Ofs;
    if (WriteFrame(H.LastFreeFrame, LastFreeF)) return true;
    F.Prev = H.LastFreeFrame;
    F.Next = 0;
    H.LastFreeFrame = Ofs;
  }
  F.FrameType = kSqFrameFree;
  if (WriteFrame(Ofs, F)) return true;
  EncodeSquishBaseHeader(H, SqBase.data());
  if (UndoLog.Write(Stream, 0, SqBase.data(), kSqBaseHeaderSize, OldBase.data())) return true;
  Count -= 1;
  if (LinkCache.Number == N) LinkCache = tLinkCache{};
  return false;
}

// Fills the cache with the values as stored, which are one above the numbers given to the setters.
// If the message cannot be read, the cache keeps what it had.
void tSquishBase::LoadReplyLinks(std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N)) return;
  std::uint32_t Ofs = 0;
  tSquishFrameHeader F;
  if (ReadFrameAndHeader(N, Ofs, F)) return;
  tSquishMsgHeader H;
  DecodeSquishMsgHeader(XMsg.data(), H);
  LinkCache.Number = N;
  LinkCache.ReplyTo = static_cast<std::int32_t>(H.ReplyTo);
  LinkCache.Reply1st = static_cast<std::int32_t>(H.Replies[0]);
  LinkCache.ReplyNext = static_cast<std::int32_t>(H.Replies[1]);
}

// Slot -1 is the reply-to field, 0..8 the replies entries, -2 the read bit.
void tSquishBase::SetLink(std::int32_t N, int Slot, std::uint32_t Stored) {
  if (Closed != kBaseOpen || !Exists(N)) return;
  IdxAhead.Drop();
  SqdAhead.Drop();
  tBaseWriteLock Lock;
  if (Lock.Acquire(Stream, LockWaitMs)) return;
  SetLinkLocked(N, Slot, Stored);
}

// Expects the lock to be held, so that LinkReply can set two links under one. It goes through
// XMsg, replacing whatever message header was there.
void tSquishBase::SetLinkLocked(std::int32_t N, int Slot, std::uint32_t Stored) {
  if (!Exists(N)) return;
  std::uint32_t Ofs = 0;
  tSquishFrameHeader F;
  if (ReadFrameAndHeader(N, Ofs, F)) return;
  tSquishMsgHeader H;
  DecodeSquishMsgHeader(XMsg.data(), H);
  // Setting the bit again changes nothing, so Stored is ignored for this slot.
  if (Slot == -2) H.Attr |= kSqAttrRead;
  else if (Slot == -1) H.ReplyTo = Stored;
  else if (Slot >= 0 && Slot < kSqReplies) H.Replies[static_cast<std::size_t>(Slot)] = Stored;
  EncodeSquishMsgHeader(H, XMsg.data());
  // The link setters report nothing: a header that cannot be rewritten in
  // place keeps the link it had, and the base is as it was.
  (void)Stream.WriteAt(Ofs + kSqFrameHeaderSize, XMsg.data(), kSqMsgHeaderSize);
  if (LinkCache.Number == N) LinkCache = tLinkCache{};
}

// Links are stored plus one, keeping 0 for "no link": message 4 is stored as 5, and -1 wraps to 0
// and clears the link.
void tSquishBase::SetReplyTo(std::int32_t N, std::int32_t Value) {
  SetLink(N, -1, static_cast<std::uint32_t>(Value) + 1);
}
void tSquishBase::SetReply1st(std::int32_t N, std::int32_t Value) {
  SetLink(N, 0, static_cast<std::uint32_t>(Value) + 1);
}
// The next reply shares the replies array: it is entry 1, which LinkReply may also fill.
void tSquishBase::SetReplyNext(std::int32_t N, std::int32_t Value) {
  SetLink(N, 1, static_cast<std::uint32_t>(Value) + 1);
}
void tSquishBase::IncTimesRead(std::int32_t N) { SetLink(N, -2, 0); }

// Links both ways: Reply gets First as its reply-to, and First gets Reply in its first free entry.
// With entries {4, 0, ...} and Reply 6, the stored 7 goes into entry 1. When no entry is free,
// First stays unchanged.
void tSquishBase::LinkReply(std::int32_t First, std::int32_t Reply) {
  if (Closed != kBaseOpen || !Exists(First) || Reply == First) return;
  // One lock for both links.
  IdxAhead.Drop();
  SqdAhead.Drop();
  tBaseWriteLock Lock;
  if (Lock.Acquire(Stream, LockWaitMs)) return;
  SetLinkLocked(Reply, -1, static_cast<std::uint32_t>(First) + 1);
  std::uint32_t Ofs = 0;
  tSquishFrameHeader F;
  // Has to follow the call above, which left Reply's header in XMsg.
  if (ReadFrameAndHeader(First, Ofs, F)) return;
  tSquishMsgHeader H;
  DecodeSquishMsgHeader(XMsg.data(), H);
  const std::uint32_t Stored = static_cast<std::uint32_t>(Reply) + 1;
  for (int I = 0; I < kSqReplies; ++I) {
    // Already linked, so repeating the call adds no second entry.
    if (H.Replies[static_cast<std::size_t>(I)] == Stored) return;
    if (H.Replies[static_cast<std::size_t>(I)] == 0) {
      SetLinkLocked(First, I, Stored);
      return;
    }
  }
}

// Built from the unique number, which stays with a message when deletions shift its position and
// when it is replaced: number 17 gives "#17". Without a readable index record the position is
// used, as in "5 ?".
tShortString tSquishBase::MessageKey(std::int32_t N) {
  tSquishIndexRecord R;
  if (Closed != kBaseOpen || N < 1 || N > Count || ReadIndex(N, R)) return IntToStr(N) + " ?";
  return "#" + IntToStr(R.UmsgId);
}

}  // namespace torv
