// tMsgBase: the abstract message base every job reads and writes through, the
// base spec and access-mode rules, and OpenBase, which opens a base by its spec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"
#include "platform/file.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

// Values of tMsgBase::Closed. kBaseFailed: opening failed, or a failed write
// could not be undone and the files may end in bytes that are no record; the
// base is then only destroyed, nothing more is read or written.
inline constexpr std::uint8_t kBaseOpen = 0;
inline constexpr std::uint8_t kBaseNotOpened = 1;
inline constexpr std::uint8_t kBaseFailed = 2;

// The last reply links looked up.
struct tLinkCache {
  std::int32_t Number = 0;
  std::int32_t ReplyTo = 0;
  std::int32_t Reply1st = 0;
  std::int32_t ReplyNext = 0;
};

// The most of one message's stored text (kludges, body and trailer) a read
// brings into memory: a longer text is cut there and the message says so
// (tMessage::TextCut), so that no stored message makes a read take more than
// a few times this much memory.
inline constexpr std::size_t kMessageTextMax = std::size_t{16} << 20;

// The abstract base. Operations that can fail return true on failure. Message
// numbers run from 1 to Count; a new message is written as Count + 1.
class tMsgBase {
 public:
  // Env: what the base reaches its files through.
  explicit tMsgBase(tEnv& Env) : Env(Env) {}
  // Closes AuxStream, then Stream.
  virtual ~tMsgBase();
  tMsgBase(const tMsgBase&) = delete;
  tMsgBase& operator=(const tMsgBase&) = delete;

  // Addresses and password of the base as a whole (packets); empty elsewhere.
  virtual tShortString BaseOrigAddr() { return {}; }
  virtual tShortString BaseDestAddr() { return {}; }
  virtual tShortString BasePassword() { return {}; }
  virtual void SetBaseOrigAddr(std::string_view) {}
  virtual void SetBaseDestAddr(std::string_view) {}
  virtual void SetBasePassword(std::string_view) {}

  // Copies the kind's header buffer into Msg (ToMessage) or Msg into the buffer.
  virtual void ConvertHeader(tMessage& Msg, bool ToMessage) = 0;
  // Both start with Prologue(Path, Mode); Path is the normalised spec without
  // its type character.
  [[nodiscard]] virtual bool Open(std::string_view Path, int Mode) = 0;
  [[nodiscard]] virtual bool Create(std::string_view Path, int Mode) = 0;
  // Message N can be read: open and 1 <= N <= Count (kinds may refine).
  virtual bool Exists(std::int32_t N);
  // The lowest number from N on that may hold a message, above Count when no
  // number up to Count can: a walk over the numbers asks Exists only there.
  // Kinds whose numbers run without gaps answer N itself.
  virtual std::int64_t NextNumber(std::int64_t N) { return N; }
  // Brings the stored text at [Start, End) of Stream into Msg: the whole split
  // into Body, or with HeaderOnly the head pass only. Never reads outside the
  // range, nor past the end of Stream; reads at most kMessageTextMax bytes.
  [[nodiscard]] virtual bool ParseText(tMessage& Msg, std::int64_t Start, std::int64_t End);
  // Reads message N into Msg, its stored text cut at kMessageTextMax bytes.
  [[nodiscard]] virtual bool Read(tMessage& Msg, std::int32_t N) = 0;
  // Read with HeaderOnly set.
  [[nodiscard]] virtual bool ReadHeader(tMessage& Msg, std::int32_t N);
  // The first step of a read for a reader that may turn the message away by
  // its names: FromName, ToName, Subject and TextCut of message N into Msg
  // (after Reset), as Read gives them, where the kind can read them alone
  // (*Whole false; a later Read brings the rest). A kind that cannot reads
  // the whole message here (*Whole true). True on failure; Read then fails too.
  [[nodiscard]] virtual bool ReadNames(tMessage& Msg, std::int32_t N, bool* Whole) {
    *Whole = true;
    return Read(Msg, N);
  }
  // Writes Msg as message N. A message N that exists is replaced; a new one
  // (*.msg) never replaces a file another program put there meanwhile but
  // takes the next free number, which Count then holds.
  [[nodiscard]] virtual bool Write(tMessage& Msg, std::int32_t N) = 0;
  // Writes Msg as a new message, Count + 1 or, where another program took that
  // number meanwhile, the next free one; *Number receives the number it was
  // stored under (0 when it was not). Fails, writing nothing, when Count is
  // the highest number there is.
  [[nodiscard]] bool WriteNew(tMessage& Msg, std::int32_t* Number);
  [[nodiscard]] virtual bool Delete(std::int32_t N) = 0;
  // A text that names message N and stays the same while that message exists,
  // whatever happens to the others, so that a delete decided earlier is made
  // only on the message it was decided for. Here: N and the MSGID (kinds that
  // never renumber); " ?" after N when the header cannot be read.
  virtual tShortString MessageKey(std::int32_t N);
  // Read; kinds with reply chains also fill Msg.Replies.
  [[nodiscard]] virtual bool ReadWithReplies(tMessage& Msg, std::int32_t N) = 0;
  // SyncWrites makes the messages written so far durable; true when that
  // failed. A kind that makes each written message durable before Write
  // returns (*.msg) only writes it after DeferSync(true), and SyncWrites then
  // makes every message written since durable at once, with the folder's
  // entries: one wait for the disk instead of one per message.
  virtual void DeferSync(bool) {}
  [[nodiscard]] virtual bool SyncWrites() { return false; }
  // The messages written since DeferSync(true) whose files no longer hold the
  // bytes this base wrote (another program wrote over them), read back from
  // the disk; a file gone since is not among them. The messages are then
  // forgotten: the next call asks only about those written after this one.
  // Kinds that share their files with no other writer answer none.
  virtual std::vector<std::int32_t> NotStillOurs() { return {}; }
  // Clears the error state of the base's streams. tFile reports every failure
  // through the result of the call, so there is no sticky state to clear here.
  virtual void ResetError() {}
  // Reply links (kinds with reply chains override these; the getters answer
  // from LinkCache and call LoadReplyLinks when it does not hold the link).
  virtual void LoadReplyLinks(std::int32_t) {}
  virtual std::int32_t GetReplyTo(std::int32_t N);
  virtual std::int32_t GetReply1st(std::int32_t N);
  virtual std::int32_t GetReplyNext(std::int32_t N);
  virtual void SetReplyTo(std::int32_t, std::int32_t) {}
  virtual void SetReply1st(std::int32_t, std::int32_t) {}
  virtual void SetReplyNext(std::int32_t, std::int32_t) {}
  virtual void LinkReply(std::int32_t, std::int32_t) {}
  virtual void IncTimesRead(std::int32_t) {}

