// File name parts of DOS-form paths: the file name, the directory part, the
// extension, and adding or dropping a trailing backslash.
#include "util/paths.h"

#include <cstddef>

namespace torv {

namespace {

// Cuts a path at one of two places: the last separator, for the file name and the directory part,
// or the last dot, for the extension. It works on the text alone, so the named file need not
// exist.
constexpr std::size_t kMaxFileName = 64;

bool IsSeparator(char C) { return C == '/' || C == '\\' || C == ':'; }

// Index of the last separator, or npos.
std::size_t LastSeparator(std::string_view P) {
  for (std::size_t I = P.size(); I > 0; --I) {
    if (IsSeparator(P[I - 1])) return I - 1;
  }
  return std::string_view::npos;
}

// Index of the last '.' when no '\' follows it, or npos.
std::size_t ExtensionDot(std::string_view P) {
  std::size_t Dot = P.rfind('.');
  if (Dot == std::string_view::npos) return Dot;
  if (P.find('\\', Dot) != std::string_view::npos) return std::string_view::npos;
  return Dot;
}

}  // namespace

tShortString JustFileName(std::string_view P) {
  std::size_t L = LastSeparator(P);
  std::string_view Name = L == std::string_view::npos ? P : P.substr(L + 1);
  return tShortString(Name.substr(0, kMaxFileName));
}

tShortString JustPathName(std::string_view P) {
  std::size_t L = LastSeparator(P);
  if (L == std::string_view::npos) return tShortString();
  if (L == 0) return tShortString(P.substr(0, 1));
  // "C:\DIR\F" gives "C:\DIR", but "C:\F" keeps its backslash, since "C:" alone means the drive's
  // current directory. L is at least 1 here, so P[L - 1] exists.
  if (P[L] == '\\' && P[L - 1] != ':') return tShortString(P.substr(0, L));
  return tShortString(P.substr(0, L + 1));
}

tShortString AddBackSlash(std::string_view P) {
  tShortString R(P);
  // An empty path stays empty, as a lone backslash would name the root; "C:" is also left as it
  // is.
  if (!P.empty() && !IsSeparator(P.back())) R += '\\';
  return R;
}

tShortString StripBackSlash(std::string_view P) {
  if (!P.empty() && P.back() == '\\') P.remove_suffix(1);
  return tShortString(P);
}

bool HasExtension(std::string_view P, int* DotPos) {
  std::size_t Dot = ExtensionDot(P);
  if (Dot == std::string_view::npos) return false;
  // For "A.TXT" the dot has index 1 and *DotPos becomes 2; without an extension *DotPos is left
  // untouched.
  if (DotPos != nullptr) *DotPos = static_cast<int>(Dot) + 1;
  return true;
}

tShortString JustExtension(std::string_view P) {
  std::size_t Dot = ExtensionDot(P);
  if (Dot == std::string_view::npos) return tShortString();
  return tShortString(P.substr(Dot + 1));
}

tShortString ForceExtension(std::string_view P, std::string_view Ext) {
  if (P.empty()) return tShortString();
  std::size_t Dot = ExtensionDot(P);
  // Ext comes without its dot: "A.TXT" with "BAK" gives "A.BAK".
  tShortString R(Dot == std::string_view::npos ? P : P.substr(0, Dot));
  R += '.';
  R += Ext;
  return R;
}

tShortString JustName(std::string_view P) {
  tShortString Name = JustFileName(P);
  std::string_view V = Name;
  // Cuts at the first dot, unlike the extension functions: "A.B.C" gives "A", while JustExtension
  // gives "C". Without a dot, npos keeps the whole name.
  return tShortString(V.substr(0, V.find('.')));
}

}  // namespace torv
