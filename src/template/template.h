// tTemplate: turns a template text into a message text. Comments are cut at ';',
// and the lines between @BeginArea and @EndArea are repeated once per area.
// Apply builds an outgoing message from a template file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "template/macro_table.h"
#include "util/short_string.h"

namespace torv {

class tMessage;
class tStream;

// One area a notice reports: its tag, its description and when it was killed
// (seconds since 1970-01-01 00:00 of the local clock).
struct tAreaEntry {
  tShortString Name;
  tShortString Desc;
  std::int32_t Time = 0;
};

class tTemplate {
 public:
  tTemplate() = default;
  ~tTemplate() = default;
  tTemplate(const tTemplate&) = delete;
  tTemplate& operator=(const tTemplate&) = delete;

  // Passes through to the macro table (see tMacroTable::Define).
  void Define(std::string_view Name, std::string_view Value, bool Exact, tMacroValueKind Kind = mvkText) {
    Macros.Define(Name, Value, Exact, Kind);
  }

  // Expands the template text in *Body line by line and replaces it with the
  // result (every line ended by CR LF). Nothing happens when Body is null or
  // empty or Areas is empty. The per-area macros (@AreaName and @AreaDesc as
  // data, @aSec ... @aTimeStr) are defined for each entry while its block runs,
  // and @AreaCount counts the block iterations so far. A stop request
  // (platform/signals.h) ends it between two lines: Stopped() is then true and
  // Body holds the lines made so far.
  void Process(std::span<const tAreaEntry> Areas, std::string* Body);

  // Builds Message from the template file TemplateStream: copies the file into
  // Message->Body, defines the message macros from the header the caller has
  // filled, registers the header directives and @InsertFile, dates the message
  // now (even seconds) and runs Process on the body. Nothing happens when
  // either is null or the file is empty. True on failure: the file could not be
  // read or is not a regular file, or a stop request ended Process (Stopped());
  // Message->Body is then empty.
  [[nodiscard]] bool Apply(std::span<const tAreaEntry> Areas, tStream* TemplateStream, tMessage* Message);
  // The last Process (or Apply) was ended by a stop request.
  bool Stopped() const { return StoppedFlag; }

  tMacroTable& MacroTable() { return Macros; }
  // The folder of the template file (with its separator, as
  // AddBackSlash(JustPathName(path)) gives it): a relative @InsertFile name
  // that is not found as written is looked for there, so that a template and
  // the files it inserts can be kept, copied and installed together.
  void SetFolder(std::string_view Dir) { Folder = Dir; }

 private:
  void DefineAreaMacros(const tAreaEntry& Area);
  void UndefineAreaMacros();
  void WriteLine(std::string& Line);
  // In header_directives.cc.
  void RegisterDirectives();
  void InsertFile(tShortString& Arg);

  tMacroTable Macros;
  // While Process runs: the output built so far, to which functions may write
  // lines of their own (they then come before the line whose call made them).
  // Null otherwise.
  std::string* Output = nullptr;
  // While Apply runs: the message being built, on which the header directives
  // act. Null otherwise.
  tMessage* Message = nullptr;
  tShortString Folder;  // see SetFolder; empty: names are taken as written only
  int InsertDepth = 0;  // files being inserted, one inside the other
  bool StoppedFlag = false;
};

}  // namespace torv
