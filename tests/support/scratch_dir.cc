// tScratchDir and whole-file fixture helpers.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace torv {

// Gives a test its own directory and moves whole files in and out in binary mode, so CR LF and
// other bytes stay as they are. The constructor lets mkdtemp fill in the X characters of the
// template in place, and an empty Dir afterwards means that nothing was made. The destructor
// relies on this and removes only a directory that was created.
tScratchDir::tScratchDir(std::string_view Under) {
  const char* Base = getenv("TMPDIR");
  std::string Tmpl = (Under.empty() ? std::string(Base && *Base ? Base : "/tmp") : std::string(Under)) +
                     "/torv-test-XXXXXX";
  if (mkdtemp(Tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory from " << Tmpl;
    return;
  }
  Dir = Tmpl;
}

tScratchDir::~tScratchDir() {
  if (Dir.empty()) return;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code Ec;
  std::filesystem::remove_all(Dir, Ec);
}

void PutFile(const std::string& Name, std::string_view Bytes) {
  std::error_code Ec;
  // The result is ignored: a name without a folder has an empty parent path, and a folder that is
  // really missing makes the write below fail.
  std::filesystem::create_directories(std::filesystem::path(Name).parent_path(), Ec);
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Flushing here brings out errors of buffered data that the destructor would swallow.
  if (!Out.flush()) ADD_FAILURE() << "cannot write " << Name;
}

std::string GetFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  if (!In) {
    ADD_FAILURE() << "cannot read " << Name;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string ReadFileBytes(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  // A stream that did not open yields no characters, so a missing file and an empty one both give
  // "".
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool HostExists(const std::string& Name) {
  std::error_code Ec;
  return std::filesystem::exists(Name, Ec);
}

}  // namespace torv
