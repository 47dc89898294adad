// Drive letters of DOS paths mapped to host folders (the DriveMap lines of
// torv.ctl): with C: mapped to /srv/fido/c, "C:\FE\NETMAIL" names the host
// folder /srv/fido/c/FE/NETMAIL. One table for the whole process.
#pragma once

#include <string>
#include <string_view>

namespace torv {

// Maps drive Letter (A..Z in either case) to the host folder Folder. True on
// failure: not a letter, an empty folder, a folder that is itself a DOS path
// with a drive, or a letter mapped already (it keeps its first folder).
[[nodiscard]] bool MapDrive(char Letter, std::string_view Folder);
// Forgets every mapping and releases what the table holds.
void ClearDriveMap();
// The host folder of drive Letter with a trailing '/', "" when it is not mapped.
std::string DriveFolder(char Letter);

// Takes a drive prefix ("C:") off the front of Name and returns what replaces
// it in a host path: the drive's folder with a trailing '/', the separators
// after the prefix then taken off Name as well ("C:\FE", "C:FE" and "C:/FE" all
// become <folder>/FE). For an unmapped drive the prefix is only dropped and ""
// returned; a name without a drive prefix is left as it is.
std::string TakeDrivePrefix(std::string_view& Name);

}  // namespace torv
