// The consistency of Squish and JAM bases as other software relies on it,
// checked on the files (call under ASSERT_NO_FATAL_FAILURE).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "msgbase/squish_format.h"

namespace torv {

// The records of a Squish base's files, decoded from their bytes.
tSquishBaseHeader BaseHeader(const std::string& Sqd);
tSquishFrameHeader FrameAt(const std::string& Sqd, std::uint32_t Ofs);
std::vector<tSquishIndexRecord> Index(const std::string& Sqi);

// Squish at Base (no extension): the base header counts the index records and
// ends where .sqd ends; the message chain, walked both ways from the base
// header, runs through the index's frames in index order; unique numbers rise
// and the hashes match the frames; the free chain is linked both ways and
// holds free frames only (exactly Freed, unless it is null).
void ExpectSquishSound(const std::string& Base, const std::set<std::uint32_t>* Freed = nullptr);

// JAM at Base: the active count is the number of live index records (less
// Uncounted, appended by a writer that stopped before it counted them), each
// points to a header that is not deleted and carries its number and a text
// inside .jdt, and every reply chain runs through live messages that name
// their parent.
void ExpectJamSound(const std::string& Base, int Uncounted = 0);

}  // namespace torv
