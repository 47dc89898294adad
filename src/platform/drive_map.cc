// The drive table behind HostPath: 26 folders, one per letter.
#include "platform/drive_map.h"

#include <array>

namespace torv {

namespace {

std::array<std::string, 26> Folders;  // "" for a drive that is not mapped

bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
int DriveIndex(char C) { return (C >= 'a' ? C - 'a' : C - 'A'); }
bool HasDrivePrefix(std::string_view S) { return S.size() >= 2 && S[1] == ':' && IsLetter(S[0]); }

}  // namespace

bool MapDrive(char Letter, std::string_view Folder) {
  if (!IsLetter(Letter) || Folder.empty() || HasDrivePrefix(Folder)) return true;
  std::string& Slot = Folders[static_cast<std::size_t>(DriveIndex(Letter))];
  if (!Slot.empty()) return true;
  Slot = Folder;
  if (Slot.back() != '/') Slot.push_back('/');
  return false;
}

void ClearDriveMap() {
  // Swapped out, not cleared: the leak check at the end of a run counts every
  // byte a string still holds.
  for (std::string& F : Folders) std::string().swap(F);
}

std::string DriveFolder(char Letter) {
  if (!IsLetter(Letter)) return {};
  return Folders[static_cast<std::size_t>(DriveIndex(Letter))];
}

std::string TakeDrivePrefix(std::string_view& Name) {
  if (!HasDrivePrefix(Name)) return {};
  std::string Folder = DriveFolder(Name[0]);
  Name.remove_prefix(2);
  if (!Folder.empty()) {
    while (!Name.empty() && (Name.front() == '\\' || Name.front() == '/')) Name.remove_prefix(1);
  }
  return Folder;
}

}  // namespace torv
