// The record an in-place rewrite of fastecho.cfg keeps beside the copy of the
// old file: the new image with its size and a hash, written and synced before
// the rewrite starts, so that the next run can tell what an interrupted
// rewrite left from a file that FastEcho or the sysop rewrote since.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torv {

// FNV-1a, 64 bits, of Bytes: the hash the records keep of a file's contents.
std::uint64_t Fnv1a64(std::string_view Bytes);

// The record's text for the new image New.
std::string EncodeRewriteRecord(std::string_view New);
// The new image of a record; false when Bytes is no whole record of this tool
// (damaged, cut short, another format).
[[nodiscard]] bool DecodeRewriteRecord(std::string_view Bytes, std::string* New);

// Whether Now is what rewriting Old in place with New can have left at any
// moment: New written from its start over Old (the part past Old's end
// reserved as zeros), and the file then cut to New's length; that is, a
// prefix of New followed by Old's bytes, possibly cut short. Old and New
// themselves are among them.
bool LeftByRewrite(std::string_view Now, std::string_view Old, std::string_view New);

}  // namespace torv
