// The host path behind a DOS path, as the messages name it.
#include "app/host_path_note.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace torv {

bool IsDosPath(std::string_view Name) {
  const bool Drive = Name.size() >= 2 && Name[1] == ':' &&
                     ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= 'a' && Name[0] <= 'z'));
  return Drive || Name.find('\\') != std::string_view::npos;
}

std::string HostPathTried(tEnv& Env, std::string_view Name) {
  std::string Host = ResolvePath(Env, Name);
  if (!Host.empty() && Host[0] == '/') return Host;
  std::string Dir = CurrentDirectory(Env);
  if (Dir.empty()) return Host;
  if (Dir.back() != '/') Dir += '/';
  // "./x" reads better as the folder's x.
  while (Host.size() >= 2 && Host[0] == '.' && Host[1] == '/') Host.erase(0, 2);
  if (Host == ".") Host.clear();
  return Dir + Host;
}

tShortString HostPathNote(tEnv& Env, std::string_view Name) {
  if (!IsDosPath(Name)) return tShortString();
  return " (host path " + tShortString(HostPathTried(Env, Name)) + ")";
}

}  // namespace torv
