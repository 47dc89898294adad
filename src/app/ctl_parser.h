// tCtlParser: reads torv.ctl, a text of keyword lines with ';' comments, text
// macros and @Define lines, into a table of keywords and their values, and
// remembers the numbers of the lines it did not understand.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "template/macro_table.h"
#include "util/short_string.h"

namespace torv {

// Positions of the keywords in the parser's table, in table order.
enum tCtlKeyword : int {
  ckFastEchoConfig,
  ckFromName,
  ckFromAddr,
  ckToName,
  ckToAddr,
  ckSubject,
  ckMatchStr,
  ckStopScanAfter,
  ckRemoveBase,
  ckLogName,
  ckLog,
  ckScanArea,
  ckKillScannedMsg,
  ckEchoMailOnly,
  ckIncludeGroups,
  ckExcludeGroups,
  ckExcludeArea,
  ckRenameAreas,
  ckWriteLongNames,
  ckCreateFlag,
  ckTorvDataBase,
  ckDenyCreateTime,
  ckNotifyTemplate,
  ckNotifyAreaTemplate,
  ckNotifyArea,
  ckDriveMap,
  ckKeywordCount
};

// The keyword names, indexed by tCtlKeyword.
extern const char* const kCtlKeywordNames[ckKeywordCount];

class tCtlParser {
 public:
  // The keyword table starts empty (AddStandardKeywords fills it with the
  // tool's keywords); the macro table holds the built-in text macros, and
  // function calls are not expanded.
  tCtlParser();
  void AddKeyword(std::string_view Keyword);
  void AddStandardKeywords();

  // Reads the file; true on failure (no such file, a file that cannot be read,
  // or an empty keyword table). Lines are cut to 255 characters.
  [[nodiscard]] bool ReadFile(std::string_view Path);
  // The line rules for one line, numbered LineNo.
  void ParseLine(std::string_view Line, std::int32_t LineNo);

  int KeywordCount() const { return static_cast<int>(Keywords.size()); }
  // 0 for a keyword that does not exist.
  int ValueCount(int Keyword) const;
  // Empty when Keyword or I is out of range.
  tShortString Value(int Keyword, int I) const;
  // The first value of a keyword, empty when it has none.
  tShortString First(int Keyword) const { return Value(Keyword, 0); }
  int BadLineCount() const { return static_cast<int>(BadLines.size()); }
  std::int32_t BadLine(int I) const;

 private:
  struct tEntry {
    tShortString Keyword;
    tShortString UpKeyword;
    std::vector<tShortString> Values;
  };
  std::vector<tEntry> Keywords;
  std::vector<std::int32_t> BadLines;
  tMacroTable Macros;
};

}  // namespace torv
