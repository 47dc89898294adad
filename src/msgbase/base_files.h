// The files of an area's message base, handled by name as a set: deleting
// them, moving them to a new path, and testing whether another program holds one.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

// Deletes the files of the base named by Spec (a *.msg directory keeps its
// other files and itself). True when Spec is empty or names no base kind, when
// an existing *.msg directory cannot be listed, or when a file of the base
// stays (held by another program, or not removable): the others are deleted
// all the same, and *Error tells why the last one stayed, *Stayed (when
// given) which one it is (the folder when it could not be listed).
[[nodiscard]] bool DeleteBaseFiles(tEnv& Env, std::string_view Spec, tError* Error = nullptr, tShortString* Stayed = nullptr);
// DeleteBaseFiles as the erase of a killed area's base: true only when Spec is
// empty; files that are missing or held are left alone and not reported.
[[nodiscard]] bool EraseBase(tEnv& Env, std::string_view Spec);

// What a failed MoveBase touched on disk.
struct tMoveReport {
  // The file that did not move, or the folder that could not be synced; empty
  // when the move was refused before anything moved.
  tShortString File;
  // The files are back at the old path for good: the folders of the moves and
  // of the moves back are synced. False when a power cut could still bring
  // back part of the move.
  bool Settled = true;
};

// Moves the files of the base OldSpec to the path of NewSpec (NewSpec has the
// same type character and its path in final form): the required files, and
// the optional ones (last-read and private files) that exist. Success means
// the move is durable: the folders it took files from, put files in and made
// are synced. True on failure, and the files that had moved are then moved
// back, so the base stays whole at its old path. *Error holds
// tError::kRefused when OldSpec is empty or names no base kind, the
// destination holds a base, the new directory cannot be made or the old *.msg
// directory cannot be listed; otherwise the code of the file that did not move
// (tError::kRefused when it was missing), and when several did not, the sum of
// their codes, which is RenameBase's figure; or the code of the folder sync
// that failed. *Report (when given) says which file and whether the files
// back at the old path are durably so.
[[nodiscard]] bool MoveBase(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec, tError* Error = nullptr,
                            tMoveReport* Report = nullptr);
// MoveBase as a figure: 0 when every file moved; -1 for a refusal;
// otherwise the sum of the failed moves' codes (never 0).
std::int32_t RenameBase(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec);

// What RenameBase(OldSpec, NewSpec) can be told to refuse without moving
// anything: true for a destination that holds a base, an old *.msg directory
// that cannot be listed, a Squish or JAM base with a required file missing.
// What only the move shows (a folder that cannot be made, a rename that fails)
// is not tested.
bool RenameBaseRefused(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec);

// Moves the files of the base FromSpec to the path of ToSpec (same type
// character) where that path lacks them, file by file, so that a base a killed
// move left in two parts is whole again at ToSpec. Nothing is moved when a
// file is at both paths (*Clash is then set): that is two bases. False when
// every file of the base at FromSpec moved (none there is success too); true
// on a clash, for specs of different or unusable kinds, and when a move failed
// (*Error: why), the files already moved staying moved. *Moved receives the
// number of files moved; the folders of the moves are synced once any moved
// (a failed sync fails the join). With MoveNothing it only says what it would do:
// *Clash as found, *Moved the number of files it would move.
[[nodiscard]] bool JoinBase(tEnv& Env, std::string_view FromSpec, std::string_view ToSpec, bool* Clash, int* Moved,
                            bool MoveNothing = false, tError* Error = nullptr);

// True when the base named by Spec has any of its main files (a message file,
// ".sqd" or ".sqi", ".jhr", ".jdt" or ".jdx", the packet).
bool BaseHasFiles(tEnv& Env, std::string_view Spec);

// True when another program holds some file of the base open so that an open
// with Access and Sharing (platform/file.h codes) fails. A *.msg base is never
// locked; missing files are not held.
bool IsBaseLocked(tEnv& Env, std::string_view Spec, int Access, int Sharing);

}  // namespace torv
