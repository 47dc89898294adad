// tFidoConfigReader: fidoconfig's lines with includes, variables and
// conditionals resolved, and the bounds that keep a hostile file from taking
// unbounded time or memory.
#include "areas/fidoconfig_reader.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

namespace {

// Turns a main fidoconfig file and its includes into a stream of resolved lines handed to a sink.
// Read resets the state and starts ReadFile, which loads a file, joins its continued lines and
// passes them to Line; Line obeys the directives itself and sends the rest to the sink, and an
// include leads back into ReadFile. Variables, open ifs and the comment character are shared by
// the whole read, so what an included file changes stays in force after it returns. Success is
// false and failure is true all the way up, with the reason in Error.
bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Folds byte by byte with LoCaseChar. Keywords, variable names and the operands of == and != go
// through here, so their case does not matter.
std::string Lower(std::string_view S) {
  std::string L(S);
  for (char& C : L) C = static_cast<char>(LoCaseChar(static_cast<unsigned char>(C)));
  return L;
}

bool SameBlind(std::string_view A, std::string_view B) { return Lower(A) == Lower(B); }

// The first word of S and what follows it, blanks cut.
std::string_view FirstWord(std::string_view S, std::string_view* Rest) {
  std::size_t I = 0;
  while (I < S.size() && !IsBlank(S[I])) ++I;
  *Rest = TrimBlanks(S.substr(I));
  return S.substr(0, I);
}

// The same text serves as a prefix for errors and as the Conditional mark of a line inside an if.
std::string Where(const std::string& Path, int Number) { return "[" + Path + "] line " + std::to_string(Number); }

// Where the comment of a line begins: the comment character at its start, or
// one with a blank before it and a blank or the end after it.
std::size_t CommentStart(std::string_view Raw, char Comment) {
  std::size_t First = 0;
  while (First < Raw.size() && IsBlank(Raw[First])) ++First;
  // A comment character that opens the line needs no blank after it, unlike one found further on.
  if (First < Raw.size() && Raw[First] == Comment) return First;
  // Starting one past First keeps Raw[I - 1] inside the string. With '#', "Area x # note" is cut
  // at the '#', while "a#b" and "x #5" stay whole because a blank is missing on one side.
  for (std::size_t I = First + 1; I < Raw.size(); ++I) {
    if (Raw[I] != Comment) continue;
    if ((Raw[I - 1] == ' ' || Raw[I - 1] == '\t') && (I + 1 == Raw.size() || IsBlank(Raw[I + 1]))) return I;
  }
  return Raw.size();
}

}  // namespace

// Returns true in all cases, so callers can write return Fail(...). The first reason is kept, and
// a later call on the way out cannot replace it.
bool tFidoConfigReader::Fail(const std::string& At, const std::string& Why) {
  if (Error.empty()) Error = At.empty() ? Why : At + ": " + Why;
  return true;
}

bool tFidoConfigReader::Read(std::string_view MainFile, const tFidoLineSink& Take) {
  // A pointer to the caller's sink, good for this call alone; Line calls through it.
  Sink = &Take;
  // Everything a former read left is dropped, so one reader can be used again. Sources() of the
  // earlier read is gone from here on.
  SourceList.clear();
  SourceReal.clear();
  Variables.clear();
  Stack.clear();
  Ifs.clear();
  CommentChar = '#';
  TotalBytes = 0;
  InclusionCount = 0;
  Error.clear();
  // What hpt sets itself: the system it runs on and the program reading.
  Set("OS", "UNIX");
  Set("module", "hpt");
  if (ReadFile(std::string(MainFile), 0, "")) return true;
  // Checked once, after the main file ends and not at the end of each include, so an if may open
  // in one file and close in another. Where names the latest if, elseif or else line of the
  // innermost open if.
  if (!Ifs.empty()) return Fail(Ifs.back().Where, "if without endif");
  return false;
}

