// The readable text of a fastecho.cfg, as "fecfg dump" writes it and "fecfg
// build" reads it: one statement a line (maxareas, maxnodes, recordsizes,
// netmail, semaphore, sysop, akacount, groupcount, aka, group, block, node,
// area, trailing), and raw lines that carry the bytes of a record no statement
// names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torv {

class tFastEchoConfig;

// What a dump writes in place of an AreaFix password, and what a build takes
// from the file it replaces.
inline constexpr std::string_view kMaskedPassword = "********";

// The statements, for the usage text.
const char* ConfigTextHelp();

// Where a build takes the AreaFix passwords a text shows masked: the nodes of
// Config (normally the file the build replaces, which the text was dumped from).
// Without Config, Why says why there is none ("new.cfg does not exist").
struct tPasswordSource {
  const tFastEchoConfig* Config = nullptr;
  std::string Name;  // Config's file, for messages
  std::string Why;
};

// Builds the file image Text describes; true on failure, with "line N: why"
// in *Error. The text is checked as outside input: every number against its
// field, every text against its width, every link against the areas and the
// bitmaps, every raw line against its record, the size of the whole against
// what a fastecho.cfg can be. A masked password is the password field of the
// node of Passwords.Config with the same address (the k-th node line of an
// address takes the k-th node of that address); a masked password no node
// there gives is refused, naming the node.
[[nodiscard]] bool BuildConfigImage(std::string_view Text, std::string* Image, std::string* Error,
                                    const tPasswordSource& Passwords = {});

// The text of a loaded configuration: a build of it gives Config's image byte
// for byte (with masked passwords: a build over Config's file). AreaFix
// passwords are written masked unless ShowPasswords; no byte of a masked
// password field is written. The first lines are comments that say so.
std::string DumpConfigText(const tFastEchoConfig& Config, bool ShowPasswords);

// Names of storage codes in the text: hudson, msg, squish, jam, passthrough;
// other codes are numbers. ParseStorage is true on failure.
std::string StorageText(int Code);
[[nodiscard]] bool ParseStorage(std::string_view Text, int* Code);

}  // namespace torv
