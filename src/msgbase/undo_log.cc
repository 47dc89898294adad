// tUndoLog: the kept steps of one change, and their undoing in reverse order.
#include "msgbase/undo_log.h"

#include <cstring>

namespace torv {

// Write and Append record how to reverse a step before they touch the file, and Undo replays those
// records from the newest back. The records hold plain pointers, so each tFile must stay open and
// in place until Undo or Clear drops them. Failed stores the reason in Why, which outlasts Undo
// and goes only with Clear.
void tUndoLog::Clear() {
  Steps.clear();
  Why.clear();
}

void tUndoLog::Keep(tFile& F, std::uint64_t Offset, std::string_view Old, std::int64_t CutTo) {
  Steps.push_back({&F, Offset, std::string(Old), CutTo});
}

bool tUndoLog::Write(tFile& F, std::uint64_t Offset, const void* Data, std::size_t Len, const void* Old,
                     std::int64_t Size) {
  std::string Before;
  std::int64_t CutTo = -1;
  if (Old != nullptr) {
    Before.assign(static_cast<const char*>(Old), Len);
  } else {
    if (Size < 0) Size = F.Size();
    if (Size < 0) return Failed(F, "read");
    const std::uint64_t End = Offset + Len;
    const std::uint64_t Have = static_cast<std::uint64_t>(Size);
    if (End > Have) CutTo = Size;
    if (Offset < Have) {
      // Only bytes that already exist can be kept: with Size 100, Offset 90 and Len 20, End is
      // 110, so 10 bytes are read and CutTo is 100.
      Before.resize(static_cast<std::size_t>((End < Have ? End : Have) - Offset));
      if (F.ReadAt(Offset, Before.data(), Before.size())) return Failed(F, "read");
    }
  }
  Keep(F, Offset, Before, CutTo);
  if (F.WriteAt(Offset, Data, Len)) return Failed(F, "write");
  return false;
}

bool tUndoLog::Append(tFile& F, std::uint64_t Size, const void* Data, std::size_t Len) {
  Keep(F, Size, {}, static_cast<std::int64_t>(Size));
  if (F.WriteAt(Size, Data, Len)) return Failed(F, "write");
  return false;
}

bool tUndoLog::Failed(const tFile& F, std::string_view Step) {
  if (!Why.empty()) return true;  // the first failure is the reason; an undo's own come after it
  const std::string& Path = F.Path();
  const std::size_t Slash = Path.find_last_of('/');
  const std::size_t Dot = Path.find_last_of('.');
  // A dot in a folder name does not count: "/a.b/base" has its last dot before the last slash, so
  // the whole path is reported.
  const bool HasExt = Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
  Why = Step == "write" ? "writing " : Step == "cut" ? "cutting " : "reading ";
  Why += HasExt ? std::string_view(Path).substr(Dot) : std::string_view(Path);
  Why += " failed";
  if (F.Error() != 0) {
    Why += ": ";
    Why += std::strerror(F.Error());
  }
  return true;
}

bool tUndoLog::Undo() {
  bool Failed = false;
  for (std::size_t I = Steps.size(); I-- > 0;) {
    tStep& S = Steps[I];
    // A step that cannot be put back does not keep the older ones from being tried.
    if (!S.Old.empty() && S.File->WriteAt(S.Offset, S.Old.data(), S.Old.size())) Failed = true;
    if (S.CutTo >= 0 && S.File->Truncate(static_cast<std::uint64_t>(S.CutTo))) Failed = true;
  }
  Steps.clear();
  return Failed;
}

}  // namespace torv
