// tJamBase: reading, writing and deleting messages of a JAM base, reply links.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/index_hash.h"
#include "util/le_codec.h"
#include "msgbase/stored_key.h"
#include "msgbase/stored_text.h"
#include "msgbase/text_scan.h"
#include "platform/fs.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

namespace {

// Message attribute bits and the JAM bits they travel in.
struct tAttrMap {
  std::uint32_t MsgBit;
  std::uint32_t JamBit;
};
// Read in both directions: MessageAttr turns JAM bits into message bits, ConvertHeader the
// reverse. A JAM bit that has a row neither here nor in kFlagMap does not reach the message.
constexpr tAttrMap kAttrMap[] = {
    {kAttrPrivate, kJamAttrPrivate},       {kAttrCrash, kJamAttrCrash},
    {kAttrReceived, kJamAttrRead},         {kAttrSent, kJamAttrSent},
    {kAttrFileAttached, kJamAttrFileAttach}, {kAttrInTransit, kJamAttrInTransit},
    {kAttrOrphan, kJamAttrOrphan},         {kAttrKillSent, kJamAttrKillSent},
    {kAttrLocal, kJamAttrLocal},           {kAttrHold, kJamAttrHold},
    {kAttrFileRequest, kJamAttrFileRequest}, {kAttrReturnReceiptRequest, kJamAttrReceiptReq},
    {kAttrIsReturnReceipt, kJamAttrConfirmReq}, {kAttrDeleted, kJamAttrDeleted},
};

// FLAGS words with a JAM bit of their own, in the order they are read.
struct tFlagMap {
  std::size_t Index;
  std::uint32_t JamBit;
};
// On reading, a set bit adds its word to Msg.Flags; on writing, the bit comes from Msg.AttrFlags,
// so SyncFlags has to run before ConvertHeader builds the header.
constexpr tFlagMap kFlagMap[] = {
    {afArchiveSent, kJamAttrArchiveSent}, {afDirect, kJamAttrDirect},
    {afImmediate, kJamAttrImmediate},     {afKillFileSent, kJamAttrKillFile},
    {afLocked, kJamAttrLocked},           {afTruncFileSent, kJamAttrTruncFile},
};

const tCharSet kSpaces(" ");

// The message attribute bits of JAM attribute bits.
std::uint32_t MessageAttr(std::uint32_t JamAttr) {
  std::uint32_t A = 0;
  for (const tAttrMap& M : kAttrMap)
    if (JamAttr & M.JamBit) A |= M.MsgBit;
  return A;
}

// A stored time that gives no valid date is read as the current time, so the message gets a usable
// date either way.
tDateTime UnixOrNow(tEnv& Env, std::uint32_t T) {
  tDateTime Dt = UnixToDateTime(static_cast<std::int32_t>(T));
  if (!IsValidDateTime(Dt)) GetNow(Env, Dt);
  return Dt;
}

// An invalid Dt is replaced in the caller's message too, so that the message and the header
// written from it carry the same time.
std::uint32_t ToUnix(tEnv& Env, tDateTime& Dt) {
  if (!IsValidDateTime(Dt)) GetNow(Env, Dt);
  return static_cast<std::uint32_t>(DateTimeToUnix(Dt));
}

// An empty string passes as well; the one caller checks the length first.
bool AllDigits(std::string_view S) {
  for (char C : S)
    if (C < '0' || C > '9') return false;
  return true;
}

// Offsets and lengths in JAM headers and index records are 32-bit fields, so neither the text file
// nor the header file may grow past this.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// The number of the message at index position 1. A stored 0 is read as 1, so
// that no message is numbered 0, which reply links take for none.
std::uint32_t BaseMessageNumber(const std::uint8_t* BaseHeader) {
  return std::max<std::uint32_t>(LeGet32(BaseHeader + kJamBhBaseMsgNum), 1);
}

}  // namespace

tJamBase::tJamBase(tEnv& Env) : tMsgBase(Env) { InitHeaders(); }

// Both buffers are decoded, changed and encoded again, so a field not set here keeps what the
// buffer held. A creation date or change counter that is already set therefore stays, while
// numbering starts again at 1.
void tJamBase::InitHeaders() {
  tJamBaseHeader B;
  DecodeJamBaseHeader(BaseHeader.data(), B);
  B.Signature = kJamSignature;
  B.PasswordCrc = kJamNoPassword;
  if (B.DateCreated == 0) {
    tDateTime Now;
    GetNow(Env, Now);
    B.DateCreated = static_cast<std::uint32_t>(DateTimeToUnix(Now));
  }
  if (B.ModCounter == 0) B.ModCounter = 1;
  B.BaseMsgNum = 1;
  std::memset(BaseHeader.data() + kJamBhReserved, 0, kJamBaseHeaderSize - kJamBhReserved);
  EncodeJamBaseHeader(B, BaseHeader.data());
  tJamMsgHeader M;
  DecodeJamMsgHeader(MsgHeader.data(), M);
  M.Signature = kJamSignature;
  M.Revision = kJamRevision;
  M.PasswordCrc = kJamNoPassword;
  EncodeJamMsgHeader(M, MsgHeader.data());
  LePut16(MsgHeader.data() + kJamMhReserved, 0);
}

void tJamBase::CloseFiles() {
  // The blocks read ahead are copies of these files, and the same tJamBase may open another base
  // next; a block kept would answer for the wrong file.
  DropReadAhead();
  IdxStream.Close();
  Stream.Close();
  HdrStream.Close();
  AuxStream.Close();
}

bool tJamBase::Open(std::string_view P, int Mode) {
  Prologue(P, Mode);
  // Sizes remembered from an earlier base must not vouch for this one; the next Write measures the
  // files itself.
  KnownHdrSize = -1;
  CloseFiles();
  const std::string Base(Path.view());
  // The chain stops at the first file that does not open, and CloseFiles below then closes those
  // that did.
  bool Failed = IdxStream.Open(Env, Base + ".jdx", AccessMode) || Stream.Open(Env, Base + ".jdt", AccessMode) ||
                HdrStream.Open(Env, Base + ".jhr", AccessMode);
  // The private .jky is never read or written: a base whose folder takes no
  // new file opens without it.
  if (!Failed && AuxStream.Open(Env, Base + ".jky", AccessMode) && AuxStream.Error() == ENOENT &&
      !CreateNothing)
    (void)AuxStream.Create(Env, Base + ".jky", AccessMode);
  if (!Failed) Failed = HdrStream.ReadAt(0, BaseHeader.data(), kJamBaseHeaderSize);
  // A header file without the JAM signature is refused, so that no other file is read or changed
  // as a base.
  if (!Failed) Failed = LeGet32(BaseHeader.data() + kJamBhSignature) != kJamSignature;
  const std::int64_t IdxSize = Failed ? -1 : IdxStream.Size();
  if (Failed || IdxSize < 0) {
    CloseFiles();
    Closed = kBaseFailed;
    return true;
  }
  // Count is the number of index records, deleted messages included, as positions never shift. A
  // partial record at the end is not counted: with 8-byte records, 20 bytes give 2.
  Count = static_cast<std::int32_t>(IdxSize / static_cast<std::int64_t>(kJamIndexSize));
  Closed = kBaseOpen;
  return false;
}

