// The files of an area's message base, handled by name as a set: deleting
// them, moving them to a new path, and testing whether another program holds one.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv {

// Deletes the files of the base named by Spec (a *.msg directory keeps its
// other files and itself). Files that are missing or held are left alone. True
// only when Spec is empty.
[[nodiscard]] bool EraseBase(std::string_view Spec);

// Moves the files of the base OldSpec to the path of NewSpec (NewSpec has the
// same type character and its path in final form). 0 when every required file
// moved; -1 when OldSpec is empty or names no base kind, the new directory
// cannot be made, or the old *.msg directory cannot be listed; otherwise the
// sum of the failed required moves' results; the files that had moved are then
// moved back, so the base stays whole at its old path.
std::int32_t RenameBase(std::string_view OldSpec, std::string_view NewSpec);

// What RenameBase(OldSpec, NewSpec) can be told to refuse without moving
// anything: true for a destination that holds a base, an old *.msg directory
// that cannot be listed, a Squish or JAM base with a required file missing.
// What only the move shows (a folder that cannot be made, a rename that fails)
// is not tested.
bool RenameBaseRefused(std::string_view OldSpec, std::string_view NewSpec);

// Moves the files of the base FromSpec to the path of ToSpec (same type
// character) where that path lacks them, file by file, so that a base a killed
// move left in two parts is whole again at ToSpec. Nothing is moved when a
// file is at both paths (*Clash is then set): that is two bases. 0 when every
// file of the base at FromSpec moved (none there is 0 too); otherwise -1 or
// the errno code of a move that failed, the files already moved staying moved.
// *Moved receives the number of files moved. With MoveNothing it only says
// what it would do: *Clash as found, *Moved the number of files it would move.
std::int32_t JoinBase(std::string_view FromSpec, std::string_view ToSpec, bool* Clash, int* Moved,
                      bool MoveNothing = false);

// True when the base named by Spec has any of its main files (a message file,
// ".sqd" or ".sqi", ".jhr", ".jdt" or ".jdx", the packet).
bool BaseHasFiles(std::string_view Spec);

// True when another program holds some file of the base open so that an open
// with Access and Sharing (platform/file.h codes) fails. A *.msg base is never
// locked; missing files are not held.
bool IsBaseLocked(std::string_view Spec, int Access, int Sharing);

}  // namespace torv
