// Fuzz target: a packet opened as a scan base is and read every way (which
// changes nothing), its header's addresses and password read and set; then a
// message with an AREA line written into it and the first message deleted,
// and the packet read again.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/base_walk.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"

namespace torv {

int FuzzPktBase(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), 2);
  PutFuzzFile("in.pkt", Parts[0]);
  const std::string Spec = "Pin.pkt";
  std::int32_t Before = 0;
  bool Written = false;
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
    if (!Base) return 0;
    (void)WalkBase(*Base);
    (void)Base->BaseOrigAddr();
    (void)Base->BaseDestAddr();
    (void)Base->BasePassword();
    FuzzCheck(FuzzFileBytes("in.pkt") == Parts[0], "reading changes no file");

    Base->SetBaseOrigAddr("2:5020/1.3");
    Base->SetBaseDestAddr("1:2/3");
    Base->SetBasePassword("SECRETPW");
    FuzzCheck(Base->BaseOrigAddr() == "2:5020/1.3" && Base->BaseDestAddr() == "1:2/3" &&
                  Base->BasePassword() == "SECRETPW",
              "the header fields give back what was set");
    Before = Base->Count;
    tMessage Msg;
    FillFuzzMessage(Msg, Parts[1], "RU.FUZZ");
    Written = !Base->Write(Msg, Base->Count + 1);
    FuzzCheck(!Written || Base->Count == Before + 1, "a written message is counted");
    if (Written && Base->Count >= 2) (void)Base->Delete(1);
  }
  std::unique_ptr<tMsgBase> Again = OpenBase(CurrentEnv(), Spec, kAccessRead + kDenyNone);
  FuzzCheck(Again != nullptr, "the packet opens again");
  if (Written) {
    tMessage Msg;
    FuzzCheck(!Again->Read(Msg, Again->Count), "the written message reads back");
    FuzzCheck(Msg.AreaTag == "RU.FUZZ", "the written message has its area tag");
  }
  (void)WalkBase(*Again);
  return 0;
}

}  // namespace torv