bool tJamBase::Create(std::string_view P, int Mode) {
  Prologue(P, Mode);
  KnownHdrSize = -1;
  CloseFiles();
  const std::string Base(Path.view());
  // A new base's files are new: a file another program made meanwhile is
  // neither truncated nor written through a link, and the create fails.
  std::vector<std::string> Made;
  bool Failed = false;
  // Once one file fails, the || skips the rest, so Made lists exactly the files this call has
  // created.
  for (auto [File, Ext] : {std::pair<tFile*, const char*>{&IdxStream, ".jdx"}, {&Stream, ".jdt"}, {&HdrStream, ".jhr"}}) {
    Failed = Failed || File->CreateNew(Env, Base + Ext, AccessMode);
    if (!Failed) Made.push_back(Base + Ext);
  }
  // The private .jky and the last-read .jlr: one that is there is kept.
  if (!Failed && AuxStream.Open(Env, Base + ".jky", AccessMode)) {
    // Reached only when the .jky did not open; one that was there before is not in Made and so
    // survives a failed create.
    Failed = AuxStream.CreateNew(Env, Base + ".jky", AccessMode);
    if (!Failed) Made.push_back(Base + ".jky");
  }
  // Other JAM software takes a base without .jlr for a missing one and makes it
  // anew. Failing here would leave the four files made above as a base that is
  // neither whole nor new; without .jlr it is still one this base can use.
  if (!Failed && !FileExists(Env, Base + ".jlr")) (void)MakeFileIfMissing(Env, Base + ".jlr");
  if (!Failed) {
    InitHeaders();
    Failed = WriteBaseHeader();
  }
  if (Failed) {
    // The files are closed before their names are removed, and kBaseFailed then makes the other
    // methods refuse this object.
    CloseFiles();
    for (const std::string& Name : Made) (void)RemoveFile(Env, Name);  // only what this create made
    Closed = kBaseFailed;
    return true;
  }
  Count = static_cast<std::int32_t>(LeGet32(BaseHeader.data() + kJamBhActiveMsgs));
  Closed = kBaseOpen;
  return false;
}

// Positions count index records from 1, while headers store message numbers that start at the base
// number. With base number 100, position 5 is message 104. A position below 1 gives 0, which a
// link field holds for "none".
std::uint32_t tJamBase::NumberOf(std::int64_t Position) const {
  if (Position < 1) return 0;
  return static_cast<std::uint32_t>(BaseMessageNumber(BaseHeader.data()) + static_cast<std::uint64_t>(Position) - 1);
}

// The reverse of NumberOf: with base number 100, message 104 is position 5, and 99 or 0 gives 0.
// The result is not checked against Count, so a link to a number beyond the index comes back as a
// larger position that the caller has to test.
std::int32_t tJamBase::PositionOf(std::uint32_t Number) const {
  const std::uint32_t Base = BaseMessageNumber(BaseHeader.data());
  if (Number < Base) return 0;
  const std::uint64_t Position = std::uint64_t{Number} - Base + 1;
  return Position > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(Position);
}

// Tells something about the disk only right after BaseHeader was read from it, as RefreshState and
// Delete do; at other times it compares two copies in memory.
bool tJamBase::KnownState() const { return KnownHdrSize >= 0 && BaseHeader == WrittenHeader; }

// Reads the file itself and not the read-ahead block, which the changing methods need under the
// lock. The raw bytes stay in IndexRec, where DeleteLocked picks them up for its undo.
bool tJamBase::ReadIndex(std::int32_t N, tJamIndexRecord& R) {
  if (N < 1) return true;
  const std::uint64_t Ofs = static_cast<std::uint64_t>(N - 1) * kJamIndexSize;
  if (IdxStream.ReadAt(Ofs, IndexRec.data(), kJamIndexSize)) return true;
  DecodeJamIndex(IndexRec.data(), R);
  return false;
}

bool tJamBase::Exists(std::int32_t N) {
  if (Closed != kBaseOpen || N < 1 || N > Count) return false;
  // Through the block Read takes its index record from as well.
  tJamIndexRecord R;
  if (ReadAheadIndex(N, R)) return false;
  // An offset inside the block already read needs no query of the file size.
  if (HdrAhead.Holds(R.HdrOffset)) return true;
  const std::int64_t Size = HdrStream.Size();
  // This also turns away deleted messages: DeleteLocked fills their record with 0xFF, so the
  // offset reads as 0xFFFFFFFF, past the end of a header file shorter than that.
  return Size >= 0 && static_cast<std::int64_t>(R.HdrOffset) <= Size;
}

bool tJamBase::ReadMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, tJamMsgHeader& H) {
  const std::int64_t Size = HdrStream.Size();
  // The sum is made in 64 bits; in 32 bits an offset near 4 GiB would wrap to a small number and
  // pass.
  if (Size < 0 || static_cast<std::int64_t>(Offset) + static_cast<std::int64_t>(kJamMsgHeaderSize) > Size)
    return true;
  if (HdrStream.ReadAt(Offset, Buf, kJamMsgHeaderSize)) return true;
  DecodeJamMsgHeader(Buf, H);
  // Both marks are tested, as an index record may point at bytes that are no message header. Buf
  // keeps the bytes as read, which ChangeMsgHeaderAt needs later.
  return H.Signature != kJamSignature || H.Revision != kJamRevision;
}

bool tJamBase::ReadMsgHeaderOf(std::int32_t N, std::uint32_t& Offset, std::uint8_t* Buf, tJamMsgHeader& H) {
  if (N < 1 || N > Count) return true;
  tJamIndexRecord R;
  // A deleted message has no header to give, so callers treat it like one that cannot be read.
  if (ReadIndex(N, R) || R.IsDeleted()) return true;
  Offset = R.HdrOffset;
  return ReadMsgHeaderAt(Offset, Buf, H);
}

// Writes in place with nothing kept for an undo, which is enough for the link setters, as they
// change one header at a time. Write and Delete go through ChangeMsgHeaderAt.
bool tJamBase::WriteMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, const tJamMsgHeader& H) {
  EncodeJamMsgHeader(H, Buf);
  return HdrStream.WriteAt(Offset, Buf, kJamMsgHeaderSize);
}

// Buf must still hold the header as it was read from disk: its bytes are copied as the old state
// for UndoLog before H is encoded over them.
bool tJamBase::ChangeMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, const tJamMsgHeader& H) {
  std::array<std::uint8_t, kJamMsgHeaderSize> Old;
  std::memcpy(Old.data(), Buf, kJamMsgHeaderSize);
  EncodeJamMsgHeader(H, Buf);
  return UndoLog.Write(HdrStream, Offset, Buf, kJamMsgHeaderSize, Old.data());
}

