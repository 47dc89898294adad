// Steps both notification jobs share: finding and opening the template, the
// product macros, PID and header of the notices, and the walk over the queued lists.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/area_database.h"
#include "app/own_message.h"
#include "template/template.h"
#include "util/short_string.h"

namespace torv {

class tJobContext;
class tStream;

// Opens the template file Path for reading (others may do anything): Path as
// written, else the executable's directory followed by Path, which Path then
// becomes. Logs and aborts the run with 255 when neither exists or the file
// cannot be opened.
void OpenNoticeTemplate(tJobContext& Job, tShortString& Path, tStream& Stream);

// @LongPID, @PID, @Version and @Ver.
void DefineProductMacros(tTemplate& Template);
// The PID kludge of the notices: "TORV/LNX v0.7".
tShortString NoticePid();
// StartOwnMessage with the notices' subject "info", their PID and an empty body.
void StartNotice(tEnv& Env, tMessage& Msg, const tAreaConfig& Config, tOwnMessage Kind, std::string_view Orig,
                 std::string_view Dest, std::string_view To);
// A list's entries as the template's areas.
std::vector<tAreaEntry> NoticeAreas(const tNotifyList& List);

// What BuildNoticeParts did with a list's areas.
struct tNoticeParts {
  bool Failed = false;        // Apply failed: the template cannot be read, or a stop request
  std::size_t Messages = 0;   // messages built and handed to Write
  std::size_t Sent = 0;       // areas in them
  std::vector<std::size_t> TooLarge;  // areas whose block alone makes a text over the limit
  bool Unsplittable = false;  // the text passes the limit whatever the areas (no block, or
                              // too much around it): the areas from Unsent on were not sent
  std::size_t Unsent = 0;
};

// Builds the notice of Areas from the template in as many messages as keep
// each text within the template's OutputLimit (1 MiB), every area in exactly
// one of them, in list order: Start fills Msg's header before each Apply, and
// Write(First, Count) takes each message built, holding Areas[First, First +
// Count). An area whose block alone passes the limit is left out; a text that
// passes it with a single area and around the blocks ends the building. No
// more than one message's text is held at a time.
tNoticeParts BuildNoticeParts(tTemplate& Template, tStream& TemplateFile, tMessage& Msg,
                              std::span<const tAreaEntry> Areas, const std::function<void()>& Start,
                              const std::function<void(std::size_t First, std::size_t Count)>& Write);

// Visits Job.NotifyLists from the first list to the last, checking for a stop
// request at each. An empty list is removed; Send is called for every other
// list and returns true when the list's message has been written, and that
// list is removed too. A list that stays is passed over (Send may have taken
// some of its entries out).
// Takes the entries of List named by Areas out of it, into a list of the same
// address, which it returns.
tNotifyList TakeNoticeEntries(tNotifyList& List, std::span<const tAreaEntry> Areas);

// Logs what BuildNoticeParts could not send for Recipient ("link [2:5020/20]")
// with the template TemplatePath, and marks the run incomplete (253) when
// that is anything. A notice split over several messages is logged too.
void ReportNoticeParts(tJobContext& Job, const tNoticeParts& Parts, std::span<const tAreaEntry> Areas,
                       std::string_view TemplatePath, std::string_view Recipient);

void WalkNotifyLists(tJobContext& Job, const std::function<bool(tNotifyList&)>& Send);

}  // namespace torv
