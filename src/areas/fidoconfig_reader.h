// tFidoConfigReader: the lines of a fidoconfig file and the files it includes,
// as hpt reads them: continuation lines joined, comments cut, Set variables
// and the environment substituted, if/ifdef/ifndef/elseif/else/endif
// evaluated, Include and CommentChar obeyed. Each line keeps where its bytes
// are, so that an edit can rewrite exactly those bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace torv {

// One file read: the main file first, then each included one once.
struct tFidoSource {
  std::string Path;  // the main file as given; an included one by its real path
  std::string Bytes;
  int Inclusions = 0;  // how often the configuration reads it
};

// A line the reader hands on (not a blank line, a comment or one of its own
// directives), in the order hpt reads them.
struct tFidoLine {
  std::size_t Source = 0;
  int Number = 0;          // its first physical line, counted from 1
  std::size_t Begin = 0;   // its first byte in the file
  std::size_t End = 0;     // after its last byte, before the line end (a CR LF or LF) of its last physical line
  std::string Raw;         // its physical lines joined (the " \" of each continued one taken off), no line end
  std::size_t CodeEnd = 0;  // where the comment begins in Raw (Raw's size when it has none)
  std::string Text;         // Raw before its comment, variables substituted, blanks around it cut
  std::string Keyword;      // the first word of Text in lower case
  // What makes the line unsafe to rewrite: the first variable it uses (as
  // "[NAME]", or a `command`), and the innermost if it lies in (as "[file]
  // line N"); empty when none.
  std::string Variable;
  std::string Conditional;
};

// Takes each line as it is read; true stops the read, which then fails with
// *Why as its reason.
using tFidoLineSink = std::function<bool(const tFidoLine& Line, std::string* Why)>;

class tFidoConfigReader {
 public:
  // Reads files and the environment's variables through Env.
  explicit tFidoConfigReader(tEnv& Env) : Env(Env) {}

  // Reads MainFile and what it includes, handing each line to Take; true on
  // failure, with ErrorText(). No line is kept: what a sink keeps is all the
  // memory a configuration of many lines takes.
  [[nodiscard]] bool Read(std::string_view MainFile, const tFidoLineSink& Take);
  const std::string& ErrorText() const { return Error; }
  // The files read so far (during a read: a line's own file is among them).
  const std::vector<tFidoSource>& Sources() const { return SourceList; }

  // The bounds of what a configuration may hold: beyond them Read fails.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;   // one file
  static constexpr std::size_t kMaxTotalBytes = 64u << 20;  // every file read, each time it is read
  static constexpr int kMaxIncludeDepth = 16;
  static constexpr int kMaxInclusions = 1000;
  static constexpr int kMaxIfDepth = 64;
  static constexpr std::size_t kMaxLineBytes = 1u << 20;     // a line with its variables substituted
  static constexpr std::size_t kMaxVariableBytes = 64u << 10;  // a variable's value
  static constexpr std::size_t kMaxVariables = 4096;
  static constexpr std::size_t kMaxOperand = 4096;  // a side of an if's comparison

 private:
  tEnv& Env;
  struct tIf {
    bool State = false;    // the branch now read is taken
    bool WasTrue = false;  // a branch of this if was taken
    bool InElse = false;
    bool Outer = true;     // every if around this one is in a taken branch
    std::string Where;     // "[file] line N"
  };
  struct tVariable {
    std::string Name, Value;
  };

  bool ReadFile(const std::string& Path, int Depth, const std::string& From);
  bool Line(std::size_t Source, int Number, std::size_t Begin, std::size_t End, std::string Raw, int Depth);
  // Substitutes [NAME]s; false when the result grows beyond kMaxLineBytes.
  bool Expand(std::string_view In, std::string* Out, std::string* FirstVariable) const;
  bool Variable(std::string_view Name, std::string* Value) const;
  void Set(std::string_view Name, std::string_view Value);
  // Evaluates an if's expression ("[OS]==UNIX", "not a != b", "x =~ pat*");
  // false when it has no operator.
  static bool Condition(std::string_view Expr, bool* Result);
  bool Taken() const { return Ifs.empty() || (Ifs.back().Outer && Ifs.back().State); }
  bool Fail(const std::string& Where, const std::string& Why);

  std::vector<tFidoSource> SourceList;
  std::vector<std::string> SourceReal;  // the real path of each source
  const tFidoLineSink* Sink = nullptr;
  std::vector<tVariable> Variables;
  std::vector<std::string> Stack;  // the real paths of the files being read, outermost first
  std::vector<tIf> Ifs;
  char CommentChar = '#';
  std::size_t TotalBytes = 0;
  int InclusionCount = 0;
  std::string Error;
};

}  // namespace torv
