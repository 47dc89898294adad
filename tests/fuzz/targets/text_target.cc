// Fuzz target: a stored message text split into its fields (SplitText, the
// FLAGS words, Normalize), composed again, and the composed text split once
// more; and the head pass of a header-only read. Sanitizers and the time
// limit are the checks: a text with two tails (two tear lines or origins,
// the one highest up is taken) need not come back unchanged.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "msgbase/message.h"
#include "msgbase/stored_text.h"
#include "platform/env.h"

namespace torv {

namespace {

std::string SplitAndCompose(std::string_view Text, tMessage& Msg) {
  Msg.Reset();
  Msg.Body.Assign(Text);
  SplitText(Msg);
  Msg.SyncFlags(true);
  Msg.Normalize(CurrentEnv());
  return ComposeText(Msg);
}

}  // namespace

int FuzzStoredText(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string_view In(reinterpret_cast<const char*>(Data), Size);
  tMessage First;
  const std::string Composed = SplitAndCompose(In, First);
  (void)First.OrigAddrText();
  (void)First.DestAddrText();
  First.SyncFlags(false);
  tMessage Second;
  (void)SplitAndCompose(Composed, Second);
  tMessage Head;
  SplitHead(Head, In);
  return 0;
}

}  // namespace torv
