// tSquishBase: a Squish message base (.sqd frames, .sqi index, .sql last-read
// file): reading, writing and deleting messages, reply links.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/base_lock.h"
#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"
#include "msgbase/squish_format.h"
#include "msgbase/undo_log.h"

namespace torv {

class tEnv;  // platform/env.h

class tSquishBase : public tMsgBase {
 public:
  explicit tSquishBase(tEnv& Env);
  ~tSquishBase() override = default;

  void ConvertHeader(tMessage& Msg, bool ToMessage) override;
  [[nodiscard]] bool Open(std::string_view P, int Mode) override;
  [[nodiscard]] bool Create(std::string_view P, int Mode) override;
  [[nodiscard]] bool Read(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Write(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Delete(std::int32_t N) override;
  // Its files are written in place: a sync of each open one.
  [[nodiscard]] bool SyncWrites() override {
    return (Stream.IsOpen() && Stream.Sync()) ||
           (AuxStream.IsOpen() && AuxStream.Sync()) ||
           (IdxStream.IsOpen() && IdxStream.Sync());
  }
  [[nodiscard]] bool ReadWithReplies(tMessage& Msg, std::int32_t N) override { return Read(Msg, N); }
  // The message's unique number: a delete renumbers every later message.
  tShortString MessageKey(std::int32_t N) override;
  void LoadReplyLinks(std::int32_t N) override;
  void SetReplyTo(std::int32_t N, std::int32_t Value) override;
  void SetReply1st(std::int32_t N, std::int32_t Value) override;
  void SetReplyNext(std::int32_t N, std::int32_t Value) override;
  void LinkReply(std::int32_t First, std::int32_t Reply) override;
  void IncTimesRead(std::int32_t N) override;
  // Base header length 256, next unique number 2 when 0, frame header size 28,
  // end of file 256 when 0; frame identifier of FrameHead.
  void FixHeader();

  std::array<std::uint8_t, kSqBaseHeaderSize> SqBase{};
  std::array<std::uint8_t, kSqMsgHeaderSize> XMsg{};
  std::array<std::uint8_t, kSqFrameHeaderSize> FrameHead{};
  std::array<std::uint8_t, kSqIndexSize> IdxRec{};
  tFile IdxStream;  // .sqi
  // How long Write and Delete wait for another program's lock on the base.
  std::uint32_t LockWaitMs = kBaseLockWaitMs;

 private:
  void CloseFiles();
  [[nodiscard]] bool ReadIndex(std::int32_t N, tSquishIndexRecord& R);
  // The frame header at Offset (identifier and bounds tested); true on failure.
  [[nodiscard]] bool ReadFrame(std::uint32_t Offset, tSquishFrameHeader& F);
  // Writes the frame header at Offset, kept in UndoLog.
  [[nodiscard]] bool WriteFrame(std::uint32_t Offset, const tSquishFrameHeader& F);
  // FailReason := Why (or that the base takes no more changes); true.
  bool Refuse(const char* Why);
  // Takes back every step UndoLog kept, then the base header buffer and Count
  // as they were (OldBase, OldCount): the change failed. FailReason says why;
  // where the undo fails too, the base takes no more changes. True.
  bool TakeBack(const std::array<std::uint8_t, kSqBaseHeaderSize>& OldBase, std::int32_t OldCount);
  // Frame and message header of message N into FrameHead and XMsg; true on failure.
  [[nodiscard]] bool ReadFrameAndHeader(std::int32_t N, std::uint32_t& Offset, tSquishFrameHeader& F);
  [[nodiscard]] bool DeleteLocked(std::int32_t N, std::uint32_t* UmsgId);
  // Changes one reply field of message N: Slot -1 reply-to, 0.. a replies entry.
  void SetLink(std::int32_t N, int Slot, std::uint32_t Stored);
  // SetLink while the caller holds the base lock.
  void SetLinkLocked(std::int32_t N, int Slot, std::uint32_t Stored);
  // Appends the control information of Msg (with its closing NUL) to Out.
  void BuildControl(const tMessage& Msg, std::string& Out) const;
  // True when BaseHeader (just read) is the header this base wrote last, so
  // no other program has written since and the Known* values hold.
  bool KnownState() const;
  // Write's steps, in order; each but BuildFrame true on failure.
  struct tWriteState;
  // Reads the base header, tells whether the Known* values hold, and counts
  // the messages.
  [[nodiscard]] bool RefreshState(tWriteState& W);
  // Deletes the message a write over an existing number replaces and picks
  // the unique number.
  [[nodiscard]] bool TakeSlot(tWriteState& W);
  // The frame of Msg into WriteBuf, its frame header still blank.
  void BuildFrame(tMessage& Msg, tWriteState& W);
  // The new frame's offset and its neighbours in the chain; fills in the
  // frame header.
  [[nodiscard]] bool FindNeighbours(tWriteState& W);
  // The frame, the neighbours' links to it and the index.
  [[nodiscard]] bool WriteFrameAndLinks(const tMessage& Msg, tWriteState& W);
  // The base header, and what the next write may trust.
  [[nodiscard]] bool WriteBaseHeader(tWriteState& W);

  // After this base's last write: the end of .sqd (-1 when not known), the
  // size of .sqi, the base header written, and the last frame (offset 0 when
  // the write did not make the last frame).
  std::int64_t KnownEnd = -1, KnownIdxSize = -1;
  std::array<std::uint8_t, kSqBaseHeaderSize> WrittenBase{};
  std::uint32_t KnownLastOfs = 0;
  tSquishFrameHeader KnownLastFrame;
  // What undoes the steps of the Write or Delete under way.
  tUndoLog UndoLog;
  // Buffers kept from message to message.
  std::string WriteBuf, IdxBuf;
  // Read reads both files through these; every change drops them.
  tReadAhead IdxAhead{4096}, SqdAhead{16384};
};

}  // namespace torv
