// Fuzz target: the text "fecfg build" reads, taken as the command takes it
// (built, then refused unless the image loads); the dump of a file so made
// builds that file again byte for byte.
#include <string>
#include <string_view>

#include "fecfg/config_text.h"
#include "fecfg/fastecho_config.h"
#include "fuzz/fuzz_input.h"

namespace torv {

int FuzzFastEchoConfigText(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  std::string Image, Error;
  if (BuildConfigImage(std::string_view(reinterpret_cast<const char*>(Data), Size), &Image, &Error)) {
    FuzzCheck(!Error.empty(), "a refused text says why");
    return 0;
  }
  tFastEchoConfig C;
  if (C.LoadImage(Image)) return 0;  // the command writes no file it could not load
  std::string Again, Why;
  FuzzCheck(!BuildConfigImage(DumpConfigText(C, true), &Again, &Why), "the dump of a built file builds");
  FuzzCheck(Again == Image, "the dump of a built file builds it byte for byte");
  tPasswordSource Over;
  Over.Config = &C;
  FuzzCheck(!BuildConfigImage(DumpConfigText(C, false), &Again, &Why, Over) && Again == Image,
            "the masked dump of a built file builds it byte for byte over that file");
  return 0;
}

}  // namespace torv
