// The summary at the end of a dry run: one line per thing the run would do,
// grouped by kind in the order a run does them.
#include "app/run_summary.h"

namespace torv {

namespace {

// Builds the dry run's closing report from the lists the jobs filled, for Finish to print. The
// title comes first and the exit code last; between them each list adds its items through one
// lambda, which keeps the layout the same for all kinds.
std::string Quoted(const tShortString& S) { return "[" + S.str() + "]"; }

}  // namespace

std::vector<std::string> tRunSummary::Lines(int ExitCode) const {
  std::vector<std::string> L;
  L.push_back("dry run summary: what the run would do");
  auto Item = [&L](std::string_view Kind, const std::string& What) {
    std::string Line = "  ";
    Line += Kind;
    // Pads the kind to a 12-character column: "rename" gets six spaces, "erase base" two. A kind
    // of 12 characters or more still gets one.
    Line.append(Kind.size() < 12 ? 12 - Kind.size() : 1, ' ');
    L.push_back(Line + What);
  };
  for (const tShortString& S : Repairs) Item("repair", S.str());
  for (const tShortString& T : Killed) Item("kill", Quoted(T));
  for (const tShortString& T : PassThrough) Item("unlink", Quoted(T) + " made pass-through");
  for (const tMove& M : Local) Item("link", Quoted(M.Tag) + " given the new base " + Quoted(M.To));
  for (const tRequest& R : Requests) {
    // The first character of a request tells its direction: "-TAG" is listed as an unlink of
    // [TAG], other lines as a link.
    const bool Drop = !R.Line.empty() && R.Line[0] == '-';
    Item(Drop ? "unlink" : "link", Quoted(R.Line.view().substr(1)) + ": AreaFix request \"" + R.Line.str() +
                                       "\" to " + R.Node.str());
  }
  for (const tMove& M : Renamed) Item("rename", Quoted(M.Tag) + " " + Quoted(M.From) + " -> " + Quoted(M.To));
  for (const tNotice& N : Notices) {
    Item("notice", "to " + N.To.str() + ", " + std::to_string(N.Areas) + (N.Areas == 1 ? " area" : " areas"));
  }
  for (const tNotice& N : Announcements) {
    Item("announce", "in " + Quoted(N.To) + ", " + std::to_string(N.Areas) + (N.Areas == 1 ? " area" : " areas"));
  }
  for (const tShortString& S : Erased) Item("erase base", Quoted(S));
  for (const tShortString& S : Deleted) Item("delete", S.str());
  for (const tShortString& S : Stored) Item("store", Quoted(S));
  for (const tShortString& S : Created) Item("create", Quoted(S));
  // Only the title is in L when no list had an item, so this test must come before the exit code
  // is added.
  if (L.size() == 1) L.push_back("  nothing");
  L.push_back("exit code " + std::to_string(ExitCode));
  return L;
}

}  // namespace torv