// Returns true, the failure result, so that a caller can set the reason and leave in one
// statement. After a failed undo that state is given as the reason in place of Why.
bool tJamBase::Refuse(const char* Why) {
  FailReason = Closed == kBaseFailed ? "an earlier change could not be undone; the base takes no more changes" : Why;
  return true;
}

// Ends a failed Write or Delete: undoes the logged steps on disk, then sets the copies in memory
// to match. OldBase and OldCount must be the state before the first logged step. Returns true for
// the caller to pass on.
bool tJamBase::TakeBack(const std::array<std::uint8_t, kJamBaseHeaderSize>& OldBase, std::int32_t OldCount) {
  // An empty reason means that no logged step failed but a header or index record could not be
  // used, as when DeleteLocked finds no valid message header.
  FailReason = UndoLog.Reason().empty() ? tShortString("the base's headers or index are damaged") : UndoLog.Reason();
  if (UndoLog.Undo()) {
    // Bytes of both states may be on disk: nothing more is read or written.
    Closed = kBaseFailed;
    FailReason += "; putting the base back failed too, it takes no more changes";
  }
  BaseHeader = OldBase;
  Count = OldCount;
  // Sizes, links and blocks read ahead may stem from the change just undone, so all of them are
  // fetched again when next needed.
  KnownHdrSize = -1;
  LinkCache = tLinkCache{};
  DropReadAhead();
  return true;
}

bool tJamBase::WriteBaseHeader() { return HdrStream.WriteAt(0, BaseHeader.data(), kJamBaseHeaderSize); }

// Works on the MsgHeader buffer: ReadRecord fills it for the way to a message, and BuildRecords
// takes the result of the other way. Decoding it first keeps the fields not set here, such as
// ReplyNext and PasswordCrc, which FindReplaced has put there.
void tJamBase::ConvertHeader(tMessage& Msg, bool ToMessage) {
  tJamMsgHeader H;
  DecodeJamMsgHeader(MsgHeader.data(), H);
  if (ToMessage) {
    Msg.DateWritten = UnixOrNow(Env, H.DateWritten);
    Msg.DateArrived = UnixOrNow(Env, H.DateProcessed);
    // Headers link messages by number, a tMessage by position in this base, so each link is
    // converted.
    Msg.ReplyTo = static_cast<std::uint32_t>(PositionOf(H.ReplyTo));
    // The message has 16 bits for the cost; of a larger stored value only the low ones remain, so
    // 65537 reads as 1.
    Msg.Cost = static_cast<std::uint16_t>(H.Cost & 0xFFFF);
    Msg.Replies[0] = static_cast<std::uint32_t>(PositionOf(H.Reply1st));
    Msg.TimesRead = static_cast<std::uint16_t>(H.TimesRead & 0xFFFF);
    Msg.Attr = MessageAttr(H.Attribute);
    // These words stand only when the record has no FLAGS subfield; ReadSubfieldList runs later
    // and replaces Msg.Flags with the subfield's text.
    tShortString F = Msg.Flags;
    for (const tFlagMap& M : kFlagMap) {
      if (!(H.Attribute & M.JamBit)) continue;
      F += ' ';
      F += FlagWordOf(M.Index);
    }
    Msg.Flags = TrimView(F, kSpaces);
    return;
  }
  H.Signature = kJamSignature;
  H.Revision = kJamRevision;
  H.TimesRead = Msg.TimesRead;
  H.MsgIdCrc = JamCrc(Msg.MsgId);
  H.ReplyCrc = JamCrc(Msg.ReplyId);
  H.ReplyTo = NumberOf(Msg.ReplyTo);
  H.Reply1st = NumberOf(Msg.Replies[0]);
  H.DateWritten = ToUnix(Env, Msg.DateWritten);
  H.DateProcessed = ToUnix(Env, Msg.DateArrived);
  // The attribute word starts afresh with the type bit, so bits of the message last held in
  // MsgHeader do not leak into this one. A message without an area tag is netmail.
  H.Attribute = Msg.AreaTag.empty() ? kJamAttrTypeNet : kJamAttrTypeEcho;
  for (const tAttrMap& M : kAttrMap)
    if (Msg.Attr & M.MsgBit) H.Attribute |= M.JamBit;
  for (const tFlagMap& M : kFlagMap)
    if (Msg.AttrFlags[M.Index]) H.Attribute |= M.JamBit;
  H.Cost = Msg.Cost;
  EncodeJamMsgHeader(H, MsgHeader.data());
}

// Appends to Out, which already holds room for the message header, so that header and subfields
// can go to disk in one write.
void tJamBase::BuildSubfields(const tMessage& Msg, std::string& Out) const {
  auto Add = [&Out](std::uint32_t Id, std::string_view Data) {
    std::uint8_t Head[kJamSubfieldHeaderSize];
    EncodeJamSubfieldHeader(tJamSubfieldHeader{Id, static_cast<std::uint32_t>(Data.size())}, Head);
    Out.append(reinterpret_cast<const char*>(Head), sizeof Head);
    Out.append(Data);
  };
  auto AddIf = [&Add](std::uint32_t Id, std::string_view Data) {
    if (!Data.empty()) Add(Id, Data);
  };
  // The leading \x01 of a kludge is not stored; ReadSubfieldList puts it back.
  auto NoSoh = [](std::string_view L) { return !L.empty() && L[0] == '\x01' ? L.substr(1) : L; };
  auto AddAddress = [&Out](std::uint32_t Id, std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node,
                           std::uint16_t Point) {
    // The length is known only after the address text is there, so a blank header is appended
    // first and filled in afterwards. Its place is kept as an offset, since appending may move the
    // string's memory.
    const std::size_t Head = Out.size();
    Out.append(kJamSubfieldHeaderSize, '\0');
    AppendFtnAddress(Out, Zone, Net, Node, Point);
    const std::size_t Len = Out.size() - Head - kJamSubfieldHeaderSize;
    EncodeJamSubfieldHeader(tJamSubfieldHeader{Id, static_cast<std::uint32_t>(Len)},
                            reinterpret_cast<std::uint8_t*>(Out.data() + Head));
  };
  // The origin address has to precede the MSGID subfield: when reading, an origin address asks for
  // a new MSGID, and only a MSGID found after it withdraws that. In the other order every read
  // would replace the stored MSGID.
  AddAddress(kJamSfOAddress, Msg.Orig.Zone, Msg.Orig.Net, Msg.Orig.Node, Msg.Orig.Point);
  AddAddress(kJamSfDAddress, Msg.Dest.Zone, Msg.Dest.Net, Msg.Dest.Node, Msg.Dest.Point);
  AddIf(kJamSfSenderName, Msg.FromName);
  AddIf(kJamSfReceiverName, Msg.ToName);
  AddIf(kJamSfMsgId, Msg.MsgId);
  AddIf(kJamSfReplyId, Msg.ReplyId);
  AddIf(kJamSfSubject, Msg.Subject);
  AddIf(kJamSfPid, Msg.Pid);
  // For file requests and attached files the subject holds the file names, so it is stored a
  // second time under the id that JAM has for them.
  if (Msg.TestAttr(kAttrFileRequest)) AddIf(kJamSfEnclosedFreq, Msg.Subject);
  if (Msg.TestAttr(kAttrFileAttached)) AddIf(kJamSfEnclosedFile, Msg.Subject);
  for (const tShortString& L : Msg.ViaLines) Add(kJamSfFtsKludge, NoSoh(L));
  for (const tShortString& L : Msg.Kludges) Add(kJamSfFtsKludge, NoSoh(L));
  AddIf(kJamSfFlags, Msg.Flags);
  for (const tShortString& L : Msg.SeenBy) Add(kJamSfSeenBy2D, L);
  for (const tShortString& L : Msg.PathLines) Add(kJamSfPath2D, L);
}

