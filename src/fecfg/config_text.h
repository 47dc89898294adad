// The readable text of a fastecho.cfg, as "fecfg dump" writes it and "fecfg
// build" reads it: one statement a line (maxareas, maxnodes, recordsizes,
// netmail, semaphore, sysop, aka, group, block, node, area, trailing).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torv {

class tFastEchoConfig;

// The statements, for the usage text.
const char* ConfigTextHelp();

// Builds the file image Text describes; true on failure, with "line N: why"
// in *Error. The text is checked as outside input: every number against its
// field, every text against its width, every link against the areas and the
// bitmaps, the size of the whole against what a fastecho.cfg can be.
[[nodiscard]] bool BuildConfigImage(std::string_view Text, std::string* Image, std::string* Error);

// The text of a loaded configuration. Its first lines are comments that say
// whether a build of the text gives Config's image byte for byte and, when not,
// the byte ranges where it differs (bytes no statement describes, values the
// text cannot hold), at most MaxRanges of them. AreaFix passwords are written
// masked unless ShowPasswords; the comments say so.
std::string DumpConfigText(const tFastEchoConfig& Config, bool ShowPasswords, std::size_t MaxRanges = 100);

// Names of storage codes in the text: hudson, msg, squish, jam, passthrough;
// other codes are numbers. ParseStorage is true on failure.
std::string StorageText(int Code);
[[nodiscard]] bool ParseStorage(std::string_view Text, int* Code);

}  // namespace torv
