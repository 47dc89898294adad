// The folder cache of the case-blind name lookup: for each folder in which a
// name was missed, the names it holds, kept for the run, brought up to date by
// the tool's own creates, renames and deletes, and listed again when the
// folder's change time shows that another program changed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"  // tHostStatus

namespace torv {

// The entry of folder Dir (a host path ending in '/', or empty for the current
// folder) whose name equals Name ignoring ASCII letter case; the byte-smallest
// of several. Empty when there is none or the folder cannot be read.
// DirStat, when given, is the stat of Dir just taken.
std::string FindFoldedName(tEnv& Env, const std::string& Dir, std::string_view Name, const tHostStatus* DirStat = nullptr);

// Whether folder Dir, spelled so, has been listed: its names then answer
// every lookup in it, hits as well (AnswerFromFolderCache).
bool FolderIsCached(const std::string& Dir);
// When the cached names of the folder whose stat is DirStat are current: true,
// with *Entry the entry named Name (the exact spelling, else the byte-smallest
// match ignoring case, else empty). False when the cache cannot tell.
bool AnswerFromFolderCache(const tHostStatus& DirStat, std::string_view Name, std::string* Entry);

// A change the tool makes to one name of a folder, announced before it is made
// (BeginFolderEdit) and reported after (EndFolderEdit), so that the folder's
// cached names stay valid without another listing. HostPath is the path the
// system call is given.
struct tFolderEdit {
  bool Tracked = false;  // the folder is cached and its names were current
  std::uint64_t Dev = 0;
  std::uint64_t Ino = 0;
  std::string Dir;   // the folder part of HostPath ("" or ending in '/')
  std::string Name;  // the last component of HostPath
};
enum class tFolderEditKind { fekAdded, fekRemoved };
tFolderEdit BeginFolderEdit(tEnv& Env, const std::string& HostPath);
// Done: the system call succeeded.
void EndFolderEdit(tEnv& Env, const tFolderEdit& Edit, tFolderEditKind Kind, bool Done);
// A rename: From's name removed, To's added (one look at a folder that is
// both).
tFolderEdit BeginFolderEdit(tEnv& Env, const std::string& HostPath, const tFolderEdit& SameCallAs);
void EndFolderMove(tEnv& Env, const tFolderEdit& From, const tFolderEdit& To, bool Done);

// Forgets every cached folder and frees what it held (the end of a run does
// this before its leak check; tests, to start afresh).
void ReleaseFolderCache();
// Tests: the number of folder listings made so far.
std::size_t FolderListingsForTesting();

}  // namespace torv
