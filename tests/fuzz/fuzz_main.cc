// The libFuzzer entry of one target executable: TORV_FUZZ_TARGET names the
// target (fuzz_input.h) the executable is built for.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"

using namespace torv;

namespace {

const tFuzzTarget& Target() {
  static const tFuzzTarget* T = [] {
    const tFuzzTarget* Found = FindFuzzTarget(TORV_FUZZ_TARGET);
    if (Found == nullptr) {
      std::fprintf(stderr, "no fuzz target %s\n", TORV_FUZZ_TARGET);
      std::abort();
    }
    return Found;
  }();
  return *T;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  return Target().Run(Data, Size);
}
