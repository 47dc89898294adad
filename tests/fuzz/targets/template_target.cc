// Fuzz target: a notice template applied to an outgoing message as the
// notification jobs do, and processed alone, with an area list, an @Random
// file with its index and an @InsertFile file, all cut from one input and put
// in the working directory.
#include <string>
#include <string_view>
#include <vector>

#include "app/notice_steps.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/message.h"
#include "platform/env.h"
#include "template/template.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::size_t kMaxAreas = 64;

// One area per line of Text ("tag description"), or a default list whose
// values look like calls (area tags are data and must stay text).
std::vector<tAreaEntry> AreasOf(std::string_view Text) {
  std::vector<tAreaEntry> Areas;
  const tCharSet Blank(" ");
  while (!Text.empty() && Areas.size() < kMaxAreas) {
    const std::size_t Eol = Text.find('\n');
    const std::string_view Line = Text.substr(0, Eol);
    Text.remove_prefix(Eol == std::string_view::npos ? Text.size() : Eol + 1);
    const std::size_t Space = Line.find(' ');
    const std::string_view Tag = Line.substr(0, Space);
    const std::string_view Desc = Space == std::string_view::npos ? std::string_view() : Line.substr(Space + 1);
    Areas.push_back({Tag, Desc, static_cast<std::int32_t>(Areas.size() * 86400 + 983783220)});
  }
  if (Areas.empty()) {
    Areas = {{"RU.TEST", "Test area", 983783220}, {"@InsertFile{insert.txt}", "@Random{random.txt}", 0}};
  }
  return Areas;
}

}  // namespace

int FuzzTemplate(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::vector<std::string_view> Parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(Data), Size), 5);
  PutFuzzFile("random.txt", Parts[1]);
  if (!Parts[2].empty()) PutFuzzFile("random.sdx", Parts[2]);
  PutFuzzFile("insert.txt", Parts[3]);
  const std::vector<tAreaEntry> Areas = AreasOf(Parts[4]);

  tTemplate T(CurrentEnv());
  DefineProductMacros(T);
  tMessage Msg;
  Msg.SetOrigAddr(CurrentEnv(), "2:5020/1");
  Msg.SetDestAddr("2:5020/20.3");
  Msg.SetFromName("Ivan Petrov");
  Msg.SetToName("@Random{random.txt} Smith");
  Msg.SetSubject("info");
  tStream Stream;
  Stream.InitMemory(CurrentEnv(), Parts[0]);
  FuzzCheck(!T.Apply(Areas, &Stream, &Msg), "a template in memory applies");
  FuzzCheck(!Msg.GetSubject().empty() || Parts[0].find('{') != std::string_view::npos,
            "only a directive changes the subject");

  tTemplate Alone(CurrentEnv());
  std::string Body(Parts[0]);
  Alone.Process(Areas, &Body);
  FuzzCheck(!Alone.Stopped(), "nothing stops a template that is not asked to stop");
  return 0;
}

}  // namespace torv
