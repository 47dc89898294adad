// File operations on DOS names: existence, reading a whole file, directory
// creation, the lock test, delete, copy and move. Nothing here writes to the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torv {

// True when the name exists and is not a directory.
bool FileExists(std::string_view Name);
// True when Name is a regular file (also through a symbolic link): a pipe or a
// device in the place of a file would block its open or never end.
bool IsPlainFile(std::string_view Name);
// Opens Name with Mode (an access code plus a sharing code, platform/file.h)
// and reads all of it into Bytes. True on failure, when the file holds more
// than MaxSize bytes, and when it is not a regular file (a device never ends).
[[nodiscard]] bool ReadWholeFile(std::string_view Name, int Mode, std::size_t MaxSize, std::string* Bytes);
// True when Dir is an existing directory (the empty name is the current one).
bool DirExists(std::string_view Dir);
// Creates every missing directory of the directory part of Path (the last
// component is a file name and is not created). Unlike most operations this one
// is TRUE ON SUCCESS, false when a directory cannot be created.
[[nodiscard]] bool ForceDirectories(std::string_view Path);
// Creates the directories of Name, then creates or truncates the file to length
// 0. Failures are silent.
void CreateEmptyFile(std::string_view Name);
// False when the file does not exist; otherwise true when opening it with the
// access code and sharing code (platform/file.h) fails.
bool IsFileLocked(std::string_view Name, int Access, int Sharing);
// Deletes the file unless it does not exist or another open holds it (an open
// for writing with deny-all sharing fails). Nothing is reported.
void DeleteFile(std::string_view Name);
// Copies Src to Dst (appending to an existing Dst when Append), then gives Dst
// and again Src the source's permission bits and time stamps. 0 on success, -1
// when Src does not exist or the two names are equal ignoring case, otherwise
// the errno code of the failed step.
std::int32_t CopyFile(std::string_view Src, std::string_view Dst, bool Append);
// Moves Src to Dst: creates Dst's directory, replaces an existing Dst, renames
// (copy and delete when the rename crosses file systems or drives). 0 on
// success, -1 when Src does not exist, the names are equal ignoring case or
// Dst's directory cannot be made, otherwise an errno code (Src then stays).
std::int32_t MoveFile(std::string_view Src, std::string_view Dst);

}  // namespace torv
