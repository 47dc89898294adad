// tTemplate: turns a template text into a message text. Comments are cut at ';',
// and the lines between @BeginArea and @EndArea are repeated once per area.
// Apply builds an outgoing message from a template file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template/macro_table.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

class tMessage;
class tStream;

// One area a notice reports: its tag, its description and when it was killed
// (seconds since 1970-01-01 00:00 of the local clock).
struct tAreaEntry {
  tShortString Name;
  tShortString Desc;
  std::int32_t Time = 0;
};

// One message's expanded text is at most this long (1 MiB, far above what
// FidoNet mailers carry): Process stops as soon as its output passes it.
inline constexpr std::size_t kMaxMessageText = std::size_t{1} << 20;

class tTemplate {
 public:
  // Env: what the template reads its files and the clock through.
  explicit tTemplate(tEnv& Env) : Env(Env), Macros(Env) {}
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
  // Body holds the lines made so far. So does an output longer than
  // OutputLimit: Overflowed() is then true, and AreasFitted() tells for how
  // many areas the first block ran within the limit.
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
  // The last Process (or Apply) was ended because its output passed
  // OutputLimit; Apply then leaves the body empty.
  bool Overflowed() const { return OverflowFlag; }
  // The areas whose iteration of the first area block ended within the limit
  // (all of them when the output passed the limit after that block, none when
  // it did before it or the template has no block).
  std::size_t AreasFitted() const { return Fitted; }
  // Whether the last Process passed the limit inside an area block.
  bool OverflowedInBlock() const { return OverflowInBlock; }
  std::size_t OutputLimit = kMaxMessageText;
  // When set, every file name @InsertFile is called with is appended to it,
  // in call order (so that a check can name the files a template inserts).
  std::vector<tShortString>* InsertedNames = nullptr;

  tMacroTable& MacroTable() { return Macros; }
  // The folder of the template file (with its separator, as
  // AddBackSlash(JustPathName(path)) gives it): a relative @InsertFile name
  // that is not found as written is looked for there, so that a template and
  // the files it inserts can be kept, copied and installed together.
  void SetFolder(std::string_view Dir) { Folder = Dir; }
  // The file @InsertFile takes for Name: as written (from the folder torv runs
  // in), else beside the template; Name itself when neither exists.
  tShortString InsertPath(const tShortString& Name) const;

 private:
  void DefineAreaMacros(const tAreaEntry& Area);
  void UndefineAreaMacros();
  void WriteLine(std::string& Line);
  // In header_directives.cc.
  void RegisterDirectives();
  void InsertFile(tShortString& Arg);

  tEnv& Env;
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
  bool OverflowFlag = false;
  bool OverflowInBlock = false;
  std::size_t Fitted = 0;
  // Takes a stop request and an output past the limit; true when either ends
  // Process.
  bool Halted();
};

}  // namespace torv
