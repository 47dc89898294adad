// Reading torv.ctl into the options of tApplication, creating the log, and
// reporting the mistakes of the file.
#include "app/application.h"

#include <utility>
#include <vector>

#include "app/ctl_mistakes.h"
#include "app/ctl_parser.h"
#include "app/product.h"
#include "areas/chosen_areas.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "util/strings.h"

namespace torv {

void tApplication::UseOptions(tOptions O) {
  RunOptions = std::move(O);
  // The model of the format named stands in for the jobs (a test's own model stays).
  if (auto* Chosen = dynamic_cast<tChosenAreas*>(Config.get())) Chosen->Choose(RunOptions.ConfigFormat);
  Context.NoticeTemplates = {RunOptions.NotifyTemplate, RunOptions.NotifyAreaTemplate};
}

tShortString NoConfigurationLine(const tShortString& ControlFile) {
  return "[" + ControlFile + "] names no configuration: it needs a FastEchoConfig, FidoConfig or CrashmailConfig line";
}

bool tApplication::ReadControlFile(const tShortString& Path) {
  tCtlParser P(Context.Env);
  P.AddStandardKeywords();
  if (P.ReadFile(Path)) {
    CheckStop();  // a stop request ends the reading of a long line
    return true;
  }

  UseOptions(ReadOptions(P, ExecutableDirectory(Context.Env)));

  // Before any path is used, the log's included.
  ClearDriveMap();
  for (const tDriveMapping& D : Options().DriveMaps) (void)MapDrive(D.Letter, D.Folder.view());

  // A check writes to the console alone: it must not be refused, nor leave
  // anything, where the log cannot be written.
  if (!Options().LogName.empty() && !Mode.CheckOnly) {
    RunLog.UseLogFile(std::make_unique<tLog>(Context.Env, Options().LogName, kShortName, Options().LogMode));
    if (Mode.DryRun) RunLog.LogFile()->WriteFileOnly(kDryRunNote, 2);  // the console has shown it
  }

  // A mistake ends the run before anything is taken or changed, so there is
  // no pause to stop it in: the lines say what to mend.
  const std::vector<tCtlMistake> Mistakes = FindCtlMistakes(P);
  State.ControlFileMistakes = static_cast<int>(Mistakes.size());
  if (!Mistakes.empty()) ConsoleWrite("\r\n");
  for (const tCtlMistake& M : Mistakes) {
    Log("wrong line [#" + IntToStr(M.Line.No) + "] in [" + Path + "]", 2);
    Log("  " + M.Line.Text, 2);
    Log("  " + M.What, 2);
  }
  return false;
}

}  // namespace torv
