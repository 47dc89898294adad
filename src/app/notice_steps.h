// Steps both notification jobs share: finding and opening the template, the
// product macros, PID and header of the notices, and the walk over the queued lists.
#pragma once

#include <functional>
#include <vector>

#include "app/area_database.h"
#include "app/own_message.h"
#include "template/template.h"
#include "util/short_string.h"

namespace torv {

class tApplication;
class tStream;

// Opens the template file Path for reading (others may do anything): Path as
// written, else the executable's directory followed by Path, which Path then
// becomes. Logs and aborts the run with 255 when neither exists or the file
// cannot be opened.
void OpenNoticeTemplate(tApplication& App, tShortString& Path, tStream& Stream);

// @LongPID, @PID, @Version and @Ver.
void DefineProductMacros(tTemplate& Template);
// The PID kludge of the notices: "TORV/LNX v0.7".
tShortString NoticePid();
// StartOwnMessage with the notices' subject "info", their PID and an empty body.
void StartNotice(tMessage& Msg, const tFastEchoConfig& Config, tOwnMessage Kind, std::string_view Orig,
                 std::string_view Dest, std::string_view To);
// A list's entries as the template's areas.
std::vector<tAreaEntry> NoticeAreas(const tNotifyList& List);

// Visits App.NotifyLists from the first list to the last, checking for a stop
// request at each. An empty list is removed; Send is called for every other
// list and returns true when the list's message has been written, and that
// list is removed too. A list that stays is passed over.
void WalkNotifyLists(tApplication& App, const std::function<bool(const tNotifyList&)>& Send);

}  // namespace torv
