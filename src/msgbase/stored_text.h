// The stored text form of a message: splitting a stored text into kludge
// fields, body and trailer lines, and composing it again for writing.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/message.h"

namespace torv {

// Splits Msg.Body (already holding one message's stored text) into the kludge
// fields, the line lists, tear and origin lines, leaving the visible text in Body.
void SplitText(tMessage& Msg);
// The head pass alone on Text (a header-only read): fills the kludge fields
// and lists; Body is left alone.
void SplitHead(tMessage& Msg, std::string_view Text);

// Pieces of the composed text, to be or-ed together.
enum tComposePart : unsigned {
  cpKludges = 1,     // FMPT, TOPT, INTL (netmail), MSGID, REPLY, FLAGS, PID, TID, Kludges
  cpBody = 2,        // the bytes of Body as they are
  cpTearOrigin = 4,  // tear line and origin line
  cpTrailer = 8,     // SEEN-BY, PATH and Via lines
  cpAll = 15
};
// The stored text of Msg (the chosen pieces), every line ended by CR, no NUL.
std::string ComposeText(const tMessage& Msg, unsigned Parts = cpAll);
// The same text appended to T.
void AppendComposedText(std::string& T, const tMessage& Msg, unsigned Parts = cpAll);

}  // namespace torv
