// Fuzz target: fastecho.cfg loaded; a file that loads is stored back byte for
// byte, reloads, gives a text (fecfg dump) that builds it byte for byte, answers
// every getter and walk, and loads again after edits.
#include <string>
#include <string_view>

#include "fecfg/config_text.h"
#include "fecfg/fastecho_config.h"
#include "fuzz/fuzz_input.h"
#include "platform/env.h"
#include "util/strings.h"

namespace torv {

// Loads the input as a configuration and ends at once if Load refuses it. The read-only checks on
// model C come first, because they compare against the untouched input; the edits at the end
// change C, so nothing after them may compare with In.
int FuzzFastEchoConfig(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const std::string Path = PutFuzzFile("fastecho.cfg", In);
  tFastEchoConfig C;
  if (C.Load(CurrentEnv(), Path)) return 0;
  FuzzCheck(C.Image() == In, "the image of a loaded file is the file");
  FuzzCheck(!C.Store(CurrentEnv(), "stored.cfg"), "a loaded file can be stored");
  FuzzCheck(FuzzFileBytes("stored.cfg") == In, "a loaded file is stored byte for byte");
  tFastEchoConfig Reloaded;
  FuzzCheck(!Reloaded.Load(CurrentEnv(), "stored.cfg") && Reloaded.Image() == In, "a stored file loads again as it was");
  tPasswordSource Over;
  // The dump made with Shown false needs a source for the passwords it leaves out, and C supplies
  // them.
  Over.Config = &C;
  for (const bool Shown : {true, false}) {
    std::string Built, Why;
    FuzzCheck(!BuildConfigImage(DumpConfigText(C, Shown), &Built, &Why, Over) && Built == In,
              "the text of a file that loads builds it byte for byte");
  }

  const int Areas = C.AreaCount();
  for (int A = 0; A < Areas; ++A) {
    const tShortString Name = C.AreaName(A);
    // Names may repeat: if areas 0 and 2 share one, the lookup for A = 2 gives 0, so the check
    // accepts an index below A.
    const int Found = C.FindArea(Name);
    FuzzCheck(Found >= 0 && Found <= A && UpStr(C.AreaName(Found)) == UpStr(Name),
              "FindArea finds the lowest area of a name in any letter case");
    (void)C.AreaDesc(A);
    (void)C.AreaPath(A);
    (void)C.AreaType(A);
    (void)C.AreaStorage(A);
    (void)C.IsPassive(A);
    const char G = C.AreaGroup(A);
    (void)C.GroupPath(G);
    (void)C.GroupStorage(G);
  }
  FuzzCheck(C.AreaName(Areas).empty() && C.AreaGroup(-1) == kNoGroup, "getters out of range give nothing");
  for (int N = 0; N < C.NodeCount(); ++N) {
    // The index found need not be N, so nodes sharing an address pass.
    FuzzCheck(C.FindNode(C.NodeAddr(N)) >= 0, "FindNode finds every node's address");
    (void)C.NodeName(N);
    (void)C.AkaAddr(C.NodeAka(N));
    (void)C.NodeAfixPassword(N);
  }
  for (int I = 0; I < 12; ++I) (void)C.SysopName(I);
  (void)C.NetmailPath();
  (void)C.BusyFlagName();

  int Walked = 0;
  int A = 0;
  // A is the walk's cursor: true starts it, false continues. AreaEnd is tested before counting, so
  // an empty list counts zero.
  for (C.NextArea(A, true); !C.AreaEnd(); C.NextArea(A, false)) ++Walked;
  FuzzCheck(Walked == Areas, "NextArea hands out every area once");
  if (Areas > 0) {
    const tShortString First = C.AreaName(0);
    int Node = 0;
    int Links = 0;
    // The bound stops a walk that never ends: with 3 nodes the loop quits at 4 links and the check
    // below fails instead of hanging.
    for (C.NextLink(Node, First, true); !C.LinkEnd() && Links <= C.NodeCount(); C.NextLink(Node, First, false)) ++Links;
    FuzzCheck(Links <= C.NodeCount(), "NextLink hands out each node once at most");

    // The last area is edited before the removals, while Areas - 1 is still its index.
    C.SetAreaPath("new\\path", Areas - 1);
    C.SetAreaStorage(3, Areas - 1);
    C.RemoveArea(Areas / 2);
    // With 5 areas, indexes 2 and 0 go and 3 remain. With one area, the first call already takes
    // index 0, so this one meets an empty list, and Left is 0 rather than -1.
    C.RemoveArea(0);
    FuzzCheck(!C.Store(CurrentEnv(), "edited.cfg"), "an edited file can be stored");
    tFastEchoConfig E;
    FuzzCheck(!E.Load(CurrentEnv(), "edited.cfg"), "an edited file loads");
    const int Left = Areas >= 2 ? Areas - 2 : 0;
    FuzzCheck(E.AreaCount() == Left && E.Image() == C.Image(), "the edited file is the edited model");
  }
  return 0;
}

}  // namespace torv
