// The mistakes of a control file that end a run before its first job: lines
// that are no keyword (with the keyword meant, for a near miss), values a
// keyword does not take, MatchStr and ExcludeArea patterns that cannot work,
// and DriveMap lines that do not map one drive to one absolute folder.
#pragma once

#include <string_view>
#include <vector>

#include "app/ctl_parser.h"
#include "util/short_string.h"

namespace torv {

struct tCtlMistake {
  tCtlLine Line;      // number and text as written
  tShortString What;  // what is wrong with it
};

// Every mistake of the file P has read, in line order.
std::vector<tCtlMistake> FindCtlMistakes(const tCtlParser& P);

// A DriveMap value, "C: /srv/fido/c" (the colon may be left out, the folder may
// be quoted): the letter and the folder, or the reason it is no such line.
struct tDriveMapLine {
  char Letter = 0;
  tShortString Folder;
  tShortString Mistake;  // empty for a good line
};
tDriveMapLine ParseDriveMap(std::string_view Value);

// The keyword of Known nearest to Word, ignoring case, when it is a near miss
// (a letter or two wrong, left out, added or swapped); empty otherwise.
tShortString NearKeyword(std::string_view Word, const std::vector<std::string_view>& Known);

}  // namespace torv