bool tJamBase::ReadSubfields(tMessage& Msg, std::string_view Block) {
  // The origin address gives the message a MSGID of its own with a new serial,
  // unless a MSGID subfield comes after it; the serial is made only then.
  std::string_view OrigForMsgId;
  bool NeedMsgId = false;
  const bool Overrun = ReadSubfieldList(Msg, Block, OrigForMsgId, NeedMsgId);
  if (NeedMsgId) {
    tShortString Id(OrigForMsgId);
    Id += ' ';
    Id += NewSerial(Env);
    Msg.MsgId = std::move(Id);
  }
  return Overrun;
}

// Returns true when a subfield claims more bytes than the block has; the fields before it are then
// already in Msg. Msg.Attr must be set beforehand, as the subfields of enclosed files depend on
// it.
bool tJamBase::ReadSubfieldList(tMessage& Msg, std::string_view Block, std::string_view& OrigForMsgId,
                                bool& NeedMsgId, bool NamesOnly) {
  std::size_t Pos = 0;
  // Bytes at the end that are too few for a subfield header are ignored and not treated as damage.
  while (Block.size() - Pos >= kJamSubfieldHeaderSize) {
    tJamSubfieldHeader S;
    DecodeJamSubfieldHeader(reinterpret_cast<const std::uint8_t*>(Block.data() + Pos), S);
    Pos += kJamSubfieldHeaderSize;
    // The length is compared with what remains instead of being added to Pos, so a huge stored
    // value cannot wrap round.
    if (S.DataLen > Block.size() - Pos) return true;
    const std::string_view Data = Block.substr(Pos, S.DataLen);
    Pos += S.DataLen;
    // Data that would not fit a short string is skipped whole, not cut. Pos already stands behind
    // it, so the next subfield is read as usual.
    if (Data.size() > kShortStringMax) continue;
    if (NamesOnly) {
      switch (S.Id) {
        case kJamSfSenderName:
        case kJamSfReceiverName:
        case kJamSfSubject:
        case kJamSfEnclosedFile:
        case kJamSfEnclosedFileWAlias:
        case kJamSfEnclosedFileWCard:
        case kJamSfEnclosedIndirFile:
        // The break leaves only this inner switch, and the subfield goes on to the main one below;
        // the continue in the default case moves on to the next subfield.
        case kJamSfEnclosedFreq: break;
        default: continue;
      }
    }
    switch (S.Id) {
      case kJamSfOAddress:
        Msg.SetOrigAddrOnly(Data);
        OrigForMsgId = Data;
        NeedMsgId = true;
        break;
      case kJamSfDAddress: Msg.SetDestAddr(Data); break;
      case kJamSfSenderName: Msg.FromName = Data; break;
      case kJamSfReceiverName: Msg.ToName = Data; break;
      case kJamSfMsgId:
        Msg.MsgId = Data;
        NeedMsgId = false;
        break;
      case kJamSfReplyId: Msg.ReplyId = Data; break;
      case kJamSfSubject: Msg.Subject = Data; break;
      case kJamSfPid: Msg.Pid = Data; break;
      case kJamSfTrace:
        // The first 14 characters are a time stamp, and what follows is the system. Data starting
        // with 12345678123456 becomes a Via line with "@12345678.123456" after the trimmed rest;
        // data in another form is dropped.
        if (Data.size() > 14 && AllDigits(Data.substr(0, 14))) {
          tShortString L("\x01Via ");
          L += TrimView(Data.substr(14), kSpaces);
          L += " @";
          L += Data.substr(0, 8);
          L += '.';
          L += Data.substr(8, 6);
          L += " from jam area by Kalto";
          Msg.ViaLines.Add(L);
        }
        break;
      case kJamSfEnclosedFile:
      case kJamSfEnclosedFileWAlias:
      case kJamSfEnclosedFileWCard:
      case kJamSfEnclosedIndirFile:
        // The name replaces the subject only while the message is marked as having a file
        // attached; otherwise the Subject subfield stands.
        if (Msg.TestAttr(kAttrFileAttached)) Msg.Subject = Data;
        break;
      case kJamSfEnclosedFreq:
        if (Msg.TestAttr(kAttrFileRequest)) Msg.Subject = Data;
        break;
      case kJamSfEmbInDat:
      case kJamSfFtsKludge:
      {
        const unsigned char* Up = UpCaseTable();
        // These three kludges carry zone and point numbers, and the message takes its addresses
        // from the address subfields, so they are not kept as kludge lines.
        if (StartsNoCase(Data, "INTL ", Up) || StartsNoCase(Data, "TOPT ", Up) || StartsNoCase(Data, "FMPT ", Up)) break;
        // The area tag goes to its own field; a message without one would be written back as
        // netmail.
        if (StartsNoCase(Data, "AREA:", Up)) {
          Msg.AreaTag = Data.substr(5);
          break;
        }
        tShortString Line("\x01");
        Line += Data;
        // Routing lines are kept apart from the other kludges, and BuildSubfields writes them
        // ahead of those.
        if (StartsNoCase(Data, "Via ", Up) || StartsNoCase(Data, "Recd ", Up) || StartsNoCase(Data, "Forwarded ", Up)) {
          Msg.ViaLines.Push(std::move(Line));
        } else {
          Msg.Kludges.Push(std::move(Line));
        }
        break;
      }
      case kJamSfSeenBy2D: Msg.SeenBy.Add(Data); break;
      case kJamSfPath2D: Msg.PathLines.Add(Data); break;
      case kJamSfFlags: Msg.Flags = Data; break;
      default: break;
    }
  }
  return false;
}

