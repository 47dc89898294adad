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

namespace torv {

namespace {

const tCharSet& NameDelims() {
  static const tCharSet Set(" \t");
  return Set;
}

tShortString FirstWord(std::string_view Name) { return ExtractWord(1, Name, NameDelims()); }

tShortString LastWord(std::string_view Name) {
  return ExtractWord(WordCount(Name, NameDelims()), Name, NameDelims());
}

bool IsPathSeparator(char C) { return C == '/' || C == '\\'; }

// Whether an insert file name may be used, given which of its bytes came from
// data values (Marks, non-zero = data; bytes past its end are not data). Data
// may fill in a file name inside the folder the template chose, never leave
// it: no data byte is a path separator or a drive colon, and no component
// that holds data is "." or "..".
bool DataStaysInItsFolder(std::string_view Name, std::string_view Marks) {
  auto IsData = [&Marks](std::size_t I) { return I < Marks.size() && Marks[I] != '\0'; };
  std::size_t Start = 0;
  bool ComponentHasData = false;
  for (std::size_t I = 0; I <= Name.size(); ++I) {
    if (I == Name.size() || IsPathSeparator(Name[I])) {
      const std::string_view Component = Name.substr(Start, I - Start);
      if (ComponentHasData && (Component == "." || Component == "..")) return false;
      if (I < Name.size() && IsData(I)) return false;
      Start = I + 1;
      ComponentHasData = false;
      continue;
    }
    if (!IsData(I)) continue;
    if (Name[I] == ':') return false;
    ComponentHasData = true;
  }
  return true;
}

// A name without a leading separator or a drive: one taken from a folder.
bool IsRelativeName(std::string_view Name) {
  if (Name.empty() || IsPathSeparator(Name[0])) return false;
  return !(Name.size() >= 2 && Name[1] == ':');
}

// The whole file, at most kMaxInsertFileSize bytes; true on failure or when it
// is larger. Others may read it meanwhile, not write.
bool ReadInsertFile(tEnv& Env, std::string_view Name, std::string* Text) {
  return ReadWholeFile(Env, Name, kAccessRead + kDenyWrite, kMaxInsertFileSize, Text);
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
  Macros.AddFunction("@SetFromAddr", [this](tMacroTable&, tShortString& Arg) {
    if (Message == nullptr) return;
    Message->SetOrigAddr(Env, Arg);
    Arg.clear();
  });
  Macros.AddFunction("@SetToName", OnMessage([](tMessage& M, const tShortString& Arg) { M.SetToName(Arg); }));
  Macros.AddFunction("@SetToAddr", OnMessage([](tMessage& M, const tShortString& Arg) { M.SetDestAddr(Arg); }));
  Macros.AddFunction("@SetSubject",
                     OnMessage([](tMessage& M, const tShortString& Arg) { M.SetSubject(Arg); }));
  Macros.AddFunction("@InsertFile", [this](tMacroTable&, tShortString& Arg) { InsertFile(Arg); });
}

// The file's lines go to the output at once, ahead of the line that holds the
// call. A relative name not found as written is looked for in the template's
// folder. The template chooses the folder: data (an area tag, a name from a
// message) may complete a file name there but never point elsewhere, so that
// what links send can never choose a file to be mailed out.
tShortString tTemplate::InsertPath(const tShortString& Name) const {
  if (FileExists(Env, Name) || Folder.empty() || !IsRelativeName(Name.view())) return Name;
  const tShortString Beside = Folder + Name;
  return FileExists(Env, Beside) ? Beside : Name;
}

void tTemplate::InsertFile(tShortString& Arg) {
  if (Output == nullptr) return;
  const tShortString Name = Arg;
  Arg.clear();
  if (InsertedNames != nullptr) InsertedNames->push_back(Name);
  std::string Text;
  if (!DataStaysInItsFolder(Name, Macros.ArgumentMarks()) || Output->size() >= kMaxInsertOutput) {
    Output->append("[" + std::string(Name.view()) + "] is not inserted!\r\n");
    return;
  }
  if (InsertDepth >= kMaxInsertDepth) {
    Output->append("[" + std::string(Name.view()) + "] is nested too deep!\r\n");
    return;
  }
  const tShortString Path = InsertPath(Name);
  if (!FileExists(Env, Path)) {
    Output->append("[" + std::string(Name.view()) + "] is not found!\r\n");
    return;
  }
  if (ReadInsertFile(Env, Path, &Text)) {
    Output->append("[" + std::string(Name.view()) + "] is not inserted!\r\n");
    return;
  }
  ++InsertDepth;
  tStream Reader;
  Reader.InitMemory(Env, Text);
  std::string Line;
  while (!StopRequested(Env)) {  // Process sees the request after this line
    const bool Ended = ReadTextLine(Reader, Line);
    if (Ended && Line.empty()) break;
    Macros.Expand(Line);
    Output->append(Line);
    if (Ended) break;
    Output->append("\r\n");
  }
  --InsertDepth;
}

}  // namespace torv
