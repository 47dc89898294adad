// File name parts in DOS form. Separators are '/', '\' and a drive ':'; paths the
// tool builds use '\' and the platform layer maps them to host paths.
#pragma once

#include <string_view>

#include "util/short_string.h"

namespace torv {

tShortString JustFileName(std::string_view P);  // at most 64 characters
tShortString JustPathName(std::string_view P);
tShortString AddBackSlash(std::string_view P);
tShortString StripBackSlash(std::string_view P);
bool HasExtension(std::string_view P, int* DotPos = nullptr);  // DotPos: 1-based position of the last '.'
tShortString JustExtension(std::string_view P);
tShortString ForceExtension(std::string_view P, std::string_view Ext);
tShortString JustName(std::string_view P);

}  // namespace torv
