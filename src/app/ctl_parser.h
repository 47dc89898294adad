// tCtlParser: reads torv.ctl, a text of keyword lines with ';' comments, text
// macros and @Define lines, into a table of keywords and their values, and
// remembers the lines it did not understand; every value keeps the number and
// the text of the line it came from, so that a wrong value can be named.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "template/macro_table.h"
#include "util/short_string.h"

namespace torv {

// A line of the file as written (cut to 255) and its number, from 1.
struct tCtlLine {
  std::int32_t No = 0;
  tShortString Text;
};

class tCtlParser {
 public:
  // The keyword table starts empty (AddStandardKeywords fills it with those of
  // kKeywords, in their order); the macro table holds the built-in text
  // macros, and function calls are not expanded. Env is the platform the
  // file is read on.
  explicit tCtlParser(tEnv& Env);
  void AddKeyword(std::string_view Keyword);
  void AddStandardKeywords();

  // Reads the file; true on failure (no such file, a file that cannot be read,
  // or an empty keyword table). Lines are cut to 255 characters.
  [[nodiscard]] bool ReadFile(std::string_view Path);
  // The line rules for one line, numbered LineNo. A UTF-8 byte-order mark in
  // front of line 1 is skipped by ReadFile.
  void ParseLine(std::string_view Line, std::int32_t LineNo);

  int KeywordCount() const { return static_cast<int>(Keywords.size()); }
  // 0 for a keyword that does not exist.
  int ValueCount(int Keyword) const;
  // Empty when Keyword or I is out of range.
  tShortString Value(int Keyword, int I) const;
  // The first value of a keyword, empty when it has none.
  tShortString First(int Keyword) const { return Value(Keyword, 0); }
  // The line value I of Keyword came from (number 0 when out of range).
  tCtlLine ValueLine(int Keyword, int I) const;
  int BadLineCount() const { return static_cast<int>(BadLines.size()); }
  std::int32_t BadLine(int I) const;
  // Bad line I as written (empty when out of range).
  tShortString BadLineText(int I) const;

 private:
  struct tEntry {
    tShortString Keyword;
    tShortString UpKeyword;
    std::vector<tShortString> Values;
    std::vector<tCtlLine> ValueLines;  // parallel to Values
  };
  std::vector<tEntry> Keywords;
  std::vector<tCtlLine> BadLines;
  tMacroTable Macros;
};

}  // namespace torv
