// Fuzz target: writing into a damaged JAM or Squish base (the first byte of
// the input chooses; the rest is cut into the base's files and a message
// text): a new message, a replaced one, a deletion, reply links and a read
// counter; then every message read again, also by a fresh open.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/base_walk.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/jam_base.h"
#include "msgbase/squish_base.h"
#include "platform/env.h"

namespace torv {

namespace {

constexpr std::string_view kJamNames[] = {"base.jhr", "base.jdt", "base.jdx", "base.jlr"};
constexpr std::string_view kSquishNames[] = {"base.sqd", "base.sqi", "base.sql"};

void WriteSteps(tMsgBase& Base, std::string_view Text) {
  const std::int32_t Before = Base.Count;
  tMessage Msg;
  FillFuzzMessage(Msg, Text, "");
  if (!Base.Write(Msg, Base.Count + 1)) {
    FuzzCheck(Base.Count >= Before + 1, "a new message is counted");
    tMessage Back;
    FuzzCheck(!Base.Read(Back, Base.Count), "a new message reads back");
    FuzzCheck(Back.ToName == "AreaFix", "a new message reads back as written");
  }
  FillFuzzMessage(Msg, "replaced\r", "");
  (void)Base.Write(Msg, 1);
  Base.LinkReply(1, Base.Count);
  Base.LinkReply(2, 3);
  Base.SetReplyNext(3, 2);
  Base.IncTimesRead(1);
  (void)Base.Delete(2);
  (void)Base.Delete(Base.Count);
  (void)WalkBase(Base);
}

}  // namespace

int FuzzBaseWrite(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  if (Size == 0) return 0;
  const bool Jam = (Data[0] & 1) == 0;
  const std::span<const std::string_view> Names =
      Jam ? std::span<const std::string_view>(kJamNames) : std::span<const std::string_view>(kSquishNames);
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data) + 1, Size - 1), Names.size() + 1);
  for (std::size_t I = 0; I < Names.size(); ++I) PutFuzzFile(Names[I], Parts[I]);
  const std::string Path = "base";
  std::unique_ptr<tMsgBase> Base;
  if (Jam) {
    auto J = std::make_unique<tJamBase>(CurrentEnv());
    J->LockWaitMs = 0;
    Base = std::move(J);
  } else {
    auto S = std::make_unique<tSquishBase>(CurrentEnv());
    S->LockWaitMs = 0;
    Base = std::move(S);
  }
  if (Base->Open(Path, kAccessReadWrite + kDenyNone) || Base->Closed != kBaseOpen) return 0;
  WriteSteps(*Base, Parts.back());
  Base.reset();
  std::unique_ptr<tMsgBase> Again = OpenBase(CurrentEnv(), (Jam ? "J" : "S") + Path, kAccessRead + kDenyNone);
  if (Again) (void)WalkBase(*Again);
  return 0;
}

}  // namespace torv