// Shared start of Read and ReadNames. The header is read alone first, because only it tells how
// long the subfields are; the second read then gives header and subfields as one Chunk, from which
// the callers cut the header off. The index and header blocks read ahead serve messages read in
// sequence.
bool tJamBase::ReadRecord(std::int32_t N, tJamMsgHeader& H, std::string_view& Chunk, tMessage& Msg) {
  if (Closed != kBaseOpen || N < 1) return true;
  tJamIndexRecord R;
  if (N > Count || ReadAheadIndex(N, R) || R.IsDeleted()) return true;
  if (HdrAhead.Read(HdrStream, R.HdrOffset, kJamMsgHeaderSize, Chunk)) return true;
  // Copied out because the second read below gives Chunk a new value, and ConvertHeader works from
  // this buffer.
  std::memcpy(MsgHeader.data(), Chunk.data(), kJamMsgHeaderSize);
  DecodeJamMsgHeader(MsgHeader.data(), H);
  if (H.Signature != kJamSignature || H.Revision != kJamRevision) {
    // The index record is there but leads to no valid header; Msg is marked new so that its old
    // contents do not pass for a message read from the base.
    Msg.State = kStateNew;
    return true;
  }
  // The header with its subfields.
  return HdrAhead.Read(HdrStream, R.HdrOffset, kJamMsgHeaderSize + static_cast<std::size_t>(H.SubfieldLen), Chunk);
}

bool tJamBase::Read(tMessage& Msg, std::int32_t N) {
  tJamMsgHeader H;
  std::string_view Chunk;
  if (ReadRecord(N, H, Chunk, Msg)) return true;
  std::string_view Text;
  // A longer text is read up to the limit and the message marked with TextCut; it is not an error.
  const bool Cut = H.TextLen > kMessageTextMax;
  const std::size_t TextLen = Cut ? kMessageTextMax : static_cast<std::size_t>(H.TextLen);
  // The text is fetched before Reset, so a failed read leaves the earlier contents of Msg in
  // place.
  if (TextLen > 0 && TxtAhead.Read(Stream, H.TextOffset, TextLen, Text)) return true;
  Msg.Reset();
  // Sets the attributes, which the subfields of enclosed files are checked against, so it has to
  // come before ReadSubfields.
  ConvertHeader(Msg, true);
  if (!Text.empty()) ParseBytes(Msg, Text);
  Msg.TextCut = Cut;
  if (ReadSubfields(Msg, Chunk.substr(kJamMsgHeaderSize))) return true;
  // Only now is Msg.Flags complete, whether from the attribute bits or from a FLAGS subfield.
  Msg.SyncFlags(true);
  Msg.Normalize(Env);
  Msg.State = kStateRead;
  return false;
}

// The light form of Read: it takes names, subject and attributes from the header file alone, never
// opens the text and makes no MSGID. *Whole is set to false on every path.
bool tJamBase::ReadNames(tMessage& Msg, std::int32_t N, bool* Whole) {
  *Whole = false;
  tJamMsgHeader H;
  std::string_view Chunk;
  if (ReadRecord(N, H, Chunk, Msg)) return true;
  Msg.Reset();
  // The subject subfields of enclosed files count by the attribute bits.
  Msg.Attr = MessageAttr(H.Attribute);
  Msg.TextCut = H.TextLen > kMessageTextMax;
  std::string_view Orig;
  bool NeedMsgId = false;
  return ReadSubfieldList(Msg, Chunk.substr(kJamMsgHeaderSize), Orig, NeedMsgId, true);
}

// N must be at least 1, or the offset would wrap; the callers test that first. Shares IndexRec
// with ReadIndex, so each call replaces the record held there.
bool tJamBase::ReadAheadIndex(std::int32_t N, tJamIndexRecord& R) {
  std::string_view B;
  if (IdxAhead.Read(IdxStream, static_cast<std::uint64_t>(N - 1) * kJamIndexSize, kJamIndexSize, B)) return true;
  std::memcpy(IndexRec.data(), B.data(), kJamIndexSize);
  DecodeJamIndex(IndexRec.data(), R);
  return false;
}

// The changing methods call this before they touch the files, so that no later read is answered
// from bytes older than the change.
void tJamBase::DropReadAhead() {
  IdxAhead.Drop();
  HdrAhead.Drop();
  TxtAhead.Drop();
}

// Fills Msg.Replies by following the sibling links: Replies[0] comes from the message itself, and
// each next entry from the ReplyNext of the one before. If reply 7 links to 9, Replies[1] is 9. A
// broken chain ends the list but does not fail the read.
bool tJamBase::ReadWithReplies(tMessage& Msg, std::int32_t N) {
  if (Read(Msg, N)) return true;
  for (std::size_t I = 1; I < kMaxReplies; ++I) Msg.Replies[I] = 0;
  std::uint32_t Cur = Msg.Replies[0];
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  // The fixed number of slots also ends the walk when damaged links form a ring.
  for (std::size_t I = 1; Cur > 0 && I < kMaxReplies; ++I) {
    tJamMsgHeader H;
    std::uint32_t Ofs = 0;
    // PositionOf may give a position past the index, so it is tested before the conversion to a
    // signed number.
    if (Cur > static_cast<std::uint32_t>(Count) ||
        ReadMsgHeaderOf(static_cast<std::int32_t>(Cur), Ofs, Buf.data(), H))
      break;
    Cur = static_cast<std::uint32_t>(PositionOf(H.ReplyNext));
    if (Cur == 0) break;
    Msg.Replies[I] = Cur;
  }
  return false;
}

// What one Write works with, step to step.
struct tJamBase::tWriteState {
  // May be lowered by RefreshState, so the later steps use this number and not the one passed to
  // Write.
  std::int32_t N = 0;
  // File sizes as the write begins. New text and header records go at these offsets, and an undo
  // cuts the files back to them.
  std::int64_t IdxSize = -1, HdrSize = -1, TxtSize = -1;
  bool NewNumber = false;  // N has no index record yet
  // The message a write over an existing number replaces.
  bool HasOld = false;
  // Decoded header of the replaced message; WriteRecords changes this copy and encodes it over
  // OldBuf, which until then holds the bytes from disk.
  tJamMsgHeader Old;
  std::uint32_t OldOfs = 0;
  std::array<std::uint8_t, kJamMsgHeaderSize> OldBuf{};
};

// Takes the lock, brings the state in memory up to date with the disk, builds the records in
// memory and then writes them. True means failure, with FailReason set. A number past the end of
// the index appends.
bool tJamBase::Write(tMessage& Msg, std::int32_t N) {
  FailReason.clear();
  if (Closed != kBaseOpen || N < 1) return Refuse("the base is not open");
  DropReadAhead();
  tBaseWriteLock Lock;
  // The lock lasts until the method returns, so a TakeBack also runs before another program can
  // get at the files.
  if (Lock.Acquire(HdrStream, LockWaitMs)) return Refuse("another program holds the base locked");
  UndoLog.Clear();
  tWriteState W;
  W.N = N;
  if (RefreshState(W)) {
    FailReason = "reading the base header failed";
    return true;
  }
  // Every step from here on is kept in UndoLog: a write that fails part-way
  // is taken back whole.
  const std::array<std::uint8_t, kJamBaseHeaderSize> OldBase = BaseHeader;
  // Taken after RefreshState, which may have found messages that another program added; an undo
  // must return to that count and not to the older one.
  const std::int32_t OldCount = Count;
  FindReplaced(W);
  // Nothing has been written yet, so this failure needs no TakeBack.
  if (BuildRecords(Msg, W)) return Refuse("the base would grow past 4 GiB");
  if (WriteRecords(W) || WriteCounts(W, OldBase)) return TakeBack(OldBase, OldCount);
  UndoLog.Clear();
  // Comes after WriteCounts, which still needs the length of TextBuf for the known text size.
  ReleaseLarge(TextBuf);
  Msg.State = kStateWritten;
  return false;
}

