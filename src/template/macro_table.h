// tMacroTable: the tool's macro language. Text macros (names replaced by values)
// and function macros (Name{argument} replaced by a handler's result), expanded
// in short strings and long texts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

class tMacroTable;

// Where a text macro's value comes from. Text written by the sysop (control
// file, templates, the tool itself) is mvkText. Values taken from the network or
// from the tosser's configuration (area tags and descriptions, names and
// addresses of messages) are mvkData: they are inserted as plain text, and no
// macro name, function call or '@' escape is ever recognised inside them, also
// not after they pass through a function (@UpStr{@AreaName} gives marked text).
enum tMacroValueKind { mvkText, mvkData };

// One text macro. Key is Name upper-cased; DataMask holds one byte per byte of
// Value (non-zero = data) or is empty when Value holds no data.
struct tTextMacro {
  tShortString Name;
  tShortString Value;
  bool Exact = false;
  tShortString Key;
  std::string DataMask;
};

// A function handler: Arg holds the call's argument (at most 255 characters) on
// entry and receives the result.
using tMacroHandler = std::function<void(tMacroTable& Table, tShortString& Arg)>;

struct tMacroFunction {
  tShortString Name;
  tShortString Key;  // Name upper-cased
  tMacroHandler Handler;
};

// A long text holds at most this many characters; insertions are cut there.
inline constexpr std::size_t kLongTextMax = 65535;
// Function calls expanded in one text at most; calls left after that stay
// literal, so that a result which reproduces its own call cannot run forever.
inline constexpr int kMaxCallsPerText = 4096;

class tMacroTable {
 public:
  // Registers the standard functions and defines the clock and line-break
  // macros from the local clock, read once now; the functions that read files
  // and the clock (@Random) go through Env.
  explicit tMacroTable(tEnv& Env);
  // A table without any function or macro (for tests and special uses).
  struct tEmpty {};
  explicit tMacroTable(tEmpty);

  // Defines Name (replacing the value and Exact of an existing macro of that
  // name, which keeps its place in the order) or appends a new macro. Exact
  // false: the name is found in any letter case; true: only where the text has
  // it in upper case. Kind mvkData marks the whole value as data (see above).
  void Define(std::string_view Name, std::string_view Value, bool Exact,
              tMacroValueKind Kind = mvkText);
  // As Define, with a data mark per value byte (non-zero = data); a mask
  // shorter than Value leaves the rest unmarked. Used by @AddMac.
  void DefineMarked(std::string_view Name, std::string_view Value, bool Exact,
                    std::string_view Mask);
  // Removes the first text macro of that name, if any.
  void Undefine(std::string_view Name);
  // Registers a function (Name without the brace) or replaces its handler.
  void AddFunction(std::string_view Name, tMacroHandler Handler);

  // The environment the table was made with (not for a tEmpty one).
  tEnv& Env() const { return *Environment; }

  // Expands a long text in place; the result is cut at kLongTextMax.
  void Expand(std::string& Text);
  // Expands a short string in place; the result is cut at 255.
  void ExpandString(tShortString& S);

  // Whether function calls are expanded (true after construction).
  bool FunctionsEnabled = true;

  const std::vector<tTextMacro>& TextMacros() const { return Macros; }
  const tTextMacro* FindMacro(std::string_view Name) const;
  const std::vector<tMacroFunction>& Functions() const { return FunctionList; }

  // Inside a handler: one byte per argument byte, non-zero where the byte is data.
  std::string_view ArgumentMarks() const { return CurrentArgMarks; }

 private:
  tEnv* Environment = nullptr;
  // Per-byte flags of a text while it is expanded.
  static constexpr char kFlagData = 1;     // the byte came from a data value
  static constexpr char kFlagBlocked = 2;  // an escaped call starts here

  long IndexOf(std::string_view Name) const;
  void SubstituteText(std::string& Text, std::string& Flags);
  void ExpandCalls(std::string& Text, std::string& Flags);
  void ExpandMarked(std::string& Text, std::string& Flags);

  std::vector<tTextMacro> Macros;
  std::vector<tMacroFunction> FunctionList;
  std::string_view CurrentArgMarks;
};

}  // namespace torv
