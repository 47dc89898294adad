// tMsgDirBase: a directory of stored messages, one "<number>.msg" file each,
// with the private file "lastread.klt" beside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msgdir_format.h"

namespace torv {

class tEnv;  // platform/env.h

class tMsgDirBase : public tTextMsgBase {
 public:
  explicit tMsgDirBase(tEnv& Env) : tTextMsgBase(Env) {}
  ~tMsgDirBase() override;

  void ConvertHeader(tMessage& Msg, bool ToMessage) override;
  [[nodiscard]] bool Open(std::string_view P, int Mode) override;
  [[nodiscard]] bool Create(std::string_view P, int Mode) override;
  // Whether message file N is there (no range test). On a base opened for
  // reading it opens the file as Read would and keeps it for the Read of N
  // that follows (the scan asks before it reads): one open instead of a stat
  // and an open.
  bool Exists(std::int32_t N) override;
  // The lowest number from N on among the names listed when the base was
  // opened and the messages written since: one high name leaves no gap of
  // numbers to test one by one.
  std::int64_t NextNumber(std::int64_t N) override;
  [[nodiscard]] bool Read(tMessage& Msg, std::int32_t N) override;
  // Reads message file N and decodes only its names; a Read of N right after
  // (no other call of the base between) decodes the rest from the same bytes.
  [[nodiscard]] bool ReadNames(tMessage& Msg, std::int32_t N, bool* Whole) override;
  [[nodiscard]] bool ReadWithReplies(tMessage& Msg, std::int32_t N) override { return Read(Msg, N); }
  // Writes the message as file N: an existing one up to Count is replaced (a
  // new file renamed over it); a new one (above Count) never replaces a file,
  // and where another program wrote N meanwhile, before this write or during
  // it, the message takes the next free number.
  [[nodiscard]] bool Write(tMessage& Msg, std::int32_t N) override;
  [[nodiscard]] bool Delete(std::int32_t N) override;
  // The message file's name and size: another program may write a new message
  // under a freed number. (The size the file kept open by Exists had.)
  tShortString MessageKey(std::int32_t N) override;
  void DeferSync(bool Deferred) override { SyncDeferred = Deferred; }
  [[nodiscard]] bool SyncWrites() override;
  // crashmail, for one, tests whether N.msg exists and then creates it with
  // truncation: a message placed between the two is written over.
  std::vector<std::int32_t> NotStillOurs() override;

  // The name of message file N: the directory of Path, N, ".msg".
  tShortString MsgFileName(std::int32_t N) const;

  std::array<std::uint8_t, kMsgHeaderSize> Header{};

 private:
  // The host name message N has on disk (the name found when the base was
  // opened, kept in its stored letter case, else "<N>.msg").
  std::string HostFileName(std::int32_t N) const;
  // The steps of Write; Final receives the host name written.
  [[nodiscard]] bool ReplaceMessage(std::int32_t N, std::string_view Data, std::string* Final);
  [[nodiscard]] bool PlaceMessage(std::int32_t* N, std::string_view Data, std::string* Final);
  // Creates a new file as Stream (NewFileMode, NewFileGroup), never through a link.
  [[nodiscard]] bool CreateFile(const std::string& Name);
  // A temporary file for message N, by a name no entry had.
  [[nodiscard]] bool CreateTemp(std::int32_t N, std::string* Temp);
  // Writes Data to Stream, syncs it (unless deferred) and closes it.
  [[nodiscard]] bool FillStream(std::string_view Data);
  // Closes the file Exists kept open (and forgets the bytes ReadNames read).
  void DropKept();
  // Reads message file N (at most its header and kMessageTextMax bytes of
  // text) into FileBytes and closes it.
  static constexpr int kLoaded = 0, kLoadMissing = 1, kLoadFailed = 2;
  int LoadFile(std::int32_t N);

  static constexpr int kTempTries = 100;
  // Numbers tried for one new message: far more than a tosser writes while
  // one message is put in place.
  static constexpr int kNumberTries = 10000;

  std::string HostDir;  // the directory on the host, with a trailing '/'
  std::unordered_map<std::int32_t, std::string> StoredNames;  // names not spelled "<N>.msg"
  std::vector<std::int32_t> Numbers;  // ascending, without repeats: the numbers a message file may have
  bool SyncDeferred = false;
  // The folder takes neither a no-replace rename nor a second name: new
  // messages are created under their own names.
  bool DirectCreate = false;
  std::vector<std::string> Unsynced;  // host names written since the last SyncWrites
  // A message written while syncs are deferred, as NotStillOurs compares it:
  // its number, host name, and the size and hash of the bytes written.
  struct tPlaced {
    std::int32_t Number = 0;
    std::string Name;
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
  };
  std::vector<tPlaced> Placed;
  // The number whose file Exists left open in Stream (0: none), and the
  // number Read last read, whose Exists after the read only looks.
  std::int32_t Kept = 0;
  std::int32_t LastRead = 0;
  // The bytes of the file LoadFile read last (kept for their capacity), whether
  // its text was cut, and the number ReadNames left them for (0: none).
  std::string FileBytes;
  bool LoadedCut = false;
  std::int32_t Loaded = 0;
};

}  // namespace torv
