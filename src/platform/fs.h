// The file system besides open files: DOS wildcard listings, existence and
// attributes, time stamps, directories, rename and remove. Every name is a DOS
// name and goes through ResolvePath (platform/file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"  // tDirEntry, tFileTimes, tHostStatus
#include "platform/error.h"

namespace torv {

// True when Name matches the DOS wildcard Pattern ignoring ASCII letter case:
// '?' is one character, '*' any run of characters, and a pattern ending in ".*"
// also matches names without that dot ("*.*" matches every name).
bool MatchesWildcard(std::string_view Name, std::string_view Pattern);


// Lists the entries of the directory part of Pattern (the current directory
// when it has none) whose names match its last component, sorted by name;
// "." and ".." are left out, hidden (dot) files are included. True when the
// directory cannot be listed.
[[nodiscard]] bool ListDirectory(tEnv& Env, std::string_view Pattern, std::vector<tDirEntry>* Entries);

bool PathExists(tEnv& Env, std::string_view Name);   // any kind of entry
bool IsDirectory(tEnv& Env, std::string_view Name);  // an existing directory (through symbolic links)
std::int64_t FileSize(tEnv& Env, std::string_view Name);  // -1 when it cannot be found
bool IsWritable(tEnv& Env, std::string_view Name);  // the process may open it for writing (access(2) W_OK)

// The status (platform/env.h) of HostPath, the current folder when empty. True
// when HostPath cannot be found.
[[nodiscard]] bool StatHostPath(tEnv& Env, const std::string& HostPath, tHostStatus* Status);
// Follows symbolic links from HostPath to the name of the file itself (which
// may not exist yet). True on failure (a loop, an unreadable link).
[[nodiscard]] bool FollowLinks(tEnv& Env, std::string HostPath, std::string* Target);
// Gives the open file Fd the owner and group of Like when the process may
// (else it keeps ours), then Like's permission bits: owner first, as changing
// it may clear set-id bits.
void TakeOwnerAndMode(tEnv& Env, int Fd, const tHostStatus& Like);
void SetDescriptorMode(tEnv& Env, int Fd, unsigned Mode);  // the low 12 bits

[[nodiscard]] bool GetFileTimes(tEnv& Env, std::string_view Name, tFileTimes* Times);
[[nodiscard]] bool SetFileTimes(tEnv& Env, std::string_view Name, const tFileTimes& Times);
// Permission bits: the low 12 bits of the mode (rwx for owner, group, others,
// set-id and sticky bits).
[[nodiscard]] bool GetPermissions(tEnv& Env, std::string_view Name, unsigned* Mode);
[[nodiscard]] bool SetPermissions(tEnv& Env, std::string_view Name, unsigned Mode);

// Error (when given) receives the system's code of a failure.
[[nodiscard]] bool MakeDirectory(tEnv& Env, std::string_view Name, tError* Error = nullptr);  // mode 0777 less the umask
[[nodiscard]] bool RemoveDirectory(tEnv& Env, std::string_view Name);  // an empty directory
[[nodiscard]] bool RemoveFile(tEnv& Env, std::string_view Name, tError* Error = nullptr);
// Renames From to To, replacing an existing file To; 0 on success, otherwise
// the errno code (EXDEV when the two lie on different file systems).
int RenamePath(tEnv& Env, std::string_view From, std::string_view To);
// Gives the file From the name To, which must be new: never replaces a file.
// A no-replace rename, else (a file system that cannot tell) a second name
// and the first removed; where the first cannot be removed the file keeps it
// too. 0 on success; EEXIST when To exists (in any letter case ResolvePath
// finds); ENOTSUP where the file system can do neither (vfat, SMB shares):
// the caller must then create To itself, exclusively; else the errno code.
int PlaceNewFile(tEnv& Env, std::string_view From, std::string_view To);
// The status of HostPath itself, a symbolic link not followed (IsLink). True
// when there is no such name.
[[nodiscard]] bool LinkStatusHostPath(tEnv& Env, const std::string& HostPath, tHostStatus* Status);
// Gives the open file Fd the group Group (chown(2) of the group alone); a
// process that may not keeps the file's group.
void SetDescriptorGroup(tEnv& Env, int Fd, std::uint32_t Group);

// Makes the contents of each host path (files or folders) durable: the disk is
// asked to write all of them first, then each is waited for. A path that no
// longer exists is passed over (another program took the file). True when any
// other could not be opened or synced.
[[nodiscard]] bool SyncFiles(tEnv& Env, const std::vector<std::string>& HostPaths);

std::string CurrentDirectory(tEnv& Env);              // empty when it cannot be found
std::string RealPath(tEnv& Env, std::string_view Name);  // canonical absolute host path; empty on failure

}  // namespace torv