// Reads one file and feeds its lines to Line; Depth is 0 for the main file and one more per
// include. From is the place of the include and is empty for the main file. The bounds are tested
// before the file is opened.
bool tFidoConfigReader::ReadFile(const std::string& Path, int Depth, const std::string& From) {
  const std::string Via = From.empty() ? "" : " (included at " + From + ")";
  if (Depth > kMaxIncludeDepth) {
    return Fail(From, "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " files");
  }
  // The main file counts as well, so it and 999 inclusions fit and the next one fails.
  if (++InclusionCount > kMaxInclusions) {
    return Fail(From, "the configuration includes more than " + std::to_string(kMaxInclusions) + " files");
  }
  const std::string Real = RealPath(Env, Path);
  if (Real.empty()) return Fail("", "[" + Path + "] cannot be found" + Via);
  if (!IsPlainFile(Env, Path)) return Fail("", "[" + Path + "] is not a plain file" + Via);
  // Real paths are compared, so a loop through a symbolic link is found too. Stack holds just the
  // files still open: including a file twice in a row is allowed, including it from within itself
  // is not.
  for (const std::string& Open : Stack) {
    if (Open == Real) return Fail(From, "[" + Path + "] includes itself");
  }
  // Source equal to the list's size means not read yet. A file met before keeps its index and its
  // bytes, so both passes see the same content and one tFidoSource stands for it.
  std::size_t Source = SourceList.size();
  for (std::size_t S = 0; S < SourceReal.size(); ++S) {
    if (SourceReal[S] == Real) Source = S;
  }
  if (Source == SourceList.size()) {
    tFidoSource New;
    // An included file is staged by its real path: the atomic replace then
    // replaces the file, not a symbolic link to it.
    New.Path = Depth == 0 ? Path : Real;
    if (New.Path.size() > 255) return Fail(From, "[" + New.Path + "] has a path longer than 255 characters");
    if (ReadWholeFile(Env, Path, kAccessRead + kDenyNone, kMaxFileBytes, &New.Bytes)) {
      return Fail("", "[" + Path + "] cannot be read or is larger than " + std::to_string(kMaxFileBytes >> 20) +
                          " MiB" + Via);
    }
    // SourceList and SourceReal are parallel: the same index must mean the same file in both, so
    // they grow together.
    SourceList.push_back(std::move(New));
    SourceReal.push_back(Real);
  }
  ++SourceList[Source].Inclusions;
  // Counted per inclusion even when the bytes were already loaded, since the lines are parsed
  // again each time. A 16 MiB file included four times from a non-empty main file passes the 64
  // MiB bound.
  TotalBytes += SourceList[Source].Bytes.size();
  if (TotalBytes > kMaxTotalBytes) {
    return Fail(From, "the configuration with its includes reads more than " + std::to_string(kMaxTotalBytes >> 20) +
                          " MiB");
  }

  Stack.push_back(Real);
  // The bytes are copied: an include may add sources and move the list.
  const std::string Bytes = SourceList[Source].Bytes;
  std::size_t Pos = 0;
  int Number = 0;
  while (Pos < Bytes.size()) {
    // Begin stays at the first physical line while Pos moves over the continued ones. Begin to End
    // thus covers the whole logical line with its inner line ends, which is the range an edit has
    // to replace.
    const std::size_t Begin = Pos;
    const int First = Number + 1;
    std::string Raw;
    std::size_t End = Pos;
    for (;;) {
      const std::size_t Eol = Bytes.find('\n', Pos);
      std::size_t ContentEnd = Eol == std::string::npos ? Bytes.size() : Eol;
      const std::size_t Next = Eol == std::string::npos ? Bytes.size() : Eol + 1;
      // The CR of a CR LF is left out of the content and of End, so rewriting that range keeps the
      // file's line ends.
      if (ContentEnd > Pos && Bytes[ContentEnd - 1] == '\r') --ContentEnd;
      ++Number;
      const std::string_view Content(Bytes.data() + Pos, ContentEnd - Pos);
      End = ContentEnd;
      Pos = Next;
      // A line ending in a blank and a backslash goes on in the next one.
      if (Content.size() >= 2 && Content.back() == '\\' && Content[Content.size() - 2] == ' ' && Pos < Bytes.size()) {
        // Only the backslash goes and the blank before it stays: "a \" followed by "b" gives "a
        // b". On the last line of the file there is nothing to join, so the backslash remains as
        // text.
        Raw.append(Content.substr(0, Content.size() - 1));
        continue;
      }
      Raw.append(Content);
      break;
    }
    if (Line(Source, First, Begin, End, std::move(Raw), Depth)) {
      // Stack is popped on failure as on success, so it lists exactly the files still being read.
      Stack.pop_back();
      return true;
    }
  }
  Stack.pop_back();
  return false;
}

// Handles one logical line. The if family is treated before the Taken test, because nesting must
// be followed inside skipped branches too; set, include and CommentChar act only in taken ones.
bool tFidoConfigReader::Line(std::size_t Source, int Number, std::size_t Begin, std::size_t End, std::string Raw,
                             int Depth) {
  const std::string At = Where(SourceList[Source].Path, Number);
  const std::size_t CodeEnd = CommentStart(Raw, CommentChar);
  const std::string_view Code = TrimBlanks(std::string_view(Raw).substr(0, CodeEnd));
  if (Code.empty()) return false;
  std::string_view Rest;
  // The keyword comes from the text before substitution, so a variable's value cannot turn a line
  // into a directive.
  const std::string Keyword = Lower(FirstWord(Code, &Rest));
  std::string Expanded, Used;

  if (Keyword == "if" || Keyword == "ifdef" || Keyword == "ifndef") {
    if (Ifs.size() >= static_cast<std::size_t>(kMaxIfDepth)) {
      return Fail(At, "ifs nest deeper than " + std::to_string(kMaxIfDepth));
    }
    if (Expand(Rest, &Expanded, &Used)) return Fail(At, "the line grows beyond 1 MiB with its variables");
    if (Expanded.find('`') != std::string::npos) return Fail(At, "the condition runs a command");
    tIf If;
    // Taken is asked before the push, while it still describes the surroundings. An if inside a
    // skipped branch gets Outer false, and none of its branches can be taken whatever its own
    // condition says.
    If.Outer = Taken();
    If.Where = At;
    if (Keyword == "if") {
      if (!Condition(Expanded, &If.State)) {
        return Fail(At, "the if has no ==, !=, =~ or !~, or a side longer than 4 KiB");
      }
    } else {
      const std::string_view Name = TrimBlanks(Expanded);
      if (Name.empty()) return Fail(At, Keyword + " names no variable");
      std::string Value;
      If.State = Variable(Name, &Value) == (Keyword == "ifdef");
    }
    If.WasTrue = If.State;
    Ifs.push_back(std::move(If));
    return false;
  }
  if (Keyword == "elseif" || Keyword == "elif") {
    if (Ifs.empty() || Ifs.back().InElse) return Fail(At, Keyword + " without if");
    tIf& If = Ifs.back();
    // Once a branch was taken, later conditions are not even expanded. With if false, elseif true,
    // elseif true, the second branch is read and the third skipped.
    if (If.WasTrue) {
      If.State = false;
    } else {
      if (Expand(Rest, &Expanded, &Used)) return Fail(At, "the line grows beyond 1 MiB with its variables");
      if (Expanded.find('`') != std::string::npos) return Fail(At, "the condition runs a command");
      if (!Condition(Expanded, &If.State)) {
        return Fail(At, "the elseif has no ==, !=, =~ or !~, or a side longer than 4 KiB");
      }
      If.WasTrue = If.State;
    }
    If.Where = At;
    return false;
  }
  if (Keyword == "else") {
    if (Ifs.empty() || Ifs.back().InElse) return Fail(At, "else without if");
    Ifs.back().InElse = true;
    // Else is taken only if no earlier branch was; InElse makes a second else or a later elseif an
    // error.
    Ifs.back().State = !Ifs.back().WasTrue;
    Ifs.back().Where = At;
    return false;
  }
  if (Keyword == "endif") {
    if (Ifs.empty()) return Fail(At, "endif without if");
    Ifs.pop_back();
    return false;
  }
  if (!Taken()) return false;

  if (Expand(Code, &Expanded, &Used)) return Fail(At, "the line grows beyond 1 MiB with its variables");
  if (Keyword == "set") {
    std::string_view Assign;
    FirstWord(Expanded, &Assign);
    const std::size_t Eq = Assign.find('=');
    if (Eq == std::string_view::npos) return Fail(At, "set without =");
    const std::string_view Name = TrimBlanks(Assign.substr(0, Eq));
    std::string_view Value = TrimBlanks(Assign.substr(Eq + 1));
    if (Name.empty()) return Fail(At, "set names no variable");
    std::string Unquoted(Value);
    // One pair of quotes is removed and what is inside keeps its blanks. The length test keeps a
    // lone quote from counting as both ends.
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Unquoted = Value.substr(1, Value.size() - 2);
    if (Unquoted.size() > kMaxVariableBytes) return Fail(At, "the value is longer than 64 KiB");
    // At the limit a known name may still get a new value; only a new name is refused.
    if (Variables.size() >= kMaxVariables) {
      bool Known = false;
      for (const tVariable& V : Variables) Known = Known || SameBlind(V.Name, Name);
      if (!Known) return Fail(At, "more than " + std::to_string(kMaxVariables) + " variables are set");
    }
    Set(Name, Unquoted);
    return false;
  }
  if (Keyword == "include") {
    std::string_view Name;
    // The whole rest of the line is the name, so a path may contain blanks.
    FirstWord(Expanded, &Name);
    if (Name.empty()) return Fail(At, "include names no file");
    if (Name.find('`') != std::string_view::npos) return Fail(At, "the include runs a command");
    return ReadFile(std::string(Name), Depth + 1, At);
  }
  if (Keyword == "commentchar") {
    std::string_view Char;
    FirstWord(Expanded, &Char);
    // CommentStart cuts a line whose first character is the comment character, so a letter here
    // would hide every line starting with it, and '[' those that start with a variable.
    if (Char.size() != 1 || (LoCaseChar(static_cast<unsigned char>(Char[0])) >= 'a' &&
                             LoCaseChar(static_cast<unsigned char>(Char[0])) <= 'z') ||
        (Char[0] >= '0' && Char[0] <= '9') || Char[0] == '"' || Char[0] == '[' || Char[0] == '-') {
      return Fail(At, "CommentChar takes one punctuation character");
    }
    CommentChar = Char[0];
    return false;
  }

  tFidoLine L;
  L.Source = Source;
  L.Number = Number;
  L.Begin = Begin;
  L.End = End;
  L.CodeEnd = CodeEnd;
  L.Text = std::move(Expanded);
  L.Keyword = Keyword;
  L.Variable = std::move(Used);
  if (!Ifs.empty()) L.Conditional = Ifs.back().Where;
  // Moved last, because Code is a view into Raw and must not be used afterwards.
  L.Raw = std::move(Raw);
  std::string Why;
  if ((*Sink)(L, &Why)) return Fail("", Why);
  return false;
}

// Copies In to Out with each [NAME] replaced, and returns true once Out passes kMaxLineBytes.
// FirstVariable gets the first variable or command found, which marks the line as not to be
// rewritten.
bool tFidoConfigReader::Expand(std::string_view In, std::string* Out, std::string* FirstVariable) const {
  Out->clear();
  FirstVariable->clear();
  for (std::size_t I = 0; I < In.size(); ++I) {
    if (In[I] == '`' && FirstVariable->empty() && In.find('`', I + 1) != std::string_view::npos) {
      // hpt runs the command and puts its output here; torv runs nothing, so
      // the text stays as it is and the line is not rewritten.
      *FirstVariable = std::string(In.substr(I, In.find('`', I + 1) - I + 1));
    }
    const std::size_t Close = In[I] == '[' ? In.find(']', I + 1) : std::string_view::npos;
    // A '[' with no ']' after it is plain text.
    if (Close == std::string_view::npos) {
      Out->push_back(In[I]);
    } else {
      const std::string_view Name = In.substr(I + 1, Close - I - 1);
      std::string Value;
      Variable(Name, &Value);
      if (FirstVariable->empty()) *FirstVariable = "[" + std::string(Name) + "]";
      Out->append(Value);
      // Scanning goes on after the ']', so brackets inside a value are not expanded again and a
      // variable cannot recurse into itself.
      I = Close;
    }
    if (Out->size() > kMaxLineBytes) return true;
  }
  return false;
}

// The configuration's own variables come before the environment, so a set overrides an environment
// variable of the same name. The result tells ifdef and ifndef whether the name exists.
bool tFidoConfigReader::Variable(std::string_view Name, std::string* Value) const {
  for (const tVariable& V : Variables) {
    if (SameBlind(V.Name, Name)) {
      *Value = V.Value;
      return true;
    }
  }
  return Env.EnvironmentVariable(std::string(Name), Value);
}

void tFidoConfigReader::Set(std::string_view Name, std::string_view Value) {
  for (tVariable& V : Variables) {
    if (SameBlind(V.Name, Name)) {
      V.Value = Value;
      return;
    }
  }
  Variables.push_back({std::string(Name), std::string(Value)});
}

// Finds the first operator outside quotes and compares the trimmed sides. False means the
// expression cannot be evaluated, not that it is untrue; the outcome is in Result.
bool tFidoConfigReader::Condition(std::string_view Expr, bool* Result) {
  Expr = TrimBlanks(Expr);
  bool Negate = false;
  if (Expr.size() > 4 && SameBlind(Expr.substr(0, 4), "not ")) {
    Negate = true;
    Expr = TrimBlanks(Expr.substr(4));
  }
  bool Quoted = false;
  std::size_t Op = std::string_view::npos;
  for (std::size_t I = 0; I + 1 < Expr.size(); ++I) {
    // An escaped quote or backslash is stepped over, so it neither opens nor closes a quoted part.
    if (Expr[I] == '\\' && (Expr[I + 1] == '\\' || Expr[I + 1] == '"')) {
      ++I;
    } else if (Expr[I] == '"') {
      Quoted = !Quoted;
    } else if (!Quoted && (Expr[I] == '=' || Expr[I] == '!') && (Expr[I + 1] == '=' || Expr[I + 1] == '~')) {
      Op = I;
      break;
    }
  }
  if (Op == std::string_view::npos) return false;
  const std::string_view Left = TrimBlanks(Expr.substr(0, Op));
  const std::string_view Right = TrimBlanks(Expr.substr(Op + 2));
  // A pattern is matched in time of the product of the two lengths.
  if (Left.size() > kMaxOperand || Right.size() > kMaxOperand) return false;
  const bool Same = Expr[Op + 1] == '~' ? MatchesWildcard(Left, Right) : SameBlind(Left, Right);
  *Result = (Same == (Expr[Op] == '=')) != Negate;
  return true;
}

}  // namespace torv
