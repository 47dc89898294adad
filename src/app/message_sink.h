// tMessageSink: where the jobs put the messages they write — AreaFix requests,
// notices, announcements — and the bases they open for it. In a preview (a
// dry run) nothing is opened for writing and nothing is written: each message
// is shown on standard output with the number a real run would give it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "msgbase/msg_base.h"
#include "util/short_string.h"

namespace torv {

class tCommitQueue;
class tEnv;
class tRunLog;

class tMessageSink {
 public:
  // Env is the platform the bases are on; Queue tells a preview where the
  // bases the run would have moved are now.
  tMessageSink(tEnv& Env, tRunLog& Log, const tCommitQueue& Queue) : Env(Env), Log(Log), Queue(Queue) {}
  tMessageSink(const tMessageSink&) = delete;
  tMessageSink& operator=(const tMessageSink&) = delete;

  // A preview from here on; ShowPasswords: its AreaFix requests show their
  // passwords.
  void Preview(bool ShowPasswords) {
    Previewing = true;
    ShowSecrets = ShowPasswords;
  }

  // Opens base Spec with Mode to write new messages into, making it when it
  // is missing; true when it cannot be opened (not logged). A preview opens
  // nothing: *Base stays null.
  [[nodiscard]] bool OpenToWrite(const tShortString& Spec, int Mode, std::unique_ptr<tMsgBase>* Base);
  // Opens base Spec to read it: a real run makes a missing base, empty, and
  // lastread and the like with it; a preview opens only one that exists and
  // sets *Missing for one that does not. Null when it cannot be opened.
  std::unique_ptr<tMsgBase> OpenToRead(const tShortString& Spec, bool* Missing);
  // Waits while another program holds base Spec for writing: Waiting(Try) is
  // called before each wait, Try from 1, and ends the run when it has waited
  // long enough. A preview does not wait: HeldNow is called when the base is
  // held now.
  void WaitForBase(const tShortString& Spec, const std::function<void(int Try)>& Waiting,
                   const std::function<void()>& HeldNow);
  // Writes Msg as a new message into Base, the base Spec, and logs the number
  // it was stored under; true when it could not be written (the callers log
  // that). A preview shows instead the message on standard output, with the
  // number it would take and the subject masked when it is a password (Secret)
  // and the run was not given /showpasswords; Base is not used.
  [[nodiscard]] bool WriteNewMessage(tMsgBase* Base, tMessage& Msg, const tShortString& Spec, bool Secret);

 private:
  bool PreviewMessage(tMessage& Msg, const tShortString& Spec, bool Secret);

  tEnv& Env;
  tRunLog& Log;
  const tCommitQueue& Queue;
  bool Previewing = false;
  bool ShowSecrets = false;
  // A preview's next number for a new message, by base spec.
  std::unordered_map<std::string, std::int32_t> PreviewNumbers;
};

}  // namespace torv
