// Fuzz target: a fidoconfig main file and the file it may include as
// "areas", loaded as the area model; every area the model lets the jobs edit
// is edited, and the staged files load again with those edits in them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "areas/fidoconfig_areas.h"
#include "fuzz/fuzz_input.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

int FuzzFidoConfig(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), 2);
  const std::string Main = PutFuzzFile("config", Parts[0]);
  PutFuzzFile("areas", Parts[1]);
  std::unique_ptr<tAreaConfig> C = NewFidoConfigAreas();
  if (C->Load(CurrentEnv(), Main)) {
    FuzzCheck(!C->ErrorText().empty(), "a refused configuration says why");
    return 0;
  }
  const std::size_t Before = C->AreaCount();
  std::size_t Removed = 0, Number = 0;
  std::vector<std::string> Based;  // tags given a new base, each once in the configuration
  for (tAreaHandle A : C->Areas()) {
    if (!C->EditRefusal(A).empty()) continue;
    switch (Number++ % 4) {
      case 0:
        C->RemoveArea(A);
        ++Removed;
        break;
      case 1: {
        const tShortString Tag = C->AreaTag(A);
        C->ChangeBase(A, *KindOfType('J'), "/fuzz/new" + IntToStr(static_cast<std::int64_t>(Number)).str());
        std::size_t Same = 0;
        for (tAreaHandle B : C->Areas()) Same += UpStr(C->AreaTag(B)) == UpStr(Tag) ? 1 : 0;
        if (Same == 1 && C->AreaKind(A) != nullptr) Based.push_back(Tag.str());
        break;
      }
      case 2:
        C->SetPassThrough(A);
        break;
      default:
        if (!C->Links(A).empty()) C->RemoveLink(A, C->Links(A).front());
        break;
    }
  }
  for (const tStagedFile& F : C->Stage(Main)) PutFuzzFile(F.Path.str() == Main ? "config" : "areas", F.Bytes);
  std::unique_ptr<tAreaConfig> Again = NewFidoConfigAreas();
  FuzzCheck(!Again->Load(CurrentEnv(), Main), "the edited files load again");
  FuzzCheck(Again->AreaCount() == Before - Removed, "the edited files hold every area but the removed ones");
  for (const std::string& Tag : Based) {
    const tAreaHandle A = Again->FindArea(Tag);
    FuzzCheck(A != kNoArea && Again->AreaKind(A) == KindOfType('J'), "a new base is in the edited file");
  }
  return 0;
}

}  // namespace torv
