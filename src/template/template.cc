// Template processing: comment cutting, area blocks repeated per area with the
// per-area macros, @AreaCount, and the expanded lines joined with CR LF; and
// applying a template file to an outgoing message.
#include "template/template.h"

#include "msgbase/message.h"
#include "platform/signals.h"
#include "template/header_directives.h"
#include "template/line_reader.h"
#include "util/dates.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

// A template file larger than this is refused as unreadable.
constexpr std::int64_t kMaxTemplateFile = 16 << 20;

// Whether Line contains Key ('@' and upper-case ASCII letters) in any letter case.
bool ContainsKeyword(std::string_view Line, std::string_view Key) {
  for (std::size_t I = Line.find('@'); I != std::string_view::npos && Line.size() - I >= Key.size();
       I = Line.find('@', I + 1)) {
    std::size_t J = 1;
    while (J < Key.size() && UpCaseChar(static_cast<unsigned char>(Line[I + J])) == static_cast<unsigned char>(Key[J])) ++J;
    if (J == Key.size()) return true;
  }
  return false;
}

// Reads the next template line with its comment cut off. Returns true when the
// read ran into the end of the text; *Dropped is set for a line that begins
// with ';', which produces nothing at all.
bool ReadTemplateLine(tStream& Reader, std::string& Line, bool* Dropped) {
  const bool Ended = ReadTextLine(Reader, Line);
  *Dropped = !Line.empty() && Line[0] == ';';
  const std::size_t Semi = Line.find(';');
  if (Semi != std::string::npos) Line.resize(Semi);
  return Ended;
}

constexpr std::string_view kAreaMacros[] = {"@AreaName", "@AreaDesc", "@aSec",      "@aMin",
                                            "@aHour",    "@aDay",     "@aMonth",    "@aYear",
                                            "@aTextMonth", "@aDateStr", "@aTimeStr"};

}  // namespace

void tTemplate::DefineAreaMacros(const tAreaEntry& Area) {
  const tDateTime T = UnixToDateTime(Area.Time);
  const tShortString Values[] = {Area.Name,          Area.Desc,        IntToStr(T.Sec),    IntToStr(T.Min),
                                 IntToStr(T.Hour),   IntToStr(T.Day),  IntToStr(T.Month),  IntToStr(T.Year),
                                 MonthName(T.Month), DateStr(T),       TimeStr(T)};
  for (std::size_t I = 0; I < std::size(kAreaMacros); ++I) {
    // Area tags and descriptions come from uplinks and the tosser: data.
    Macros.Define(kAreaMacros[I], Values[I], false, I < 2 ? mvkData : mvkText);
  }
}

void tTemplate::UndefineAreaMacros() {
  for (std::string_view Name : kAreaMacros) Macros.Undefine(Name);
}

void tTemplate::WriteLine(std::string& Line) {
  Macros.Expand(Line);
  Output->append(Line);
  Output->append("\r\n");
}

bool tTemplate::Halted() {
  if (!StoppedFlag) StoppedFlag = StopRequested(Env);
  if (!OverflowFlag && Output != nullptr && Output->size() > OutputLimit) OverflowFlag = true;
  return StoppedFlag || OverflowFlag;
}

void tTemplate::Process(std::span<const tAreaEntry> Areas, std::string* Body) {
  StoppedFlag = false;
  OverflowFlag = false;
  OverflowInBlock = false;
  Fitted = 0;
  if (Body == nullptr || Body->empty() || Areas.empty()) return;
  tStream Reader;
  Reader.InitMemory(Env, *Body);
  std::string Out;
  std::string* const SavedOutput = Output;
  Output = &Out;

  std::string Line;
  std::int64_t AreaCounter = 0;
  bool Dropped = false;
  bool FirstBlock = true;
  // The lines, and the areas each block repeats for, are as many as the
  // input makes them: a stop request, and the length of the output, are
  // looked at before every line.
  while (!Halted()) {
    const bool Ended = ReadTemplateLine(Reader, Line, &Dropped);
    if (Dropped) {
      if (Ended) break;
      continue;
    }
    if (ContainsKeyword(Line, "@BEGINAREA")) {
      const std::uint64_t BlockStart = Reader.Tell();
      for (const tAreaEntry& Area : Areas) {
        DefineAreaMacros(Area);
        ++AreaCounter;
        Reader.ResetStatus();  // the end of the text may have been reached
        (void)Reader.Seek(BlockStart);  // a memory stream with a clear status always seeks
        while (!Halted()) {
          const bool BlockEnded = ReadTemplateLine(Reader, Line, &Dropped);
          if (!Dropped) {
            if (ContainsKeyword(Line, "@ENDAREA")) {
              UndefineAreaMacros();
              break;
            }
            WriteLine(Line);
          }
          if (BlockEnded) break;
        }
        if (Halted()) {
          OverflowInBlock = OverflowFlag;
          break;
        }
        if (FirstBlock) ++Fitted;
      }
      FirstBlock = false;
      if (Halted()) break;
    } else {
      WriteLine(Line);
    }
    Macros.Define("@AreaCount", IntToStr(AreaCounter), false);
    if (Ended) break;
  }

  // A request that came during the last line's expansion (an @Random cut
  // short) counts as well: that line is not what the template says.
  if (StopRequested(Env)) StoppedFlag = true;
  (void)Halted();  // the last line may have passed the limit
  Output = SavedOutput;
  Body->swap(Out);
}

bool tTemplate::Apply(std::span<const tAreaEntry> Areas, tStream* TemplateStream, tMessage* Msg) {
  StoppedFlag = false;
  OverflowFlag = false;
  OverflowInBlock = false;
  Fitted = 0;
  if (TemplateStream == nullptr || Msg == nullptr) return false;
  TemplateStream->ResetStatus();
  const std::int64_t Size = TemplateStream->Size();
  // A device has no size to go by, and its reads may never end.
  if (Size < 0 || Size > kMaxTemplateFile || !TemplateStream->IsPlain()) {
    Msg->Body.Clear();
    return true;
  }
  if (Size == 0) return false;
  std::string Text(static_cast<std::size_t>(Size), '\0');
  if (TemplateStream->Seek(0) || TemplateStream->Read(Text.data(), Text.size())) {
    TemplateStream->ResetStatus();
    Msg->Body.Clear();
    return true;
  }
  Msg->Body.Assign(Text);

  tMessage* const SavedMessage = Message;
  Message = Msg;
  DefineMessageMacros(Macros, *Msg);
  RegisterDirectives();
  // Message bases keep the time of day in two-second steps.
  tDateTime Now;
  GetNow(Env, Now);
  Now.Sec -= Now.Sec % 2;
  Msg->SetDate(Now);
  Process(Areas, &Msg->Body.Bytes());
  Msg->Body.Seek(0);
  Message = SavedMessage;
  if (StoppedFlag) {
    Msg->Body.Clear();  // a notice cut short is never sent
    return true;
  }
  if (OverflowFlag) Msg->Body.Clear();  // nor one too long: the caller sends fewer areas
  return false;
}

}  // namespace torv
