// Reading lists of area tags from a file or standard input.
#include "app/tag_list.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/file.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

// Turns a text of area tags into a vector, and loads that text from a named file or standard
// input. ReadTagList gathers the raw bytes, capped at kTagListMax, and hands them to ParseTagList,
// which cannot fail. *Tags is assigned after a successful read, so a failure leaves the caller's
// list as it was.
std::vector<tShortString> ParseTagList(std::string_view Text) {
  std::vector<tShortString> Tags;
  const tCharSet Blanks(" \t");
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Start, End - Start);
    // Stepping one byte past the break makes "\r\n" yield an empty line, which is skipped below.
    Start = End + 1;
    const std::size_t First = Line.find_first_not_of(" \t");
    if (First == std::string_view::npos) continue;
    Line.remove_prefix(First);
    if (Line[0] == ';' || Line[0] == '#') continue;
    // A line with no blank after its tag gives npos, which min turns into the line's length.
    const std::size_t WordEnd = std::min(Line.find_first_of(" \t"), Line.size());
    Tags.emplace_back(Line.substr(0, WordEnd));
  }
  return Tags;
}

bool ReadTagList(tEnv& Env, const tShortString& File, std::vector<tShortString>* Tags, tShortString* Why) {
  std::string Bytes;
  if (File == "-") {
    if (ReadStandardInput(kTagListMax, &Bytes)) {
      *Why = Bytes.size() > kTagListMax ? "standard input holds more than " + IntToStr(kTagListMax >> 20) + " MiB"
                                        : tShortString("standard input cannot be read");
      return true;
    }
  } else {
    if (!FileExists(Env, File)) {
      *Why = "[" + File + "] does not exist";
      return true;
    }
    // Tested after existence, so that a missing file gets its own message.
    if (!IsPlainFile(Env, File)) {
      *Why = "[" + File + "] is not a plain file";
      return true;
    }
    if (ReadWholeFile(Env, File, kAccessRead + kDenyNone, kTagListMax, &Bytes)) {
      *Why = "[" + File + "] cannot be read, or holds more than " + IntToStr(kTagListMax >> 20) + " MiB";
      return true;
    }
  }
  *Tags = ParseTagList(Bytes);
  return false;
}

}  // namespace torv
