// The jobs of the command line, each run with the job context of the run.
#pragma once

#include "app/job_context.h"
#include "util/short_string.h"

namespace torv {

class tMacroTable;

void Scan(tJobContext& Job);
void KillPassive(tJobContext& Job);
void CheckKilled(tJobContext& Job);
void Rename(tJobContext& Job);
void Unlink(tJobContext& Job, tShortString Tag);
void Link(tJobContext& Job, tShortString Tag);
void NotifyLinks(tJobContext& Job);
void NotifyAreaJob(tJobContext& Job);  // /notifyarea (the name NotifyArea is the option field)

// The area chores (app/kill_plan.h): kills planned first, then checked
// against MaxKills, then carried out or refused whole.
void KillMask(tJobContext& Job, tShortString Mask);  // /kill MASK
void KillList(tJobContext& Job, tShortString File);  // /killlist FILE ("-": standard input)
void UnlinkLonely(tJobContext& Job);                 // /unlinklonely
void KillIdle(tJobContext& Job, tShortString Days);  // /killidle DAYS
void EchoListJob(tJobContext& Job);                  // /echolist

// The path RenameAreas (of Options) gives area Area's base in Config (cut to
// what the area record holds), with Macros defining the area values; *Written
// receives the pattern expanded with neutral area values (its own ".."
// components).
tShortString RenameTarget(const tOptions& Options, const tAreaConfig& Config, tMacroTable& Macros, tAreaHandle Area,
                          tShortString* Written);

}  // namespace torv
