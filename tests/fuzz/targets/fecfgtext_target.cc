// Fuzz target: the text "fecfg build" reads. A text that builds makes a
// fastecho.cfg that loads, and the dump of what loaded builds that file again
// byte for byte.
#include <string>
#include <string_view>

#include "fecfg/config_text.h"
#include "fecfg/fastecho_config.h"
#include "fuzz/fuzz_input.h"

int FuzzFastEchoConfigText(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  std::string Image, Error;
  if (BuildConfigImage(std::string_view(reinterpret_cast<const char*>(Data), Size), &Image, &Error)) {
    FuzzCheck(!Error.empty(), "a refused text says why");
    return 0;
  }
  PutFuzzFile("fastecho.cfg", Image);
  tFastEchoConfig C;
  FuzzCheck(!C.Load("fastecho.cfg"), "a built file loads");
  std::string Again, Why;
  FuzzCheck(!BuildConfigImage(DumpConfigText(C, true), &Again, &Why), "the dump of a built file builds");
  FuzzCheck(Again == Image, "the dump of a built file builds it byte for byte");
  (void)DumpConfigText(C, false);
  return 0;
}
