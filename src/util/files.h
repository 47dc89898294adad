// File operations on DOS names: existence, reading a whole file, directory
// creation, the lock test, delete, copy and move. Nothing here writes to the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace torv {

class tEnv;  // platform/env.h

// True when the name exists and is not a directory.
bool FileExists(tEnv& Env, std::string_view Name);
// True when Name is a regular file (also through a symbolic link): a pipe or a
// device in the place of a file would block its open or never end.
bool IsPlainFile(tEnv& Env, std::string_view Name);
// Opens Name with Mode (an access code plus a sharing code, platform/file.h)
// and reads all of it into Bytes. True on failure, when the file holds more
// than MaxSize bytes, and when it is not a regular file (a device never ends).
[[nodiscard]] bool ReadWholeFile(tEnv& Env, std::string_view Name, int Mode, std::size_t MaxSize, std::string* Bytes);
// True when Dir is an existing directory (the empty name is the current one).
bool DirExists(tEnv& Env, std::string_view Dir);
// Creates every missing directory of the directory part of Path (the last
// component is a file name and is not created). True when a directory cannot
// be made; *Error then holds its errno code.
[[nodiscard]] bool MakeDirectoriesOf(tEnv& Env, std::string_view Path, tError* Error = nullptr);
// MakeDirectoriesOf with the result the other way round: true on success,
// false when a directory cannot be created.
[[nodiscard]] bool ForceDirectories(tEnv& Env, std::string_view Path);

// Creates the directories of Name, then creates or truncates the file to length
// 0. True when the file cannot be made (*Error: why).
[[nodiscard]] bool MakeEmptyFile(tEnv& Env, std::string_view Name, tError* Error = nullptr);
// MakeEmptyFile with its failures kept silent.
void CreateEmptyFile(tEnv& Env, std::string_view Name);
// Creates Name empty unless some entry has that name already: never
// truncates, never writes through a symbolic link. True when the file is
// neither there nor could be made.
[[nodiscard]] bool MakeFileIfMissing(tEnv& Env, std::string_view Name);

// False when the file does not exist; otherwise true when opening it with the
// access code and sharing code (platform/file.h) fails.
bool IsFileLocked(tEnv& Env, std::string_view Name, int Access, int Sharing);

// Deletes the file unless another open holds it (an open for writing with
// deny-all sharing fails). A name that is no file counts as deleted. True when
// the file is still there: held (*Error: EACCES) or not removable.
[[nodiscard]] bool DeleteUnheldFile(tEnv& Env, std::string_view Name, tError* Error = nullptr);
// DeleteUnheldFile without a result: nothing is reported.
void DeleteFile(tEnv& Env, std::string_view Name);

// Copies Src to Dst (appending to an existing Dst when Append), then gives Dst
// and again Src the source's permission bits and time stamps. True on failure:
// *Error holds tError::kRefused when Src does not exist or the two names are
// one file (also equal ignoring case), otherwise the errno code of the failed step.
[[nodiscard]] bool CopyFileTo(tEnv& Env, std::string_view Src, std::string_view Dst, bool Append, tError* Error = nullptr);
// CopyFileTo as a code: 0 on success, otherwise the code of its error (-1 or
// an errno code).
std::int32_t CopyFile(tEnv& Env, std::string_view Src, std::string_view Dst, bool Append);

// Moves Src to Dst: creates Dst's directory, replaces an existing Dst, renames
// (copy and delete when the rename crosses file systems or drives). True on
// failure, Src then staying: *Error holds tError::kRefused when Src does not
// exist, the names are one file or Dst's directory cannot be made, otherwise an
// errno code.
[[nodiscard]] bool MoveFileTo(tEnv& Env, std::string_view Src, std::string_view Dst, tError* Error = nullptr);
// MoveFileTo as a code: 0 on success, otherwise the code of its error (-1 or
// an errno code).
std::int32_t MoveFile(tEnv& Env, std::string_view Src, std::string_view Dst);

}  // namespace torv