bool tJamBase::RefreshState(tWriteState& W) {
  // Another program may have changed the base since it was opened. Every
  // writer changes the base header, and a message counts for readers once
  // its index record is there; so while the header is still the one this
  // base wrote last and the index has the length it left, the files are as
  // that write left them (at most with bytes no index record points to).
  if (HdrStream.ReadAt(0, BaseHeader.data(), kJamBaseHeaderSize)) return true;
  const bool Known = KnownState() && FileEndsAt(IdxStream, KnownIdxSize);
  W.IdxSize = Known ? KnownIdxSize : IdxStream.Size();
  W.HdrSize = Known ? KnownHdrSize : HdrStream.Size();
  W.TxtSize = Known ? KnownTxtSize : Stream.Size();
  // Forgotten until WriteCounts has finished, so that a write failing in between leaves no sizes
  // for the next one to trust.
  KnownHdrSize = -1;
  if (W.IdxSize < 0 || W.HdrSize < static_cast<std::int64_t>(kJamBaseHeaderSize) || W.TxtSize < 0) return true;
  Count = static_cast<std::int32_t>(W.IdxSize / static_cast<std::int64_t>(kJamIndexSize));
  // With 10 records, number 11 starts exactly at the end of the index and is new, while number 10
  // is an overwrite.
  W.NewNumber = static_cast<std::int64_t>(W.N - 1) * static_cast<std::int64_t>(kJamIndexSize) >= W.IdxSize;
  // The index must have no gaps: with 10 records, a write to number 50 becomes number 11.
  if (W.NewNumber && W.N > Count + 1) W.N = Count + 1;
  return false;
}

void tJamBase::FindReplaced(tWriteState& W) {
  // A replaced message keeps its reply chain link, date received, second
  // attribute word and password; its old header is marked deleted afterwards.
  W.HasOld = !W.NewNumber && !ReadMsgHeaderOf(W.N, W.OldOfs, W.OldBuf.data(), W.Old);
  tJamMsgHeader H;
  DecodeJamMsgHeader(MsgHeader.data(), H);
  // ConvertHeader does not set these four fields, and MsgHeader may hold those of the message read
  // last, so they are filled in even when nothing is replaced.
  H.ReplyNext = W.HasOld ? W.Old.ReplyNext : 0;
  H.DateReceived = W.HasOld ? W.Old.DateReceived : 0;
  H.Attribute2 = W.HasOld ? W.Old.Attribute2 : 0;
  H.PasswordCrc = W.HasOld ? W.Old.PasswordCrc : kJamNoPassword;
  EncodeJamMsgHeader(H, MsgHeader.data());
  LePut16(MsgHeader.data() + kJamMhReserved, 0);
}

// Works in memory only: it leaves the text in TextBuf, header and subfields in RecBuf and the
// index record in IndexRec for WriteRecords. True means that an offset would not fit its 32 bits.
bool tJamBase::BuildRecords(tMessage& Msg, tWriteState& W) {
  Msg.SyncFlags(false);
  ConvertHeader(Msg, false);
  // The text, and the message header followed by its subfields in one piece.
  std::string& Text = TextBuf;
  Text.clear();
  AppendComposedText(Text, Msg, cpBody | cpTearOrigin);
  std::string& Rec = RecBuf;
  // Room for the header is left at the front, since its length and offset fields are known only
  // once the subfields are built.
  Rec.assign(kJamMsgHeaderSize, '\0');
  BuildSubfields(Msg, Rec);
  const std::size_t SubLen = Rec.size() - kJamMsgHeaderSize;
  // Tested in 64 bits before the sizes are narrowed below; a wrapped offset would point into other
  // messages.
  if (static_cast<std::uint64_t>(W.TxtSize) + Text.size() > kMax32 ||
      static_cast<std::uint64_t>(W.HdrSize) + Rec.size() > kMax32)
    return true;
  tJamMsgHeader H;
  DecodeJamMsgHeader(MsgHeader.data(), H);
  H.SubfieldLen = static_cast<std::uint32_t>(SubLen);
  H.MsgNum = NumberOf(W.N);
  // The text is appended, so it starts where the file ends now. A text file of 5000 bytes gives
  // offset 5000; the header offset in the index record is found the same way.
  H.TextOffset = static_cast<std::uint32_t>(W.TxtSize);
  H.TextLen = static_cast<std::uint32_t>(Text.size());
  EncodeJamMsgHeader(H, MsgHeader.data());
  std::memcpy(Rec.data(), MsgHeader.data(), kJamMsgHeaderSize);
  tJamIndexRecord Ix{JamCrc(Msg.ToName), static_cast<std::uint32_t>(W.HdrSize)};
  EncodeJamIndex(Ix, IndexRec.data());
  return false;
}

bool tJamBase::WriteRecords(tWriteState& W) {
  const std::string& Text = TextBuf;
  const std::string& Rec = RecBuf;
  // The new text and header first, then the index that points to them; the
  // base header that counts them comes last (WriteCounts). The appends are
  // undone by cutting the files back to the sizes the write found. Where a
  // cut fails, bytes that are no record stay at the end of a file, and the
  // next write would go behind them: the base then takes no more writes
  // (TakeBack).
  if ((!Text.empty() && UndoLog.Append(Stream, static_cast<std::uint64_t>(W.TxtSize), Text.data(), Text.size())) ||
      UndoLog.Append(HdrStream, static_cast<std::uint64_t>(W.HdrSize), Rec.data(), Rec.size()) ||
      UndoLog.Write(IdxStream, static_cast<std::uint64_t>(W.N - 1) * kJamIndexSize, IndexRec.data(), kJamIndexSize,
                    nullptr, W.IdxSize))
    return true;
  // Done once the index leads to the new header. The old header and text stay in their files as
  // unused bytes, since both files are only appended to.
  if (W.HasOld) {
    W.Old.Attribute |= kJamAttrDeleted;
    W.Old.TextOffset = 0;
    W.Old.TextLen = 0;
    if (ChangeMsgHeaderAt(W.OldOfs, W.OldBuf.data(), W.Old)) return true;
  }
  return false;
}

