// The walk over a base's messages shared by the reader targets.
#include "fuzz/base_walk.h"

#include "fuzz/fuzz_input.h"
#include "msgbase/msg_base.h"
#include "msgbase/stored_text.h"
#include "platform/env.h"

namespace torv {

// Drives a message base through its reading calls, whatever the input left in it, and fills the
// fixed message that gets written to one.
std::int32_t WalkBase(tMsgBase& Base, std::int32_t Max) {
  std::int32_t Read = 0;
  tMessage Msg;
  const std::int32_t Last = Base.Count < Max ? Base.Count : Max;
  // Starts below the first number and goes one past Last, so an empty base is still asked for
  // messages 0 and 1.
  for (std::int32_t N = 0; N <= Last + 1; ++N) {
    const bool Exists = Base.Exists(N);
    if (!Base.Read(Msg, N)) {
      FuzzCheck(Msg.State == kStateRead, "a message read is marked read");
      FuzzCheck(Msg.DateText.size() <= 20, "the date text fits its field");
      ++Read;
    }
    (void)Base.ReadHeader(Msg, N);
    (void)Base.ReadWithReplies(Msg, N);
    if (Exists) {
      (void)Base.GetReplyTo(N);
      (void)Base.GetReply1st(N);
      (void)Base.GetReplyNext(N);
    }
  }
  return Read;
}

void FillFuzzMessage(tMessage& Msg, std::string_view Text, std::string_view AreaTag) {
  Msg.Reset();
  Msg.SetOrigAddr(CurrentEnv(), "2:5020/1.3");
  Msg.SetDestAddr("2:5020/20");
  Msg.SetFromName("Fuzz Sender");
  Msg.SetToName("AreaFix");
  Msg.SetSubject("fuzz");
  Msg.SetDate({2024, 3, 5, 10, 20, 30});
  Msg.AreaTag = AreaTag;
  Msg.Body.Assign(Text);
  SplitText(Msg);
  // SplitText has worked on the body by now; whoever reads Msg next has to find it at its start.
  Msg.Body.Seek(0);
}

}  // namespace torv
