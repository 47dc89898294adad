// The header directives, @InsertFile and the message macros of notification
// templates, registered and defined by tTemplate::Apply.
#include "template/header_directives.h"

#include <string>

#include "msgbase/message.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "template/line_reader.h"
#include "template/macro_table.h"
#include "template/template.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

const tCharSet& NameDelims() {
  static const tCharSet Set(" \t");
  return Set;
}

tShortString FirstWord(std::string_view Name) { return ExtractWord(1, Name, NameDelims()); }

tShortString LastWord(std::string_view Name) {
  return ExtractWord(WordCount(Name, NameDelims()), Name, NameDelims());
}

bool HoldsData(std::string_view Marks) { return Marks.find_first_not_of('\0') != std::string_view::npos; }

// The whole file, at most kMaxInsertFileSize bytes; true on failure or when it
// is larger. Others may read it meanwhile, not write.
bool ReadInsertFile(std::string_view Name, std::string* Text) {
  return ReadWholeFile(Name, kAccessRead + kDenyWrite, kMaxInsertFileSize, Text);
}

}  // namespace

int AttributeWordIndex(std::string_view Word) {
  if (Word.empty()) return -1;
  const tShortString Up = UpStr(Word);
  for (std::size_t I = 0; I < afCount; ++I) {
    std::string_view W = FlagWordOf(I);
    if (W.empty()) continue;
    W.remove_suffix(1);  // the trailing space of the FLAGS word
    if (UpStr(W) == Up) return static_cast<int>(I);
  }
  return -1;
}

void DefineMessageMacros(tMacroTable& Table, const tMessage& Msg) {
  Table.Define(std::string_view("\x01", 1), "@", true);
  Table.Define("@:)", std::string_view("\x01", 1), true);
  Table.Define("\x8D", "H", true);
  const tShortString To = Msg.GetToName();
  const tShortString From = Msg.GetFromName();
  Table.Define("@daddr", Msg.DestAddrText(), false, mvkData);
  Table.Define("@dfname", FirstWord(To), false, mvkData);
  Table.Define("@dlname", LastWord(To), false, mvkData);
  Table.Define("@dname", To, false, mvkData);
  Table.Define("@oaddr", Msg.OrigAddrText(), false, mvkData);
  Table.Define("@ofname", FirstWord(From), false, mvkData);
  Table.Define("@olname", LastWord(From), false, mvkData);
  Table.Define("@oname", From, false, mvkData);
}

void tTemplate::RegisterDirectives() {
  // A directive without a message to act on leaves its argument in the text.
  auto OnMessage = [this](void (*Act)(tMessage&, const tShortString&)) {
    return [this, Act](tMacroTable&, tShortString& Arg) {
      if (Message == nullptr) return;
      Act(*Message, Arg);
      Arg.clear();
    };
  };
  Macros.AddFunction("@SetAttributes", OnMessage([](tMessage& M, const tShortString& Arg) {
                       const tCharSet Bar("|");
                       const int N = WordCount(Arg, Bar);
                       for (int I = 1; I <= N; ++I) {
                         const int Flag = AttributeWordIndex(ExtractWord(I, Arg, Bar));
                         if (Flag >= 0) M.AttrFlags[static_cast<std::size_t>(Flag)] = true;
                       }
                     }));
  Macros.AddFunction("@SetFromName",
                     OnMessage([](tMessage& M, const tShortString& Arg) { M.SetFromName(Arg); }));
  Macros.AddFunction("@SetFromAddr",
                     OnMessage([](tMessage& M, const tShortString& Arg) { M.SetOrigAddr(Arg); }));
  Macros.AddFunction("@SetToName", OnMessage([](tMessage& M, const tShortString& Arg) { M.SetToName(Arg); }));
  Macros.AddFunction("@SetToAddr", OnMessage([](tMessage& M, const tShortString& Arg) { M.SetDestAddr(Arg); }));
  Macros.AddFunction("@SetSubject",
                     OnMessage([](tMessage& M, const tShortString& Arg) { M.SetSubject(Arg); }));
  Macros.AddFunction("@InsertFile", [this](tMacroTable&, tShortString& Arg) { InsertFile(Arg); });
}

// The file's lines go to the output at once, ahead of the line that holds the
// call. The template itself must name the file: a name that holds data (an
// area tag, a name from a message) is refused, so that what links send can
// never choose a file to be mailed out.
void tTemplate::InsertFile(tShortString& Arg) {
  if (Output == nullptr) return;
  const tShortString Name = Arg;
  Arg.clear();
  std::string Text;
  if (HoldsData(Macros.ArgumentMarks()) || InsertDepth >= kMaxInsertDepth || Output->size() >= kMaxInsertOutput) {
    Output->append("[" + std::string(Name.view()) + "] is not inserted!\r\n");
    return;
  }
  if (!FileExists(Name)) {
    Output->append("[" + std::string(Name.view()) + "] is not found!\r\n");
    return;
  }
  if (ReadInsertFile(Name, &Text)) {
    Output->append("[" + std::string(Name.view()) + "] is not inserted!\r\n");
    return;
  }
  ++InsertDepth;
  tStream Reader;
  Reader.InitMemory(Text);
  std::string Line;
  while (!StopRequested()) {  // Process sees the request after this line
    const bool Ended = ReadTextLine(Reader, Line);
    if (Ended && Line.empty()) break;
    Macros.Expand(Line);
    Output->append(Line);
    if (Ended) break;
    Output->append("\r\n");
  }
  --InsertDepth;
}