bool tJamBase::WriteCounts(tWriteState& W, const std::array<std::uint8_t, kJamBaseHeaderSize>& OldBase) {
  tJamBaseHeader B;
  DecodeJamBaseHeader(BaseHeader.data(), B);
  B.ModCounter += 1;
  // A replacement leaves the number of active messages as it was.
  if (!W.HasOld) B.ActiveMsgs += 1;
  EncodeJamBaseHeader(B, BaseHeader.data());
  if (UndoLog.Write(HdrStream, 0, BaseHeader.data(), kJamBaseHeaderSize, OldBase.data())) return true;
  if (W.N > Count) Count = W.N;
  // Remembered only after the last write has succeeded. With a header file of 5000 bytes and a
  // record of 300, the next Write expects 5300 and need not measure the files, provided the base
  // header on disk still equals WrittenHeader.
  KnownHdrSize = W.HdrSize + static_cast<std::int64_t>(RecBuf.size());
  KnownTxtSize = W.TxtSize + static_cast<std::int64_t>(TextBuf.size());
  KnownIdxSize =
      W.NewNumber ? static_cast<std::int64_t>(W.N) * static_cast<std::int64_t>(kJamIndexSize) : W.IdxSize;
  WrittenHeader = BaseHeader;
  return false;
}

// Marks the message deleted in its header, its index record and the base counts. No file shrinks
// and no position moves, so the other messages keep their numbers.
bool tJamBase::Delete(std::int32_t N) {
  FailReason.clear();
  if (Closed != kBaseOpen) return Refuse("the base is not open");
  // Tested before the lock is taken, so that a wrong number does not wait for another program.
  if (!Exists(N)) return Refuse("no such message");
  DropReadAhead();
  tBaseWriteLock Lock;
  if (Lock.Acquire(HdrStream, LockWaitMs)) return Refuse("another program holds the base locked");
  UndoLog.Clear();
  const std::array<std::uint8_t, kJamBaseHeaderSize> OldBase = BaseHeader;
  const std::int32_t OldCount = Count;
  if (HdrStream.ReadAt(0, BaseHeader.data(), kJamBaseHeaderSize)) {
    (void)UndoLog.Failed(HdrStream, "read");
    return TakeBack(OldBase, OldCount);
  }
  // The steps are kept in UndoLog: a delete that fails part-way is taken back.
  const std::array<std::uint8_t, kJamBaseHeaderSize> DiskBase = BaseHeader;
  // DiskBase and not OldBase: after an undo the disk holds the header that was just read, which
  // another program may have changed since this base last saw it.
  if (DeleteLocked(N)) return TakeBack(DiskBase, OldCount);
  UndoLog.Clear();
  return false;
}

bool tJamBase::DeleteLocked(std::int32_t N) {
  // A delete leaves every file as long as it was.
  const bool Known = KnownState();
  const std::int64_t KeptHdrSize = KnownHdrSize;
  // Restored at the end only if the sizes were known; a delete that fails on the way leaves them
  // unknown.
  KnownHdrSize = -1;
  const std::array<std::uint8_t, kJamBaseHeaderSize> OldBase = BaseHeader;  // as on disk
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  tJamMsgHeader H;
  std::uint32_t Ofs = 0;
  if (ReadMsgHeaderOf(N, Ofs, Buf.data(), H)) return true;
  // ReadMsgHeaderOf has just left this message's record in IndexRec. It has to be saved here,
  // because Unlink reads the records of other messages into the same buffer.
  const std::array<std::uint8_t, kJamIndexSize> OldIndex = IndexRec;
  const tJamMsgHeader Orig = H;
  H.Attribute |= kJamAttrDeleted;
  H.TextOffset = 0;
  H.TextLen = 0;
  if (ChangeMsgHeaderAt(Ofs, Buf.data(), H)) return true;
  // The chain is closed while the index record still exists; a failed write in it fails the
  // delete, and TakeBack then restores the header changed above.
  if (UnlinkOnDelete && Orig.ReplyTo > 0 && Unlink(N, Orig)) return true;
  // The record is overwritten and not removed, as removing it would shift the position of each
  // later message.
  std::memset(IndexRec.data(), 0xFF, kJamIndexSize);
  if (UndoLog.Write(IdxStream, static_cast<std::uint64_t>(N - 1) * kJamIndexSize, IndexRec.data(), kJamIndexSize,
                    OldIndex.data()))
    return true;
  tJamBaseHeader B;
  DecodeJamBaseHeader(BaseHeader.data(), B);
  // The count is unsigned; from a stored 0 it would wrap to a huge number.
  if (B.ActiveMsgs > 0) B.ActiveMsgs -= 1;
  B.ModCounter += 1;  // peers watch it to see a changed base
  EncodeJamBaseHeader(B, BaseHeader.data());
  if (UndoLog.Write(HdrStream, 0, BaseHeader.data(), kJamBaseHeaderSize, OldBase.data())) return true;
  if (LinkCache.Number == N) LinkCache = tLinkCache{};
  // The file sizes are unchanged, so they stay valid together with the new base header, and the
  // next Write can again do without measuring.
  if (Known) {
    KnownHdrSize = KeptHdrSize;
    WrittenHeader = BaseHeader;
  }
  return false;
}

// Takes message N out of its parent's reply chain.
bool tJamBase::Unlink(std::int32_t N, const tJamMsgHeader& H) {
  const std::int32_t Parent = PositionOf(H.ReplyTo);
  // A parent that is not in this base, or is the message itself, has no chain to repair, and the
  // delete goes on.
  if (Parent < 1 || Parent > Count || Parent == N) return false;
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  tJamMsgHeader P;
  std::uint32_t Ofs = 0;
  // A chain that cannot be read is left as it is: a walk stops at the
  // deleted message, whose index record is gone and whose header says deleted.
  if (ReadMsgHeaderOf(Parent, Ofs, Buf.data(), P)) return false;
  const std::uint32_t Self = NumberOf(N);
  // If message 3 has the replies 5, 8 and 9, deleting 5 makes 8 the first reply of 3; deleting 8
  // instead makes 5 lead to 9 in the walk below.
  if (P.Reply1st == Self) {
    P.Reply1st = H.ReplyNext;
    return ChangeMsgHeaderAt(Ofs, Buf.data(), P);
  }
  std::int32_t Cur = PositionOf(P.Reply1st);
  // A chain cannot have more members than the base has messages, so the count ends the walk when
  // damaged links form a ring.
  for (std::int32_t Steps = 0; Cur > 0 && Steps < Count; ++Steps) {
    tJamMsgHeader C;
    if (Cur > Count || ReadMsgHeaderOf(Cur, Ofs, Buf.data(), C)) return false;  // as above
    if (C.ReplyNext == Self) {
      C.ReplyNext = H.ReplyNext;
      return ChangeMsgHeaderAt(Ofs, Buf.data(), C);
    }
    Cur = PositionOf(C.ReplyNext);
  }
  return false;
}

