// Fuzz target: a *.msg directory made of several message files cut from one
// input, opened as the netmail base is and read every way; reading changes
// none of the files.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/base_walk.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"

namespace torv {

namespace {

// The names the parts of an input become, a gap in the numbers included.
constexpr std::string_view kNames[] = {"1.msg", "2.msg", "3.msg", "7.msg", "lastread.klt"};

}  // namespace

int FuzzMsgDirBase(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), std::size(kNames));
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (!Parts[I].empty()) PutFuzzFile("base/" + std::string(kNames[I]), Parts[I]);
  }
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), "Fbase", kAccessReadWrite + kDenyNone);
    FuzzCheck(Base != nullptr, "a directory of messages opens");
    (void)WalkBase(*Base);
  }
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (!Parts[I].empty()) {
      FuzzCheck(FuzzFileBytes("base/" + std::string(kNames[I])) == Parts[I], "reading changes no file");
    }
  }
  return 0;
}

}  // namespace torv