  tEnv& Env;
  tShortString Path;
  tFile Stream;     // the kind's main file (not open: none)
  tFile AuxStream;  // the kind's private or last-read file
  std::uint8_t Closed = kBaseNotOpened;
  std::int32_t Count = 0;
  int AccessMode = -1;
  tLinkCache LinkCache;
  bool HeaderOnly = false;
  // Why the last Write or Delete failed, where the kind tells ("writing .sqi
  // failed: ..."); empty otherwise. A failed change the kind could not undo
  // also leaves Closed at kBaseFailed.
  tShortString FailReason;
  // Set before Open: the open makes nothing, neither a missing folder nor the
  // private file (lastread.klt, .jky, .sql) it would make otherwise.
  bool CreateNothing = false;
  // The permission bits (less the umask) of the message files a write makes
  // anew (*.msg), and when not negative their group.
  unsigned NewFileMode = 0666;
  std::int64_t NewFileGroup = -1;
  // The numbers the last Write of a new message found taken by another
  // program meanwhile (*.msg), and so passed over.
  std::int32_t TakenMeanwhile = 0;

 protected:
  // The common start of Open and Create: creates the directory of Path when it
  // is missing (unless CreateNothing), then Path, Closed := 1, AccessMode := NormaliseMode(Mode), Count := 0.
  void Prologue(std::string_view P, int Mode);
  // The split of a stored text already in memory (used by ParseText and by
  // kinds that read a message in one piece): the whole text into Body and
  // SplitText, or with HeaderOnly the head pass only.
  void ParseBytes(tMessage& Msg, std::string_view Text);
  // Frees a buffer kept from message to message once it has grown past what
  // usual messages need.
  static void ReleaseLarge(std::string& Buffer) {
    if (Buffer.capacity() > kKeptBufferMax) std::string().swap(Buffer);
  }
  static constexpr std::size_t kKeptBufferMax = 1u << 16;
};

// A base whose stored text is one piece composed from the message (*.msg, packets).
class tTextMsgBase : public tMsgBase {
 public:
  using tMsgBase::tMsgBase;
  // Writes ComposeText(Msg) to Stream at its current position (Position is
  // not used). True when the write failed.
  [[nodiscard]] virtual bool WriteText(const tMessage& Msg, std::int64_t Position);
};

// The base spec with its type character and its path in normal form (empty stays empty).
tShortString NormaliseSpec(std::string_view Spec);
// Write-only access becomes read/write; sharing bits stay.
int NormaliseMode(int Mode);
// Opens (or, for a base that does not exist yet, creates) the base named by
// Spec; null when the base spec is unusable or the base cannot be opened. A base
// whose main files exist but cannot be opened is never created anew.
std::unique_ptr<tMsgBase> OpenBase(tEnv& Env, std::string_view Spec, int Mode);
// Opens the base named by Spec as it is, creating nothing (see
// tMsgBase::CreateNothing). Null when the base spec is unusable or the base
// cannot be opened; *Missing then tells whether none of its main files exist,
// so that OpenBase would have made the base anew.
std::unique_ptr<tMsgBase> OpenExistingBase(tEnv& Env, std::string_view Spec, int Mode, bool* Missing);
// A new, unopened base object for the upper-case type character Kind (a
// letter of the kinds table, msgbase/base_kinds.h); null for any other character.
std::unique_ptr<tMsgBase> NewBaseOfKind(tEnv& Env, char Kind);
// True when a main file of the base (Kind and Path as for NewBaseOfKind and
// Open) exists: one of the kind's required files (".sqd"/".sqi",
// ".jhr"/".jdt"/".jdx"), the packet file, a message file.
bool BaseFilesExist(tEnv& Env, char Kind, std::string_view Path);

}  // namespace torv
