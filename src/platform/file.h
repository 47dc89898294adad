// The file layer: every file name is a DOS-style name mapped to a host path
// (drive prefix mapped or dropped, '\' to '/', case kept, case-insensitive fallback for names
// whose exact spelling is missing), and files open with DOS access and sharing codes
// that are enforced between processes. No open ever waits: a named pipe or a
// socket in the place of a file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

enum tOpenFlags : unsigned;  // platform/env.h
class tEnv;

// Access codes (added to a sharing code to form an open mode).
inline constexpr int kAccessRead = 0;
inline constexpr int kAccessWrite = 1;
inline constexpr int kAccessReadWrite = 2;
// Sharing codes. 0 (DOS compatibility mode) behaves as deny-none.
inline constexpr int kDenyAll = 0x10;
inline constexpr int kDenyWrite = 0x20;
inline constexpr int kDenyNone = 0x40;

// A drive prefix replaced by the folder DriveMap gives the drive
// (platform/drive_map.h), else dropped; every other '\' turned into '/'; letter
// case unchanged.
std::string HostPath(std::string_view Name);
// HostPath, and when that exact name does not exist, the entry of its directory
// whose name matches the last component ignoring ASCII letter case (the smallest
// such name when there are several); the HostPath itself when none matches. A
// missing directory component is looked up the same way, so "C:\FIDO\NEW.TXT"
// finds the directory "/fido"; a name not found keeps the case given.
std::string ResolvePath(tEnv& Env, std::string_view Name);
// ResolvePath; *Found tells whether some entry answers to the name (false: the
// name as given or resolved so far exists in no letter case).
std::string ResolvePath(tEnv& Env, std::string_view Name, bool* Found);

// An open file, reached through the environment (platform/env.h) it was
// opened with. Closed by the destructor. Operations return true on failure and
// leave the errno-style code in Error().
class tFile {
 public:
  tFile() = default;
  ~tFile();
  tFile(tFile&& Other) noexcept;
  tFile& operator=(tFile&& Other) noexcept;
  tFile(const tFile&) = delete;
  tFile& operator=(const tFile&) = delete;

  // Opens an existing file; Mode = access code + sharing code. An open that
  // conflicts with another open of the file fails with EACCES; a named pipe or
  // a socket fails with ENXIO (its open could wait for a peer, its reads for
  // ever), a directory with EISDIR. Devices open (a log may be /dev/null).
  [[nodiscard]] bool Open(tEnv& Env, std::string_view Name, int Mode);
  // Open on a host path exactly as given: no drive mapping, no '\\' turned
  // into '/', no lookup in another letter case.
  [[nodiscard]] bool OpenHost(tEnv& Env, const std::string& HostPath, int Mode);
  // Creates the file, or truncates an existing one (found as ResolvePath finds
  // it) once the sharing check has passed; a new file gets the case given. The
  // file is always writable; a read access code opens it for reading and writing.
  [[nodiscard]] bool Create(tEnv& Env, std::string_view Name, int Mode);
  // Creates a new file and never opens one that is there: an existing name (in
  // any letter case ResolvePath finds), a symbolic link among them, fails the
  // create with EEXIST. Permissions: the file's permission bits, less the umask.
  [[nodiscard]] bool CreateNew(tEnv& Env, std::string_view Name, int Mode, unsigned Permissions = 0666);
  // Opens the file for appending, creating it when missing (a new file gets
  // the case given). Every Write then goes to the end of the file in one system
  // call, wherever other writers left it, so whole writes of several processes
  // never overwrite or split one another.
  [[nodiscard]] bool OpenAppend(tEnv& Env, std::string_view Name, int Mode);
  void Close();
  bool IsOpen() const { return Fd >= 0; }
  // The open file is a regular file, not a device. Readers of a file's whole
  // contents ask for it: a device such as /dev/zero never ends.
  bool IsRegular() const { return Fd >= 0 && Regular; }

  // Reads up to Len bytes at the current position; *Got receives the count (a
  // short read at the end of the file is not a failure).
  [[nodiscard]] bool Read(void* Buf, std::size_t Len, std::size_t* Got);
  // Reads exactly Len bytes at Offset; a short read is a failure.
  [[nodiscard]] bool ReadAt(std::uint64_t Offset, void* Buf, std::size_t Len);
  // Writes all Len bytes at the current position / at Offset.
  [[nodiscard]] bool Write(const void* Buf, std::size_t Len);
  [[nodiscard]] bool WriteAt(std::uint64_t Offset, const void* Buf, std::size_t Len);
  [[nodiscard]] bool Seek(std::uint64_t Offset);
  [[nodiscard]] bool SeekEnd();
  std::uint64_t Tell() const { return Pos; }
  std::int64_t Size() const;  // -1 on failure
  // The size the file had when it was opened (its one stat then); -1 when not open.
  std::int64_t SizeWhenOpened() const { return Fd >= 0 ? OpenedSize : -1; }
  [[nodiscard]] bool Truncate(std::uint64_t Length);
  // Makes sure the disk holds room for Length bytes (a file system that cannot
  // reserve space passes).
  [[nodiscard]] bool Reserve(std::uint64_t Length);
  [[nodiscard]] bool Sync();
  int Error() const { return Err; }
  // Whether the last open failed because another open's sharing forbids it
  // (Error() is EACCES then, as for a file the process may not open).
  bool SharingConflict() const { return Conflicted; }
  int Descriptor() const { return Fd; }
  const std::string& Path() const { return HostName; }
  // The environment the file was opened through (only while it is open).
  tEnv& Env() const { return *Environment; }

 private:
  [[nodiscard]] bool OpenPath(tEnv& NewEnv, const std::string& HostPath, tOpenFlags Flags, int Mode, bool Truncate,
                              unsigned Permissions = 0666);

  int Fd = -1;
  int LockFd = -1;  // the descriptor holding the sharing locks: Fd, or a read-only twin
  std::uint64_t Pos = 0;
  std::int64_t OpenedSize = -1;
  bool Appending = false;
  int Err = 0;
  bool Regular = false;
  bool Conflicted = false;
  std::string HostName;
  tEnv* Environment = nullptr;  // set by every open, kept for the operations on the file
};

}  // namespace torv
