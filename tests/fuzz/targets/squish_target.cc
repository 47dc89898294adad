// Fuzz target: a Squish base (.sqd, .sqi, .sql cut from one input) opened as
// a scanned base is and read every way; reading changes none of the files.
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

constexpr std::string_view kNames[] = {"base.sqd", "base.sqi", "base.sql"};

}  // namespace

int FuzzSquishBase(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), std::size(kNames));
  for (std::size_t I = 0; I < Parts.size(); ++I) PutFuzzFile(kNames[I], Parts[I]);
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), "Sbase", kAccessReadWrite + kDenyNone);
    if (Base) (void)WalkBase(*Base);
  }
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    FuzzCheck(FuzzFileBytes(kNames[I]) == Parts[I], "reading changes no file");
  }
  return 0;
}

}  // namespace torv
