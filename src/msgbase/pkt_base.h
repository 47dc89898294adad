// tPktBase: one FidoNet packet file as a message base: its packed messages in
// file order, read, appended and deleted (deletions take effect on rewrite).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"
#include "msgbase/pkt_format.h"

namespace torv {

class tEnv;  // platform/env.h

class tPktBase : public tTextMsgBase {
 public:
  explicit tPktBase(tEnv& Env) : tTextMsgBase(Env) {}
  // Applies the pending deletions.
  ~tPktBase() override;

  tShortString BaseOrigAddr() override;
  tShortString BaseDestAddr() override;
  tShortString BasePassword() override;
  void SetBaseOrigAddr(std::string_view S) override;
  void SetBaseDestAddr(std::string_view S) override;
  void SetBasePassword(std::string_view S) override;

  void ConvertHeader(tMessage& Msg, bool ToMessage) override;
  [[nodiscard]] bool Open(std::string_view P, int Mode) override;
  [[nodiscard]] bool Create(std::string_view P, int Mode) override;
  [[nodiscard]] bool Read(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Write(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Delete(std::int32_t N) override;
  [[nodiscard]] bool ReadWithReplies(tMessage& Msg, std::int32_t N) override { return Read(Msg, N); }
  // From what is stored: the message's offset and a hash of its bytes. A
  // packed message without a MSGID gets a new serial at each read, so the
  // MSGID as read would never match.
  tShortString MessageKey(std::int32_t N) override;
  // Cuts the deleted messages out now (ApplyDeletes), so that a failure is
  // seen; writes go to the packet directly and are not synced.
  [[nodiscard]] bool SyncWrites() override { return ApplyDeletes(); }
  // Rewrites the packet without the deleted messages (into a new file that
  // replaces the old one) and opens it again. True on failure.
  [[nodiscard]] bool ApplyDeletes();

  std::array<std::uint8_t, kPktHeaderBufSize> PktHeader{};
  std::array<std::uint8_t, kPktMsgFixedSize> MsgHead{};  // from the type word on
  // Entry 0 is 57; entry i is the position of the NUL that ends message i.
  std::vector<std::int64_t> MsgEnds;
  // Byte ranges [first, last] of deleted messages, ordered by start.
  std::vector<std::pair<std::int64_t, std::int64_t>> CutList;

 private:
  // The file's size after this base's last write, which ended with the end mark.
  std::int64_t KnownSize = -1;
  // Buffer kept from message to message.
  std::string WriteBuf;
  // Read reads the packet through this; every change drops it. A message
  // longer than a block is read on its own, its text straight into the body.
  static constexpr std::size_t kAheadBlock = 16384;
  tReadAhead Ahead{kAheadBlock};
  // The block through which the packet is walked, copied and hashed.
  static constexpr std::size_t kWalkBlock = std::size_t{1} << 20;

  // Read of a message longer than kAheadBlock: its Len bytes from Start (Cut:
  // the first part of a longer message).
  [[nodiscard]] bool ReadLong(tMessage& Msg, std::int64_t Start, std::int64_t Len, bool Cut);
  // What Read does with the message's text once it is in Text (the text up to
  // its NUL, without it; InBody: Text lies in Msg.Body): the AREA line, the
  // split, the flags.
  void TakeText(tMessage& Msg, std::string_view Text, bool Cut, bool InBody);

  // Finds the messages by walking the packet from offset 58: fixed part, three
  // NUL-terminated names, NUL-terminated text. Stops at the end mark, at a
  // structure that is not a message, or where the file ends early.
  [[nodiscard]] bool Scan();
  [[nodiscard]] bool OpenExisting();
  // The common start of Open and Create: Prologue, then no file, no known
  // size, no pending deletions and no messages found yet.
  void Begin(std::string_view P, int Mode);
};

}  // namespace torv
