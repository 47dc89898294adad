// tScratchDir: a fresh temporary directory for one test, removed with all its
// contents at the end; and whole-file helpers for fixtures.
#pragma once

#include <string>
#include <string_view>

namespace torv {

class tScratchDir {
 public:
  // Made under Under, or under $TMPDIR (else /tmp) when Under is empty.
  explicit tScratchDir(std::string_view Under = {});
  ~tScratchDir();
  tScratchDir(const tScratchDir&) = delete;
  tScratchDir& operator=(const tScratchDir&) = delete;

  const std::string& Path() const { return Dir; }
  // Dir + "/" + Name.
  std::string operator/(std::string_view Name) const { return Dir + "/" + std::string(Name); }

 private:
  std::string Dir;
};

// Writes Bytes as the whole file (creating its directories); fails the test on error.
void PutFile(const std::string& Name, std::string_view Bytes);
// The whole file; "" and a test failure when it cannot be read.
std::string GetFile(const std::string& Name);
// The whole file, "" when it cannot be read (for files a run may not have left).
std::string ReadFileBytes(const std::string& Name);
bool HostExists(const std::string& Name);

}  // namespace torv
