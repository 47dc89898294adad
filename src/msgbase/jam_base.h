// tJamBase: a JAM message base (.jhr headers, .jdt texts, .jdx index, the
// last-read file .jlr, and the tool's private, always empty .jky).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/base_lock.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"
#include "msgbase/undo_log.h"

namespace torv {

class tEnv;  // platform/env.h

class tJamBase : public tMsgBase {
 public:
  explicit tJamBase(tEnv& Env);
  ~tJamBase() override = default;

  void ConvertHeader(tMessage& Msg, bool ToMessage) override;
  [[nodiscard]] bool Open(std::string_view P, int Mode) override;
  [[nodiscard]] bool Create(std::string_view P, int Mode) override;
  bool Exists(std::int32_t N) override;
  [[nodiscard]] bool Read(tMessage& Msg, std::int32_t N) override;
  // From the header and its subfields alone; the text is not read.
  [[nodiscard]] bool ReadNames(tMessage& Msg, std::int32_t N, bool* Whole) override;
  [[nodiscard]] bool Write(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Delete(std::int32_t N) override;
  // Its files are written in place: a sync of each open one.
  [[nodiscard]] bool SyncWrites() override {
    return (Stream.IsOpen() && Stream.Sync()) ||
           (AuxStream.IsOpen() && AuxStream.Sync()) ||
           (HdrStream.IsOpen() && HdrStream.Sync()) ||
           (IdxStream.IsOpen() && IdxStream.Sync());
  }
  [[nodiscard]] bool ReadWithReplies(tMessage& Msg, std::int32_t N) override;
  // From what is stored: the header's offset, the fields that name the
  // message (number, text offset and length, subfield length, MSGID and
  // REPLY CRCs, date written) and the subfields. A message read without a
  // MSGID of its own gets a new serial at each read, so the MSGID as read
  // would never match. Marks a reader sets (times read, attributes, reply
  // links, dates received and processed) leave the key as it is.
  tShortString MessageKey(std::int32_t N) override;
  void LoadReplyLinks(std::int32_t N) override;
  void SetReplyTo(std::int32_t N, std::int32_t Value) override;
  void SetReply1st(std::int32_t N, std::int32_t Value) override;
  void SetReplyNext(std::int32_t N, std::int32_t Value) override;
  void LinkReply(std::int32_t First, std::int32_t Reply) override;
  void IncTimesRead(std::int32_t N) override;

  std::array<std::uint8_t, kJamMsgHeaderSize> MsgHeader{};
  std::array<std::uint8_t, kJamBaseHeaderSize> BaseHeader{};
  std::array<std::uint8_t, kJamIndexSize> IndexRec{};
  std::array<std::uint8_t, kJamSubfieldHeaderSize> SubfieldHead{};
  tFile HdrStream;  // .jhr
  tFile IdxStream;  // .jdx
  bool UnlinkOnDelete = true;
  // How long Write and Delete wait for another program's lock on the base.
  std::uint32_t LockWaitMs = kBaseLockWaitMs;

 private:
  // File sizes after this base's last write and the base header it wrote;
  // KnownHdrSize -1 when they are not known.
  std::int64_t KnownHdrSize = -1, KnownTxtSize = -1, KnownIdxSize = -1;
  std::array<std::uint8_t, kJamBaseHeaderSize> WrittenHeader{};
  // What undoes the steps of the Write or Delete under way.
  tUndoLog UndoLog;
  // Buffers kept from message to message.
  std::string TextBuf, RecBuf;
  // Read reads the three files through these; every change drops them.
  tReadAhead IdxAhead{4096}, HdrAhead{16384}, TxtAhead{16384};
  [[nodiscard]] bool ReadAheadIndex(std::int32_t N, tJamIndexRecord& R);
  void DropReadAhead();

  // Messages are addressed by index position; headers and reply links hold
  // message numbers, base message number + position - 1 (0 is no message).
  std::uint32_t NumberOf(std::int64_t Position) const;
  // The position of a stored number, 0 for none or one below the base.
  std::int32_t PositionOf(std::uint32_t Number) const;

  // True when the sizes are known and BaseHeader (just read) is the header
  // this base wrote last, so no other program has written since.
  bool KnownState() const;
  void InitHeaders();
  void CloseFiles();
  // Index record N into IndexRec and R; true on failure.
  [[nodiscard]] bool ReadIndex(std::int32_t N, tJamIndexRecord& R);
  // The message header at Offset into Buf/H, signature and revision tested; true on failure.
  [[nodiscard]] bool ReadMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, tJamMsgHeader& H);
  // Header of message N (through the index); true on failure.
  [[nodiscard]] bool ReadMsgHeaderOf(std::int32_t N, std::uint32_t& Offset, std::uint8_t* Buf, tJamMsgHeader& H);
  [[nodiscard]] bool WriteMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, const tJamMsgHeader& H);
  // WriteMsgHeaderAt kept in UndoLog; Buf holds the header as on disk.
  [[nodiscard]] bool ChangeMsgHeaderAt(std::uint32_t Offset, std::uint8_t* Buf, const tJamMsgHeader& H);
  // FailReason := Why (or that the base takes no more changes); true.
  bool Refuse(const char* Why);
  // Takes back every step UndoLog kept, then the base header buffer and Count
  // as they were (OldBase, OldCount): the change failed. FailReason says why;
  // where the undo fails too, the base takes no more changes. True.
  bool TakeBack(const std::array<std::uint8_t, kJamBaseHeaderSize>& OldBase, std::int32_t OldCount);
  [[nodiscard]] bool WriteBaseHeader();
  // Write's steps, in order; each but FindReplaced true on failure.
  struct tWriteState;
  // Reads the base header, tells whether the Known* values hold, takes the
  // file sizes and counts the messages.
  [[nodiscard]] bool RefreshState(tWriteState& W);
  // The header of the message a write over an existing number replaces, and
  // what the new header keeps of it.
  void FindReplaced(tWriteState& W);
  // The text into TextBuf, the header with its subfields into RecBuf, the
  // index record into IndexRec.
  [[nodiscard]] bool BuildRecords(tMessage& Msg, tWriteState& W);
  // Text, header and index record; then the replaced header marked deleted.
  [[nodiscard]] bool WriteRecords(tWriteState& W);
  // The base header (OldBase: as on disk), and what the next write may trust.
  [[nodiscard]] bool WriteCounts(tWriteState& W, const std::array<std::uint8_t, kJamBaseHeaderSize>& OldBase);
  // Delete without taking the lock (the caller holds it).
  [[nodiscard]] bool DeleteLocked(std::int32_t N);
  // Takes N out of its parent's reply chain; true when a header could not be
  // written (a chain that cannot be read stays as it is).
  [[nodiscard]] bool Unlink(std::int32_t N, const tJamMsgHeader& H);
  [[nodiscard]] bool ReadSubfields(tMessage& Msg, std::string_view Block);  // true when a subfield overruns the block
  // NamesOnly: the sender, recipient and subject subfields alone.
  [[nodiscard]] bool ReadSubfieldList(tMessage& Msg, std::string_view Block, std::string_view& OrigForMsgId,
                                      bool& NeedMsgId, bool NamesOnly = false);
  // The index record and the header of message N with its subfields (Chunk),
  // the header also into MsgHeader; true when Read would fail on them (a
  // header without the signature sets Msg.State to kStateNew, as Read does).
  [[nodiscard]] bool ReadRecord(std::int32_t N, tJamMsgHeader& H, std::string_view& Chunk, tMessage& Msg);
  // Appends the subfields of Msg to Out.
  void BuildSubfields(const tMessage& Msg, std::string& Out) const;
  // Changes one reply field of message N (Field: a kJamMh* offset); the
  // Locked form runs while the caller holds the base lock.
  void SetLink(std::int32_t N, std::size_t Field, std::int32_t Value);
  void SetLinkLocked(std::int32_t N, std::size_t Field, std::int32_t Value);
};

}  // namespace torv
