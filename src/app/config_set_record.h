// The record a store of several configuration files keeps while it puts them
// in place: for each file its path, the temporary file holding its new
// contents, and their size and hash. Written and synced once every new file
// is whole, removed once every one is in place, so that the run after one
// killed in between can finish the store: a temporary file that still holds
// the new contents is put in place, one that holds anything else (the old
// file, swapped out) is removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

struct tConfigSetFile {
  std::string Target;  // host path of the configuration file
  std::string Temp;    // host path of the new contents, beside it
  std::uint64_t Size = 0;
  std::uint64_t Hash = 0;  // FNV-1a, 64 bits
};

// The hash the record keeps of a file's contents.
std::uint64_t ConfigSetHash(std::string_view Bytes);

// The record's text; empty when a path cannot be written into it (a tab, a
// line end or a NUL in it, or no path).
std::string EncodeConfigSet(const std::vector<tConfigSetFile>& Files);
// The files of a record; false when Bytes is no whole record of this tool
// (damaged, cut short, another format).
[[nodiscard]] bool DecodeConfigSet(std::string_view Bytes, std::vector<tConfigSetFile>* Files);

}  // namespace torv
