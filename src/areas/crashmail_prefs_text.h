// crashmail.prefs as crashmail reads it: lines of at most 3999 bytes, ';' at
// the start of a line for a comment, words split at blanks, a word in double
// quotes holding blanks and backslash escapes. The lines keep their exact
// bytes, so that an edit of one leaves every other as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

// crashmail reads a line into a buffer of 4000 bytes: a longer line is read
// as two, so the tool refuses a file that holds one.
inline constexpr std::size_t kPrefsLineMax = 3999;
// Far above any real file (ten thousand areas with their links fit in a few
// megabytes); a larger one is refused unread.
inline constexpr std::size_t kPrefsFileMax = 32u << 20;

struct tPrefsLine {
  std::string Text;  // without its line end
  std::string End;   // "\n", "\r\n", or "" for a last line without one
};

// One word: where it lies in the line's text, and what it means.
struct tPrefsWord {
  std::size_t Begin = 0, End = 0;
  std::string Value;
  bool Quoted = false;
};

// Splits a whole file into its lines; joining Text + End of each gives Bytes
// back. True when a line is too long or holds a NUL byte, *Why then saying
// which.
[[nodiscard]] bool SplitPrefsLines(std::string_view Bytes, std::vector<tPrefsLine>* Lines, tShortString* Why);
std::string JoinPrefsLines(const std::vector<tPrefsLine>& Lines);

// The words of a line; none for a blank line or a comment.
std::vector<tPrefsWord> PrefsWords(std::string_view Text);
// Value as a word crashmail reads back as Value: bare when it has no blank,
// quote or backslash and Bare is allowed, else quoted with '\' before each
// '"' and '\'.
std::string PrefsWordText(std::string_view Value, bool Bare);

}  // namespace torv
