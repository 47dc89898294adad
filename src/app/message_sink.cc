// Writing the jobs' new messages into their bases, or showing them in a preview.
#include "app/message_sink.h"

#include <limits>

#include "app/commit_queue.h"
#include "app/message_preview.h"
#include "app/run_log.h"
#include "msgbase/base_files.h"
#include "msgbase/base_kinds.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool tMessageSink::OpenToWrite(const tShortString& Spec, int Mode, std::unique_ptr<tMsgBase>* Base) {
  if (Previewing) return false;
  *Base = OpenBase(Env, Spec, Mode);
  return !*Base;
}

std::unique_ptr<tMsgBase> tMessageSink::OpenToRead(const tShortString& Spec, bool* Missing) {
  *Missing = false;
  if (Previewing) return OpenExistingBase(Env, Spec, kAccessRead, Missing);
  return OpenBase(Env, Spec, kAccessRead);
}

void tMessageSink::WaitForBase(const tShortString& Spec, const std::function<void(int Try)>& Waiting,
                               const std::function<void()>& HeldNow) {
  if (Previewing) {
    // Tested without waiting: the preview goes on as if it were free.
    if (IsBaseLocked(Env, Spec, kAccessWrite, kDenyNone)) HeldNow();
    return;
  }
  int Tries = 0;
  while (IsBaseLocked(Env, Spec, kAccessWrite, kDenyNone)) Waiting(++Tries);
}

bool tMessageSink::WriteNewMessage(tMsgBase* Base, tMessage& Msg, const tShortString& Spec, bool Secret) {
  if (Previewing) return PreviewMessage(Msg, Spec, Secret);
  if (Base->Count >= kHighest) {
    Log.Write("[" + Spec + "] holds msg #" + IntToStr(kHighest) +
                  ", the highest number there is; no message follows it",
              2);
    return true;
  }
  std::int32_t Number = 0;
  if (Base->WriteNew(Msg, &Number)) return true;
  if (Base->TakenMeanwhile > 0) {
    Log.Write("written as msg #" + IntToStr(Number) + " of [" + Spec + "]: " + IntToStr(Base->TakenMeanwhile) +
                  " number(s) before it taken by another program meanwhile",
              1);
  } else {
    Log.Write("written as msg #" + IntToStr(Number) + " of [" + Spec + "]", 1);
  }
  return false;
}

bool tMessageSink::PreviewMessage(tMessage& Msg, const tShortString& Spec, bool Secret) {
  // The number a real run would take now; another program writing meanwhile
  // can move it on.
  auto It = PreviewNumbers.find(Spec.str());
  if (It == PreviewNumbers.end()) {
    // A base the run would have moved is still at its old path.
    const tShortString OnDisk = Queue.OnDiskSpec(Spec);
    bool Missing = false;
    std::unique_ptr<tMsgBase> Existing =
        OnDisk.empty() ? nullptr : OpenExistingBase(Env, OnDisk.view(), kAccessRead + kDenyNone, &Missing);
    const std::int32_t Count = Existing ? Existing->Count : 0;
    It = PreviewNumbers.emplace(Spec.str(), Count).first;
  }
  std::int32_t Number = It->second < kHighest ? It->second + 1 : 0;
  // A new *.msg message is never 1.msg (see tMsgDirBase::Write).
  const tBaseKind* Kind = Spec.empty() ? nullptr : KindOfType(Spec[0]);
  if (Number == 1 && Kind != nullptr && Kind->Layout == tBaseLayout::kMsgFolder) Number = 2;
  if (Number > 0) It->second = Number;
  ConsoleWrite(MessagePreview(Msg, Spec.view(), Secret && !ShowSecrets, Number));
  if (Number > 0) Log.Write("would be written as msg #" + IntToStr(Number) + " of [" + Spec + "]", 1);
  return false;
}

}  // namespace torv