// Builds the key from what is stored for the message, so that a later look at the same position
// can tell whether it still holds the same one. If the message cannot be read, the result is the
// number with a question mark, such as "12 ?".
tShortString tJamBase::MessageKey(std::int32_t N) {
  const tShortString Unknown = IntToStr(N) + " ?";
  tJamIndexRecord R;
  if (Closed != kBaseOpen || N < 1 || N > Count || ReadAheadIndex(N, R) || R.IsDeleted()) return Unknown;
  std::string_view Head;
  if (HdrAhead.Read(HdrStream, R.HdrOffset, kJamMsgHeaderSize, Head)) return Unknown;
  tJamMsgHeader H;
  DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Head.data()), H);
  if (H.Signature != kJamSignature) return Unknown;
  std::string_view Whole;
  if (HdrAhead.Read(HdrStream, R.HdrOffset, kJamMsgHeaderSize + static_cast<std::size_t>(H.SubfieldLen), Whole))
    return Unknown;
  std::string Bytes(7 * 4, '\0');
  std::uint8_t* P = reinterpret_cast<std::uint8_t*>(Bytes.data());
  // Reply links, attributes and the read counter are left out, so linking, marking or counting a
  // read does not change these bytes. They are stored low byte first whatever the machine.
  for (const std::uint32_t V : {H.MsgNum, H.TextOffset, H.TextLen, H.SubfieldLen, H.MsgIdCrc, H.ReplyCrc, H.DateWritten}) {
    LePut32(P, V);
    P += 4;
  }
  Bytes.append(Whole.substr(kJamMsgHeaderSize));
  return StoredKey(N, R.HdrOffset, Bytes);
}

// Caches the three links as positions. If the message cannot be read, the cache stays as it was,
// so LinkCache.Number tells whose links it holds.
void tJamBase::LoadReplyLinks(std::int32_t N) {
  if (Closed != kBaseOpen || !Exists(N)) return;
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  tJamMsgHeader H;
  std::uint32_t Ofs = 0;
  if (ReadMsgHeaderOf(N, Ofs, Buf.data(), H)) return;
  LinkCache.Number = N;
  LinkCache.ReplyTo = PositionOf(H.ReplyTo);
  LinkCache.Reply1st = PositionOf(H.Reply1st);
  LinkCache.ReplyNext = PositionOf(H.ReplyNext);
}

// The first Exists spares a wait for the lock when there is no such message; SetLinkLocked tests
// again with the lock held and the blocks read ahead dropped.
void tJamBase::SetLink(std::int32_t N, std::size_t Field, std::int32_t Value) {
  if (Closed != kBaseOpen || !Exists(N)) return;
  DropReadAhead();
  tBaseWriteLock Lock;
  if (Lock.Acquire(HdrStream, LockWaitMs)) return;
  SetLinkLocked(N, Field, Value);
}

// The caller must hold the write lock and have dropped the read-ahead. Field is the header offset
// of the link, used only to choose it, and Value is a position, stored as a message number. The
// header keeps its length, so the known file sizes stay right.
void tJamBase::SetLinkLocked(std::int32_t N, std::size_t Field, std::int32_t Value) {
  if (!Exists(N)) return;
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  tJamMsgHeader H;
  std::uint32_t Ofs = 0;
  if (ReadMsgHeaderOf(N, Ofs, Buf.data(), H)) return;
  // The read counter goes up by one from what is on disk now, and Value is ignored.
  if (Field == kJamMhTimesRead) {
    H.TimesRead += 1;
  } else {
    const std::uint32_t V = NumberOf(Value);
    if (Field == kJamMhReplyTo) H.ReplyTo = V;
    if (Field == kJamMhReply1st) H.Reply1st = V;
    if (Field == kJamMhReplyNext) H.ReplyNext = V;
  }
  // The link setters report nothing: a header that cannot be rewritten in
  // place keeps the link it had, and the base is as it was.
  (void)WriteMsgHeaderAt(Ofs, Buf.data(), H);
  // The cached links may be the ones just changed; LoadReplyLinks has to fetch them again.
  if (LinkCache.Number == N) LinkCache = tLinkCache{};
}

void tJamBase::SetReplyTo(std::int32_t N, std::int32_t Value) { SetLink(N, kJamMhReplyTo, Value); }
void tJamBase::SetReply1st(std::int32_t N, std::int32_t Value) { SetLink(N, kJamMhReply1st, Value); }
void tJamBase::SetReplyNext(std::int32_t N, std::int32_t Value) { SetLink(N, kJamMhReplyNext, Value); }
void tJamBase::IncTimesRead(std::int32_t N) { SetLink(N, kJamMhTimesRead, 0); }

// Puts Reply into the chain of First, which is kept in ascending order of position, and points
// Reply back at First. Linking the same pair again changes no order.
void tJamBase::LinkReply(std::int32_t First, std::int32_t Reply) {
  if (Closed != kBaseOpen || !Exists(First) || Reply == First) return;
  // One lock for every link the reply needs.
  DropReadAhead();
  tBaseWriteLock Lock;
  if (Lock.Acquire(HdrStream, LockWaitMs)) return;
  std::array<std::uint8_t, kJamMsgHeaderSize> Buf;
  tJamMsgHeader F;
  std::uint32_t Ofs = 0;
  if (ReadMsgHeaderOf(First, Ofs, Buf.data(), F)) return;
  const std::int32_t First1st = PositionOf(F.Reply1st);
  // The first reply of all: it becomes the head of the chain.
  if (First1st == 0) {
    SetLinkLocked(First, kJamMhReply1st, Reply);
    SetLinkLocked(Reply, kJamMhReplyTo, First);
    return;
  }
  if (First1st == Reply) {
    SetLinkLocked(Reply, kJamMhReplyTo, First);
    return;
  }
  // Reply comes before the present head: with the chain 8, 9 and Reply 5, First leads to 5 and 5
  // leads to 8.
  if (First1st > Reply) {
    SetLinkLocked(First, kJamMhReply1st, Reply);
    SetLinkLocked(Reply, kJamMhReplyTo, First);
    SetLinkLocked(Reply, kJamMhReplyNext, First1st);
    return;
  }
  // Walk the chain to the last reply below Reply.
  std::int32_t P = First1st;
  tJamMsgHeader PH;
  if (ReadMsgHeaderOf(P, Ofs, Buf.data(), PH)) return;
  // P ends as the last member below Reply, and PH as its header. The step count again guards
  // against a ring, and a member that cannot be read ends the walk at the one before it.
  for (std::int32_t Steps = 0; Steps < Count; ++Steps) {
    const std::int32_t Next = PositionOf(PH.ReplyNext);
    if (Next <= 0 || Next >= Reply || !Exists(Next)) break;
    tJamMsgHeader NH;
    if (ReadMsgHeaderOf(Next, Ofs, Buf.data(), NH)) break;
    P = Next;
    PH = NH;
  }
  const std::int32_t OldNext = PositionOf(PH.ReplyNext);
  // Reply is in the chain already. Inserting it again would make it its own successor, so only its
  // link to First is renewed.
  if (OldNext == Reply) {
    SetLinkLocked(Reply, kJamMhReplyTo, First);
    return;
  }
  // With the chain 5, 9 and Reply 7, message 5 now leads to 7 and 7 to 9. At the end of the chain
  // OldNext is 0, which NumberOf stores as 0, so Reply becomes the last member.
  SetLinkLocked(P, kJamMhReplyNext, Reply);
  SetLinkLocked(Reply, kJamMhReplyTo, First);
  SetLinkLocked(Reply, kJamMhReplyNext, OldNext);
}

}  // namespace torv
